// The visible text of a 10 MB GBK page (nested lists and tables, references, scripts) against a
// bare parse of the same bytes by the same parser: libxml2's HTML parser building its tree from
// GBK, plus a walk over its text nodes. Also the peak memory that each takes, against the page's
// size, measured in a child process of its own so that neither sees the other's freed memory.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>

#include "bench_report.h"
#include "search/page_selector.h"
#include "search/visible_text.h"
#include "text/codepage.h"

namespace {

std::string makePage(std::size_t size) {
    std::string page = qv::utf8ToGbk(
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>商品列表</title></head><body>\n");
    for (int n = 0; page.size() < size; ++n) {
        const std::string id = std::to_string(n);
        page += qv::utf8ToGbk("<div class=\"row\"><ul class=\"nav\"><li><a href=\"/item?id=" + id +
                              "&amp;from=list\">商品名称 " + id +
                              " &amp; 配件</a><ul><li>规格&nbsp;一</li><li>规格&#20108;</li></ul></li></ul>\n"
                              "<table class=\"t\"><tr><td>价格</td><td>&yen;199</td></tr><tr><td>库存</td>"
                              "<td>有货 &mdash; 现货</td></tr></table>\n"
                              "<script>var data = {\"id\": " +
                              id +
                              ", \"name\": \"商品<b>\"}; if (a < b && c) { x = '</div>'; }</script>"
                              "<style>.row{color:red}</style><!-- 注释 -->\n"
                              "<p>说明文字，关于开展网页监控工作的通知，请各单位认真组织实施。</p></div>\n");
    }
    return page + "</body></html>\n";
}

std::size_t bareParse(const std::string& page) {
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    const htmlDocPtr doc =
        htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "GBK", options);
    std::size_t textBytes = 0;
    std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc)};
    while (!stack.empty()) {
        const xmlNodePtr node = stack.back();
        stack.pop_back();
        if (node == nullptr) continue;
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            textBytes += xmlStrlen(node->content);
        }
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) stack.push_back(child);
    }
    xmlFreeDoc(doc);
    return textBytes;
}

double medianMillis(int rounds, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(qv::bench::millisSince(start));
    }
    return qv::bench::median(times);
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// The most memory `run` holds at once beyond what the process held before, in bytes: the peak
// resident size of a child process that runs it, counted from the resident size it started with.
double peakBytes(const std::function<void()>& run) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Freed memory the heap still holds would serve the run without showing: give it back, then
        // start the peak again from here.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        run();
        const double grown = 1024.0 * static_cast<double>(statusKb("VmHWM:") - before);
        const ssize_t written = write(pipeEnds[1], &grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    close(pipeEnds[1]);
    double grown = -1;
    if (read(pipeEnds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

}  // namespace

int main() {
    const std::string page = makePage(10 * 1024 * 1024);
    std::string text;
    std::size_t bareText = 0;
    xmlInitParser();
    const double oursPeak = peakBytes([&] { text = qv::visibleText(page); });
    const double barePeak = peakBytes([&] { bareText = bareParse(page); });
    // For comparison only: a selector needs the whole tree.
    const double selectorPeak =
        peakBytes([&] { text = qv::selectedText(page, "td", qv::SearchRange::visibleText).text; });
    text = qv::visibleText(page);  // warms the converters and the parser once
    const double ours = medianMillis(7, [&] { text = qv::visibleText(page); });
    const double bare = medianMillis(7, [&] { bareText = bareParse(page); });

    const double mb = static_cast<double>(page.size()) / (1024.0 * 1024.0);
    std::printf(
        "page %.1f MB; visible text %.1f MB in %.0f ms, peak %.1f MB; bare libxml2 tree %.0f ms "
        "(%zu text bytes), peak %.1f MB\n",
        mb, static_cast<double>(text.size()) / (1024.0 * 1024.0), ours, oursPeak / (1024.0 * 1024.0), bare,
        bareText, barePeak / (1024.0 * 1024.0));
    std::printf("a CSS selector over the same page (tree and XPath): peak %.1f\u00d7 page\n",
                selectorPeak / static_cast<double>(page.size()));
    std::printf("visible-text-10mb: ratio %.2f (goal \u2264 1.5), memory %.1f\u00d7 page (goal \u2264 5)\n",
                ours / bare, oursPeak / static_cast<double>(page.size()));
    return 0;
}
