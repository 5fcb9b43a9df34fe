// Searches a 10 MB GBK page for a keyword it does not hold, the common case of every check, and
// compares the character-stepped search with plain memmem over the same bytes.
#include <string.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_report.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace {

std::string makePage(std::size_t size) {
    const std::string chunk = qv::utf8ToGbk(
        "<div class=\"item\"><a href=\"/news/2024/item.html\">关于开展网页监控工作的通知，"
        "请各单位认真组织实施</a><span>2024-03-05</span></div>\n");
    std::string page;
    page.reserve(size + chunk.size());
    while (page.size() < size) page += chunk;
    page.resize(size);
    return page;
}

template <typename F>
double bestSeconds(int rounds, F&& f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    const std::string page = makePage(10 * 1024 * 1024);
    const std::string keyword = qv::utf8ToGbk("出现关键词");
    volatile std::size_t sink = 0;
    const double ours = bestSeconds(20, [&] { sink = sink + qv::findText(page, keyword); });
    const double bare = bestSeconds(20, [&] {
        sink = sink + (memmem(page.data(), page.size(), keyword.data(), keyword.size()) != nullptr);
    });
    const double mb = static_cast<double>(page.size()) / (1024.0 * 1024.0);
    std::printf("findText: %.0f MB/s, memmem: %.0f MB/s\n", mb / ours, mb / bare);
    qv::bench::reportRatio("search-10mb", bare / ours, 0.5, false);
    return 0;
}
