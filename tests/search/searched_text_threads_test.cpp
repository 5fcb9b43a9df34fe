#include "search/search_scope.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "search/page_selector.h"
#include "text/codepage.h"

namespace qv {
namespace {

// Checks run side by side, each with its own pages and settings; libxml2 keeps its parser state
// and error reports per thread, so none sees another's, and a broken selector on one thread does
// not turn up as the reason on another.
TEST(SearchedTextThreads, ChecksSideBySideGiveWhatEachGivesAlone) {
    const std::string page = utf8ToGbk(
        "<html><body><div class=price><span>￥199</span></div><script>x='降价'</script>"
        "<ul><li>一<li>二</ul>1 < 2 &amp; &copy 3</body></html>");
    const std::vector<SearchScope> scopes = {
        {SearchRange::visibleText, {}, {}, {}, {}},
        {SearchRange::visibleText, {}, {}, "div.price span", {}},
        {SearchRange::source, {}, {}, "//li[2]", {}},
        {SearchRange::source, {}, {}, "//div[", {}},
        {SearchRange::visibleText, utf8ToGbk("一"), {}, "ul", {}},
        {SearchRange::source, {}, {}, "a:hover", {}},
    };
    std::vector<ScopedText> alone;
    std::vector<std::optional<std::string>> checkedAlone;
    for (const SearchScope& scope : scopes) {
        alone.push_back(searchedText(page, scope));
        checkedAlone.push_back(checkSelector(scope.selector));
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t i = static_cast<std::size_t>(t + round) % scopes.size();
                const ScopedText got = searchedText(page, scopes[i]);
                const bool same = got.text == alone[i].text &&
                                  got.failure.has_value() == alone[i].failure.has_value() &&
                                  (!got.failure || got.failure->reason == alone[i].failure->reason);
                if (!same) mismatches[t].push_back("scope " + std::to_string(i));
                if (checkSelector(scopes[i].selector) != checkedAlone[i]) {
                    mismatches[t].push_back("check " + std::to_string(i));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], std::vector<std::string>()) << "thread " << t;
}

}  // namespace
}  // namespace qv
