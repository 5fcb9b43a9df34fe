#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "monitor/monitor_host.h"

namespace qv {

// The hit record beside the program: "命中记录.csv".
const std::filesystem::path& hitRecordFileName();

// One hit as the record holds it, every text UTF-8.
struct HitRecordRow {
    std::string time;    // local, "2026-12-13 04:05:06"
    std::string serial;  // the task's serial at the hit
    std::string url;
    std::string keywords;  // the keywords found, "|" between them
    std::string context;   // the text around the first keyword found
    std::string copyFile;  // the page copy kept for the hit, relative to the program's folder
    bool operator==(const HitRecordRow&) const = default;
};

// The hit as a row of the record: its GBK texts in UTF-8, the context in one piece.
HitRecordRow hitRecordRow(const TaskHit& hit);

// The row as one CSV line the way spreadsheets read it: fields that hold a comma, a quote or a
// line break in quotes with their quotes doubled, and CR LF at the end. A context that a
// spreadsheet would run as a formula ("=…", "+…", "-…", "@…") starts with an apostrophe, which
// readHitRecord takes off.
std::string hitRecordLine(const HitRecordRow& row);

// The record file, only ever appended to: UTF-8 with a byte-order mark and a header line, both
// written when the file is new or empty, then one line a hit. Each line goes in with one write to
// the end of the file, so the bytes already there never change and a reader sees whole lines only.
// Thread-safe, and safe beside other writers that lock the file as it does.
class HitRecord {
public:
    explicit HitRecord(std::filesystem::path file);

    // Adds the hit's line; an empty code when it is in the file, else why it is not.
    std::error_code append(const TaskHit& hit);
    std::error_code append(const HitRecordRow& row);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::mutex m_mutex;  // one append at a time, so that each sees the file's end as it is
    std::filesystem::path m_file;
};

struct HitRecordReading {
    std::vector<HitRecordRow> rows;  // in the order of the file, oldest first
    std::error_code error;           // why the file could not be read; a missing file is no record
};

// Reads the whole record, forgiving what a spreadsheet or a crash may have left: no byte-order
// mark, no header, a cut last line, columns beyond ours (left out) or short of ours (empty).
HitRecordReading readHitRecord(const std::filesystem::path& file);

}  // namespace qv
