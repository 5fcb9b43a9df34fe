#include "push/push_channel.h"

#include <algorithm>
#include <array>

#include "push/address_parts.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

struct TypeName {
    ChannelType type;
    std::string gbk;
};

const std::vector<TypeName>& typeNames() {
    static const std::vector<TypeName> names = [] {
        const std::array<std::pair<ChannelType, const char*>, 10> utf8 = {{
            {ChannelType::weCom, "企业微信"},
            {ChannelType::dingTalk, "钉钉"},
            {ChannelType::feishu, "飞书"},
            {ChannelType::pushPlus, "PushPlus"},
            {ChannelType::serverChan, "Server酱"},
            {ChannelType::bark, "Bark"},
            {ChannelType::ntfy, "ntfy"},
            {ChannelType::telegram, "Telegram"},
            {ChannelType::mail, "邮件"},
            {ChannelType::webhook, "Webhook"},
        }};
        std::vector<TypeName> out;
        for (const auto& [type, name] : utf8) out.push_back({type, utf8ToGbk(name)});
        return out;
    }();
    return names;
}

struct EventNames {
    std::string hit = utf8ToGbk("命中");
    std::string failing = utf8ToGbk("连续失败");
    std::string recovered = utf8ToGbk("恢复正常");
};

const EventNames& eventNames() {
    static const EventNames names;
    return names;
}

// The key, token or topic that the address of `type` holds (or nothing it can tell).
std::vector<std::string> addressSecrets(ChannelType type, const AddressParts& parts) {
    std::vector<std::string> out;
    const auto fromQuery = [&](std::string_view name) {
        if (auto value = parts.queryValue(name)) out.push_back(*value);
    };
    const auto segmentIf = [&](auto predicate) {
        for (const std::string& segment : parts.segments) {
            if (predicate(segment)) out.push_back(segment);
        }
    };
    switch (type) {
        case ChannelType::weCom:
            fromQuery("key");
            break;
        case ChannelType::dingTalk:
            fromQuery("access_token");
            break;
        case ChannelType::pushPlus:
            fromQuery("token");
            break;
        case ChannelType::feishu:
        case ChannelType::ntfy:
            if (!parts.segments.empty()) out.push_back(parts.segments.back());
            break;
        case ChannelType::bark:
            if (!parts.segments.empty() && parts.segments.front() != "push")
                out.push_back(parts.segments.front());
            break;
        case ChannelType::serverChan:
            segmentIf([](const std::string& s) { return s.size() > 5 && s.ends_with(".send"); });
            for (std::string& key : out) key.resize(key.size() - 5);
            break;
        case ChannelType::telegram:
            segmentIf([](const std::string& s) { return s.size() > 3 && s.starts_with("bot"); });
            for (std::string& token : out) token.erase(0, 3);
            break;
        case ChannelType::mail:
            break;
        case ChannelType::webhook:
            // A hook of an unknown service: whatever might be its key.
            for (const auto& pair : parts.query) out.push_back(pair.second);
            segmentIf([](const std::string& s) { return s.size() >= 16; });
            break;
    }
    return out;
}

void addForms(std::vector<std::string>& out, const std::string& secret) {
    if (secret.empty()) return;
    const std::string utf8 = gbkToUtf8(secret);
    for (const std::string& form : {secret, utf8, percentEncode(utf8), percentDecode(secret)}) {
        if (!form.empty() && std::find(out.begin(), out.end(), form) == out.end()) out.push_back(form);
    }
}

std::string masked(std::string_view text, const std::vector<std::string>& secrets, std::size_t shortest) {
    std::vector<std::string> sorted;
    for (const std::string& secret : secrets) {
        if (secret.size() >= shortest) sorted.push_back(secret);
    }
    // The longest first, so a secret that holds another is masked whole.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string out(text);
    for (const std::string& secret : sorted) {
        std::size_t at = 0;
        while ((at = out.find(secret, at)) != std::string::npos) {
            out.replace(at, secret.size(), "***");
            at += 3;
        }
    }
    return out;
}

}  // namespace

bool EventSet::has(PushEvent::Kind kind) const {
    switch (kind) {
        case PushEvent::Kind::hit:
            return hit;
        case PushEvent::Kind::failing:
            return failing;
        case PushEvent::Kind::recovered:
            return recovered;
    }
    return false;
}

const std::vector<ChannelType>& allChannelTypes() {
    static const std::vector<ChannelType> types = [] {
        std::vector<ChannelType> out;
        for (const TypeName& name : typeNames()) out.push_back(name.type);
        return out;
    }();
    return types;
}

const std::string& channelTypeName(ChannelType type) {
    for (const TypeName& name : typeNames()) {
        if (name.type == type) return name.gbk;
    }
    return typeNames().front().gbk;
}

std::optional<ChannelType> channelTypeFromName(std::string_view gbkName) {
    const std::string wanted = trim(gbkName);
    for (const TypeName& name : typeNames()) {
        // The Latin names are matched without case: "pushplus" and "NTFY" are what people type.
        if (name.gbk == wanted || toLowerAscii(name.gbk) == toLowerAscii(wanted)) return name.type;
    }
    return std::nullopt;
}

std::string eventSetText(const EventSet& events) {
    const EventNames& n = eventNames();
    std::string out;
    const auto add = [&out](bool present, const std::string& name) {
        if (!present) return;
        if (!out.empty()) out += '|';
        out += name;
    };
    add(events.hit, n.hit);
    add(events.failing, n.failing);
    add(events.recovered, n.recovered);
    return out;
}

EventSet parseEventSet(std::string_view gbkText) {
    if (trim(gbkText).empty()) return EventSet{};
    const EventNames& n = eventNames();
    EventSet events{false, false, false};
    for (const std::string& part : split(gbkText, "|")) {
        const std::string name = trim(part);
        events.hit = events.hit || name == n.hit;
        events.failing = events.failing || name == n.failing;
        events.recovered = events.recovered || name == n.recovered;
    }
    return events;
}

std::vector<std::string> channelSecrets(const PushChannel& channel) {
    std::vector<std::string> out;
    addForms(out, channel.secret);
    addForms(out, channel.password);
    for (const std::string& secret : addressSecrets(channel.type, splitAddress(channel.address))) {
        addForms(out, secret);
    }
    return out;
}

std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    return masked(text, secrets, 4);
}

std::string maskedAddress(const PushChannel& channel) {
    return masked(channel.address, channelSecrets(channel), 1);
}

}  // namespace qv
