// Decodes a 10 MB UTF-8 page that names its charset in a meta tag into GBK, as every check of a
// UTF-8 page does, and compares it with one bare iconv UTF-8 -> CP936 conversion of the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <iconv.h>

#include "bench_report.h"
#include "text/regex_object.h"
#include "web/response_decoding.h"

namespace {

std::string makePage(std::size_t size) {
    const std::string head =
        "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\">\n<title>通知公告</title></head>\n<body>\n";
    const std::string chunk =
        "<div class=\"item\"><a href=\"/news/2024/item.html\">关于开展网页监控工作的通知，"
        "请各单位认真组织实施</a><span>2024-03-05</span></div>\n";
    std::string page = head;
    page.reserve(size + chunk.size());
    while (page.size() + chunk.size() <= size) page += chunk;
    return page;
}

std::string bareIconv(const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    iconv_t cd = iconv_open("CP936", "UTF-8");
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

template <typename F>
double secondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string page = makePage(10 * 1024 * 1024);

    // Both must produce the same text, or the figure means nothing.
    const std::string reference = bareIconv(page);
    qv::RegexObject check;
    if (qv::decodeResponseText(page, check) != reference) {
        std::printf("decode-10mb: decodeResponseText differs from iconv\n");
        return 1;
    }

    // Rounds alternate, and each side keeps its best, so that load from elsewhere on the machine
    // falls on both alike.
    std::size_t sink = 0;
    double ours = 1e9;
    double bare = 1e9;
    const auto decodeOurs = [&] {
        qv::RegexObject regex;
        sink += qv::decodeResponseText(page, regex).size();
    };
    const auto decodeBare = [&] { sink += bareIconv(page).size(); };
    for (int round = 0; round < 15; ++round) {
        ours = std::min(ours, secondsOf(decodeOurs));
        bare = std::min(bare, secondsOf(decodeBare));
    }
    const double mb = static_cast<double>(page.size()) / (1024.0 * 1024.0);
    std::printf("decodeResponseText: %.0f MB/s, iconv: %.0f MB/s (%zu)\n", mb / ours, mb / bare, sink % 10);
    qv::bench::reportRatio("decode-10mb", bare / ours, 3.0, false);
    return 0;
}
