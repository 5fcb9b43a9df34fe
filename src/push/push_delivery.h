#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "push/channel_protocol.h"
#include "push/push_clock.h"
#include "push/push_transport.h"

namespace qv {

// The outcome of one send as the window and the log keep it.
struct SendRecord {
    bool sent = false;
    std::string text;  // GBK: "成功", or the cause: "45009 发送太频繁（api freq out of limit）"
    PushCause cause;   // empty when sent
    std::int64_t unixMillis = 0;  // when the answer came
};

// Builds the channel's request for `message`, sends it through `transport` and judges the answer.
// The cause never holds a secret of the channel or a signature made for the request.
SendVerdict deliver(const PushTransport& transport, const PushClock& clock, const PushChannel& channel,
                    const PushMessage& message, int timeoutSeconds, const std::atomic<bool>& abort);

SendRecord recordOf(const SendVerdict& verdict, std::int64_t unixMillis);

// The local date and time of a moment of the wall clock.
CivilTime localCivilTime(std::int64_t unixMillis);

// The GBK texts of the push log and results.
struct PushTexts {
    std::string success;          // 成功
    std::string failedPrefix;     // 推送失败：
    std::string notSentPrefix;    // 推送未发送：
    std::string separator;        // ：
    std::string unsentSerials;    // 未推送：序号
    std::string serialSeparator;  // 、
    std::string noSuchChannel;    // 没有这个推送通道
    std::string atShutdown;       // 程序退出时仍未发出
    std::string channelGone;      // 推送通道已删除或停用
    std::string none;             // 无, the routing that sends nowhere
    std::string open;             // （
    std::string close;            // ）
};
const PushTexts& pushTexts();

// "发送太频繁，请 8 秒后再试", for a test send that the channel's limit holds back.
std::string tooSoonText(std::int64_t seconds);

}  // namespace qv
