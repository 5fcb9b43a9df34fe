#include "text/keyword_search.h"

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

std::string g(const char* utf8) { return utf8ToGbk(utf8); }

// What searching for each keyword on its own gives.
std::vector<bool> searchedOneByOne(const std::string& text, const std::vector<std::string>& keywords) {
    std::vector<bool> found;
    for (const std::string& keyword : keywords) found.push_back(findText(text, keyword) != npos);
    return found;
}

std::vector<bool> searchedTogether(const std::string& text, const std::vector<std::string>& keywords) {
    const std::atomic<bool> never{false};
    const std::optional<std::vector<bool>> found = KeywordSearch(keywords).findIn(text, never);
    EXPECT_TRUE(found.has_value());
    return found.value_or(std::vector<bool>{});
}

// Enough keywords that no text of a test holds to take the search past its one-by-one limit.
std::vector<std::string> fillers() {
    std::vector<std::string> keywords;
    for (std::size_t i = 0; i <= KeywordSearch::kDirectLimit; ++i) {
        keywords.push_back("\x01\x02" + std::string(i + 1, '\x03'));  // lengths 3, 4, ... across the classes
    }
    keywords.push_back("\x01\x02\x03\x04\x05\x06\x07\x08\x09");
    return keywords;
}

// Each case runs with its keywords alone and again behind the fillers, so both ways of searching
// meet it; each answer must agree with the one-by-one search too.
TEST(KeywordSearch, FindsWhatSearchingEachKeywordFinds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> keywords;
        std::vector<bool> want;
    };
    const std::string fan = "\xDE\x4C";  // a GBK character whose second byte is "L"
    const std::string page = "<p>" + g("关于开展网页监控工作的通知") + "</p>";
    std::string longRun = "a";  // a character start that moves by one byte, then 150 Chinese characters
    for (int i = 0; i < 150; ++i) longRun += g("键");
    const std::vector<Case> cases = {
        {"in the order given", "alpha beta", {"beta", "gamma", "alpha"}, {true, false, true}},
        {"a repeated keyword is answered each time", "alpha", {"alpha", "x", "alpha"}, {true, false, true}},
        {"overlapping keywords", "abcde", {"abc", "bcd", "cde", "cdef"}, {true, true, true, false}},
        {"one keyword begins another", "abcx", {"a", "ab", "abc", "abcd"}, {true, true, true, false}},
        {"Chinese keywords of several lengths",
         page,
         {g("网页"), g("监控工作的通知"), g("网页监控了")},
         {true, true, false}},
        {"the second byte of a character is no match", g("中文"), {"\xD0\xCE", g("文")}, {false, true}},
        {"an ASCII letter as second byte is no match", fan, {"L", fan}, {false, true}},
        {"the same letter after the character is", fan + "L", {"L"}, {true}},
        {"a lone lead byte at the end is a character", "ab\xB3", {"\xB3", "b\xB3"}, {true, true}},
        {"the euro sign and byte FF stand alone", g("价€100") + "\xFF" + "200", {"100", "200"}, {true, true}},
        {"the empty keyword is in any text that is not empty", "abc", {"", "abc", ""}, {true, true, true}},
        {"nothing is in the empty text", "", {"", "a", g("键")}, {false, false, false}},
        {"longer than the text", "abc", {"abcd", "abc"}, {false, true}},
        {"the whole text and its very end", "alphabet", {"alphabet", "bet", "t"}, {true, true, true}},
        {"eight bytes and more",
         "0123456789abcdef",
         {"01234567", "123456789abcdef", "9abcdefg"},
         {true, true, false}},
        {"zero bytes, and none after the end of the text",
         std::string("ab\0", 3),
         {std::string("\0", 1), std::string("\0\0", 2), std::string("b\0", 2)},
         {true, false, true}},
        {"characters across blocks, and the same bytes one byte later",
         longRun,
         {g("键键键"), "a" + g("键"), g("键键键键键"), "\xFC\xBC", "\xFC\xBC\xFC\xBC",
          "\xFC\xBC\xFC\xBC\xFC\xBC\xFC\xBC\xFC"},
         {true, true, true, false, false, false}},
        {"a keyword ending the long run",
         longRun + "z",
         {g("键键") + "z", "\xFC" + std::string("z")},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.keywords.size(), c.want.size());
        EXPECT_EQ(searchedOneByOne(c.text, c.keywords), c.want);
        EXPECT_EQ(searchedTogether(c.text, c.keywords), c.want);

        std::vector<std::string> many = fillers();
        many.insert(many.end(), c.keywords.begin(), c.keywords.end());
        const std::vector<bool> found = searchedTogether(c.text, many);
        ASSERT_EQ(found.size(), many.size());
        EXPECT_EQ(std::vector<bool>(found.begin(), found.begin() + fillers().size()),
                  std::vector<bool>(fillers().size(), false));
        EXPECT_EQ(std::vector<bool>(found.begin() + fillers().size(), found.end()), c.want);
    }
}

// Texts and keywords drawn from a few bytes, lead bytes among them, so that matches, matches that
// begin inside a character and runs of lead bytes across blocks are all common.
TEST(KeywordSearch, AgreesWithTheOneByOneSearchOnRandomTexts) {
    const std::string alphabet("ab\x00\x80\x81\xA1\xB0\xFE\xFF", 9);
    std::mt19937 random(7);
    const auto number = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text;
        for (std::size_t n = number(round % 10 == 0 ? 1500 : 200); n > 0; --n)
            text += alphabet[number(alphabet.size())];
        std::vector<std::string> keywords;
        for (std::size_t n = 1 + number(30); n > 0; --n) {
            const std::size_t length = number(12);
            if (!text.empty() && number(3) != 0) {
                // A piece of the text, at a start of a character or not.
                keywords.push_back(text.substr(number(text.size()), length));
            } else {
                std::string keyword;
                for (std::size_t i = 0; i < length; ++i) keyword += alphabet[number(alphabet.size())];
                keywords.push_back(keyword);
            }
        }
        ASSERT_EQ(searchedTogether(text, keywords), searchedOneByOne(text, keywords));
    }
}

TEST(KeywordSearch, AbortedSearchGivesNothing) {
    const std::atomic<bool> aborted{true};
    std::vector<std::string> many = fillers();
    many.push_back("alpha");
    for (const std::vector<std::string>& keywords : {std::vector<std::string>{"alpha"}, many}) {
        SCOPED_TRACE(keywords.size());
        EXPECT_EQ(KeywordSearch(keywords).findIn("alpha", aborted), std::nullopt);
    }
}

// Fifty thousand keywords with the same first eight bytes, against 192 KB of nothing but those
// bytes: every eighth byte compares them all, which would take seconds. An abort set while it runs
// must end it even before the next quarter megabyte of text.
TEST(KeywordSearch, AbortEndsALongSearch) {
    std::vector<std::string> keywords;
    for (int i = 0; i < 50000; ++i) keywords.push_back("abcdefgh" + std::to_string(i) + "!");
    std::string text;
    while (text.size() < 192 * 1024) text += "abcdefgh";
    const KeywordSearch search(keywords);

    std::atomic<bool> abort{false};
    std::atomic<bool> started{false};
    std::thread stopper([&] {
        while (!started.load()) std::this_thread::yield();
        abort.store(true);
    });
    started.store(true);
    const std::optional<std::vector<bool>> found = search.findIn(text, abort);
    stopper.join();
    EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace qv
