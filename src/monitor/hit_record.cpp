#include "monitor/hit_record.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tasks/atomic_file.h"
#include "tasks/unique_fd.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
const char* const kColumns[] = {"时间", "序号", "网址", "关键词", "上下文", "网页副本"};

// A spreadsheet takes a cell that starts with one of these for a formula, and the context comes
// from the page: such a context is written after an apostrophe, and so is one that starts with an
// apostrophe, so that the reader can take it off again.
constexpr std::string_view kFormulaStarts = "=+-@\t\r'";

std::string guardFormula(const std::string& context) {
    if (context.empty() || kFormulaStarts.find(context.front()) == std::string_view::npos) return context;
    return "'" + context;
}

std::string unguardFormula(std::string context) {
    if (context.size() >= 2 && context.front() == '\'' &&
        kFormulaStarts.find(context[1]) != std::string_view::npos) {
        context.erase(0, 1);
    }
    return context;
}

void appendField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

std::string csvLine(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) line += ',';
        first = false;
        appendField(line, field);
    }
    return line + std::string(kLineEnd);
}

std::string headerLine() {
    return csvLine({kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4], kColumns[5]});
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// What goes before the next line so that it stands whole after the file's last byte: nothing after
// a line break; after a cut line a line break, preceded by a quote when the cut fell inside a
// quoted field (an odd number of quotes so far), or the open field would swallow the new line.
std::string repairBefore(int fd, off_t size, std::error_code& error) {
    char last = '\n';
    if (::pread(fd, &last, 1, size - 1) != 1) {
        error = lastError();
        return {};
    }
    if (last == '\n') return {};
    bool open = false;
    char buffer[65536];
    for (off_t at = 0; at < size;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) {
            error = got < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            return {};
        }
        for (ssize_t i = 0; i < got; ++i) open ^= buffer[i] == '"';
        at += got;
    }
    return (open ? "\"" : "") + std::string(kLineEnd);
}

// The record split into its fields, each line a row; quoted fields may hold line breaks.
std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool anything = false;  // the line under way holds a character
    auto endLine = [&] {
        if (anything) {
            fields.push_back(std::move(field));
            rows.push_back(std::move(fields));
        }
        fields.clear();
        field.clear();
        anything = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endLine();
            continue;
        }
        anything = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    endLine();
    return rows;
}

}  // namespace

const std::filesystem::path& hitRecordFileName() {
    static const std::filesystem::path name(u8"命中记录.csv");
    return name;
}

HitRecordRow hitRecordRow(const TaskHit& hit) {
    return {numericDateTimeText(hit.time),
            std::to_string(hit.serial),
            gbkToUtf8(hit.url),
            gbkToUtf8(hit.found),
            gbkToUtf8(hit.context.before + hit.context.match + hit.context.after),
            gbkToUtf8(hit.copyFile)};
}

std::string hitRecordLine(const HitRecordRow& row) {
    return csvLine({row.time, row.serial, row.url, row.keywords, guardFormula(row.context), row.copyFile});
}

HitRecord::HitRecord(std::filesystem::path file) : m_file(std::move(file)) {}

std::error_code HitRecord::append(const TaskHit& hit) { return append(hitRecordRow(hit)); }

std::error_code HitRecord::append(const HitRecordRow& row) {
    std::string bytes = hitRecordLine(row);
    std::lock_guard lock(m_mutex);
    const UniqueFd fd(::open(m_file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) return lastError();
    // Another program on the same file (a second copy started from the same folder) waits too; a
    // file system without such locks still has the end-of-file writes.
    ::flock(fd.get(), LOCK_EX);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return lastError();
    if (!S_ISREG(status.st_mode)) return FileError::notRegular;
    if (status.st_size == 0) {
        bytes = std::string(kBom) + headerLine() + bytes;
    } else {
        std::error_code error;
        bytes = repairBefore(fd.get(), status.st_size, error) + bytes;
        if (error) return error;
    }
    ssize_t written = -1;
    do {
        written = ::write(fd.get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return lastError();
    // Only a full disk or a quota cuts a write to a file short; the next line starts afresh.
    if (static_cast<std::size_t>(written) != bytes.size()) {
        return std::make_error_code(std::errc::no_space_on_device);
    }
    return {};
}

HitRecordReading readHitRecord(const std::filesystem::path& file) {
    HitRecordReading reading;
    std::string text = readWholeFile(file, reading.error);
    if (reading.error == std::errc::no_such_file_or_directory) reading.error.clear();
    if (reading.error) return reading;
    std::string_view content(text);
    if (content.starts_with(kBom)) content.remove_prefix(kBom.size());
    std::vector<std::vector<std::string>> rows = parseCsv(content);
    std::size_t first = 0;
    if (!rows.empty() && !rows.front().empty() && rows.front().front() == kColumns[0]) first = 1;
    for (std::size_t i = first; i < rows.size(); ++i) {
        std::vector<std::string>& fields = rows[i];
        fields.resize(std::max<std::size_t>(fields.size(), 6));
        reading.rows.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                                std::move(fields[3]), unguardFormula(std::move(fields[4])),
                                std::move(fields[5])});
    }
    return reading;
}

}  // namespace qv
