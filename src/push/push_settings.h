#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "push/push_channel.h"

namespace qv {

// 推送.ini beside the program: one block [推送-N] a channel, in UTF-8 (GBK at this interface, as
// everywhere in the program), readable and writable by its owner alone since it holds keys and
// passwords. Other sections and lines of the file stay as they are.
const std::filesystem::path& pushSettingsFileName();

struct PushSettingsReading {
    std::vector<PushChannel> channels;  // in file order
    // Blocks [推送-N] that are no channel (no 名称, a 类型 this version does not know, a name that
    // an earlier block has): they are kept in the file as they are. GBK section names.
    std::vector<std::string> skippedBlocks;
    std::error_code error;  // why the file could not be read; a missing file is no error
};

PushSettingsReading loadPushChannels(const std::filesystem::path& folder);

// Writes `channels` as the file's [推送-N] blocks, in order, replacing the blocks that were
// channels; the file is replaced whole (see replaceUserFile) and made owner-only on the way.
std::error_code savePushChannels(const std::filesystem::path& folder,
                                 const std::vector<PushChannel>& channels);

// Why a change to the channel list was refused.
enum class PushSettingsError {
    nameEmpty = 1,
    nameReserved,  // "无", or a name holding "|", which routing texts use between names
    nameTaken,
    noSuchChannel,
};
const std::error_category& pushSettingsCategory();
std::error_code make_error_code(PushSettingsError error);

// The channel list as the window edits it: each change is checked and saved at once; a change
// that cannot be saved leaves the list as it was.
class PushChannelBook {
public:
    explicit PushChannelBook(std::filesystem::path folder);

    // Reads the file again; its error, if any (the list is then empty).
    std::error_code reload();
    const std::vector<PushChannel>& channels() const { return m_channels; }
    const std::filesystem::path& folder() const { return m_folder; }

    std::error_code add(const PushChannel& channel);
    // Replaces the channel called `name` (the new one may carry another name).
    std::error_code edit(std::string_view name, const PushChannel& channel);
    std::error_code remove(std::string_view name);

private:
    std::error_code checkName(const PushChannel& channel, std::string_view replacing) const;
    std::error_code commit(std::vector<PushChannel> channels);

    std::filesystem::path m_folder;
    std::vector<PushChannel> m_channels;
};

}  // namespace qv

template <>
struct std::is_error_code_enum<qv::PushSettingsError> : std::true_type {};
