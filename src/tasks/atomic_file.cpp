#include "tasks/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {
namespace {

enum class TemporaryWrite { done, nameTaken, failed };

TemporaryWrite writeTemporary(const std::filesystem::path& path, std::string_view data,
                              Durability durability) {
    // "x": never reuse something that already has the name.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return errno == EEXIST ? TemporaryWrite::nameTaken : TemporaryWrite::failed;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    ok = std::fflush(file) == 0 && ok;
#ifndef _WIN32
    // The rename must never publish a file whose bytes are not yet on the disk.
    if (durability == Durability::synced) ok = ::fsync(::fileno(file)) == 0 && ok;
#else
    (void)durability;
#endif
    ok = std::fclose(file) == 0 && ok;
    if (ok) return TemporaryWrite::done;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return TemporaryWrite::failed;
}

// Makes the rename itself last: the folder's entry is on the disk too.
void syncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

// A name no other writer of this or another process picks at the same moment; the exclusive
// create catches the rare clash.
std::filesystem::path temporaryPath(const std::filesystem::path& target) {
    static const unsigned long long process = std::random_device{}();
    static std::atomic<unsigned long long> counter{0};
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(process) + "." +
                                   std::to_string(counter.fetch_add(1)) + ".tmp");
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::optional<StagedFile> stageFile(const std::filesystem::path& target, std::string_view data,
                                    Durability durability) {
    TemporaryWrite result = TemporaryWrite::nameTaken;
    StagedFile file{{}, target, durability};
    for (int attempt = 0; attempt < 8 && result == TemporaryWrite::nameTaken; ++attempt) {
        file.staged = temporaryPath(target);
        result = writeTemporary(file.staged, data, durability);
    }
    if (result != TemporaryWrite::done) return std::nullopt;
    return file;
}

bool commitStagedFile(const StagedFile& file) {
    std::error_code ec;
    const std::filesystem::file_status old = std::filesystem::status(file.target, ec);
    if (!ec && std::filesystem::is_regular_file(old)) {
        std::filesystem::permissions(file.staged, old.permissions(), ec);
    }
    std::filesystem::rename(file.staged, file.target, ec);
    if (ec) {
        discardStagedFile(file);
        return false;
    }
    if (file.durability == Durability::synced) syncFolder(folderOf(file.target));
    return true;
}

void discardStagedFile(const StagedFile& file) {
    std::error_code ignored;
    std::filesystem::remove(file.staged, ignored);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view data, Durability durability) {
    const std::optional<StagedFile> file = stageFile(target, data, durability);
    return file && commitStagedFile(*file);
}

}  // namespace qv
