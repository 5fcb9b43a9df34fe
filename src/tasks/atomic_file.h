#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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
    // The old file is removed just before the rename, so for a moment there is no file (still
    // never a part), and a machine crash may leave the newest copy empty.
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

// As above for a file the user owns (the settings): a symbolic link is written through (its final
// target is replaced and the link stays), and a read-only file is refused rather than replaced.
// Success gives an empty code; a failure its cause, and the old file stays as it was.
std::error_code replaceUserFile(const std::filesystem::path& target, std::string_view data);

// Removes what an interrupted replace left beside `target` (the hidden staged files named after
// it). Only safe while no other writer works on `target`. Gives how many were removed.
int removeStaleStagedFiles(const std::filesystem::path& target);

// The whole file, or why it could not be read. Only a regular file is read: a folder or a pipe in
// its place is a reason, never a wait or a crash.
std::string readWholeFile(const std::filesystem::path& path, std::error_code& error);

// Causes that the system's error numbers do not name.
enum class FileError {
    readOnly = 1,  // the file is marked read-only: it is not replaced
    notRegular,    // a folder, device or pipe stands where a file is read
};
const std::error_category& fileErrorCategory();
std::error_code make_error_code(FileError error);

}  // namespace qv

template <>
struct std::is_error_code_enum<qv::FileError> : std::true_type {};
