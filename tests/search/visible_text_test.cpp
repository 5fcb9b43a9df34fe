#include "search/visible_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/html_references.h"
#include "search/page_selector.h"
#include "text/codepage.h"

namespace qv {
namespace {

std::string visible(const std::string& htmlUtf8) { return gbkToUtf8(visibleText(utf8ToGbk(htmlUtf8))); }

struct Case {
    const char* name;
    std::string html;  // UTF-8, turned into GBK as the page text is
    std::string want;  // UTF-8
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible(c.html), c.want);
    }
}

TEST(VisibleText, LinesAndSpaces) {
    runCases({
        {"empty page", "", ""},
        {"text without markup", "  降价  了 ", "降价 了"},
        {"blocks break lines, inline elements do not", "<div>一<b>二</b>三</div><p>四</p><h2>五</h2>六",
         "一二三\n四\n五\n六"},
        {"source line breaks are spaces", "<p>一\n二\r\n\t三</p>", "一 二 三"},
        {"br breaks, repeated breaks leave no empty line", "一<br>二<br><br><br>三<p></p><p></p>四",
         "一\n二\n三\n四"},
        {"no space at either end of a line", "<p>  一  </p><p> 二</p>", "一\n二"},
        {"space between inline elements stays", "<b>一</b> <i>二</i>", "一 二"},
        {"table rows are lines, cells apart",
         "<table><tr><td>甲</td><td>乙</td></tr><tr><th>丙</th></tr></table>", "甲 乙\n丙"},
        {"list items", "<ul><li>一</li><li>二<ol><li>二.一</li></ol></li></ul>", "一\n二\n二.一"},
        {"pre keeps its lines", "<pre>第一行\n  第二行\n\n第三行</pre>后", "第一行\n第二行\n第三行\n后"},
        {"upper-case tags", "<DIV>一</DIV><P>二<BR>三</P>", "一\n二\n三"},
        {"the title is a line", "<html><head><title>标题</title></head><body>正文</body></html>",
         "标题\n正文"},
    });
}

TEST(VisibleText, WhatShowsNothing) {
    runCases({
        {"script with markup and references inside",
         "一<script>document.write('<p>x</p>'); if (a </b) { s = '&amp;'; }</script>二", "一二"},
        {"style", "<style>p { content: '降价' }</style>正文", "正文"},
        {"comments, also with tags inside", "一<!-- <p>降价</p> -->二", "一二"},
        {"attributes", "<img alt=\"降价\" src=\"a.png\"><a title=\"降价\" href=\"#\">链接</a>", "链接"},
        {"noscript, template, iframe",
         "<noscript>请开启</noscript><template><p>模板</p></template>"
         "<iframe>框架</iframe>正文",
         "正文"},
        {"the hidden attribute hides everything inside", "<div hidden><p>藏</p><b>起</b></div><p>露</p>",
         "露"},
        {"display:none in the element's own style",
         "<span style=\"color:red; DISPLAY : None !important\">藏</span><b style='display:none'>起</b>"
         "<i style=\"display:none-ish\">露</i><u style=\"x-display:none\">出</u>",
         "露出"},
        {"invisible characters cannot split a word", "<p>降&shy;价&#8203;了&zwj;吗&#xFEFF;</p>", "降价了吗"},
        {"head parts other than the title",
         "<head><meta name=\"keywords\" content=\"降价\"><link rel=x></head>正文", "正文"},
    });
}

TEST(VisibleText, CharacterReferences) {
    runCases({
        {"decimal and hexadecimal", "&#38477;&#20215; &#x964d;&#X4EF7;", "降价 降价"},
        {"without the semicolon", "&#38477&#20215 x", "降价 x"},
        {"named, old and new", "&lt;&gt;&amp;&quot;&apos; &hellip; &mdash; &times; &rarr;", "<>&\"' … — × →"},
        {"old names without the semicolon, longest first", "&lt3 &amp &degC &sectx; &notit;",
         "<3 & °C §x; ?it;"},
        {"no-break spaces collapse like spaces", "一&nbsp;&nbsp;&nbsp;二&nbsp", "一 二"},
        {"128-159 read as Windows-1252", "&#150;&#128;&#133;", "–€…"},
        {"zero, surrogates and too large become U+FFFD, shown as ?", "a&#0;b&#xD800;c&#x110000;d", "a?b?c?d"},
        {"controls show nothing", "a&#1;b&#x7F;c&#x9D;d", "abcd"},
        {"an & that begins nothing stays", "AT&T &bogus; &#; &#x; & 1 &", "AT&T &bogus; &#; &#x; & 1 &"},
        {"references in GBK-less characters", "&NotEqualTilde; &alpha;", "?? α"},
    });
}

