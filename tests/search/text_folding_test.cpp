#include "search/text_folding.h"

#include <string>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

std::string fold(const std::string& utf8, Folding folding) {
    return gbkToUtf8(foldText(utf8ToGbk(utf8), folding));
}

// Every full-width form of ASCII, wherever GBK keeps it, folds to its ASCII character.
TEST(TextFolding, EveryFullWidthFormOfAscii) {
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) {
        const char ascii = static_cast<char>(c - 0xFF01 + 0x21);
        SCOPED_TRACE(std::string(1, ascii));
        const std::string gbk = utf16ToGbk(std::u16string(1, static_cast<char16_t>(c)));
        ASSERT_EQ(gbk.size(), 2u) << "GBK holds every full-width form";
        EXPECT_EQ(foldText(gbk, {true, false}), std::string(1, ascii));
        EXPECT_EQ(foldText(gbk, {false, true}), gbk) << "case folding alone leaves full-width letters";
    }
}

TEST(TextFolding, Table) {
    const Folding width{true, false}, letterCase{false, true}, both{true, true};
    const struct {
        const char* name;
        std::string text;
        Folding folding;
        std::string want;
    } cases[] = {
        {"nothing asked", "ＡＢａｂAB", {}, "ＡＢａｂAB"},
        {"width", "ＲＴＸ４０９０！　～＄", width, "RTX4090! ~$"},
        {"width keeps letter case", "ｉＰｈｏｎｅ", width, "iPhone"},
        {"case", "iPhone ABC xyz", letterCase, "iphone abc xyz"},
        {"both", "ｉＰＨＯＮＥ Ｘ", both, "iphone x"},
        {"the yen and the macron stay", "￥５ ￣", width, "￥5 ￣"},
        {"Chinese stays", "降价了", both, "降价了"},
        {"other full-width signs stay", "、。「」", both, "、。「」"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fold(c.text, c.folding), c.want);
    }
}

// GBK characters whose second byte is an ASCII capital stay as they are.
TEST(TextFolding, TrailBytesAreNeverFolded) {
    const std::string gbk =
        "\x81\x41\xB0\x5A\x95\x4D"
        "A";  // three characters with trail bytes A, Z, M
    EXPECT_EQ(foldText(gbk, {true, true}),
              "\x81\x41\xB0\x5A\x95\x4D"
              "a");
}

TEST(TextFolding, OffsetsLeadBackToTheSource) {
    const std::string source = utf8ToGbk("a中Ｂｃ文Ｄ");  // a(1) 中(2) Ｂ(2) ｃ(2) 文(2) Ｄ(2)
    const FoldedText folded(source, {true, true});
    ASSERT_EQ(gbkToUtf8(folded.text()), "a中bc文d");
    const std::size_t want[] = {0, 1, 2, 3, 5, 7, 8, 9, 11};  // per folded byte, then the end
    ASSERT_EQ(folded.text().size() + 1, std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(folded.sourceOffset(i), want[i]) << i;
}

}  // namespace
}  // namespace qv
