#include "tasks/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tasks/unique_fd.h"

namespace qv {
namespace {

enum class TemporaryWrite { done, nameTaken, failed };

std::error_code lastError() { return {errno, std::generic_category()}; }

TemporaryWrite writeTemporary(const std::filesystem::path& path, std::string_view data, Durability durability,
                              std::error_code& error) {
    // "x": never reuse something that already has the name.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        error = lastError();
        return errno == EEXIST ? TemporaryWrite::nameTaken : TemporaryWrite::failed;
    }
    const auto step = [&error](bool ok) {
        if (!ok && !error) error = lastError();
        return ok;
    };
    bool ok = step(std::fwrite(data.data(), 1, data.size(), file) == data.size());
    ok = step(std::fflush(file) == 0) && ok;
#ifndef _WIN32
    // The rename must never publish a file whose bytes are not yet on the disk.
    if (durability == Durability::synced) ok = step(::fsync(::fileno(file)) == 0) && ok;
#else
    (void)durability;
#endif
    ok = step(std::fclose(file) == 0) && ok;
    if (ok) return TemporaryWrite::done;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return TemporaryWrite::failed;
}

// Makes the rename itself last: the folder's entry is on the disk too.
void syncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
#else
    (void)folder;
#endif
}

// A name no other writer of this or another process picks at the same moment; the exclusive
// create catches the rare clash.
std::string stagedPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

std::filesystem::path temporaryPath(const std::filesystem::path& target) {
    static const unsigned long long process = std::random_device{}();
    static std::atomic<unsigned long long> counter{0};
    return target.parent_path() / (stagedPrefix(target) + std::to_string(process) + "." +
                                   std::to_string(counter.fetch_add(1)) + ".tmp");
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::optional<StagedFile> stageFile(const std::filesystem::path& target, std::string_view data,
                                    Durability durability, std::error_code& error) {
    TemporaryWrite result = TemporaryWrite::nameTaken;
    StagedFile file{{}, target, durability};
    for (int attempt = 0; attempt < 8 && result == TemporaryWrite::nameTaken; ++attempt) {
        error.clear();
        file.staged = temporaryPath(target);
        result = writeTemporary(file.staged, data, durability, error);
    }
    if (result != TemporaryWrite::done) return std::nullopt;
    return file;
}

std::error_code commitStaged(const StagedFile& file) {
    std::error_code ec;
    const std::filesystem::file_status old = std::filesystem::status(file.target, ec);
    const bool replacesFile = !ec && std::filesystem::is_regular_file(old);
    if (replacesFile) std::filesystem::permissions(file.staged, old.permissions(), ec);
    ec.clear();
    if (replacesFile && file.durability == Durability::unsynced) {
        // ext4 writes the new file's blocks out at once when a rename replaces a file (so that a
        // crash does not leave it empty); the page copies do not want that wait, about 60 µs each.
        std::filesystem::remove(file.target, ec);
        ec.clear();
    }
    std::filesystem::rename(file.staged, file.target, ec);
    if (ec) {
        discardStagedFile(file);
        return ec;
    }
    if (file.durability == Durability::synced) syncFolder(folderOf(file.target));
    return {};
}

// The file a write through `path` lands in: links followed to the end, even to a target that does
// not exist yet.
std::filesystem::path finalTarget(const std::filesystem::path& path) {
    std::filesystem::path file = path;
    // As many hops as the system follows before it gives ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) break;
        const std::filesystem::path next = std::filesystem::read_symlink(file, ec);
        if (ec) break;
        file = (next.is_absolute() ? next : file.parent_path() / next).lexically_normal();
    }
    return file;
}

// Windows refuses to write a file with the read-only attribute, even for an administrator; the
// nearest thing here is a file nobody may write, which root could otherwise replace.
bool isReadOnly(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
           perms::none;
}

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "qv.file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
            case FileError::readOnly:
                return "the file is read-only";
            case FileError::notRegular:
                return "not a regular file";
        }
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& fileErrorCategory() {
    static const FileErrorCategory category;
    return category;
}

std::error_code make_error_code(FileError error) { return {static_cast<int>(error), fileErrorCategory()}; }

std::optional<StagedFile> stageFile(const std::filesystem::path& target, std::string_view data,
                                    Durability durability) {
    std::error_code ignored;
    return stageFile(target, data, durability, ignored);
}

bool commitStagedFile(const StagedFile& file) { return !commitStaged(file); }

void discardStagedFile(const StagedFile& file) {
    std::error_code ignored;
    std::filesystem::remove(file.staged, ignored);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view data, Durability durability) {
    const std::optional<StagedFile> file = stageFile(target, data, durability);
    return file && commitStagedFile(*file);
}

std::error_code replaceUserFile(const std::filesystem::path& target, std::string_view data) {
    const std::filesystem::path file = finalTarget(target);
    if (isReadOnly(file)) return FileError::readOnly;
    std::error_code error;
    const std::optional<StagedFile> staged = stageFile(file, data, Durability::synced, error);
    if (!staged) return error;
    return commitStaged(*staged);
}

int removeStaleStagedFiles(const std::filesystem::path& target) {
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // The writer names them ".<name>.<process>.<counter>.tmp"; nothing else of the user's goes.
    const auto isStaged = [&digits](std::string_view name, std::string_view prefix) {
        constexpr std::string_view kSuffix = ".tmp";
        if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return false;
        const std::string_view middle =
            name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
        const std::size_t dot = middle.find('.');
        return dot != std::string_view::npos && digits(middle.substr(0, dot)) &&
               digits(middle.substr(dot + 1));
    };
    std::vector<std::filesystem::path> files = {target};
    if (const std::filesystem::path linked = finalTarget(target); linked != target) files.push_back(linked);
    int removed = 0;
    for (const std::filesystem::path& file : files) {
        const std::string prefix = stagedPrefix(file);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folderOf(file), ec)) {
            std::error_code ignored;
            if (isStaged(entry.path().filename().string(), prefix) && entry.is_regular_file(ignored) &&
                std::filesystem::remove(entry.path(), ignored)) {
                ++removed;
            }
        }
    }
    return removed;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string readWholeFile(const std::filesystem::path& path, std::error_code& error) {
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return {};
    if (std::filesystem::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = FileError::notRegular;
        return {};
    }
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = {errno, std::generic_category()};
        return {};
    }
    std::string content;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
    if (std::ferror(file.get())) error = {errno != 0 ? errno : EIO, std::generic_category()};
    return content;
}

}  // namespace qv
