#include "push/push_settings.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tasks/profile.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool isMail(ChannelType type) { return type == ChannelType::mail; }
bool isWebhook(ChannelType type) { return type == ChannelType::webhook; }
bool always(ChannelType) { return true; }

// Values are one line: a line break (a pasted JSON template) becomes a space, which JSON and the
// services read as the same.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += '|';
        out += item;
    }
    return out;
}

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& part : split(text, "|")) {
        std::string item = trim(part);
        if (!item.empty()) out.push_back(std::move(item));
    }
    return out;
}

// The keys of a channel block, in the order they are written; load and save both walk this table.
struct Key {
    std::string name;  // GBK
    bool (*applies)(ChannelType);
    bool writeEmpty;
    std::function<void(PushChannel&, const std::string&)> read;
    std::function<std::string(const PushChannel&)> write;
};

const std::vector<Key>& keys() {
    static const std::vector<Key> table = [] {
        const auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
        const std::string yes = truthText(true);
        const std::string get = "GET";
        return std::vector<Key>{
            {g("名称"), always, true, [](PushChannel& c, const std::string& v) { c.name = trim(v); },
             [](const PushChannel& c) { return c.name; }},
            {g("类型"), always, true, [](PushChannel&, const std::string&) {},  // read before the table
             [](const PushChannel& c) { return channelTypeName(c.type); }},
            {g("地址"), always, true, [](PushChannel& c, const std::string& v) { c.address = trim(v); },
             [](const PushChannel& c) { return c.address; }},
            {g("密钥"), always, false, [](PushChannel& c, const std::string& v) { c.secret = v; },
             [](const PushChannel& c) { return c.secret; }},
            {g("启用"), always, true,
             [yes](PushChannel& c, const std::string& v) { c.enabled = trim(v) == yes; },
             [](const PushChannel& c) { return truthText(c.enabled); }},
            {g("事件"), always, true,
             [](PushChannel& c, const std::string& v) { c.events = parseEventSet(v); },
             [](const PushChannel& c) { return eventSetText(c.events); }},
            {g("用户"), isMail, false, [](PushChannel& c, const std::string& v) { c.user = trim(v); },
             [](const PushChannel& c) { return c.user; }},
            {g("密码"), isMail, false, [](PushChannel& c, const std::string& v) { c.password = v; },
             [](const PushChannel& c) { return c.password; }},
            {g("发件人"), isMail, false, [](PushChannel& c, const std::string& v) { c.sender = trim(v); },
             [](const PushChannel& c) { return c.sender; }},
            {g("收件人"), isMail, false,
             [](PushChannel& c, const std::string& v) { c.recipients = splitList(v); },
             [](const PushChannel& c) { return joinList(c.recipients); }},
            {g("方法"), isWebhook, true,
             [get](PushChannel& c, const std::string& v) { c.useGet = toLowerAscii(trim(v)) == "get"; },
             [get](const PushChannel& c) { return c.useGet ? get : std::string("POST"); }},
            {g("正文"), isWebhook, false, [](PushChannel& c, const std::string& v) { c.bodyTemplate = v; },
             [](const PushChannel& c) { return oneLine(c.bodyTemplate); }},
        };
    }();
    return table;
}

const std::string& blockPrefix() {
    static const std::string prefix = utf8ToGbk("推送-");
    return prefix;
}

const std::string& typeKey() { return keys()[1].name; }

bool isChannelBlock(const std::string& section) { return section.starts_with(blockPrefix()); }

fs::path fileIn(const fs::path& folder) { return folder / pushSettingsFileName(); }

// The file is made owner-only before anything is written to it: a new one is created so, and one
// that others may read is narrowed (the replace keeps the permissions of the file it replaces).
std::error_code ownerOnly(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) return {errno, std::generic_category()};
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return {errno, std::generic_category()};
    if ((status.st_mode & 077) != 0 && ::chmod(file.c_str(), status.st_mode & 0700) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

struct ParsedBlocks {
    std::vector<PushChannel> channels;
    std::vector<std::size_t> channelBlocks;  // their indexes in the profile
    std::vector<std::string> skipped;
};

ParsedBlocks parseBlocks(const Profile& profile) {
    ParsedBlocks parsed;
    const std::vector<std::string> sections = profile.sectionNames();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!isChannelBlock(sections[i])) continue;
        const std::optional<ChannelType> type = channelTypeFromName(profile.readBlock(i, typeKey()));
        PushChannel channel;
        if (type) channel.type = *type;
        for (const Key& key : keys()) {
            if (key.applies(channel.type)) key.read(channel, profile.readBlock(i, key.name));
        }
        const bool taken = std::any_of(parsed.channels.begin(), parsed.channels.end(),
                                       [&](const PushChannel& c) { return c.name == channel.name; });
        if (!type || channel.name.empty() || taken) {
            parsed.skipped.push_back(sections[i]);
            continue;
        }
        parsed.channels.push_back(std::move(channel));
        parsed.channelBlocks.push_back(i);
    }
    return parsed;
}

class PushSettingsCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "push settings"; }
    std::string message(int value) const override {
        switch (static_cast<PushSettingsError>(value)) {
            case PushSettingsError::nameEmpty:
                return "名称不能为空";
            case PushSettingsError::nameReserved:
                return "名称不能是“无”，也不能含“|”";
            case PushSettingsError::nameTaken:
                return "已有同名的推送通道";
            case PushSettingsError::noSuchChannel:
                return "没有这个推送通道";
        }
        return "推送设置有误";
    }
};

}  // namespace

const fs::path& pushSettingsFileName() {
    static const fs::path name(u8"推送.ini");
    return name;
}

PushSettingsReading loadPushChannels(const fs::path& folder) {
    PushSettingsReading reading;
    const Profile profile = Profile::load(fileIn(folder), nullptr, Profile::TextForm::utf8);
    if (profile.unreadable()) {
        reading.error = profile.readError();
        return reading;
    }
    ParsedBlocks parsed = parseBlocks(profile);
    reading.channels = std::move(parsed.channels);
    reading.skippedBlocks = std::move(parsed.skipped);
    return reading;
}

std::error_code savePushChannels(const fs::path& folder, const std::vector<PushChannel>& channels) {
    const fs::path file = fileIn(folder);
    Profile profile = Profile::load(file, nullptr, Profile::TextForm::utf8);
    if (profile.unreadable()) return profile.readError();
    const ParsedBlocks parsed = parseBlocks(profile);
    for (auto it = parsed.channelBlocks.rbegin(); it != parsed.channelBlocks.rend(); ++it) {
        profile.removeBlock(*it);
    }
    std::size_t number = 0;
    for (const PushChannel& channel : channels) {
        std::string section;
        do {
            section = blockPrefix() + std::to_string(++number);
        } while (std::find(parsed.skipped.begin(), parsed.skipped.end(), section) != parsed.skipped.end());
        for (const Key& key : keys()) {
            if (!key.applies(channel.type)) continue;
            const std::string value = key.write(channel);
            if (!value.empty() || key.writeEmpty) profile.write(section, key.name, value);
        }
    }
    if (std::error_code error = ownerOnly(file)) return error;
    return profile.saveWithCause(file);
}

const std::error_category& pushSettingsCategory() {
    static const PushSettingsCategory category;
    return category;
}

std::error_code make_error_code(PushSettingsError error) {
    return {static_cast<int>(error), pushSettingsCategory()};
}

PushChannelBook::PushChannelBook(fs::path folder) : m_folder(std::move(folder)) {}

std::error_code PushChannelBook::reload() {
    PushSettingsReading reading = loadPushChannels(m_folder);
    m_channels = std::move(reading.channels);
    return reading.error;
}

std::error_code PushChannelBook::checkName(const PushChannel& channel, std::string_view replacing) const {
    static const std::string none = utf8ToGbk("无");
    const std::string name = trim(channel.name);
    if (name.empty()) return PushSettingsError::nameEmpty;
    if (name == none || contains(name, "|")) return PushSettingsError::nameReserved;
    for (const PushChannel& other : m_channels) {
        if (other.name == name && other.name != replacing) return PushSettingsError::nameTaken;
    }
    return {};
}

std::error_code PushChannelBook::commit(std::vector<PushChannel> channels) {
    if (std::error_code error = savePushChannels(m_folder, channels)) return error;
    m_channels = std::move(channels);
    return {};
}

std::error_code PushChannelBook::add(const PushChannel& channel) {
    if (std::error_code error = checkName(channel, {})) return error;
    std::vector<PushChannel> next = m_channels;
    next.push_back(channel);
    next.back().name = trim(channel.name);
    return commit(std::move(next));
}

std::error_code PushChannelBook::edit(std::string_view name, const PushChannel& channel) {
    const auto at = std::find_if(m_channels.begin(), m_channels.end(),
                                 [name](const PushChannel& c) { return c.name == name; });
    if (at == m_channels.end()) return PushSettingsError::noSuchChannel;
    if (std::error_code error = checkName(channel, name)) return error;
    std::vector<PushChannel> next = m_channels;
    PushChannel& slot = next[static_cast<std::size_t>(at - m_channels.begin())];
    slot = channel;
    slot.name = trim(channel.name);
    return commit(std::move(next));
}

std::error_code PushChannelBook::remove(std::string_view name) {
    std::vector<PushChannel> next = m_channels;
    const auto at =
        std::find_if(next.begin(), next.end(), [name](const PushChannel& c) { return c.name == name; });
    if (at == next.end()) return PushSettingsError::noSuchChannel;
    next.erase(at);
    return commit(std::move(next));
}

}  // namespace qv
