// Real pages from nginx over HTTP and HTTPS: charsets named by meta tags and by the Content-Type
// header, certificates, server authentication and redirects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"
#include "web/http_texts.h"

namespace qv {
namespace {

using test::NginxServer;

std::string fixture(const std::string& name) {
    return test::readFile(std::string(QV_TEST_DATA_DIR) + "/web/" + name);
}

class FetchPages : public ::testing::TestWithParam<bool> {
protected:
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
    struct Case {
        const char* name;
        std::string path;
        std::string want;  // empty: the text is the body as it came
    };
    const std::vector<Case> cases = {
        {"UTF-8 meta", "/pages/utf8_meta.html", simplified},
        {"UTF-8 meta and header", "/cs-utf-8/utf8_meta.html", simplified},
        {"UTF-8 header only", "/cs-utf-8/utf8_plain.html", simplified},
        {"UTF-8 without any charset stays bytes", "/pages/utf8_plain.html", ""},
        {"GBK meta", "/pages/gbk_meta.html", simplified},
        {"GBK meta, header says utf-8: the meta wins", "/cs-utf-8/gbk_meta.html", simplified},
        {"GBK header only", "/cs-gbk/gbk_plain.html", simplified},
        {"GBK without any charset", "/pages/gbk_plain.html", simplified},
        {"gb2312 label holding GBK", "/pages/gb2312_meta.html", gbkOnly},
        {"gb2312 label, gb2312 header", "/cs-gb2312/gb2312_meta.html", gbkOnly},
        {"GB2312 in capitals decodes as GBK", "/pages/gb2312_caps.html", gbkOnly},
        {"Big5 meta", "/pages/big5_meta.html", traditional},
        {"Big5 header only", "/cs-big5/big5_plain.html", traditional},
        {"Shift_JIS meta", "/pages/sjis_meta.html", japanese},
        {"Shift_JIS header only", "/cs-shift_jis/sjis_plain.html", japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FetchResult result = fetch(c.path);
        EXPECT_EQ(result.status, "200 OK");
        const std::string file = c.path.substr(c.path.rfind('/') + 1);
        EXPECT_EQ(result.body, fixture(file));
        if (c.want.empty()) {
            EXPECT_EQ(result.text, result.body);
        } else {
            EXPECT_NE(result.text.find("<p>" + c.want + "</p>"), std::string::npos);
        }
    }
}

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

TEST_P(FetchPages, RedirectsFollowedUnlessTurnedOff) {
    FetchRequest request;
    request.url = base() + "/redirect?to=/pages/gbk_meta.html";
    FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.location, "");
    EXPECT_EQ(result.body, fixture("gbk_meta.html"));
    request.noRedirects = true;
    result = fetch(request);
    EXPECT_EQ(result.status, "302 Moved Temporarily");
    EXPECT_NE(result.location.find("/pages/gbk_meta.html"), std::string::npos);
    EXPECT_NE(result.text.find("302"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FetchPages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Https" : "Http";
                         });

TEST(FetchCertificates, AServerTheTrustStoreDoesNotVouchForIs711) {
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    nginx.putFile("pages/plain.html", "<p>plain</p>");
    struct Case {
        const char* name;
        std::string caFile;
        std::string url;
    };
    const std::string port = std::to_string(nginx.httpsPort());
    const std::vector<Case> cases = {
        {"self-signed certificate", nginx.caFile(), nginx.untrustedBaseUrl() + "/pages/plain.html"},
        {"test CA unknown to the system store", "", nginx.httpsBaseUrl() + "/pages/plain.html"},
        {"name not in the certificate", nginx.caFile(),
         "https://wrong-name.test:" + port + "/pages/plain.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlHttpPlatform::Options options;
        options.caFile = c.caFile;
        options.resolve = {"wrong-name.test:" + port + ":127.0.0.1", "localhost:" + port + ":127.0.0.1"};
        CurlHttpPlatform platform(options);
        FetchRequest request;
        request.url = c.url;
        request.timeoutSeconds = 2;
        const FetchResult result = fetchPage(platform, request);
        EXPECT_EQ(result.status, httpTexts().err711);
        EXPECT_EQ(result.text, "");
    }
    // The same setup with a trusted certificate that names the host succeeds.
    CurlHttpPlatform::Options options;
    options.caFile = nginx.caFile();
    options.resolve = {"localhost:" + port + ":127.0.0.1"};
    CurlHttpPlatform platform(options);
    FetchRequest request;
    request.url = "https://localhost:" + port + "/pages/plain.html";
    EXPECT_EQ(fetchPage(platform, request).text, "<p>plain</p>");
}

}  // namespace
}  // namespace qv
