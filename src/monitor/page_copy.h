#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tasks/atomic_file.h"
#include "text/gbk_text.h"

namespace qv {

// The copy folders under the program's folder: "网页/临时" keeps the last page fetched with
// "200 OK", "网页/含关键词" the page of the last hit.
const std::filesystem::path& tempCopyFolder();
const std::filesystem::path& keywordCopyFolder();
// "网页/命中记录" keeps a copy of every hit's page, named by the time of the hit, and replaces none.
const std::filesystem::path& hitCopyFolder();

// "<host>-<row>.txt" with the host of `address` (GBK) as a UTF-8 file name; nothing when the host
// could steer the write out of the copy folder or holds a character a file name may not hold.
std::optional<std::string> pageCopyFileName(std::string_view address, int row);
// "<YYYYMMDD-HHMMSS>-<host>-<row>.txt" for a hit's own copy; nothing when pageCopyFileName gives none.
std::optional<std::string> hitCopyFileName(const CivilTime& time, std::string_view address, int row);

// The row a copy's file name stands for, and the name with another row in its place; nothing for
// a name that is no page copy's.
std::optional<int> pageCopyRow(std::string_view fileName);
std::string pageCopyNameForRow(std::string_view fileName, int row);

// A page copy written aside under a temporary name and not yet in place.
using StagedPageCopy = StagedFile;

// Writes page copies into the copy folders under `appDir`, which it does not create. A copy is
// written aside first and renamed into place (the atomic file writer), so a copy is never seen half
// written. Failures are silent: the copy is skipped.
class PageCopyWriter {
public:
    explicit PageCopyWriter(std::filesystem::path appDir);

    // Writes the page text's bytes aside; nothing when no copy can be made.
    std::optional<StagedPageCopy> stage(const std::filesystem::path& folder, std::string_view address,
                                        int row, std::string_view text) const;
    // Puts the copy in place, replacing the earlier one whole.
    void commit(const StagedPageCopy& copy) const;
    // The same under the name of `row`, for a task that moved while its copy was written.
    void commit(const StagedPageCopy& copy, int row) const;
    void discard(const StagedPageCopy& copy) const;
    // Puts the copy in place beside its staged name as `name`, or as "<stem>_2.txt", "_3", … when
    // that is taken: never over a file that is there. Gives the name it took; nothing when it
    // failed, and the staged file is then removed.
    std::optional<std::string> commitNew(const StagedPageCopy& copy, const std::string& name) const;

    const std::filesystem::path& appDir() const { return m_appDir; }

private:
    std::filesystem::path m_appDir;
};

// Stages and commits at once.
void savePageCopy(const std::filesystem::path& appDir, const std::filesystem::path& folder,
                  std::string_view address, int row, std::string_view text);

}  // namespace qv
