// Real pages from nginx over HTTP and HTTPS: charsets named by meta tags and by the Content-Type
// header, certificates, server authentication and redirects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "text/gbk_text.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"
#include "web/http_texts.h"

namespace qv {
namespace {

using test::NginxServer;

// Reads a test page from the web folder under QV_TEST_DATA_DIR, as raw bytes.
std::string fixture(const std::string& name) {
    return test::readFile(std::string(QV_TEST_DATA_DIR) + "/web/" + name);
}

// The parameter selects the scheme: true fetches over HTTPS, false over HTTP, and the suite is
// instantiated with both.
class FetchPages : public ::testing::TestWithParam<bool> {
protected:
    // Runs once for the whole suite. Each page goes under pages/ and is copied under one
    // cs-<charset> folder per charset; the "header only" cases read from those folders to get a
    // charset in Content-Type. The basic/ page serves the authentication test.
    static void SetUpTestSuite() {
        NginxServer& nginx = NginxServer::instance();
        ASSERT_TRUE(nginx.started());
        for (const char* name :
             {"utf8_meta.html", "utf8_plain.html", "gbk_meta.html", "gbk_plain.html", "gb2312_meta.html",
              "gb2312_caps.html", "big5_meta.html", "big5_plain.html", "sjis_meta.html", "sjis_plain.html"}) {
            const std::string bytes = fixture(name);
            nginx.putFile(std::string("pages/") + name, bytes);
            for (const char* charset : {"utf-8", "gbk", "gb2312", "big5", "shift_jis"}) {
                nginx.putFile(std::string("cs-") + charset + "/" + name, bytes);
            }
        }
        nginx.putFile("basic/secret.html", "<p>secret</p>");
    }

