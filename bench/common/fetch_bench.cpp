/*
 * Compares fetchPage with a bare libcurl loop over the same GBK pages on the test nginx, over HTTP
 * or HTTPS. prepareGbkPages writes 200 pages and returns their addresses. Each pass function
 * fetches a list of addresses once and exits the process if any page fails or comes back short.
 * runFetchComparison warms both up, alternates them in turns of ten pages, and reports the ratio
 * of their medians.
 */
#include "common/fetch_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "bench_report.h"
#include "support/nginx_server.h"
#include "text/codepage.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Pads the body with whole paragraphs until it reaches 50 KB, so each page ends a little over 50 *
// 1024 bytes. The passes below check for that size. The paragraph is GBK, matching the charset the
// meta tag declares.
std::string gbkPage(int index) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=gbk\">\n<title>page " +
        std::to_string(index) + "</title>\n</head>\n<body>\n";
    const std::string paragraph =
        utf8ToGbk("<p>监控网页关键词的桌面程序，每隔一段时间检查一次任务列表中的网页，第" +
                  std::to_string(index) + "页。</p>\n");
    while (page.size() < 50 * 1024) page += paragraph;
    page += "</body>\n</html>\n";
    return page;
}

// libcurl write callback: appends the bytes to the std::string given as WRITEDATA and returns the
// full count, since any smaller return makes libcurl fail the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::vector<std::string> prepareGbkPages(bool https) {
    test::NginxServer& nginx = test::NginxServer::instance();
    // If nginx did not start, the result is an empty list, which runFetchComparison treats as
    // failure.
    if (!nginx.started()) return {};
    std::vector<std::string> urls;
    const std::string base = https ? nginx.httpsBaseUrl() : nginx.baseUrl();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "bench/page-" + std::to_string(i) + ".html";
        nginx.putFile(name, gbkPage(i));
        urls.push_back(base + "/" + name);
    }
    return urls;
}

std::string benchCaFile() { return test::NginxServer::instance().caFile(); }

double fetchPagePass(const std::vector<std::string>& urls) {
    // The options are set before the clock starts. A new platform is created for each page inside
    // the timed loop.
    CurlHttpPlatform::Options options;
    options.caFile = benchCaFile();
    const auto start = Clock::now();
    for (const std::string& url : urls) {
        CurlHttpPlatform platform(options);
        FetchRequest request;
        request.url = url;
        const FetchResult result = fetchPage(platform, request);
        // The text must be at least 50 * 1024 bytes, the size gbkPage pads to, so a short body
        // fails just as a bad status does.
        if (result.status != "200 OK" || result.text.size() < 50 * 1024) {
            std::fprintf(stderr, "fetchPage failed for %s: %s\n", url.c_str(), result.status.c_str());
            std::exit(1);
        }
    }
    return millisSince(start);
}

double bareCurlPass(const std::vector<std::string>& urls) {
    const std::string caFile = benchCaFile();
    // One multi handle lives for the whole pass. Each easy handle is added, driven to completion
    // and removed in turn, so the pages are fetched one at a time.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    const auto start = Clock::now();
    for (const std::string& url : urls) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        std::string body;
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        // Pins HTTP/1.1, so over HTTPS the bare loop cannot move to another protocol version.
        curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy.get(), CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_CAPATH, nullptr);
        // Together these give every page a new connection and, over HTTPS, a new handshake.
        curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_FRESH_CONNECT, 1L);
        curl_multi_add_handle(multi.get(), easy.get());
        int running = 1;
        // perform advances the transfer, and poll waits up to 1000 ms for activity only while the
        // transfer is still running.
        while (running > 0) {
            curl_multi_perform(multi.get(), &running);
            if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        curl_multi_remove_handle(multi.get(), easy.get());
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        // The code stays 0 when no response arrived, which also fails this check.
        if (code != 200 || body.size() < 50 * 1024) {
            std::fprintf(stderr, "bare fetch failed for %s: %ld\n", url.c_str(), code);
            std::exit(1);
        }
    }
    return millisSince(start);
}

int runFetchComparison(const std::string& name, bool https, int rounds) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<std::string> urls = prepareGbkPages(https);
    if (urls.empty()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    // The warm-up results are not recorded.
    fetchPagePass(urls);  // warm up: files in the page cache, the CA store parsed once
    bareCurlPass(urls);
    // The two loops take turns every few pages, so a stretch in which this shared machine runs
    // slow falls on both alike; each round still fetches all 200 pages with each.
    constexpr std::size_t kTurn = 10;
    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        double oursRound = 0;
        double bareRound = 0;
        // 200 addresses in turns of 10 make 20 turns per round. std::min shortens the last turn
        // when the count is not a multiple of 10: 205 addresses end with a turn of 5.
        for (std::size_t at = 0; at < urls.size(); at += kTurn) {
            const std::vector<std::string> turn(
                urls.begin() + static_cast<std::ptrdiff_t>(at),
                urls.begin() + static_cast<std::ptrdiff_t>(std::min(at + kTurn, urls.size())));
            oursRound += fetchPagePass(turn);
            bareRound += bareCurlPass(turn);
        }
        // A round's figure is the sum of its turns.
        ours.push_back(oursRound);
        bare.push_back(bareRound);
    }
    const double oursMs = median(ours);
    const double bareMs = median(bare);
    std::printf("%s: fetchPage %.1f ms, bare libcurl %.1f ms for %zu pages (median of %d)\n", name.c_str(),
                oursMs, bareMs, urls.size(), rounds);
    // The goal of at most 1.15 lets fetchPage run up to 15% over bare libcurl: 230 ms against 200
    // ms is exactly 1.15.
    reportRatio(name, oursMs / bareMs, 1.15, true);
    return 0;
}

}  // namespace qv::bench
