#include "search/text_folding.h"

#include <algorithm>

#include "text/gbk_text.h"

namespace qv {

namespace {

// GBK's row A3 holds the full-width forms of 0x21-0x7E in ASCII order, but for two places that GB
// 2312 gave other signs: A3A4 is ￥ and A3FE is ￣. Full-width ＄ and ～ stand in row A1.
constexpr unsigned char kFullWidthRow = 0xA3;
constexpr unsigned char kFullWidthYen = 0xA4;
constexpr unsigned char kFullWidthMacron = 0xFE;

char lowerAscii(char c, bool fold) {
    return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The ASCII character the two-byte GBK character `lead trail` folds to by width, or 0.
char halfWidth(unsigned char lead, unsigned char trail) {
    if (lead == kFullWidthRow && trail >= 0xA1 && trail != kFullWidthYen && trail != kFullWidthMacron) {
        return static_cast<char>(0x21 + (trail - 0xA1));
    }
    if (lead == 0xA1) {
        if (trail == 0xA1) return ' ';
        if (trail == 0xE7) return '$';
        if (trail == 0xAB) return '~';
    }
    return 0;
}

// Calls `out(bytes, folded)` for each character of `gbk`: its folded bytes and whether a character
// of two bytes became one.
template <typename Out>
void foldEach(std::string_view gbk, Folding folding, Out&& out) {
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        const std::size_t length = charLength(gbk, pos);
        if (length == 1) {
            const char c = lowerAscii(gbk[pos], folding.letterCase);
            out(std::string_view(&c, 1), false);
        } else {
            const char half = folding.width ? halfWidth(static_cast<unsigned char>(gbk[pos]),
                                                        static_cast<unsigned char>(gbk[pos + 1]))
                                            : 0;
            if (half != 0) {
                const char c = lowerAscii(half, folding.letterCase);
                out(std::string_view(&c, 1), true);
            } else {
                out(gbk.substr(pos, 2), false);
            }
        }
        pos += length;
    }
}

}  // namespace

FoldedText::FoldedText(std::string_view gbk, Folding folding) {
    m_text.reserve(gbk.size());
    foldEach(gbk, folding, [this](std::string_view bytes, bool shortened) {
        if (shortened) m_shortened.push_back(m_text.size());
        m_text += bytes;
    });
}

std::size_t FoldedText::sourceOffset(std::size_t foldedOffset) const {
    const auto before = std::lower_bound(m_shortened.begin(), m_shortened.end(), foldedOffset);
    return foldedOffset + static_cast<std::size_t>(before - m_shortened.begin());
}

std::string foldText(std::string_view gbk, Folding folding) {
    std::string folded;
    folded.reserve(gbk.size());
    foldEach(gbk, folding, [&folded](std::string_view bytes, bool) { folded += bytes; });
    return folded;
}

}  // namespace qv
