#include "text/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace qv {
namespace {

// One conversion through iconv. An input sequence the source charset rejects becomes `badInput`
// in the output charset; a character the target charset cannot hold becomes `unmappable`.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    template <typename Out, typename In>
    Out convert(const In* data, std::size_t count, std::size_t inUnit, const Out& badInput,
                const Out& unmappable, Converter* probe) {
        Out out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
        std::size_t inLeft = count * sizeof(In);
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            append(out, buffer, sizeof buffer - outLeft);
            if (rc != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // EILSEQ: either the input is malformed or its character has no place in the target.
            // A probe into UTF-8 tells the two apart; EINVAL: a cut sequence at the end.
            std::size_t step = inUnit;
            bool mappable = false;
            if (errno == EILSEQ && probe != nullptr) mappable = probe->decodesOne(in, inLeft, &step);
            out += (errno == EILSEQ && mappable) ? unmappable : badInput;
            if (step > inLeft) step = inLeft;
            in += step;
            inLeft -= step;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

    // Whether one character at `in` is valid in the source charset; its size goes to `size`.
    bool decodesOne(const char* in, std::size_t inLeft, std::size_t* size) {
        for (std::size_t n = 1; n <= 4 && n <= inLeft; ++n) {
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            char* src = const_cast<char*>(in);
            std::size_t srcLeft = n;
            char buffer[16];
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) {
                *size = n;
                return true;
            }
            if (errno != EINVAL) return false;
        }
        return false;
    }

private:
    static void append(std::string& out, const char* bytes, std::size_t n) { out.append(bytes, n); }
    static void append(std::u16string& out, const char* bytes, std::size_t n) {
        const std::size_t units = n / 2;
        const std::size_t old = out.size();
        out.resize(old + units);
        for (std::size_t i = 0; i < units; ++i) {
            out[old + i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        }
    }

    iconv_t m_cd;
};

const std::string kQuestion = "?";
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";
const std::u16string kReplacementUtf16 = u"\uFFFD";

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    Converter c("UTF-8", "CP936");
    return c.convert<std::string>(gbk.data(), gbk.size(), 1, kReplacementUtf8, kReplacementUtf8, nullptr);
}

std::string utf8ToGbk(std::string_view utf8) {
    Converter c("CP936", "UTF-8");
    Converter probe("UTF-16LE", "UTF-8");
    return c.convert<std::string>(utf8.data(), utf8.size(), 1, kQuestion, kQuestion, &probe);
}

std::u16string gbkToUtf16(std::string_view gbk) {
    Converter c("UTF-16LE", "CP936");
    return c.convert<std::u16string>(gbk.data(), gbk.size(), 1, kReplacementUtf16, kReplacementUtf16, nullptr);
}

std::string utf16ToGbk(std::u16string_view utf16) {
    Converter c("CP936", "UTF-16LE");
    Converter probe("UTF-8", "UTF-16LE");
    return c.convert<std::string>(utf16.data(), utf16.size(), 2, kQuestion, kQuestion, &probe);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    Converter c("UTF-16LE", "UTF-8");
    return c.convert<std::u16string>(utf8.data(), utf8.size(), 1, kReplacementUtf16, kReplacementUtf16, nullptr);
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    Converter c("UTF-8", "UTF-16LE");
    return c.convert<std::string>(utf16.data(), utf16.size(), 2, kReplacementUtf8, kReplacementUtf8, nullptr);
}

}  // namespace qv
