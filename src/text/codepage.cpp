#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <iconv.h>

namespace qv {
namespace {

// iconv's name for the UTF-16 form of this machine, so its output can be copied into char16_t.
constexpr const char* kNativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts exactly `count` bytes into `out` (room for `outSize`); the number of bytes written,
    // or -1 with errno set when the converter stops.
    long convertAll(const void* in, std::size_t count, void* out, std::size_t outSize) {
        reset();
        char* src = const_cast<char*>(static_cast<const char*>(in));
        char* dst = static_cast<char*>(out);
        std::size_t outLeft = outSize;
        if (iconv(m_cd, &src, &count, &dst, &outLeft) == static_cast<std::size_t>(-1)) return -1;
        if (iconv(m_cd, nullptr, nullptr, &dst, &outLeft) == static_cast<std::size_t>(-1)) return -1;
        return static_cast<long>(outSize - outLeft);
    }

    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

struct Cp936Mapping {
    char16_t unicode;
    std::uint16_t code;  // below 0x100 one byte, otherwise lead * 256 + trail
};

// kCp936BestFit and kCp936UserDefined, made from the lists in data/ at build time.
#include "cp936_tables.inc"

// Code page 936 as glibc's "CP936" converter maps it (0x80 is the euro sign, as on Windows), read
// out of the converter once so that conversions are table look-ups yet stay exactly its mapping,
// and completed with what Windows adds to it.
struct Cp936Tables {
    enum : std::uint8_t { Invalid, Single, Lead };
    std::array<std::uint8_t, 256> byteKind{};
    std::array<char16_t, 256> single{};
    // (lead - 0x80) * 256 + trail -> character; 0 where the pair is not a character.
    std::vector<char16_t> pair = std::vector<char16_t>(128 * 256, 0);
    // Character -> code: 0 where unmappable, below 0x100 one byte, otherwise lead * 256 + trail.
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0);

    Cp936Tables() {
        for (unsigned b = 0; b < 0x80; ++b) {
            byteKind[b] = Single;
            single[b] = static_cast<char16_t>(b);
            encode[b] = static_cast<std::uint16_t>(b);
        }
        readConverter();
        addWindowsForms();
    }

    void readConverter() {
        Iconv decoder(kNativeUtf16, "CP936");
        Iconv encoder("CP936", kNativeUtf16);
        if (!decoder.valid() || !encoder.valid()) return;
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const unsigned char in = static_cast<unsigned char>(b);
            char16_t out[4];
            const long n = decoder.convertAll(&in, 1, out, sizeof out);
            if (n == 2) {
                byteKind[b] = Single;
                single[b] = out[0];
            } else if (n < 0 && errno == EINVAL) {
                byteKind[b] = Lead;
            }
        }
        for (unsigned lead = 0x80; lead < 0x100; ++lead) {
            if (byteKind[lead] != Lead) continue;
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const unsigned char in[2] = {static_cast<unsigned char>(lead),
                                             static_cast<unsigned char>(trail)};
                char16_t out[4];
                if (decoder.convertAll(in, 2, out, sizeof out) == 2)
                    pair[(lead - 0x80) * 256 + trail] = out[0];
            }
        }
        for (unsigned c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            const char16_t in = static_cast<char16_t>(c);
            unsigned char out[8];
            const long n = encoder.convertAll(&in, 2, out, sizeof out);
            if (n == 1) encode[c] = out[0];
            if (n == 2) encode[c] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
        }
    }

    // Windows reads the user-defined byte pairs and the byte 0xFF as private-use characters and
    // writes them back, and writes many characters that GBK lacks in a close form of GBK ("¥" as
    // "￥", "É" as "é", a compatibility ideograph as its unified form); reading such a form gives
    // the GBK character.
    void addWindowsForms() {
        for (const Cp936Mapping& m : kCp936UserDefined) {
            if (m.code < 0x100) {
                byteKind[m.code] = Single;
                single[m.code] = m.unicode;
            } else {
                byteKind[m.code >> 8] = Lead;
                pair[((m.code >> 8) - 0x80) * 256 + (m.code & 0xFF)] = m.unicode;
            }
            encode[m.unicode] = m.code;
        }
        for (const Cp936Mapping& m : kCp936BestFit) {
            if (encode[m.unicode] == 0) encode[m.unicode] = m.code;
        }
    }
};

const Cp936Tables& cp936() {
    static const Cp936Tables tables;
    return tables;
}

constexpr char32_t kReplacement = 0xFFFD;
// What decodeUtf8 gives for a malformed sequence; no character has this value.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `p` (p < end, *p >= 0x80), strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF. A malformed sequence gives kMalformed and consumes its longest
// valid beginning, at least one byte, as browsers do.
inline char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned b0 = *p;
    unsigned need;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lower = 0xA0;
        if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lower = 0x90;
        if (b0 == 0xF4) upper = 0x8F;
    } else {
        ++p;
        return kMalformed;
    }
    ++p;
    for (unsigned i = 0; i < need; ++i) {
        if (p == end || *p < lower || *p > upper) return kMalformed;
        cp = (cp << 6) | (*p & 0x3F);
        lower = 0x80;
        upper = 0xBF;
        ++p;
    }
    return cp;
}

inline char32_t replaceMalformed(char32_t cp) { return cp == kMalformed ? kReplacement : cp; }