    bool https() const { return GetParam(); }
    std::string base() const {
        return https() ? NginxServer::instance().httpsBaseUrl() : NginxServer::instance().baseUrl();
    }
    // Builds a new platform for each fetch that trusts the test server's CA file, so the HTTPS
    // runs succeed.
    FetchResult fetch(FetchRequest request) {
        CurlHttpPlatform::Options options;
        options.caFile = NginxServer::instance().caFile();
        CurlHttpPlatform platform(options);
        return fetchPage(platform, request);
    }
    FetchResult fetch(const std::string& path) {
        FetchRequest request;
        request.url = base() + path;
        return fetch(request);
    }
};

TEST_P(FetchPages, PagesComeOutInGbkByTheirCharset) {
    const std::string simplified = utf8ToGbk("页面关键词：监控测试");
    const std::string gbkOnly = utf8ToGbk("页面关键词：朱镕基監控");
    const std::string traditional = utf8ToGbk("頁面關鍵詞：監控測試");
    const std::string japanese = utf8ToGbk("ページ監視テスト：日本語");
    using enum CharsetSource;
    struct Case {
        const char* name;
        std::string path;
        std::string want;
        CharsetSource source;
    };
    // Together these set the precedence. A meta tag beats the header, even when the header names
    // utf-8 on a GBK page. The header is used when there is no meta. Valid UTF-8 with no label
    // gives Utf8Content. A GBK page with no label gives None. A gb2312 label, in either case, is
    // decoded as GBK.
    const std::vector<Case> cases = {
        {"UTF-8 meta", "/pages/utf8_meta.html", simplified, MetaTag},
        {"UTF-8 meta and header", "/cs-utf-8/utf8_meta.html", simplified, MetaTag},
        {"UTF-8 header only", "/cs-utf-8/utf8_plain.html", simplified, ContentType},
        {"UTF-8 without any charset: the text is UTF-8", "/pages/utf8_plain.html", simplified, Utf8Content},
        {"GBK meta", "/pages/gbk_meta.html", simplified, MetaTag},
        {"GBK meta, header says utf-8: the meta wins", "/cs-utf-8/gbk_meta.html", simplified, MetaTag},
        {"GBK header only", "/cs-gbk/gbk_plain.html", simplified, ContentType},
        {"GBK without any charset", "/pages/gbk_plain.html", simplified, None},
        {"gb2312 label holding GBK", "/pages/gb2312_meta.html", gbkOnly, MetaTag},
        {"gb2312 label, gb2312 header", "/cs-gb2312/gb2312_meta.html", gbkOnly, MetaTag},
        {"GB2312 in capitals decodes as GBK", "/pages/gb2312_caps.html", gbkOnly, MetaTag},
        {"Big5 meta", "/pages/big5_meta.html", traditional, MetaTag},
        {"Big5 header only", "/cs-big5/big5_plain.html", traditional, ContentType},
        {"Shift_JIS meta", "/pages/sjis_meta.html", japanese, MetaTag},
        {"Shift_JIS header only", "/cs-shift_jis/sjis_plain.html", japanese, ContentType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FetchResult result = fetch(c.path);
        EXPECT_EQ(result.status, "200 OK");
        // The page file name is the last part of the path; body must be the fixture bytes
        // untouched, while text holds the GBK conversion.
        const std::string file = c.path.substr(c.path.rfind('/') + 1);
        EXPECT_EQ(result.body, fixture(file));
        EXPECT_NE(result.text.find("<p>" + c.want + "</p>"), std::string::npos);
        EXPECT_EQ(result.charsetSource, c.source);
    }
}

// Pages that name no charset anywhere: a UTF-8 page and JSON endpoints are read as UTF-8, so a
// Chinese keyword on them is found by the search the check uses.
TEST_P(FetchPages, UndeclaredUtf8AndJsonHitChineseKeywords) {
    using enum CharsetSource;
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        const char* keyword;
        CharsetSource source;
    };
    // UTF-8 JSON holding the yen sign; in the best-fit case below the keyword uses the fullwidth
    // yuan sign instead, and the match is still expected after conversion.
    const std::string stock = R"({"name":"页面关键词：监控测试","stock":"有货","price":"¥199"})";
    const std::vector<Case> cases = {
        {"UTF-8 page, text/html without charset", "/nocs/utf8.html", fixture("utf8_plain.html"), "监控测试",
         Utf8Content},
        {"JSON endpoint", "/nocs/stock.json", stock, "有货", JsonType},
        {"JSON endpoint, best-fit keyword", "/nocs/price.json", stock, "￥199", JsonType},
        // A character cut off at the end makes the text no UTF-8; the type still says it is.
        {"JSON cut inside a character", "/nocs/cut.json", stock + "\xE6\x9C", "监控测试", JsonType},
        {"+json type", "/nocs/item.jsonld", stock, "有货", JsonType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores its own file first; the path without its leading slash is the name on
        // the server.
        NginxServer::instance().putFile(c.path.substr(1), c.bytes);
        const FetchResult result = fetch(c.path);
        EXPECT_EQ(result.status, "200 OK");
        EXPECT_EQ(result.body, c.bytes);
        EXPECT_EQ(result.charsetSource, c.source);
        EXPECT_TRUE(contains(result.text, utf8ToGbk(c.keyword)));
    }
}

// Shop answers and pages in GBK, short and long, without a charset: never read as UTF-8, so the
// text is the bytes as they came and the keyword is found.
TEST_P(FetchPages, UndeclaredGbkPagesAreNeverTakenForUtf8) {
    // Eight headlines, repeated through a 400-item list and an article, make long GBK pages like
    // real news and shop pages.
    const std::vector<std::string> headlines = {
        "关于开展二〇二四年度网页监控工作的通知", "朱镕基同志诞辰纪念活动安排（附日程表）",
        "本店春季新品上架，满￥299包邮",          "【公告】系统维护期间暂停预约服务",
        "第十二届全国大学生程序设计竞赛获奖名单", "关于调整部分商品价格的说明：价格以结算页为准",
        "库存紧张，每位顾客限购两件，售完即止",   "監控系統升級完成，歡迎繼續使用",
    };
    std::string newsList = "<html><head><title>通知公告</title></head><body><ul>\n";
    // The day runs from 1 to 28 (i % 28 + 1), so every date is a valid March date.
    for (int i = 0; i < 400; ++i) {
        newsList += "<li><a href=\"/news/" + std::to_string(i) + ".html\">" +
                    headlines[i % headlines.size()] + "</a><span>2024-03-" + std::to_string(i % 28 + 1) +
                    "</span></li>\n";
    }
    newsList += "</ul></body></html>\n";
    std::string article = "<html><head><title>商品详情</title></head><body>\n";
    for (const std::string& line : headlines)
        article += "<p>" + line + "。本页面由系统自动生成，请勿回复。</p>\n";
    article += "<div id=\"stock\">库存：有货</div></body></html>\n";

    struct Case {
        const char* name;
        std::string path;
        std::string text;  // UTF-8 here, GBK on the server
        const char* keyword;
    };
    // The reserve answer's GBK bytes also form valid UTF-8, and it is still expected to come back
    // as None with the bytes unchanged.
    const std::vector<Case> cases = {
        {"stock answer", "/gbk/stock.txt", "有货", "有货"},
        {"other stock answer", "/gbk/soldout.txt", "缺货", "缺货"},
        {"answer whose bytes are well-formed UTF-8 too", "/gbk/reserve.txt", "预约", "预约"},
        {"price", "/gbk/price.txt", "价格：￥199.00", "￥199"},
        {"JSON-like answer served as text", "/gbk/reply.txt", R"({"code":0,"msg":"成功","stock":"有货"})",
         "成功"},
        {"short page", "/gbk/short.html",
         "<html><head><title>商品详情</title></head><body>库存：缺货</body></html>", "缺货"},
        {"article", "/gbk/article.html", article, "有货"},
        {"long news list", "/gbk/news.html", newsList, "暂停预约"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = utf8ToGbk(c.text);
        NginxServer::instance().putFile(c.path.substr(1), bytes);
        const FetchResult result = fetch(c.path);
        EXPECT_EQ(result.status, "200 OK");
        EXPECT_EQ(result.charsetSource, CharsetSource::None);
        // No conversion happens: text is byte for byte what the server sent.
        EXPECT_EQ(result.text, bytes);
        EXPECT_TRUE(contains(result.text, utf8ToGbk(c.keyword)));
    }
    // Confirms that the news list case really exercises a page of more than 30000 bytes.
    EXPECT_GT(utf8ToGbk(newsList).size(), 30000u);
}

// A 404 is a status taken from the server's reply, not an err code; the error page still fills
// text and headers.
TEST_P(FetchPages, MissingPageIsAnAnswerNotAFailure) {
    const FetchResult result = fetch("/pages/none.html");
    EXPECT_EQ(result.status, "404 Not Found");
    EXPECT_NE(result.text.find("404"), std::string::npos);
    EXPECT_TRUE(result.responseHeaders.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST_P(FetchPages, ServerAuthenticationNeedsBothParts) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string status;
    };
    // A user with an empty password sends no credentials at all, so the server answers 401, just
    // as it does for a wrong password.
    const std::vector<Case> cases = {
        {"both", "qvuser", "qvpass", "200 OK"},
        {"user only", "qvuser", "", "401 Unauthorized"},
        {"wrong password", "qvuser", "nope", "401 Unauthorized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = base() + "/basic/secret.html";
        request.userName = c.user;
        request.password = c.password;
        EXPECT_EQ(fetch(request).status, c.status);
    }
}

// When redirects are followed, location is empty and finalUrl is the target. When they are turned
// off, the 302 itself is the result: finalUrl stays the requested address, location names the
// target, and text holds the 302 page.
TEST_P(FetchPages, RedirectsFollowedUnlessTurnedOff) {
    FetchRequest request;
    request.url = base() + "/redirect?to=/pages/gbk_meta.html";
    FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.location, "");
    EXPECT_EQ(result.body, fixture("gbk_meta.html"));
    EXPECT_EQ(result.finalUrl, base() + "/pages/gbk_meta.html");
    request.noRedirects = true;
    result = fetch(request);
    EXPECT_EQ(result.status, "302 Moved Temporarily");
    EXPECT_EQ(result.finalUrl, request.url);
    EXPECT_NE(result.location.find("/pages/gbk_meta.html"), std::string::npos);
    EXPECT_NE(result.text.find("302"), std::string::npos);
}

// Test names end in Http or Https according to the parameter.
INSTANTIATE_TEST_SUITE_P(Schemes, FetchPages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Https" : "Http";
                         });

TEST(FetchCertificates, AServerThatSpeaksNoTrustedTlsIs711WithATlsCause) {
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    nginx.putFile("pages/plain.html", "<p>plain</p>");
    struct Case {
        const char* name;
        std::string caFile;
        std::string url;
    };
    // The HTTPS port is used in the resolve entries below, so that other host names reach the same
    // server.
    const std::string port = std::to_string(nginx.httpsPort());
    // The four ways TLS fails: a self-signed server, no CA file (so only the system store is
    // consulted), a host name the certificate does not hold, and an https address pointing at the
    // plain HTTP port.
    const std::vector<Case> cases = {
        {"self-signed certificate", nginx.caFile(), nginx.untrustedBaseUrl() + "/pages/plain.html"},
        {"test CA unknown to the system store", "", nginx.httpsBaseUrl() + "/pages/plain.html"},
        {"name not in the certificate", nginx.caFile(),
         "https://wrong-name.test:" + port + "/pages/plain.html"},
        {"plain HTTP on an https address", nginx.caFile(),
         "https://127.0.0.1:" + std::to_string(nginx.httpPort()) + "/pages/plain.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlHttpPlatform::Options options;
        options.caFile = c.caFile;
        options.resolve = {"wrong-name.test:" + port + ":127.0.0.1", "localhost:" + port + ":127.0.0.1"};
        CurlHttpPlatform platform(options);
        FetchRequest request;
        request.url = c.url;
        // A short timeout keeps the failing cases quick.
        request.timeoutSeconds = 2;
        const FetchResult result = fetchPage(platform, request);
        EXPECT_EQ(result.status, httpTexts().err711);
        EXPECT_EQ(result.text, "");
        // The cause names the handshake and keeps libcurl's own account of it.
        ASSERT_TRUE(result.failure.has_value());
        EXPECT_EQ(result.failure->step, FetchStep::Send);
        EXPECT_EQ(result.failure->kind, FailureKind::Tls) << result.failure->message;
        EXPECT_FALSE(result.failure->message.empty());
        // The fixed prefix gives the TLS kind and the send step, followed by libcurl's code and
        // message.
        EXPECT_TRUE(
            gbkToUtf8(failureText(*result.failure)).starts_with("原因：TLS/证书错误，步骤：发送请求，代码 "))
            << gbkToUtf8(failureText(*result.failure));
    }
    // The same setup with a trusted certificate that names the host succeeds.
    CurlHttpPlatform::Options options;
    // The control case uses the same resolve entries, a trusted CA and a name the certificate
    // holds, so the failures above come from trust and naming alone.
    options.caFile = nginx.caFile();
    options.resolve = {"localhost:" + port + ":127.0.0.1"};
    CurlHttpPlatform platform(options);
    FetchRequest request;
    request.url = "https://localhost:" + port + "/pages/plain.html";
    EXPECT_EQ(fetchPage(platform, request).text, "<p>plain</p>");
}

}  // namespace
}  // namespace qv
