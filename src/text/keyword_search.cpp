#include "text/keyword_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/gbk_text.h"

namespace qv {

namespace {

constexpr std::size_t kBlock = 64;  // bytes a block, one bit each in a 64-bit mask
// Between two looks at the abort flag: 4096 blocks (256 KB) or as many keyword comparisons, each
// well under a millisecond.
constexpr std::size_t kWorkPerAbortLook = 4096;

// Multiplicative hashing (Knuth): the top bits of key * 2^64/golden ratio spread the keys.
constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15u;
constexpr std::uint64_t kInnerFactor = 0xC2B2AE3D27D4EB4Fu;  // a second, independent spread

constexpr bool leadBytesFormOneRange() {
    for (int byte = 0; byte < 256; ++byte) {
        const bool inRange = byte >= kFirstLeadByte && byte <= kLastLeadByte;
        if (isLeadByte(static_cast<unsigned char>(byte)) != inRange) return false;
    }
    return true;
}
static_assert(leadBytesFormOneRange(), "the block scan tests lead bytes by their range");

// The first `length` bytes at `p` (at most eight), the first in the lowest bits whatever the
// machine's byte order.
std::uint64_t loadKey(const char* p, std::size_t length) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length; ++i) {
        key |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return key;
}

// The same numbers as loadKey, read at once.
std::uint64_t load8(const char* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i, value >>= 8) swapped = swapped << 8 | (value & 0xFF);
        value = swapped;
    }
    return value;
}

std::uint32_t load4(const char* p) {
    std::uint32_t value = 0;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
    }
    return value;
}

bool testBit(const std::uint64_t* bits, std::uint64_t index) {
    return (bits[index >> 6] >> (index & 63)) & 1;
}
void setBit(std::vector<std::uint64_t>& bits, std::uint64_t index) {
    bits[index >> 6] |= std::uint64_t{1} << (index & 63);
}

// A gate of about `bitsPerKey` bits for each of `count` keys, between 2^6 and 2^20 bits; returns the
// shift that takes a 64-bit hash to a bit of it.
unsigned makeGate(std::vector<std::uint64_t>& gate, std::size_t count, std::size_t bitsPerKey) {
    const unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(bitsPerKey * count)), 6u, 20u);
    gate.assign((std::size_t{1} << bits) / 64, 0);
    return 64 - bits;
}

// One bit per byte of the 64 at `p`: set for a lead byte.
std::uint64_t leadMask(const char* p) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    // Shifted so that the lead range starts at the lowest signed byte, one comparison finds its end.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - kFirstLeadByte));
    const __m128i last = _mm_set1_epi8(static_cast<char>(kLastLeadByte - kFirstLeadByte + 0x80));
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const int above = _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(bytes, shift), last));
        mask |= std::uint64_t{static_cast<std::uint16_t>(~above)} << (16 * part);
    }
#else
    for (unsigned i = 0; i < kBlock; ++i) {
        mask |= std::uint64_t{isLeadByte(static_cast<unsigned char>(p[i]))} << i;
    }
#endif
    return mask;
}

// The bytes that end a two-byte character: those after an odd run of lead bytes, counted from the
// last byte that is no lead byte (which always ends a character). The same bit trick finds the
// characters escaped by runs of backslashes in simdjson ("Parsing Gigabytes of JSON per Second").
// `carry` is 1 when the first byte of the next block ends a character begun in this one.
std::uint64_t trailMask(std::uint64_t lead, std::uint64_t& carry) {
    constexpr std::uint64_t even = 0x5555555555555555u;
    lead &= ~carry;
    const std::uint64_t follows = (lead << 1) | carry;
    const std::uint64_t oddStarts = lead & ~even & ~follows;
    const std::uint64_t evenRuns = oddStarts + lead;
    carry = evenRuns < oddStarts ? 1 : 0;
    return (even ^ (evenRuns << 1)) & follows;
}

}  // namespace

void KeywordSearch::PrefixIndex::build(const std::vector<std::uint32_t>& keywords,
                                       const KeywordSearch& search, std::size_t keyLength,
                                       std::vector<std::uint32_t>& next) {
    if (keywords.empty()) return;
    const auto bits = static_cast<unsigned>(std::bit_width(keywords.size()));  // about a keyword a chain
    m_shift = 64 - bits;
    m_heads.assign(std::size_t{1} << bits, kNone);
    for (const std::uint32_t index : keywords) {
        std::uint32_t& head =
            m_heads[(loadKey(search.keyword(index).data(), keyLength) * kHashFactor) >> m_shift];
        next[index] = head;
        head = index;
    }
}

std::uint32_t KeywordSearch::PrefixIndex::first(std::uint64_t key) const {
    return m_heads[(key * kHashFactor) >> m_shift];
}

