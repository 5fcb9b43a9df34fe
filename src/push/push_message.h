#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "push/push_event.h"

namespace qv {

// A message before it takes a service's form. Texts are UTF-8.
struct PushMessage {
    struct Field {
        std::string label;  // "网址"
        std::string value;
    };
    // "出现关键词：降价|缺货（序号 3）", "检测连续失败（序号 3）", "恢复正常（序号 3）"
    std::string title;
    std::vector<Field> fields;  // 网址, 关键词, 上下文 or 状态, 原因; then 时间
    std::string link;           // the page, for a click-through; empty when there is none
    bool urgent = false;        // a hit or a failure, which services may show above others
    // Events merged into this one because they came faster than the channel may send:
    // "另有 3 条命中：" and one line each, "序号 5：缺货|到货（04:05:07）".
    std::string othersHeading;
    std::vector<std::string> others;
    // The parts a webhook's template names.
    std::string url, keywords, context, time, serial;
};

// The message of `events` (oldest first, at least one): the first one in full, the others merged
// into one line each. Long parts are cut so the whole stays a few kilobytes.
PushMessage composeMessage(const std::vector<PushEvent>& events);
// What 发送测试 sends: no event, the channel's name and the time.
PushMessage testMessage(std::string_view channelNameGbk, const CivilTime& time);

// The fields, then the merged events, one per line, without the title.
std::string plainText(const PushMessage& message);
// The same in markdown with the address as a link; `lineBreak` between lines ("\n", or "\n\n" for
// services whose markdown joins single lines).
std::string markdownText(const PushMessage& message, std::string_view lineBreak);
// A link target that markdown keeps whole: spaces, brackets and parentheses percent-encoded.
std::string markdownLinkTarget(std::string_view url);

// `text` cut to at most `maxBytes` on a character boundary, ending in "…" when it was cut.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);
// The same by UTF-16 code units, as Telegram counts.
std::string cutUtf16Units(std::string_view text, std::size_t maxUnits);

}  // namespace qv
