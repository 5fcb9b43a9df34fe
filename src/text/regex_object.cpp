#include "text/regex_object.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "text/codepage.h"

namespace qv {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;

// Start and length of a sub-match in the subject, in UTF-16 code units.
using Span = std::pair<std::size_t, std::size_t>;

// Compiles a pattern, or hands back the code compiled for it earlier on this thread: every fetch
// runs the same charset pattern, and compiling it costs more than matching it. The cache holds
// code only, never a subject or a match, so each object still starts every run from nothing.
const pcre2_code* compiledPattern(const std::u16string& pattern, uint32_t options) {
    struct Entry {
        std::u16string pattern;
        uint32_t options;
        CodePtr code;
    };
    constexpr std::size_t kCacheSize = 8;
    thread_local std::vector<Entry> cache;
    for (const Entry& entry : cache) {
        if (entry.options == options && entry.pattern == pattern) return entry.code.get();
    }

    CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    // Only a line feed ends a line, as in the script engine's expressions.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // Not in UTF mode on purpose: with the default tables only ASCII letters fold case and "\w" is
    // ASCII, and every character of code page 936 is a single UTF-16 unit.
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                               &errorCode, &errorOffset, context.get()));
    if (!code) return nullptr;
    if (cache.size() == kCacheSize) cache.erase(cache.begin());
    cache.push_back(Entry{pattern, options, std::move(code)});
    return cache.back().code.get();
}

}  // namespace

struct RegexObject::State {
    std::u16string subject;
    // One entry a match; each holds the capture groups 1..n, empty where a group took no part.
    std::vector<std::vector<std::optional<Span>>> matches;
};

RegexObject::RegexObject() : m_state(std::make_unique<State>()) {}

RegexObject::~RegexObject() = default;

bool RegexObject::execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiLine, bool global) {
    m_state->matches.clear();
    m_state->subject = gbkToUtf16(subject);

    uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    // Without multi-line mode "$" is the very end, never before a final line feed.
    options |= multiLine ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    const pcre2_code* code = compiledPattern(gbkToUtf16(pattern), options);
    if (code == nullptr) return false;

    MatchDataPtr data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return false;
    uint32_t groupCount = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groupCount);

    const auto* text = reinterpret_cast<PCRE2_SPTR>(m_state->subject.data());
    const std::size_t length = m_state->subject.size();
    std::size_t start = 0;
    while (start <= length) {
        const int rc = pcre2_match(code, text, length, start, 0, data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            // The search could not run to its end (a match or depth limit): no usable collection.
            m_state->matches.clear();
            return false;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        std::vector<std::optional<Span>> groups(groupCount);
        for (uint32_t g = 1; g <= groupCount; ++g) {
            const PCRE2_SIZE from = ovector[2 * g];
            const PCRE2_SIZE to = ovector[2 * g + 1];
            if (g < static_cast<uint32_t>(rc) && from != PCRE2_UNSET && to >= from) {
                groups[g - 1] = Span{from, to - from};
            }
        }
        m_state->matches.push_back(std::move(groups));
        if (!global) break;
        // After an empty match the next search starts one character further, as the script
        // engine's global search does.
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    return true;
}

std::string RegexObject::subMatchText(int match, int subMatch) const {
    if (match < 1 || subMatch < 1) return {};
    const auto matchIndex = static_cast<std::size_t>(match - 1);
    const auto groupIndex = static_cast<std::size_t>(subMatch - 1);
    if (matchIndex >= m_state->matches.size()) return {};
    const auto& groups = m_state->matches[matchIndex];
    if (groupIndex >= groups.size() || !groups[groupIndex]) return {};
    const auto [from, count] = *groups[groupIndex];
    return utf16ToGbk(std::u16string_view(m_state->subject).substr(from, count));
}

}  // namespace qv
