#include "push/push_message.h"

#include <algorithm>
#include <cstdio>

#include "text/codepage.h"

namespace qv {
namespace {

constexpr std::string_view kEllipsis = "…";
// Bounds that keep one message a few kilobytes whatever the page holds, before each service's
// own limit cuts it further.
constexpr std::size_t kFieldBytes = 1000;
constexpr std::size_t kOthersBytes = 3000;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string serialText(int serial) { return std::to_string(serial); }

std::string clockText(const CivilTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

std::string contextText(const TextAround& context) {
    if (context.match.empty()) return gbkToUtf8(context.before + context.after);
    return gbkToUtf8(context.before) + "【" + gbkToUtf8(context.match) + "】" + gbkToUtf8(context.after);
}

std::string titleOf(const PushEvent& event) {
    const std::string serial = "（序号 " + serialText(event.serial) + "）";
    switch (event.kind) {
        case PushEvent::Kind::hit:
            return "出现关键词：" + cutUtf8(gbkToUtf8(event.found), kFieldBytes) + serial;
        case PushEvent::Kind::failing:
            return "检测连续失败" + serial;
        case PushEvent::Kind::recovered:
            return "恢复正常" + serial;
    }
    return serial;
}

// One merged event: "序号 5：缺货|到货（04:05:07）".
std::string otherLine(const PushEvent& event) {
    std::string what;
    switch (event.kind) {
        case PushEvent::Kind::hit:
            what = cutUtf8(gbkToUtf8(event.found), 120);
            break;
        case PushEvent::Kind::failing:
            what = "检测连续失败";
            break;
        case PushEvent::Kind::recovered:
            what = "恢复正常";
            break;
    }
    return "序号 " + serialText(event.serial) + "：" + what + "（" + clockText(event.time) + "）";
}

}  // namespace

PushMessage composeMessage(const std::vector<PushEvent>& events) {
    PushMessage message;
    if (events.empty()) return message;
    const PushEvent& first = events.front();
    message.title = titleOf(first);
    message.urgent = first.kind != PushEvent::Kind::recovered;
    message.url = gbkToUtf8(first.url);
    message.link = message.url;
    message.keywords = cutUtf8(gbkToUtf8(first.found), kFieldBytes);
    message.context = cutUtf8(contextText(first.context), kFieldBytes);
    message.time = gbkToUtf8(numericDateTimeText(first.time));
    message.serial = serialText(first.serial);

    message.fields.push_back({"网址", cutUtf8(message.url, kFieldBytes)});
    if (first.kind == PushEvent::Kind::hit) {
        message.fields.push_back({"关键词", message.keywords});
        if (!message.context.empty()) message.fields.push_back({"上下文", message.context});
    } else {
        message.fields.push_back({"状态", cutUtf8(gbkToUtf8(first.status), kFieldBytes)});
        if (!first.cause.empty())
            message.fields.push_back({"原因", cutUtf8(gbkToUtf8(first.cause), kFieldBytes)});
    }
    message.fields.push_back({"时间", message.time});

    if (events.size() > 1) {
        bool allHits = true;
        for (std::size_t i = 1; i < events.size(); ++i)
            allHits = allHits && events[i].kind == PushEvent::Kind::hit;
        message.othersHeading =
            "另有 " + std::to_string(events.size() - 1) + (allHits ? " 条命中：" : " 条消息：");
        std::size_t bytes = 0;
        for (std::size_t i = 1; i < events.size(); ++i) {
            std::string line = otherLine(events[i]);
            if (bytes + line.size() > kOthersBytes) {
                message.others.push_back("……还有 " + std::to_string(events.size() - i) + " 条");
                break;
            }
            bytes += line.size();
            message.others.push_back(std::move(line));
        }
    }
    return message;
}

PushMessage testMessage(std::string_view channelNameGbk, const CivilTime& time) {
    PushMessage message;
    message.title = "推送测试";
    message.time = gbkToUtf8(numericDateTimeText(time));
    // Built, not assigned from a short literal: GCC 12 at -O3 warns wrongly on that (-Wrestrict).
    message.serial = serialText(0);
    message.keywords = message.title;
    message.fields.push_back({"通道", gbkToUtf8(channelNameGbk)});
    message.fields.push_back({"内容", "这是一条测试消息，收到即说明推送设置正确。"});
    message.fields.push_back({"时间", message.time});
    return message;
}

std::string plainText(const PushMessage& message) {
    std::string out;
    for (const PushMessage::Field& field : message.fields) {
        if (!out.empty()) out += '\n';
        out += field.label + "：" + field.value;
    }
    if (!message.othersHeading.empty()) {
        out += '\n' + message.othersHeading;
        for (const std::string& line : message.others) out += '\n' + line;
    }
    return out;
}

std::string markdownLinkTarget(std::string_view url) {
    std::string out;
    for (const char c : url) {
        switch (c) {
            case ' ':
                out += "%20";
                break;
            case '(':
                out += "%28";
                break;
            case ')':
                out += "%29";
                break;
            case '[':
                out += "%5B";
                break;
            case ']':
                out += "%5D";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string markdownText(const PushMessage& message, std::string_view lineBreak) {
    std::string out;
    const auto addLine = [&out, lineBreak](const std::string& line) {
        if (!out.empty()) out += lineBreak;
        out += line;
    };
    for (const PushMessage::Field& field : message.fields) {
        if (!message.link.empty() && field.label == "网址") {
            const std::string target = markdownLinkTarget(message.link);
            addLine(field.label + "：[" + target + "](" + target + ")");
        } else {
            addLine(field.label + "：" + field.value);
        }
    }
    if (!message.othersHeading.empty()) {
        addLine(message.othersHeading);
        for (const std::string& line : message.others) addLine(line);
    }
    return out;
}

std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    if (maxBytes < kEllipsis.size()) return {};
    std::size_t end = maxBytes - kEllipsis.size();
    while (end > 0 && isContinuation(text[end])) --end;
    return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

std::string cutUtf16Units(std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t total = 0;
    std::size_t keepEnd = 0;  // the byte end of the characters that leave room for "…"
    bool keeping = maxUnits > 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        keeping = keeping && units + width <= maxUnits - 1;
        if (keeping) {
            units += width;
            keepEnd = i + length;
        }
        total += width;
        i += length;
    }
    if (total <= maxUnits) return std::string(text);
    if (maxUnits == 0) return {};
    return std::string(text.substr(0, std::min(keepEnd, text.size()))) + std::string(kEllipsis);
}

}  // namespace qv
