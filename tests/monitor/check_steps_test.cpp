#include "monitor/check_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "text/codepage.h"

namespace qv {
namespace {

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// The judge alone: an answer, a keyword cell and a page give one outcome, with nothing written.
TEST(JudgeFetch, AnswerKeywordsAndPageGiveOneOutcome) {
    struct Case {
        const char* name;
        std::string status;   // as the answer's status line reads
        bool failed = false;  // a failure of the fetch, with its cause
        std::string keywords;
        std::string page;
        Verdict want;
        std::string wantStatus;
        std::string wantContext = {};  // before, match and after, for a hit
    };
    const Case cases[] = {
        {"no keyword on the page", "200 OK", false, "alpha", "<p>beta</p>", Verdict::normal, gbk("正常")},
        {"a keyword", "200 OK", false, "alpha|gamma", "<p>alpha</p>", Verdict::hit, gbk("出现关键词：alpha"),
         "<p>alpha</p>"},
        {"both, in the cell's order", "200 OK", false, "b|a", "a b", Verdict::hit, gbk("出现关键词：b|a"),
         "a b"},
        {"twice in the cell, listed once", "200 OK", false, "a|a", "xa", Verdict::hit, gbk("出现关键词：a"),
         "xa"},
        {"only empty keywords", "200 OK", false, "|", "page", Verdict::normal, gbk("正常")},
        {"case counts", "200 OK", false, "Alpha", "alpha", Verdict::normal, gbk("正常")},
        {"a GBK keyword at a character start only", "200 OK", false, "\xB0\xA1", "\xA4\xB0\xA1\xA1",
         Verdict::normal, gbk("正常")},
        {"the first six bytes count", "200 OKAY", false, "x", "x", Verdict::hit, gbk("出现关键词：x"), "x"},
        {"another reason", "200 Fine", false, "x", "x", Verdict::failed, gbk("异常：200 Fine")},
        {"another code", "404 Not Found", false, "x", "x", Verdict::failed, gbk("异常：404 Not Found")},
        {"a failed fetch", gbk("711 发送请求失败!"), true, "x", "", Verdict::failed,
         gbk("异常：711 发送请求失败!")},
        {"no status at all", "", true, "x", "", Verdict::failed, gbk("异常：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskSnapshot task;
        task.keywords = c.keywords;
        FetchResult result;
        if (c.failed) {
            result.status = c.status;
            result.failure = FetchFailure{FetchStep::Send, FailureKind::ConnectionRefused, 7, "refused"};
        } else {
            setAnswerStatus(result, c.status);
        }
        result.text = c.page;
        const std::atomic<bool> abort{false};
        const std::optional<Judgement> judgement = judgeFetch(task, std::move(result), abort);
        ASSERT_TRUE(judgement);
        const CheckOutcome& outcome = judgement->outcome;
        EXPECT_EQ(outcome.verdict, c.want);
        EXPECT_EQ(outcome.status, c.wantStatus);
        EXPECT_EQ(outcome.cause.empty(), !c.failed);
        // The page goes to the copies only when it came as the page.
        EXPECT_EQ(outcome.page != nullptr, c.want != Verdict::failed);
        if (outcome.page) {
            EXPECT_EQ(*outcome.page, c.page);
        }
        EXPECT_EQ(outcome.context.before + outcome.context.match + outcome.context.after, c.wantContext);
    }
}

TEST(JudgeFetch, AnAbortDuringTheSearchDecidesNothing) {
    TaskSnapshot task;
    task.keywords = "alpha";
    FetchResult result;
    setAnswerStatus(result, "200 OK");
    result.text = std::string(1 << 20, 'x');
    const std::atomic<bool> abort{true};
    EXPECT_FALSE(judgeFetch(task, std::move(result), abort));
}

TEST(JudgeFetch, OutcomesOfChecksThatSentNothing) {
    const CheckOutcome cookie = cookieFaultOutcome(CookieFileFault::missing);
    EXPECT_EQ(cookie.verdict, Verdict::failed);
    EXPECT_EQ(cookie.status, gbk("异常：无cookie文件"));
    const CheckOutcome inside = internalFailureOutcome("out of memory");
    EXPECT_EQ(inside.verdict, Verdict::failed);
    EXPECT_EQ(inside.status, gbk("异常：检测出错"));
    EXPECT_EQ(inside.cause, gbk("原因：程序内部错误：out of memory"));
}

}  // namespace
}  // namespace qv
