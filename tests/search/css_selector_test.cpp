#include "search/css_selector.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/page_selector.h"
#include "text/codepage.h"

namespace qv {
namespace {

TEST(CssToXPath, Translations) {
    const struct {
        const char* name;
        std::string css;
        std::string want;
    } cases[] = {
        {"type", "div", "//div"},
        {"type in capitals", "DIV", "//div"},
        {"any", "*", "//*"},
        {"class", ".price", "//*[contains(concat(' ',normalize-space(@class),' '),' price ')]"},
        {"id", "#now", "//*[@id='now']"},
        {"type, class and id", "span.price#now",
         "//span[contains(concat(' ',normalize-space(@class),' '),' price ')][@id='now']"},
        {"two classes", ".a.b",
         "//*[contains(concat(' ',normalize-space(@class),' '),' a ')]"
         "[contains(concat(' ',normalize-space(@class),' '),' b ')]"},
        {"descendant", "div span", "//div//span"},
        {"child", "div>span", "//div/span"},
        {"child with spaces", "div.price > span#now",
         "//div[contains(concat(' ',normalize-space(@class),' '),' price ')]/span[@id='now']"},
        {"next sibling", "h2 + p", "//h2/following-sibling::*[1][self::p]"},
        {"next sibling of any type", "h2+*.x",
         "//h2/following-sibling::*[1][contains(concat(' ',normalize-space(@class),' '),' x ')]"},
        {"later siblings", "h2 ~ p", "//h2/following-sibling::p"},
        {"attribute present", "[data-sku]", "//*[@data-sku]"},
        {"attribute name in capitals", "a[HREF]", "//a[@href]"},
        {"attribute equal, bare", "input[type=hidden]", "//input[@type='hidden']"},
        {"attribute equal, quoted", "a[title=\"it's\"]", "//a[@title=\"it's\"]"},
        {"attribute with both quotes", "a[title='say \"it\\'s\"']",
         "//a[@title=concat('say \"it',\"'\",'s\"')]"},
        {"attribute word", "[class~=on]", "//*[contains(concat(' ',normalize-space(@class),' '),' on ')]"},
        {"attribute prefix", "a[href^='https:']", "//a[starts-with(@href,'https:')]"},
        {"attribute suffix", "a[href$=\".pdf\"]",
         "//a[substring(@href,string-length(@href)-string-length('.pdf')+1)='.pdf']"},
        {"attribute part", "a[href*=item]", "//a[contains(@href,'item')]"},
        {"empty part matches nothing", "a[href*='']", "//a[false()]"},
        {"first child", "li:first-child", "//li[not(preceding-sibling::*)]"},
        {"last child", "li:LAST-CHILD", "//li[not(following-sibling::*)]"},
        {"nth child", "ul > li:nth-child(3)", "//ul/li[count(preceding-sibling::*)=2]"},
        {"a list", "h1, .title", "//h1 | //*[contains(concat(' ',normalize-space(@class),' '),' title ')]"},
        {"Chinese class", ".价格", "//*[contains(concat(' ',normalize-space(@class),' '),' 价格 ')]"},
        {"escaped character", "#a\\:b", "//*[@id='a:b']"},
        {"spaces around", "  div  ", "//div"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CssTranslation got = cssToXPath(c.css);
        EXPECT_EQ(gbkToUtf8(got.error), "");
        EXPECT_EQ(got.xpath, c.want);
        EXPECT_EQ(xpathError(got.xpath), std::nullopt) << "libxml2 must compile every translation";
    }
}

TEST(CssToXPath, RefusedWithAReason) {
    const struct {
        const char* name;
        std::string css;
        std::string want;  // UTF-8
    } cases[] = {
        {"empty", "", "选择器是空的"},
        {"only spaces", "   ", "选择器是空的"},
        {"unsupported pseudo-class", "a:hover",
         "不支持的伪类“:hover”，只支持 :first-child、:last-child、:nth-child(N)"},
        {"nth-child formula", "li:nth-child(2n+1)", ":nth-child() 的括号里只能是正整数，如 :nth-child(2)"},
        {"nth-child zero", "li:nth-child(0)", ":nth-child() 的括号里只能是正整数，如 :nth-child(2)"},
        {"open bracket", "a[href", "方括号没有闭合"},
        {"open quote", "a[title='x]", "引号没有闭合"},
        {"unknown operator", "a[href!=x]", "选择器第7个字符“!”不合规则"},
        {"combinator with nothing after it", "div >", "“>”后面缺少元素"},
        {"two combinators", "div > > p", "“>”后面缺少元素"},
        {"comma with nothing after it", "div,", "逗号后面缺少选择器"},
        {"a class without a name", "div.", "选择器在末尾缺少类名"},
        {"a character of no selector", "div$", "选择器第4个字符“$”不合规则"},
        {"counted in characters", ".价格)", "选择器第4个字符“)”不合规则"},
        {"name starting with a digit", "1div", "名称“1div”须以英文字母开头"},
        {"attribute name starting with -", "[-x]", "名称“-x”须以英文字母开头"},
        {"Chinese element name", "价格", "名称“价格”只能用英文字母、数字、“-”和“_”"},
        {"control character", "a[href^=\"x\x1A\"]", "选择器含有控制字符或无效的字符"},
        {"not UTF-8", "a[title=\xFF]", "选择器含有控制字符或无效的字符"},
        {"pseudo-element", "p::before",
         "不支持的伪类“::before”，只支持 :first-child、:last-child、:nth-child(N)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CssTranslation got = cssToXPath(c.css);
        EXPECT_EQ(got.xpath, "");
        EXPECT_EQ(gbkToUtf8(got.error), c.want);
    }
}

TEST(CheckSelector, ForTheSettingsDialog) {
    const struct {
        const char* name;
        std::string selector;  // UTF-8
        bool ok;
        std::string wantInReason = {};
    } cases[] = {
        {"no selector", "", true},
        {"CSS", "div.price > span#now", true},
        {"XPath", "//div[@class='price']/span[1]", true},
        {"XPath in brackets", "(//li)[last()]", true},
        {"XPath with Chinese", "//a[contains(., '降价')]", true},
        {"XPath that does not compile", "//div[", false, "XPath有误：第"},
        {"XPath with an unknown axis", "/foo::bar", false, "XPath有误"},
        {"CSS that cannot be read", "div >", false, "“>”后面缺少元素"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> reason = checkSelector(utf8ToGbk(c.selector));
        EXPECT_EQ(!reason.has_value(), c.ok);
        if (reason) {
            EXPECT_NE(gbkToUtf8(*reason).find(c.wantInReason), std::string::npos) << gbkToUtf8(*reason);
        }
    }
}

}  // namespace
}  // namespace qv
