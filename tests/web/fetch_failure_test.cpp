// The one-line account of a failure that the status cell's tooltip and the check log show.
#include "web/fetch_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace qv {
namespace {

// The line is "原因：" followed by the kind, the step, then "代码 N：" and the message. The cases show
// each part is dropped when empty: a zero code drops the code, an empty message drops the message,
// and an Unknown kind adds no text. Each CR and LF in the message becomes a space.
TEST(FailureText, NamesKindStepCodeAndMessageOnOneLine) {
    struct Case {
        const char* name;
        FetchFailure failure;
        std::string want;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"refused, with libcurl's account",
         {FetchStep::Send, FailureKind::ConnectionRefused, 7, "Failed to connect to 127.0.0.1 port 1"},
         "原因：连接被拒绝，步骤：发送请求，代码 7：Failed to connect to 127.0.0.1 port 1"},
        {"kind without code or message",
         {FetchStep::Read, FailureKind::TooLarge, 0, ""},
         "原因：网页过大，步骤：读取网页"},
        {"step only", {FetchStep::Address, FailureKind::Unknown, 0, ""}, "原因：步骤：解析网址"},
        {"message without code",
         {FetchStep::Read, FailureKind::Unexpected, 0, "std::bad_alloc"},
         "原因：程序内部错误，步骤：读取网页，std::bad_alloc"},
        {"line breaks in the message",
         {FetchStep::Receive, FailureKind::NotHttp, 8, "bad\r\nreply"},
         "原因：回应不是HTTP，步骤：等待响应，代码 8：bad  reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // failureText returns GBK, so it is converted to UTF-8 before being compared with the
        // UTF-8 expectations.
        EXPECT_EQ(gbkToUtf8(failureText(c.failure)), c.want);
    }
}

}  // namespace
}  // namespace qv
