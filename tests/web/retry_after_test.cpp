#include "web/retry_after.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono;

sys_seconds utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(RetryAfter, BothFormsAndWhatIsNeither) {
    const system_clock::time_point now = utc(1994, 11, 6, 8, 49, 0);
    struct Case {
        const char* name;
        const char* value;
        std::optional<long long> want;
    };
    const Case cases[] = {
        {"delay-seconds", "120", 120},
        {"blanks around", "  120 ", 120},
        {"zero", "0", 0},
        {"IMF-fixdate", "Sun, 06 Nov 1994 08:49:37 GMT", 37},
        {"RFC 850", "Sunday, 06-Nov-94 08:49:37 GMT", 37},
        {"asctime", "Sun Nov  6 08:49:37 1994", 37},
        {"month names in any case", "Sun, 06 NOV 1994 08:50:00 GMT", 60},
        {"a date past gives no wait", "Sun, 06 Nov 1994 08:48:00 GMT", 0},
        {"a day ahead", "Mon, 07 Nov 1994 08:49:00 GMT", 24 * 3600},
        {"digits beyond any bound are held", "99999999999999999999", 10LL * 366 * 24 * 3600},
        {"empty", "", std::nullopt},
        {"a sign", "-5", std::nullopt},
        {"a fraction", "1.5", std::nullopt},
        {"a word", "soon", std::nullopt},
        {"no such day", "Wed, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"no such hour", "Sun, 06 Nov 1994 25:00:00 GMT", std::nullopt},
        {"no such month", "Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"another zone", "Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
        {"no seconds", "Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<seconds> wait = parseRetryAfter(c.value, now);
        ASSERT_EQ(wait.has_value(), c.want.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *c.want);
        }
    }
}

TEST(RetryAfter, TwoDigitYearsMoreThanFiftyYearsAheadAreInThePast) {
    const system_clock::time_point now = utc(2026, 12, 14, 0, 0, 0);
    // 2099 would be 73 years ahead, so it is 1999: past, no wait.
    EXPECT_EQ(parseRetryAfter("Friday, 01-Jan-99 00:00:00 GMT", now), seconds{0});
    // 2027 is close ahead.
    EXPECT_EQ(parseRetryAfter("Friday, 01-Jan-27 00:00:00 GMT", now), seconds{18 * 24 * 3600});
}

TEST(RetryAfter, FoundInAHeaderBlock) {
    const system_clock::time_point now = utc(2026, 12, 14, 10, 0, 0);
    struct Case {
        const char* name;
        const char* block;
        std::optional<long long> want;
    };
    const Case cases[] = {
        {"a header in small letters",
         "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\nretry-after: 30\r\n\r\n", 30},
        {"a date", "HTTP/1.1 503 Service Unavailable\r\nRetry-After: Mon, 14 Dec 2026 10:05:00 GMT\r\n\r\n",
         300},
        {"the first of two", "HTTP/1.1 429 x\r\nRetry-After: 5\r\nRetry-After: 50\r\n\r\n", 5},
        {"blanks before the colon", "HTTP/1.1 429 x\r\nRetry-After : 7\r\n\r\n", 7},
        {"none", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"a longer name", "HTTP/1.1 429 x\r\nRetry-After-Ms: 5\r\n\r\n", std::nullopt},
        {"the status line is no header", "Retry-After: 5\r\nX: y\r\n\r\n", std::nullopt},
        {"a value that is neither form", "HTTP/1.1 429 x\r\nRetry-After: later\r\n\r\n", std::nullopt},
        {"no line end at all", "HTTP/1.1 429 x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<seconds> wait = retryAfterInHeaders(c.block, now);
        ASSERT_EQ(wait.has_value(), c.want.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *c.want);
        }
    }
}

}  // namespace
}  // namespace qv
