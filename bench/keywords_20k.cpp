// Searches a 5 MB page of GBK and ASCII text for 20,000 keywords that it does not hold, as a check
// of a task with that many keywords does, and compares it with searching the same page for one
// keyword the way every keyword used to be searched.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "text/gbk_text.h"
#include "text/keyword_search.h"

namespace {

constexpr std::size_t kPageSize = 5 * 1024 * 1024;
constexpr std::size_t kKeywords = 20000;

// Characters of the first level of GB2312 (0xB0A1-0xD7F9), the common ones far more often than the
// rest, as in running text.
class TextSource {
public:
    TextSource() : m_random(20240305) {
        double sum = 0;
        for (int rank = 0; rank < kCharacters; ++rank) {
            sum += 1.0 / (rank + 10);
            m_weights.push_back(sum);
        }
    }

    std::string character() {
        const double pick = std::uniform_real_distribution<double>(0, m_weights.back())(m_random);
        const auto rank = std::lower_bound(m_weights.begin(), m_weights.end(), pick) - m_weights.begin();
        const auto index = static_cast<int>((rank * 2654435761u) % kCharacters);  // frequent ones spread out
        return {static_cast<char>(0xB0 + index / 94), static_cast<char>(0xA1 + index % 94)};
    }
    std::string ascii(std::size_t length, std::string_view alphabet) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[number(alphabet.size())];
        return text;
    }
    std::size_t number(std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(m_random);
    }

private:
    static constexpr int kCharacters = 3755;
    std::mt19937_64 m_random;
    std::vector<double> m_weights;
};

std::string makePage(TextSource& source) {
    static const char* const markup[] = {"<div class=\"item\">",
                                         "</div>\n",
                                         "<a href=\"/news/2024/item",
                                         ".html\">",
                                         "</a>",
                                         "<span>2024-03-05</span>",
                                         "<p>",
                                         "</p>\n",
                                         "<li>",
                                         "</li>\n"};
    const std::string comma = "\xA3\xAC";  // full-width comma
    std::string page;
    page.reserve(kPageSize + 256);
    while (page.size() < kPageSize) {
        page += markup[source.number(std::size(markup))];
        if (source.number(3) == 0)
            page += source.ascii(3 + source.number(8), "abcdefghijklmnopqrstuvwxyz0123456789 ");
        for (std::size_t n = 5 + source.number(40); n > 0; --n) page += source.character();
        if (source.number(4) == 0) page += comma;
    }
    page.resize(kPageSize);
    return page;
}

// Half GBK, half ASCII, 2-8 characters each, all absent from `page`.
std::vector<std::string> makeKeywords(TextSource& source, const std::string& page) {
    std::vector<std::string> keywords;
    const std::atomic<bool> never{false};
    while (keywords.size() < kKeywords) {
        std::vector<std::string> batch;
        for (std::size_t i = keywords.size(); i < kKeywords; ++i) {
            const std::size_t length = 2 + source.number(7);
            if (i % 2 == 0) {
                std::string keyword;
                for (std::size_t c = 0; c < length; ++c) keyword += source.character();
                batch.push_back(keyword);
            } else {
                batch.push_back(source.ascii(length, "abcdefghijklmnopqrstuvwxyz0123456789"));
            }
        }
        const std::vector<bool> present = *qv::KeywordSearch(batch).findIn(page, never);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!present[i]) keywords.push_back(batch[i]);
        }
    }
    return keywords;
}

// Milliseconds of this thread's processor time that `f` takes. On a machine busy with other work a
// long search spans more time slices than a short one, and the wall clock would count the waits
// against the long side alone.
template <typename F>
double millisOf(F&& f) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
    };
    const double start = now();
    f();
    return now() - start;
}

}  // namespace

int main() {
    TextSource source;
    const std::string page = makePage(source);
    const std::vector<std::string> keywords = makeKeywords(source, page);
    std::string cell;
    for (const std::string& keyword : keywords) cell += (cell.empty() ? "" : "|") + keyword;

    // Rounds alternate between the two sides, and each side keeps its quickest time, so a machine
    // busy with other work for a while slows neither side alone.
    constexpr std::size_t kSample = 40;  // keywords spread through the set, searched one at a time
    constexpr int kRounds = 7;
    const std::atomic<bool> never{false};
    volatile std::size_t sink = 0;
    std::vector<double> single(kSample, 1e9);
    double all = 1e9;
    double index = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kSample; ++i) {
            const std::string& keyword = keywords[i * keywords.size() / kSample];
            std::size_t at = 0;
            single[i] = std::min(single[i], millisOf([&] { at = qv::findText(page, keyword); }));
            if (at != qv::npos) {
                std::printf("keyword %zu is on the page after all\n", i);
                return 1;
            }
        }
        // All of them, from the text of the cell, as a check does.
        all = std::min(all, millisOf([&] {
                           const qv::KeywordSearch search(qv::split(cell, "|"));
                           sink = sink + search.findIn(page, never)->size();
                       }));
        index = std::min(index, millisOf([&] {
                             sink = sink + qv::KeywordSearch(qv::split(cell, "|")).findIn("", never)->size();
                         }));
    }
    double one = 0;
    for (const double millis : single) one += millis / kSample;

    std::printf("one keyword: %.2f ms, %zu keywords: %.1f ms (of which index %.1f ms), page %.0f MB/s\n", one,
                keywords.size(), all, index, kPageSize / 1048576.0 / (all - index) * 1000);
    qv::bench::reportRatio("keywords-20k", all / one, 20, true);
    return 0;
}
