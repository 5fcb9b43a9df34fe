#pragma once

#include <filesystem>
#include <vector>

namespace qv {

// The files named by a task's serial follow the task when rows above it are deleted: its cookie
// file "cookie/N.txt" and its page copies "HOST-N.txt" in 网页/临时 and 网页/含关键词.
// `removedRows` are the serials the deleted tasks had (any order), out of `taskCountBefore` tasks.
// The deleted tasks' files are removed and every later task's files are renamed to its new serial.
// A file that cannot be moved is removed, so that no task is left with another task's cookie.
void renumberTaskFiles(const std::filesystem::path& appDir, std::vector<int> removedRows,
                       int taskCountBefore);

}  // namespace qv
