#include "monitor/check_summary.h"

#include <gtest/gtest.h>

#include <atomic>

#include "monitor/check_cycle.h"
#include "support/closed_port.h"
#include "support/scripted_server.h"

// What a real fetch tells the scheduler: the status code and the Retry-After, over loopback.
namespace qv {
namespace {

using namespace std::chrono;
using test::httpReply;
using test::ScriptedServer;

TEST(CheckSummary, StatusCodeAndRetryAfterOfRealAnswers) {
    ScriptedServer server;
    server.route("/ok", httpReply("200 OK", "", "page"));
    server.route("/busy", httpReply("429 Too Many Requests", "retry-after: 120\r\n", ""));
    server.route("/down",
                 httpReply("503 Service Unavailable", "Retry-After: Mon, 14 Dec 2026 10:05:00 GMT\r\n", ""));
    server.route("/forbidden", httpReply("403 Forbidden", "", ""));
    const system_clock::time_point now = sys_days{year{2026} / 12 / 14} + hours{10};
    struct Case {
        const char* name;
        std::string url;
        bool succeeded;
        int status;
        std::optional<seconds> retryAfter;
    };
    const Case cases[] = {
        {"a page", server.baseUrl() + "/ok", true, 200, std::nullopt},
        {"too many requests, in seconds", server.baseUrl() + "/busy", false, 429, seconds{120}},
        {"unavailable, until a date", server.baseUrl() + "/down", false, 503, seconds{300}},
        {"forbidden", server.baseUrl() + "/forbidden", false, 403, std::nullopt},
        {"nothing listens: no answer", "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/", false,
         0, std::nullopt},
    };
    const std::atomic<bool> abort{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = c.url;
        const CheckSummary summary = summarizeFetch(productionFetch(request, abort), now);
        EXPECT_EQ(summary.succeeded, c.succeeded);
        EXPECT_EQ(summary.httpStatus, c.status);
        EXPECT_EQ(summary.retryAfter, c.retryAfter);
        EXPECT_FALSE(summary.switchedOff);
    }
}

}  // namespace
}  // namespace qv
