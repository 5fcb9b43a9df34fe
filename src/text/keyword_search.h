#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Looks for many keywords in one pass over a text, with the rules of findText: the bytes must be
// equal, a match counts only where a character begins, and the empty keyword is found in any text
// that is not empty. A few keywords are searched one by one, which is quicker for them; more go
// through an index of their first bytes, so the cost hardly grows with their number.
// The keywords marked present, in their order, each once where it first stands, joined by "|":
// the list a hit's status shows. The empty keyword adds nothing while the list is empty and a bare
// "|" afterwards.
std::string foundKeywordList(const std::vector<std::string>& keywords, const std::vector<bool>& present);

class KeywordSearch {
public:
    // Up to this many keywords that are not empty are searched one at a time: on a page of
    // Chinese text that is quicker up to about eight of them.
    static constexpr std::size_t kDirectLimit = 8;

    explicit KeywordSearch(const std::vector<std::string>& keywords);

    // For each keyword, in the order given, whether `text` holds it; nothing when `abort` became
    // true before the search ended. The flag is looked at every quarter of a megabyte or so.
    std::optional<std::vector<bool>> findIn(std::string_view text, const std::atomic<bool>& abort) const;

private:
    // Chained hashing of the keywords by their first bytes; a chain may also hold keywords with other
    // first bytes, which the comparison tells apart.
    class PrefixIndex {
    public:
        void build(const std::vector<std::uint32_t>& keywords, const KeywordSearch& search,
                   std::size_t keyLength, std::vector<std::uint32_t>& next);
        // The first keyword of the chain for `key`, or kNone.
        std::uint32_t first(std::uint64_t key) const;
        bool empty() const { return m_heads.empty(); }

    private:
        std::vector<std::uint32_t> m_heads;
        unsigned m_shift = 64;
    };
    class Scan;

    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::string_view keyword(std::uint32_t index) const;
    std::optional<std::vector<bool>> findDirect(std::string_view text, const std::atomic<bool>& abort) const;

    std::string m_bytes;                // the keywords one after another
    std::vector<std::uint32_t> m_ends;  // where each keyword ends in m_bytes
    std::size_t m_nonEmpty = 0;
    // Every character start is tested against two gates: the first two bytes of the keywords of
    // one to three bytes, and a hash of the first four bytes of the longer ones. Behind the second,
    // a hash of the first four or eight bytes tells keywords of up to seven bytes from longer ones.
    // A set bit only says "look closer".
    std::vector<std::uint64_t> m_shortGate;
    std::vector<std::uint64_t> m_longGate;
    std::vector<std::uint64_t> m_innerGate;
    unsigned m_longShift = 64;
    unsigned m_innerShift = 64;
    PrefixIndex m_oneByte;              // keywords of one byte, by it
    PrefixIndex m_twoBytes;             // of two or three bytes, by their first two
    PrefixIndex m_fourBytes;            // of four to seven bytes, by their first four
    PrefixIndex m_eightBytes;           // longer, by their first eight
    std::vector<std::uint32_t> m_next;  // the next keyword of the same chain, or kNone
};

}  // namespace qv
