#include "search/keyword_matching.h"

namespace qv {

namespace {

std::vector<std::string> foldAll(const std::vector<std::string>& keywords, Folding folding) {
    if (!folding.any()) return keywords;
    std::vector<std::string> folded;
    folded.reserve(keywords.size());
    for (const std::string& keyword : keywords) folded.push_back(foldText(keyword, folding));
    return folded;
}

}  // namespace

KeywordMatcher::KeywordMatcher(const std::vector<std::string>& keywords, Folding folding)
    : m_keywords(foldAll(keywords, folding)), m_folding(folding), m_search(m_keywords) {}

std::optional<std::vector<KeywordMatch>> KeywordMatcher::match(std::string_view text,
                                                               const std::atomic<bool>& abort) const {
    std::optional<FoldedText> folded;
    if (m_folding.any()) folded.emplace(text, m_folding);
    const std::string_view searched = folded ? std::string_view(folded->text()) : text;

    // The one-pass search tells which keywords are there; only those are looked up again for their
    // first place, which on a long list is a handful of them.
    const std::optional<std::vector<bool>> present = m_search.findIn(searched, abort);
    if (!present) return std::nullopt;
    std::vector<KeywordMatch> matches(m_keywords.size());
    for (std::size_t i = 0; i < m_keywords.size(); ++i) {
        if (!(*present)[i]) continue;
        if (abort.load(std::memory_order_relaxed)) return std::nullopt;
        KeywordMatch& match = matches[i];
        match.found = true;
        const std::size_t at = findText(searched, m_keywords[i]);
        if (at == npos) continue;  // never: both searches follow findText's rule
        if (folded) {
            match.at = folded->sourceOffset(at);
            match.length = folded->sourceOffset(at + m_keywords[i].size()) - match.at;
        } else {
            match.at = at;
            match.length = m_keywords[i].size();
        }
    }
    return matches;
}

std::optional<std::vector<KeywordMatch>> matchKeywords(std::string_view text,
                                                       const std::vector<std::string>& keywords,
                                                       Folding folding, const std::atomic<bool>& abort) {
    return KeywordMatcher(keywords, folding).match(text, abort);
}

std::vector<bool> foundFlags(const std::vector<KeywordMatch>& matches) {
    std::vector<bool> flags(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) flags[i] = matches[i].found;
    return flags;
}

}  // namespace qv
