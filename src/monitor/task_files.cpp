#include "monitor/task_files.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

#include "monitor/page_copy.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// Serials after the removal: a removed row maps to 0.
class Renumbering {
public:
    Renumbering(std::vector<int> removed, int taskCountBefore)
        : m_removed(std::move(removed)), m_count(taskCountBefore) {
        std::sort(m_removed.begin(), m_removed.end());
        m_removed.erase(std::unique(m_removed.begin(), m_removed.end()), m_removed.end());
    }
    bool touches(int row) const { return !m_removed.empty() && row >= m_removed.front() && row <= m_count; }
    int newRow(int row) const {
        const auto below = std::lower_bound(m_removed.begin(), m_removed.end(), row);
        if (below != m_removed.end() && *below == row) return 0;
        return row - static_cast<int>(below - m_removed.begin());
    }
    // The first serial whose files change; 0 when none does.
    int firstRow() const { return m_removed.empty() || m_removed.front() < 1 ? 0 : m_removed.front(); }
    int lastRow() const { return m_count; }

private:
    std::vector<int> m_removed;
    int m_count;
};

bool present(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Moves `from` to `to`; when that fails neither name keeps the file.
void moveOrDrop(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        fs::remove(to, error);
        fs::remove(from, error);
    }
}

void renumberCookies(const fs::path& folder, const Renumbering& renumbering, int firstRow, int lastRow) {
    auto path = [&](int row) { return folder / (std::to_string(row) + ".txt"); };
    std::error_code error;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int target = renumbering.newRow(row);
        if (target == 0) {
            fs::remove(path(row), error);
        } else if (present(path(row))) {
            moveOrDrop(path(row), path(target));
        } else {
            // The task had no cookie file: it gets none in its new place either.
            fs::remove(path(target), error);
        }
    }
}

void renumberCopies(const fs::path& folder, const Renumbering& renumbering) {
    std::multimap<int, std::string> copies;  // by serial, so each moves into a slot already vacated
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (const std::optional<int> row = pageCopyRow(name); row && renumbering.touches(*row)) {
            copies.emplace(*row, name);
        }
    }
    for (const auto& [row, name] : copies) {
        const int target = renumbering.newRow(row);
        if (target == 0) {
            fs::remove(folder / name, error);
        } else {
            moveOrDrop(folder / name, folder / pageCopyNameForRow(name, target));
        }
    }
}

}  // namespace

void renumberTaskFiles(const fs::path& appDir, std::vector<int> removedRows, int taskCountBefore) {
    const Renumbering renumbering(std::move(removedRows), taskCountBefore);
    if (renumbering.firstRow() == 0 || renumbering.firstRow() > renumbering.lastRow()) return;
    renumberCookies(appDir / "cookie", renumbering, renumbering.firstRow(), renumbering.lastRow());
    renumberCopies(appDir / tempCopyFolder(), renumbering);
    renumberCopies(appDir / keywordCopyFolder(), renumbering);
}

}  // namespace qv