KeywordSearch::KeywordSearch(const std::vector<std::string>& keywords) {
    std::size_t total = 0;
    for (const std::string& keyword : keywords) total += keyword.size();
    m_bytes.reserve(total + 8);
    m_ends.reserve(keywords.size());
    for (const std::string& keyword : keywords) {
        m_bytes += keyword;
        m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
        m_nonEmpty += keyword.empty() ? 0 : 1;
    }
    m_bytes.append(8, '\0');  // so that eight bytes can be read at the start of any keyword
    if (m_nonEmpty <= kDirectLimit) return;

    std::vector<std::uint32_t> one, two, four, eight;
    for (std::uint32_t index = 0; index < keywords.size(); ++index) {
        const std::size_t length = keywords[index].size();
        if (length == 0) continue;
        (length == 1 ? one : length <= 3 ? two : length <= 7 ? four : eight).push_back(index);
    }
    m_next.assign(keywords.size(), kNone);
    m_oneByte.build(one, *this, 1, m_next);
    m_twoBytes.build(two, *this, 2, m_next);
    m_fourBytes.build(four, *this, 4, m_next);
    m_eightBytes.build(eight, *this, 8, m_next);

    m_shortGate.assign((std::size_t{1} << 16) / 64, 0);
    for (const std::uint32_t index : one) {
        // Whatever byte follows (a zero past the end of the text) lets a keyword of one byte through.
        const std::uint64_t first = static_cast<unsigned char>(keyword(index)[0]);
        for (std::uint64_t after = 0; after < 256; ++after) setBit(m_shortGate, first | after << 8);
    }
    for (const std::uint32_t index : two) setBit(m_shortGate, loadKey(keyword(index).data(), 2));

    // The long gate is asked at every character start, the inner one only behind it.
    m_longShift = makeGate(m_longGate, four.size() + eight.size(), 64);
    m_innerShift = makeGate(m_innerGate, four.size() + eight.size(), 16);
    for (const std::uint32_t index : four) {
        const std::uint64_t head = loadKey(keyword(index).data(), 4);
        setBit(m_longGate, (head * kHashFactor) >> m_longShift);
        setBit(m_innerGate, (head * kInnerFactor) >> m_innerShift);
    }
    for (const std::uint32_t index : eight) {
        setBit(m_longGate, (loadKey(keyword(index).data(), 4) * kHashFactor) >> m_longShift);
        setBit(m_innerGate, (loadKey(keyword(index).data(), 8) * kInnerFactor) >> m_innerShift);
    }
}

std::string_view KeywordSearch::keyword(std::uint32_t index) const {
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[index] - begin);
}

// One pass over a text in blocks of 64 bytes. Each block finds its character starts at once from
// its lead bytes; at each start the gates decide, and only their hits are compared byte by byte.
class KeywordSearch::Scan {
public:
    Scan(const KeywordSearch& search, std::string_view text, const std::atomic<bool>& abort)
        : m_search(search),
          m_text(text),
          m_abort(abort),
          m_found(search.m_ends.size(), false),
          m_left(search.m_nonEmpty) {}

    // False when the search was aborted.
    bool run() {
        if (m_abort.load(std::memory_order_relaxed)) return false;
        const std::size_t size = m_text.size();
        std::size_t base = 0;
        // Whole blocks whose loads of eight bytes at the last start stay inside the text.
        for (; base + kBlock + 7 <= size; base += kBlock) {
            if (m_left == 0) return true;
            if (!spend(1)) return false;
            block(m_text.data() + base, base, ~std::uint64_t{0});
        }
        // The rest, beside zeros, so that the same loads stay inside the buffer.
        char tail[2 * kBlock + 8] = {};
        if (base < size) std::memcpy(tail, m_text.data() + base, size - base);
        for (std::size_t offset = 0; base + offset < size && m_left != 0; offset += kBlock) {
            const std::size_t left = size - base - offset;
            block(tail + offset, base + offset,
                  left >= kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1);
        }
        return !m_aborted;
    }

    std::vector<bool> results() {
        if (!m_text.empty()) {
            for (std::uint32_t index = 0; index < m_found.size(); ++index) {
                if (m_search.keyword(index).empty()) m_found[index] = true;
            }
        }
        return std::move(m_found);
    }

private:
    void block(const char* bytes, std::size_t base, std::uint64_t valid) {
        const std::uint64_t starts = ~trailMask(leadMask(bytes), m_carry) & valid;
        const std::uint64_t* shortGate = m_search.m_shortGate.data();
        const std::uint64_t* longGate = m_search.m_longGate.data();
        const unsigned longShift = m_search.m_longShift;
        unsigned char hits[kBlock];
        unsigned count = 0;
        for (std::uint64_t rest = starts; rest != 0; rest &= rest - 1) {
            const int at = std::countr_zero(rest);
            const std::uint32_t head = load4(bytes + at);
            hits[count] = static_cast<unsigned char>(at);
            count += testBit(shortGate, head & 0xFFFF) | testBit(longGate, (head * kHashFactor) >> longShift);
        }
        for (unsigned i = 0; i < count; ++i) check(bytes + hits[i], base + hits[i]);
    }

