#include "web/fetch_failure.h"

#include "text/codepage.h"

namespace qv {
namespace {

const char* stepName(FetchStep step) {
    switch (step) {
        case FetchStep::Platform:
            return "检查HTTP服务";
        case FetchStep::Address:
            return "解析网址";
        case FetchStep::Session:
            return "创建会话";
        case FetchStep::Connection:
            return "创建连接";
        case FetchStep::Request:
            return "创建请求";
        case FetchStep::Settings:
            return "设置请求";
        case FetchStep::Send:
            return "发送请求";
        case FetchStep::Receive:
            return "等待响应";
        case FetchStep::Read:
            return "读取网页";
    }
    return "";
}

const char* kindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::Unknown:
            return "";
        case FailureKind::NameNotResolved:
            return "域名无法解析";
        case FailureKind::ConnectionRefused:
            return "连接被拒绝";
        case FailureKind::ConnectFailed:
            return "无法连接";
        case FailureKind::TimedOut:
            return "超时";
        case FailureKind::Tls:
            return "TLS/证书错误";
        case FailureKind::ResetByPeer:
            return "连接被对方重置";
        case FailureKind::ClosedByPeer:
            return "对方关闭了连接";
        case FailureKind::NotHttp:
            return "回应不是HTTP";
        case FailureKind::CutBody:
            return "网页不完整";
        case FailureKind::TooLarge:
            return "网页过大";
        case FailureKind::Stopped:
            return "已停止";
        case FailureKind::Unexpected:
            return "程序内部错误";
    }
    return "";
}

}  // namespace

std::string failureText(const FetchFailure& failure) {
    std::string line = "原因：";
    if (const std::string kind = kindName(failure.kind); !kind.empty()) {
        line += kind + "，";
    }
    line += std::string("步骤：") + stepName(failure.step);
    if (failure.platformCode != 0) {
        line += "，代码 " + std::to_string(failure.platformCode);
    }
    if (!failure.message.empty()) {
        line += (failure.platformCode != 0 ? "：" : "，") + failure.message;
    }
    // One line, whatever the platform's message held.
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return utf8ToGbk(line);
}

}  // namespace qv
