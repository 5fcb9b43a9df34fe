#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// How keywords and the searched text are made alike before they are compared.
struct Folding {
    // 全半角=真: the full-width forms of ASCII become ASCII (！ to !, Ａ to A, ＄ to $, ～ to ~) and
    // the ideographic space a space. ￥ stays: GBK has no half-width yen, and a page's ¥ already
    // arrives as ￥ from the code-page conversion. ￣ (A3FE) stays too: it is a macron, not a tilde.
    bool width = false;
    // 大小写=忽略: A-Z become a-z. Only ASCII letters: the trail byte of a GBK character that
    // happens to be a letter is never touched.
    bool letterCase = false;

    bool any() const { return width || letterCase; }
};

// GBK text after folding, and the way back to the text it was folded from.
class FoldedText {
public:
    FoldedText(std::string_view gbk, Folding folding);

    const std::string& text() const { return m_text; }
    // The offset in the source text of the folded byte at `foldedOffset` (or of the end, for the
    // size of the folded text). Folding keeps character starts: a character start maps to one.
    std::size_t sourceOffset(std::size_t foldedOffset) const;

private:
    std::string m_text;
    // Folded offsets whose one byte came from a character of two: the only place where folded and
    // source offsets drift apart, so the map stays small on pages of ordinary text.
    std::vector<std::size_t> m_shortened;
};

// `gbk` folded, character by character.
std::string foldText(std::string_view gbk, Folding folding);

}  // namespace qv
