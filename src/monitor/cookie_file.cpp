#include "monitor/cookie_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "monitor/status_texts.h"
#include "tasks/unique_fd.h"

namespace qv {

namespace {

CookieFile fault(CookieFileFault kind, int error = 0) {
    CookieFile file;
    file.fault = kind;
    file.error = error;
    return file;
}

void dropOneLineBreakAtEnd(std::string& text) {
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.pop_back();
    }
}

}  // namespace

std::filesystem::path cookieFilePath(const std::filesystem::path& appDir, int row) {
    return appDir / "cookie" / (std::to_string(row) + ".txt");
}

std::optional<CookieFile> readTaskCookieFile(const TaskTable& table, const TaskSnapshot& task,
                                             const std::filesystem::path& appDir) {
    CookieFile cookie;
    if (!table.withTaskRow(task, [&](int row) { cookie = readCookieFile(cookieFilePath(appDir, row)); })) {
        return std::nullopt;
    }
    return cookie;
}

CookieFile readCookieFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fault(CookieFileFault::missing, errno);
    }
    // Checked before opening, so a FIFO or a device is never opened at all.
    if (!S_ISREG(info.st_mode)) {
        return fault(CookieFileFault::notRegularFile);
    }
    // Non-blocking in case the name was swapped for a FIFO since the check above.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return fault(CookieFileFault::unreadable, errno);
    }
    if (::fstat(fd.get(), &info) != 0) {
        return fault(CookieFileFault::unreadable, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return fault(CookieFileFault::notRegularFile);
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kCookieFileLimit) {
        return fault(CookieFileFault::tooLarge);
    }
    // One byte over the limit is asked for, so a file that grew since fstat is caught too.
    CookieFile file;
    file.text.resize(kCookieFileLimit + 1);
    std::size_t got = 0;
    while (got < file.text.size()) {
        const ssize_t n = ::read(fd.get(), file.text.data() + got, file.text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fault(CookieFileFault::unreadable, errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > kCookieFileLimit) {
        return fault(CookieFileFault::tooLarge);
    }
    file.text.resize(got);
    if (const std::size_t zero = file.text.find('\0'); zero != std::string::npos) {
        file.text.resize(zero);
    }
    dropOneLineBreakAtEnd(file.text);
    if (file.text.find_first_of("\r\n") != std::string::npos) {
        return fault(CookieFileFault::moreThanOneLine);
    }
    return file;
}

const std::string& cookieFaultStatus(CookieFileFault fault) {
    static const std::string none;
    const StatusTexts& t = statusTexts();
    switch (fault) {
        case CookieFileFault::none:
            return none;
        case CookieFileFault::missing:
            return t.noCookieFile;
        case CookieFileFault::notRegularFile:
            return t.cookieNotRegularFile;
        case CookieFileFault::tooLarge:
            return t.cookieTooLarge;
        case CookieFileFault::moreThanOneLine:
            return t.cookieMoreThanOneLine;
        case CookieFileFault::unreadable:
            return t.cookieUnreadable;
    }
    return none;
}

}  // namespace qv