TEST(VisibleText, BrokenMarkup) {
    runCases({
        {"unclosed elements", "<div>一<p>二<span>三<div>四", "一\n二三\n四"},
        {"stray <", "1 < 2, 3<=4, a <- b, <3", "1 < 2, 3<=4, a <- b, <3"},
        {"stray >", "a > b >> c", "a > b >> c"},
        {"end tag without start", "一</p></div>二</span>三", "一\n二三"},
        {"markup a browser shows nothing of", "一<!x>二<?pi?>三</ 1>四<![CDATA[五]]>六", "一二三四六"},
        {"unclosed comment hides the rest", "一<!-- 二", "一"},
        {"unclosed script hides the rest", "一<script>二", "一"},
        {"a quoted > inside an attribute", "<a title=\"a>b\">链接</a>", "链接"},
        {"NUL and control characters show nothing, a form feed is a space",
         std::string("<p>a\0b\x01"
                     "c\x1F\fd</p>",
                     15),
         "abc d"},
        {"the page's own charset tag is ignored", "<meta charset=\"gbk\"><p>中文</p>", "中文"},
        {"an encoding declaration as XML writes it",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p>中文</p>", "中文"},
    });
}

TEST(VisibleText, DeepNestingKeepsAllText) {
    std::string html;
    for (int i = 0; i < 5000; ++i) html += "<div><span>";
    html += "深处";
    for (int i = 0; i < 5000; ++i) html += "</span></div>";
    html += "<p>之后</p>";
    EXPECT_EQ(visible(html), "深处\n之后");
}

// A selector's tree comes from the same parse as the streamed text: the visible text of the whole
// tree ("/") is the page's, also where the markup is broken.
TEST(VisibleText, TheTreeGivesTheSameText) {
    const std::vector<std::string> pages = {
        "<p>一</p> <img src=a> <b>二</b><i>三</i> 四",
        "<html> <head> <title>标题</title> </head> <body> <div>一</div> <span>二</span> </body> </html>",
        "<div hidden><p>藏</p></div><ul><li>一<li>二</ul><table><tr><td>甲<td>乙</table>",
        "<span style='display: none'>藏</span>露<b hidden=hidden>起</b>",
        "1 < 2 &amp; &copy 3<script>if (a</b) x='</p>';</script><style>p{}</style><!-- c -->后",
        "<div>一<p>二<span>三<div>四</p>五</span>",
        "文字<pre> a\n b </pre>文字",
        "<title>t</tit<div>x<!-<!-->y<scripte>z</sci/>w",
        "< 1 <2",
        "一<o:p>二</o:p><x:div x:hidden>三</x:div>",
        "<p>一</p></html>二<<p>三</p>",
    };
    for (const std::string& html : pages) {
        SCOPED_TRACE(html);
        const std::string page = utf8ToGbk(html);
        const ScopedText root = selectedText(page, "/", SearchRange::visibleText);
        ASSERT_FALSE(root.failure.has_value());
        EXPECT_EQ(gbkToUtf8(root.text), gbkToUtf8(visibleText(page)));
    }
}

// What the parser is given: references rewritten where they are text, everything else as written.
TEST(HtmlReferences, RewrittenOnlyInText) {
    const struct {
        const char* name;
        std::string html;
        std::string want;
    } cases[] = {
        {"text", "a&amp;b&nbsp;&#150;", "a&#x26;b&#xA0;&#x2013;"},
        {"an & of no reference", "a & b &zz;", "a &#38; b &#38;zz;"},
        {"a < of no tag", "1 < 2 <3 <", "1 &#x3C; 2 &#x3C;3 &#x3C;"},
        {"attribute values stay", "<a href=\"?a=1&copy=2&amp;b\" title='&lt;'>&lt;</a>",
         "<a href=\"?a=1&copy=2&amp;b\" title='&lt;'>&#x3C;</a>"},
        {"script and style stay", "<script>a && b; '&amp;'</script><STYLE>&lt;</style>&lt;",
         "<script>a && b; '&amp;'</script><STYLE>&lt;</style>&#x3C;"},
        {"a script ends only at its own end tag", "<script>'</b>&amp;'</script>&amp;",
         "<script>'</b>&amp;'</script>&#x26;"},
        {"comments and the doctype stay", "<!DOCTYPE html><!-- &amp; -->&amp;",
         "<!DOCTYPE html><!-- &amp; -->&#x26;"},
        {"markup a browser shows nothing of goes", "a<!x>b<?y?>c</ 1>d</>e", "abcde"},
        {"two code points", "&NotEqualTilde;", "&#x2242;&#x338;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteHtmlReferences(c.html), c.want);
    }
}

TEST(HtmlReferences, TheWholeNamedSet) {
    EXPECT_EQ(namedReference("amp;").first, U'&');
    EXPECT_EQ(namedReference("amp").first, U'&');      // may go without ";"
    EXPECT_EQ(namedReference("hellip").first, U'\0');  // may not
    EXPECT_EQ(namedReference("hellip;").first, U'…');
    EXPECT_EQ(namedReference("fjlig;").second, U'j');
    EXPECT_EQ(namedReference("CounterClockwiseContourIntegral;").first, U'∳');
    EXPECT_EQ(namedReference("AMP").first, U'&');
    EXPECT_EQ(namedReference("Amp;").first, U'\0');
    EXPECT_EQ(namedReference("aMp;").first, U'\0');
}

}  // namespace
}  // namespace qv
