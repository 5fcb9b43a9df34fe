#include "monitor/page_copy.h"

#include <cerrno>

#include <unistd.h>

#include "text/codepage.h"
#include "web/url_split.h"

namespace qv {

namespace {

// What a Windows file name may not hold, kept on every platform so that the copies' names stay
// portable and an address can never name a path outside the folder.
bool isNameSafe(std::string_view name) {
    if (name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::filesystem::path& tempCopyFolder() {
    static const std::filesystem::path folder = std::filesystem::path("网页") / "临时";
    return folder;
}

const std::filesystem::path& keywordCopyFolder() {
    static const std::filesystem::path folder = std::filesystem::path("网页") / "含关键词";
    return folder;
}

const std::filesystem::path& hitCopyFolder() {
    static const std::filesystem::path folder = std::filesystem::path("网页") / "命中记录";
    return folder;
}

std::optional<std::string> pageCopyFileName(std::string_view address, int row) {
    // The check runs on the UTF-8 form: there every byte below 0x80 is a character of its own,
    // while a GBK trail byte may look like "\" or "|".
    const std::string host = gbkToUtf8(splitUrl(address));
    if (!isNameSafe(host)) {
        return std::nullopt;
    }
    return host + "-" + std::to_string(row) + ".txt";
}

std::optional<std::string> hitCopyFileName(const CivilTime& time, std::string_view address, int row) {
    const std::optional<std::string> name = pageCopyFileName(address, row);
    if (!name) return std::nullopt;
    return compactDateTimeText(time) + "-" + *name;
}

namespace {

constexpr std::string_view kCopySuffix = ".txt";

// Where the row's digits start in "<host>-<row>.txt"; npos for any other name.
std::size_t rowDigitsStart(std::string_view name) {
    if (name.starts_with(".") || !name.ends_with(kCopySuffix)) {
        return std::string_view::npos;
    }
    const std::string_view stem = name.substr(0, name.size() - kCopySuffix.size());
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == stem.size() || stem.size() - dash > 10) {
        return std::string_view::npos;
    }
    for (std::size_t i = dash + 1; i < stem.size(); ++i) {
        if (stem[i] < '0' || stem[i] > '9') {
            return std::string_view::npos;
        }
    }
    return dash + 1;
}

}  // namespace

std::optional<int> pageCopyRow(std::string_view fileName) {
    const std::size_t start = rowDigitsStart(fileName);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    return std::stoi(std::string(fileName.substr(start, fileName.size() - kCopySuffix.size() - start)));
}

std::string pageCopyNameForRow(std::string_view fileName, int row) {
    const std::size_t start = rowDigitsStart(fileName);
    return std::string(fileName.substr(0, start == std::string_view::npos ? 0 : start)) +
           std::to_string(row) + std::string(kCopySuffix);
}

PageCopyWriter::PageCopyWriter(std::filesystem::path appDir) : m_appDir(std::move(appDir)) {}

std::optional<StagedPageCopy> PageCopyWriter::stage(const std::filesystem::path& folder,
                                                    std::string_view address, int row,
                                                    std::string_view text) const {
    const std::optional<std::string> name = pageCopyFileName(address, row);
    if (!name) {
        return std::nullopt;
    }
    return stageFile(m_appDir / folder / *name, text, Durability::unsynced);
}

void PageCopyWriter::commit(const StagedPageCopy& copy) const { commitStagedFile(copy); }

void PageCopyWriter::commit(const StagedPageCopy& copy, int row) const {
    StagedPageCopy moved = copy;
    moved.target.replace_filename(pageCopyNameForRow(copy.target.filename().string(), row));
    commitStagedFile(moved);
}

void PageCopyWriter::discard(const StagedPageCopy& copy) const { discardStagedFile(copy); }

std::optional<std::string> PageCopyWriter::commitNew(const StagedPageCopy& copy,
                                                     const std::string& name) const {
    const std::string_view stem = std::string_view(name).substr(0, name.size() - kCopySuffix.size());
    std::optional<std::string> taken;
    for (int attempt = 1; attempt <= 100 && !taken; ++attempt) {
        std::string candidate =
            attempt == 1 ? name : std::string(stem) + "_" + std::to_string(attempt) + ".txt";
        const std::filesystem::path target = copy.staged.parent_path() / candidate;
        // A hard link fails rather than replace a file that is there; the staged name then goes.
        if (::link(copy.staged.c_str(), target.c_str()) == 0) {
            taken = std::move(candidate);
        } else if (errno == EEXIST) {
            continue;
        } else {
            // A file system without hard links (FAT on a memory stick): look, then rename.
            std::error_code error;
            if (std::filesystem::exists(target, error) || error) continue;
            std::filesystem::rename(copy.staged, target, error);
            if (!error) return candidate;
            break;
        }
    }
    discardStagedFile(copy);
    return taken;
}

void savePageCopy(const std::filesystem::path& appDir, const std::filesystem::path& folder,
                  std::string_view address, int row, std::string_view text) {
    const PageCopyWriter writer(appDir);
    if (const auto copy = writer.stage(folder, address, row, text)) {
        writer.commit(*copy);
    }
}

}  // namespace qv