// True when the eight bytes at `p` are all ASCII.
inline bool asciiWord(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Writes the code page 936 form of a character at `o`: "?" where a BMP character has none, and "??"
// for one beyond the BMP (a "?" for each of its UTF-16 units, as Windows writes it).
inline char* putGbk(char* o, const Cp936Tables& t, char32_t cp) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
        return o;
    }
    if (cp >= 0x10000) {
        *o++ = '?';
        *o++ = '?';
        return o;
    }
    const std::uint16_t code = t.encode[cp];
    if (code == 0) {
        *o++ = '?';
    } else if (code < 0x100) {
        *o++ = static_cast<char>(code);
    } else {
        *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
    }
    return o;
}

// Calls `sink(char32_t)` for every character of GBK text; a byte that starts no character gives
// U+FFFD and the next byte is read afresh.
template <typename Sink>
void forEachGbkChar(std::string_view gbk, Sink&& sink) {
    const Cp936Tables& t = cp936();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const auto* end = p + gbk.size();
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            sink(static_cast<char32_t>(b));
            ++p;
        } else if (t.byteKind[b] == Cp936Tables::Single) {
            sink(static_cast<char32_t>(t.single[b]));
            ++p;
        } else if (t.byteKind[b] == Cp936Tables::Lead && end - p >= 2 &&
                   t.pair[(b - 0x80) * 256 + p[1]] != 0) {
            sink(static_cast<char32_t>(t.pair[(b - 0x80) * 256 + p[1]]));
            p += 2;
        } else {
            sink(kReplacement);
            ++p;
        }
    }
}

// Calls `sink(char32_t)` for every character of UTF-16 text; a lone surrogate gives U+FFFD.
template <typename Sink>
void forEachUtf16Char(std::u16string_view utf16, Sink&& sink) {
    const std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = utf16[i];
        if (u < 0xD800 || u >= 0xE000) {
            sink(u);
        } else if (u < 0xDC00 && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            sink(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            sink(kReplacement);
        }
    }
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    forEachGbkChar(gbk, [&out](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

std::u16string gbkToUtf16(std::string_view gbk) {
    // Every GBK character is one UTF-16 unit and at least one byte, so the size is an upper bound.
    std::u16string out(gbk.size(), u'\0');
    char16_t* o = out.data();
    forEachGbkChar(gbk, [&o](char32_t cp) { *o++ = static_cast<char16_t>(cp); });
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    const Cp936Tables& t = cp936();
    // Every UTF-8 sequence becomes at most as many GBK bytes as it has.
    std::string out(utf8.size(), '\0');
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            while (end - p >= 8 && asciiWord(p)) {
                std::memcpy(o, p, 8);
                o += 8;
                p += 8;
            }
            while (p < end && *p < 0x80) *o++ = static_cast<char>(*p++);
            continue;
        }
        // Chinese text is mostly runs of three-byte sequences with two-byte codes: the short way
        // first. Overlong forms stay below U+0800; surrogates have no code and take the long way.
        while (end - p >= 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const unsigned cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            const std::uint16_t code = t.encode[cp];
            if (cp < 0x800 || code < 0x100) break;
            o[0] = static_cast<char>(code >> 8);
            o[1] = static_cast<char>(code & 0xFF);
            o += 2;
            p += 3;
        }
        if (p < end && *p >= 0x80) o = putGbk(o, t, replaceMalformed(decodeUtf8(p, end)));
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string utf16ToGbk(std::u16string_view utf16) {
    const Cp936Tables& t = cp936();
    std::string out(utf16.size() * 2, '\0');
    char* o = out.data();
    forEachUtf16Char(utf16, [&o, &t](char32_t cp) { o = putGbk(o, t, cp); });
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char16_t>(*p++);
        } else {
            appendUtf16(out, replaceMalformed(decodeUtf8(p, end)));
        }
    }
    return out;
}

std::optional<std::u32string> utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const char32_t cp = *p < 0x80 ? *p++ : decodeUtf8(p, end);
        if (cp == kMalformed) return std::nullopt;
        out += cp;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    forEachUtf16Char(utf16, [&out](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

std::optional<char32_t> highestCharIfUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    char32_t highest = 0;
    while (p < end) {
        if (*p < 0x80) {
            while (end - p >= 8 && asciiWord(p)) p += 8;
            while (p < end && *p < 0x80) ++p;
            continue;
        }
        const char32_t cp = decodeUtf8(p, end);
        if (cp == kMalformed) return std::nullopt;
        highest = std::max(highest, cp);
    }
    return highest;
}

std::optional<char32_t> firstCharWithoutGbkForm(std::u16string_view utf16) {
    const Cp936Tables& t = cp936();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] < 0xE000) {
            return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        }
        // A lone surrogate has no code either.
        if (u >= 0x80 && t.encode[u] == 0) return u;
    }
    return std::nullopt;
}

std::optional<std::u16string> decodeToUtf16(std::string_view bytes, const char* converterName) {
    Iconv cd(kNativeUtf16, converterName);
    if (!cd.valid()) return std::nullopt;
    std::u16string out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char16_t buffer[2048];
    auto flushBuffer = [&](const char* outPtr) {
        out.append(buffer, static_cast<std::size_t>(reinterpret_cast<const char16_t*>(outPtr) - buffer));
    };
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        flushBuffer(outPtr);
        if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
        out += static_cast<char16_t>(kReplacement);
        // A sequence cut off at the end: one replacement for all of it.
        if (error != EILSEQ) break;
        // A rejected sequence: go on after its first byte.
        ++in;
        --inLeft;
    }
    // A stateful converter may still owe its closing output.
    while (true) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
        const int error = errno;
        flushBuffer(outPtr);
        if (rc != static_cast<std::size_t>(-1) || error != E2BIG) break;
    }
    return out;
}

}  // namespace qv
