#include "search/search_scope.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/keyword_matching.h"
#include "search/search_settings.h"
#include "text/codepage.h"
#include "text/regex_object.h"
#include "web/response_decoding.h"

namespace qv {
namespace {

// The settings of a task as the user writes them, in UTF-8 here for reading.
struct Settings {
    SearchRange range = SearchRange::source;
    std::string start, end, selector, json;
};

Settings in(SearchRange range) { return Settings{range, {}, {}, {}, {}}; }
Settings markers(SearchRange range, std::string start, std::string end) {
    return Settings{range, std::move(start), std::move(end), {}, {}};
}
Settings select(SearchRange range, std::string selector, std::string start = {}, std::string end = {}) {
    return Settings{range, std::move(start), std::move(end), std::move(selector), {}};
}
Settings json(SearchRange range, std::string path) { return Settings{range, {}, {}, {}, std::move(path)}; }

SearchScope scopeOf(const Settings& s) {
    return {s.range, utf8ToGbk(s.start), utf8ToGbk(s.end), utf8ToGbk(s.selector), utf8ToGbk(s.json)};
}

// A page as a server sends it: GBK bytes with a meta tag saying so, or UTF-8 ones.
std::string gbkPage(const std::string& bodyUtf8) {
    return utf8ToGbk("<html><head><meta charset=\"gbk\"><title>标题</title></head><body>" + bodyUtf8 +
                     "</body></html>");
}
std::string utf8Page(const std::string& bodyUtf8) {
    return "<html><head><meta charset=\"utf-8\"><title>标题</title></head><body>" + bodyUtf8 +
           "</body></html>";
}

// The page through the program's own decoding, then the searched-text steps.
ScopedText searched(const std::string& body, const std::string& contentType, const Settings& settings) {
    RegexObject regex;
    const std::string text = decodeResponseText(body, regex, contentType);
    return searchedText(text, scopeOf(settings));
}

const std::string kHiddenHits =
    "<script>var offer = '降价';</script><style>.降价 { color: red }</style>"
    "<meta name=\"description\" content=\"降价\"><a href=\"/降价\" title=\"降价\">链接</a>"
    "<!-- 降价 --><noscript>降价</noscript><template>降价</template><div hidden>降价</div><p>正文</p>";

const std::string kNestedList =
    "<div id=\"menu\"><ul class=\"nav top\"><li>首页<ul><li>新闻</li><li>公告</li></ul></li>"
    "<li class=\"on\">商品</li></ul></div><div class=\"price\"><span id=\"now\">￥199</span>"
    "<span id=\"was\">￥299</span></div>";

const std::string kShopJson =
    R"({"data":{"items":[{"stock":"有货","名称":"显卡 RTX4090","price":1.50,"count":3,"ok":true,"tags":["新", "热"],)"
    R"("note":null}]},"stockInfo":{"stockState":33,"stockDesc":"<b>现货</b>，下单后<script>x()</script>立即发货"}})";

struct Case {
    const char* name;
    std::string body;  // bytes as served
    std::string contentType;
    Settings settings;
    std::string want;  // UTF-8; the reason's setting when `fault` is given
    std::optional<ScopeFault> fault = std::nullopt;
};

TEST(SearchedText, PagesThroughDecodingAndEverySetting) {
    const SearchRange visible = SearchRange::visibleText;
    const std::vector<Case> cases = {
        // The range.
        {"source keeps the page as decoded",
         gbkPage("<p>降价</p>"),
         "",
         {},
         "<html><head><meta charset=\"gbk\"><title>标题</title></head><body><p>降价</p></body></html>"},
        {"visible text drops script, style, attributes, comments and hidden parts", gbkPage(kHiddenHits), "",
         in(visible), "标题\n链接\n正文"},
        {"a UTF-8 page gives the same visible text", utf8Page(kHiddenHits), "", in(visible),
         "标题\n链接\n正文"},
        {"a UTF-8 page named by the header", "<p>降价</p>", "text/html; charset=utf-8", in(visible), "降价"},
        {"numeric references", gbkPage("<p>&#38477;&#20215; &#x964D;&#x4EF7;</p>"), "", in(visible),
         "标题\n降价 降价"},
        {"named references, the no-break space a plain one",
         gbkPage("<p>&lt;b&gt; &amp;&nbsp;&nbsp;x &yen;5 &times;2 &mdash; &hellip;&middot;</p>"), "",
         in(visible), "标题\n<b> & x ￥5 ×2 — …·"},
        {"unclosed tags end with their parent", gbkPage("<div>一<p>二<div>三</div>四<span>五"), "",
         in(visible), "标题\n一\n二\n三\n四五"},
        {"a stray < is text", gbkPage("<p>1 < 2 且 3 <= 4，a <- b</p>"), "", in(visible),
         "标题\n1 < 2 且 3 <= 4，a <- b"},
        // A part of the page.
        {"between the markers", gbkPage("<p>头</p><p>起点 甲 乙 终点</p><p>尾 终点</p>"), "",
         markers(visible, "起点", "终点"), " 甲 乙 "},
        {"from the start to the end marker", gbkPage("<p>甲</p><p>页脚</p>"), "",
         markers(visible, "", "页脚"), "标题\n甲\n"},
        {"from the start marker to the end", gbkPage("<p>页眉</p><p>甲</p>"), "",
         markers(visible, "页眉", ""), "\n甲"},
        {"markers in the source", gbkPage("<p>甲</p><!--begin--><p>乙</p><!--end-->"), "",
         markers(SearchRange::source, "<!--begin-->", "<!--end-->"), "<p>乙</p>"},
        {"start marker missing", gbkPage("<p>甲</p>"), "", markers(visible, "起点", "终点"), "起=起点",
         ScopeFault::startMarkerMissing},
        {"end marker missing", gbkPage("<p>起点 甲</p>"), "", markers(visible, "起点", "终点"), "止=终点",
         ScopeFault::endMarkerMissing},
        {"end marker only before the start marker", gbkPage("<p>终点 甲 起点 乙</p>"), "",
         markers(visible, "起点", "终点"), "止=终点", ScopeFault::endMarkerMissing},
        {"CSS child selector on nested lists", gbkPage(kNestedList), "", select(visible, "#menu > ul > li"),
         "首页\n新闻\n公告\n商品"},
        {"CSS descendant selector keeps each item once", gbkPage(kNestedList), "",
         select(visible, "ul.nav li"), "首页\n新闻\n公告\n商品"},
        {"CSS class and id", gbkPage(kNestedList), "", select(visible, "div.price > span#now"), "￥199"},
        {"CSS attribute", gbkPage(kNestedList), "", select(visible, "li[class=on]"), "商品"},
        {"XPath on nested lists", gbkPage(kNestedList), "",
         select(visible, "//ul[@class='nav top']/li[1]/ul/li"), "新闻\n公告"},
        {"XPath to text nodes", gbkPage(kNestedList), "",
         select(visible, "//div[@class='price']/span/text()"), "￥199\n￥299"},
        {"XPath to an attribute", gbkPage(kNestedList), "", select(SearchRange::source, "//li[2]/@class"),
         "on"},
        {"XPath in brackets", gbkPage(kNestedList), "", select(visible, "(//div[@class='price']/span)[2]"),
         "￥299"},
        {"XPath yielding a number", gbkPage(kNestedList), "", select(visible, "(count(//li))"), "4"},
        {"selected markup in the source range", gbkPage(kNestedList), "",
         select(SearchRange::source, ".price span:last-child"), "<span id=\"was\">￥299</span>"},
        {"selector, then markers", gbkPage(kNestedList), "", select(visible, "#menu", "首页", "商品"),
         "\n新闻\n公告\n"},
        {"missing element", gbkPage(kNestedList), "", select(visible, "div.stock"), "选择器=div.stock",
         ScopeFault::noElement},
        {"a selector that cannot be read", gbkPage(kNestedList), "", select(visible, "div["), "选择器=div[",
         ScopeFault::badSelector},
        {"an XPath that does not compile", gbkPage(kNestedList), "", select(visible, "//div[@id="),
         "选择器=//div[@id=", ScopeFault::badSelector},
        // JSON.
        {"JSON string", kShopJson, "application/json", json(SearchRange::source, "$.data.items[0].stock"),
         "有货"},
        {"JSON key in brackets", kShopJson, "application/json",
         json(SearchRange::source, "$.data.items[0][\"名称\"]"), "显卡 RTX4090"},
        {"JSON number as written", kShopJson, "application/json",
         json(SearchRange::source, "$.data.items[0].price"), "1.50"},
        {"JSON object as compact JSON", kShopJson, "application/json",
         json(SearchRange::source, "$.data.items[0]"),
         R"({"stock":"有货","名称":"显卡 RTX4090","price":1.50,"count":3,"ok":true,"tags":["新","热"],"note":null})"},
        {"JSON value holding HTML, as visible text", kShopJson, "application/json",
         json(visible, "$.stockInfo.stockDesc"), "现货，下单后立即发货"},
        {"JSONP with Chinese, GBK by its header",
         utf8ToGbk(R"(jQuery1830_17({"stockInfo":{"stockState":33,"stockDesc":"有货"}});)"),
         "application/javascript; charset=gbk", json(SearchRange::source, "$.stockInfo.stockDesc"), "有货"},
        {"JSONP in UTF-8", R"(/**/ cb ({"a":{"b":["降价"]}}))", "text/javascript; charset=utf-8",
         json(SearchRange::source, "$.a.b[0]"), "降价"},
        {"JSON path missing", kShopJson, "application/json", json(SearchRange::source, "$.data.stock"),
         "json=$.data.stock", ScopeFault::jsonPathMissing},
        {"index past the end", kShopJson, "application/json",
         json(SearchRange::source, "$.data.items[1].stock"), "json=$.data.items[1].stock",
         ScopeFault::jsonPathMissing},
        {"a body that is not JSON", gbkPage("<p>有货</p>"), "", json(SearchRange::source, "$.stock"),
         "json=$.stock", ScopeFault::notJson},
        {"a body cut short", R"({"data":{"items":[{"stock")", "application/json",
         json(SearchRange::source, "$.data.items[0].stock"), "json=$.data.items[0].stock",
         ScopeFault::notJson},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedText got = searched(c.body, c.contentType, c.settings);
        if (c.fault) {
            ASSERT_TRUE(got.failure.has_value()) << gbkToUtf8(got.text);
            EXPECT_EQ(got.failure->kind, *c.fault);
            EXPECT_EQ(gbkToUtf8(got.failure->setting), c.want);
            EXPECT_FALSE(got.failure->reason.empty());
            EXPECT_TRUE(got.text.empty());
        } else {
            ASSERT_FALSE(got.failure.has_value()) << gbkToUtf8(got.failure->reason);
            EXPECT_EQ(gbkToUtf8(got.text), c.want);
        }
    }
}

// The reasons name what was missing, so the user can mend the setting.
TEST(SearchedText, FailureReasonsSayWhatIsMissing) {
    struct ReasonCase {
        const char* name;
        std::string body;
        Settings settings;
        std::string wantInReason;
    };
    const std::vector<ReasonCase> cases = {
        {"the missing JSON step and the part that is there", kShopJson,
         json(SearchRange::source, "$.data.items[0].库存"),
         "JSON里没有$.data.items[0].库存（$.data.items[0]是有的）"},
        {"libxml2's words for an XPath", "<p>x</p>", select(SearchRange::source, "//p[@id="),
         "XPath有误：第"},
        {"the CSS character it stopped at", "<p>x</p>", select(SearchRange::source, "p:hover"), ":hover"},
        {"the start marker", "<p>x</p>", markers(SearchRange::source, "起点", ""), "找不到起始标记"},
        {"the end marker after the start one", "<p>终点 起点 x</p>",
         markers(SearchRange::source, "起点", "终点"), "起始标记之后找不到结束标记"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedText got = searched(c.body, "application/json", c.settings);
        ASSERT_TRUE(got.failure.has_value());
        EXPECT_NE(gbkToUtf8(got.failure->reason).find(c.wantInReason), std::string::npos)
            << gbkToUtf8(got.failure->reason);
    }
}

// Keywords found in the searched text are reported in the page's own characters.
TEST(SearchedText, FoldedKeywordsAreReportedInThePagesOwnText) {
    struct MatchCase {
        const char* name;
        std::string body;
        std::string contentType;
        Folding folding;
        std::vector<std::string> keywords;     // UTF-8
        std::vector<std::string> wantMatched;  // UTF-8, the page's text at each match; "-" for none
    };
    const Folding width{true, false}, letterCase{false, true}, both{true, true};
    const std::vector<MatchCase> cases = {
        {"full-width model number",
         gbkPage("<p>显卡ＲＴＸ４０９０现货</p>"),
         "",
         width,
         {"RTX4090"},
         {"ＲＴＸ４０９０"}},
        {"half-width keyword typed full-width",
         gbkPage("<p>RTX4090</p>"),
         "",
         width,
         {"ＲＴＸ４０９０"},
         {"RTX4090"}},
        {"letter case",
         gbkPage("<p>Apple iPhone 15</p>"),
         "",
         letterCase,
         {"iphone", "APPLE"},
         {"iPhone", "Apple"}},
        {"both foldings",
         "<p>全新ｉＰｈｏｎｅ１５</p>",
         "text/html; charset=utf-8",
         both,
         {"IPHONE15"},
         {"ｉＰｈｏｎｅ１５"}},
        {"no folding stays exact",
         gbkPage("<p>iPhone ＲＴＸ</p>"),
         "",
         {},
         {"iphone", "RTX", "iPhone"},
         {"-", "-", "iPhone"}},
        {"ideographic space", gbkPage("<p>限时　抢购</p>"), "", width, {"限时 抢购"}, {"限时　抢购"}},
    };
    const std::atomic<bool> abort{false};
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedText text = searched(c.body, c.contentType, in(SearchRange::visibleText));
        ASSERT_FALSE(text.failure.has_value());
        std::vector<std::string> keywords;
        for (const std::string& k : c.keywords) keywords.push_back(utf8ToGbk(k));
        const auto matches = matchKeywords(text.text, keywords, c.folding, abort);
        ASSERT_TRUE(matches.has_value());
        ASSERT_EQ(matches->size(), c.wantMatched.size());
        for (std::size_t i = 0; i < matches->size(); ++i) {
            const KeywordMatch& m = (*matches)[i];
            EXPECT_EQ(m.found ? gbkToUtf8(text.text.substr(m.at, m.length)) : "-", c.wantMatched[i]) << i;
        }
    }
}

}  // namespace
}  // namespace qv
