#include "search/keyword_matching.h"

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/keyword_search.h"

namespace qv {
namespace {

std::vector<std::string> gbkAll(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const std::string& s : utf8) out.push_back(utf8ToGbk(s));
    return out;
}

// Without folding the answer is KeywordSearch's, with the first place findText gives; both the
// one-by-one search (up to eight keywords) and the indexed one (more) are taken.
TEST(KeywordMatching, WithoutFoldingItIsKeywordSearch) {
    std::mt19937 random(20240305);
    // Few different bytes, lead bytes among them, so that matches, near misses and matches that
    // would start inside a character are all common.
    const std::string alphabet = "aA\x81\xB0\x40\x41 |";
    const auto randomText = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        return s;
    };
    const std::atomic<bool> abort{false};
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(random() % 80);
        std::vector<std::string> keywords(random() % 20);
        for (std::string& k : keywords) k = randomText(random() % 4);
        const auto want = KeywordSearch(keywords).findIn(text, abort);
        const auto got = matchKeywords(text, keywords, {}, abort);
        ASSERT_TRUE(want && got);
        ASSERT_EQ(got->size(), keywords.size());
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", keyword " << i);
            EXPECT_EQ((*got)[i].found, (*want)[i]);
            if ((*got)[i].found) {
                EXPECT_EQ((*got)[i].at, findText(text, keywords[i]));
                EXPECT_EQ((*got)[i].length, keywords[i].size());
            }
        }
    }
}

TEST(KeywordMatching, PlacesInTheUnfoldedText) {
    const Folding width{true, false}, letterCase{false, true}, both{true, true};
    const struct {
        const char* name;
        std::string text;
        Folding folding;
        std::vector<std::string> keywords;
        std::vector<std::string> want;  // the text at each match, "-" for none
    } cases[] = {
        {"empty keyword in text", "降价", both, {""}, {""}},
        {"empty keyword in empty text", "", both, {""}, {"-"}},
        {"first of several places", "Ｘ x X", letterCase, {"x"}, {"x"}},
        {"first of several places, folded", "Ｘ x X", both, {"x"}, {"Ｘ"}},
        {"keyword folded as the text is",
         "ｉｐｈｏｎｅ",
         width,
         {"ＩＰＨＯＮＥ", "iphone"},
         {"-", "ｉｐｈｏｎｅ"}},
        {"mixed widths inside one match", "到手价：￥１99元", width, {"￥199"}, {"￥１99"}},
        {"after folded characters", "ＡＢ降价ＣＤ", both, {"降价cd"}, {"降价ＣＤ"}},
        {"no match inside a character", "\xB0\x41", letterCase, {"a"}, {"-"}},  // GBK bytes: one character
        {"many keywords take the indexed search",
         "商品ＲＴＸ４０９０有货",
         width,
         {"一", "二", "三", "四", "五", "六", "七", "八", "九", "RTX4090", "有货"},
         {"-", "-", "-", "-", "-", "-", "-", "-", "-", "ＲＴＸ４０９０", "有货"}},
    };
    const std::atomic<bool> abort{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text == "\xB0\x41" ? c.text : utf8ToGbk(c.text);
        const auto got = KeywordMatcher(gbkAll(c.keywords), c.folding).match(text, abort);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->size(), c.want.size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            const KeywordMatch& m = (*got)[i];
            EXPECT_EQ(m.found ? gbkToUtf8(text.substr(m.at, m.length)) : "-", c.want[i]) << i;
        }
    }
}

TEST(KeywordMatching, AbortGivesNothing) {
    const std::atomic<bool> abort{true};
    const std::string text(1 << 20, 'a');
    for (const Folding folding : {Folding{}, Folding{true, true}}) {
        EXPECT_FALSE(matchKeywords(text, {"a"}, folding, abort).has_value());
        EXPECT_FALSE(matchKeywords(text, std::vector<std::string>(20, "b"), folding, abort).has_value());
    }
}

TEST(KeywordMatching, FoundFlagsFeedTheFoundList) {
    const std::atomic<bool> abort{false};
    const std::vector<std::string> keywords = {"b", "x", "a"};
    const auto matches = matchKeywords("abc", keywords, {}, abort);
    ASSERT_TRUE(matches.has_value());
    EXPECT_EQ(foundKeywordList(keywords, foundFlags(*matches)), "b|a");
}

}  // namespace
}  // namespace qv
