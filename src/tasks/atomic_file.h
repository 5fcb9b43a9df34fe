#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

// Files replaced whole: the new bytes go into a temporary file beside the target and are renamed
// over the target, so a reader holds the old file or the new one and never a part. The temporary
// name starts with a dot and ends in ".tmp".

// How far a replace goes before it counts as done.
enum class Durability {
    // The bytes reach the disk before the rename, and the rename before success is reported, so not
    // even a power cut leaves a part (fsync of the file and of its folder). For the settings.
    synced,
    // The system writes back in its own time. For the page copies, rewritten on every pass and
    // cheap to lose: a sync per copy makes a pass over 200 local pages about ten times slower.
    unsynced,
};

// A file written aside for `target`, not yet in place.
struct StagedFile {
    std::filesystem::path staged;
    std::filesystem::path target;
    Durability durability = Durability::synced;
};

// Writes `data` aside for `target`; nothing (and no file left behind) when that fails.
std::optional<StagedFile> stageFile(const std::filesystem::path& target, std::string_view data,
                                    Durability durability);

// Renames the staged file over its target; the new file keeps the permissions of the one it
// replaces. False when that fails: the staged file is then removed and the target untouched.
bool commitStagedFile(const StagedFile& file);

// Removes a staged file that is not to be put in place.
void discardStagedFile(const StagedFile& file);

// Stages and commits at once; false when the target could not be replaced.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view data, Durability durability);

}  // namespace qv
