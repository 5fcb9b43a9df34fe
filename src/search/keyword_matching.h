#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/text_folding.h"
#include "text/gbk_text.h"
#include "text/keyword_search.h"

namespace qv {

// Where a keyword first stands in the searched text, in that text's own bytes: with folding, `at`
// and `length` cover the characters that folded to the keyword (ＲＴＸ for the keyword "rtx"), not
// the folded copy, so textAround can show them as the page has them.
struct KeywordMatch {
    bool found = false;
    std::size_t at = npos;
    std::size_t length = 0;
};

// Keywords (GBK, already split at "|") made ready once for many texts. Without folding it finds
// exactly what KeywordSearch finds: equal bytes at a character start, the empty keyword in any text
// that is not empty (at 0, length 0).
class KeywordMatcher {
public:
    KeywordMatcher(const std::vector<std::string>& keywords, Folding folding);

    // One match per keyword, in their order; nothing when `abort` became true before the end.
    std::optional<std::vector<KeywordMatch>> match(std::string_view text,
                                                   const std::atomic<bool>& abort) const;

private:
    std::vector<std::string> m_keywords;  // folded
    Folding m_folding;
    KeywordSearch m_search;
};

std::optional<std::vector<KeywordMatch>> matchKeywords(std::string_view text,
                                                       const std::vector<std::string>& keywords,
                                                       Folding folding, const std::atomic<bool>& abort);

// Whether each keyword was found, in the shape foundKeywordList takes.
std::vector<bool> foundFlags(const std::vector<KeywordMatch>& matches);

}  // namespace qv