    // `bytes` holds the text from `pos` on, and eight bytes or zeros after it.
    void check(const char* bytes, std::size_t pos) {
        const std::uint64_t head = load8(bytes);
        const auto head4 = static_cast<std::uint32_t>(head);
        if (testBit(m_search.m_shortGate.data(), head4 & 0xFFFF)) {
            compare(pos, head, m_search.m_oneByte, head4 & 0xFF);
            compare(pos, head, m_search.m_twoBytes, head4 & 0xFFFF);
        }
        if (!testBit(m_search.m_longGate.data(), (head4 * kHashFactor) >> m_search.m_longShift)) return;
        const std::uint64_t* inner = m_search.m_innerGate.data();
        const unsigned innerShift = m_search.m_innerShift;
        if (testBit(inner, (std::uint64_t{head4} * kInnerFactor) >> innerShift)) {
            compare(pos, head, m_search.m_fourBytes, head4);
        }
        if (testBit(inner, (head * kInnerFactor) >> innerShift))
            compare(pos, head, m_search.m_eightBytes, head);
    }

    // Counts `work` towards the next look at the abort flag; false once it is set.
    bool spend(std::size_t work) {
        m_work += work;
        if (m_work >= kWorkPerAbortLook) {
            m_work = 0;
            m_aborted = m_aborted || m_abort.load(std::memory_order_relaxed);
        }
        return !m_aborted;
    }

    // `head` holds the first eight bytes at `pos`, zeros past the end of the text.
    void compare(std::size_t pos, std::uint64_t head, const PrefixIndex& index, std::uint64_t key) {
        if (index.empty()) return;
        for (std::uint32_t k = index.first(key); k != kNone && spend(1); k = m_search.m_next[k]) {
            if (m_found[k]) continue;
            const std::uint32_t begin = k == 0 ? 0 : m_search.m_ends[k - 1];
            const std::size_t length = m_search.m_ends[k] - begin;
            if (length > m_text.size() - pos) continue;
            // Up to eight bytes compare as one number; the rest of a longer keyword after that.
            const std::uint64_t differ = load8(m_search.m_bytes.data() + begin) ^ head;
            const bool match =
                length < 8 ? (differ & ((std::uint64_t{1} << (8 * length)) - 1)) == 0
                           : differ == 0 && std::memcmp(m_text.data() + pos + 8,
                                                        m_search.m_bytes.data() + begin + 8, length - 8) == 0;
            if (match) {
                m_found[k] = true;
                --m_left;
            }
        }
    }

    const KeywordSearch& m_search;
    std::string_view m_text;
    const std::atomic<bool>& m_abort;
    std::vector<bool> m_found;  // per keyword
    std::size_t m_left;         // keywords not found yet
    std::size_t m_work = 0;     // blocks and comparisons since the last look at the abort flag
    bool m_aborted = false;
    std::uint64_t m_carry = 0;
};

std::optional<std::vector<bool>> KeywordSearch::findDirect(std::string_view text,
                                                           const std::atomic<bool>& abort) const {
    std::vector<bool> found(m_ends.size(), false);
    for (std::uint32_t index = 0; index < m_ends.size(); ++index) {
        if (abort.load(std::memory_order_relaxed)) return std::nullopt;
        found[index] = findText(text, keyword(index)) != npos;
    }
    return found;
}

std::optional<std::vector<bool>> KeywordSearch::findIn(std::string_view text,
                                                       const std::atomic<bool>& abort) const {
    if (m_nonEmpty <= kDirectLimit) return findDirect(text, abort);
    Scan scan(*this, text, abort);
    if (!scan.run()) return std::nullopt;
    return scan.results();
}

std::string foundKeywordList(const std::vector<std::string>& keywords, const std::vector<bool>& present) {
    std::string found;
    // Lists run to thousands of keywords, so repeats are spotted by hash rather than by a scan.
    std::unordered_set<std::string_view> reported;
    for (std::size_t i = 0; i < keywords.size() && i < present.size(); ++i) {
        if (!present[i] || !reported.insert(keywords[i]).second) continue;
        if (!found.empty()) found += '|';
        found += keywords[i];
    }
    return found;
}

}  // namespace qv
