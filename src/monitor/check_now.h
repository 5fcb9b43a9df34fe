#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "monitor/check_cycle.h"
#include "monitor/cookie_file.h"
#include "tasks/task_table.h"
#include "text/gbk_text.h"
#include "web/fetch.h"

namespace qv {

// Characters of page text shown on either side of a keyword found by a check on demand.
inline constexpr std::size_t kCheckNowContextChars = 30;

// One keyword of the task's cell and what the page holds of it. Texts are GBK.
struct KeywordFinding {
    std::string keyword;
    bool found = false;
    TextAround context;  // around its first place, when found
};

// What checking one task on demand saw, from the address asked to the keywords. Texts are GBK.
struct CheckNowReport {
    enum class Outcome {
        fetched,       // a request went out; the fields below tell how it went
        taskGone,      // the task was deleted before the check began
        emptyAddress,  // the task has no address: nothing was fetched
        cookieFault,   // its cookie file cannot be sent, so no request went out, as in a check
        aborted,       // abandoned before it ended
    };
    Outcome outcome = Outcome::fetched;
    int serial = 0;  // the task's serial when the check began
    std::string url;
    std::string keywordText;
    CookieFileFault cookieFault = CookieFileFault::none;
    bool cookieSent = false;

    std::string finalUrl;  // after redirects
    std::string statusLine;
    std::string responseHeaders;
    CharsetSource charsetSource = CharsetSource::None;
    std::string charset;       // the encoding the text was decoded from; empty: GBK as the bytes are
    std::string charsetLabel;  // the name the page or the header gave
    std::size_t bodyBytes = 0;
    std::chrono::milliseconds elapsed{0};  // the fetch, from request to the last byte
    std::optional<FetchFailure> failure;
    std::string failureText;  // "原因：…", when a step of the fetch failed

    // The keywords are looked for only in a page that came with "200 OK", as a check does.
    bool searched = false;
    // Each keyword of the cell once, where it first stands, in the cell's order.
    std::vector<KeywordFinding> keywords;
    // What a check would now write into the status cell: "正常", "出现关键词：…" or "异常：…".
    std::string statusText;
};

// Checks the task `id` at once and tells all it saw, leaving the table as it is: no status,
// colour, tick, page copy, sound, log line or hit. Its cookie file is read and sent as a check
// reads and sends it, and works whether a run goes on or not. Once `abort` turns true the fetch
// under way ends within a fraction of a second and the report says aborted. Never throws.
CheckNowReport checkTaskNow(const TaskTable& table, TaskId id, const std::filesystem::path& appDir,
                            const FetchFunction& fetch, const std::atomic<bool>& abort);

// The charset decision for people, e.g. "UTF-8（网页的 meta 标签指定 charset=utf-8）" or
// "GBK，原样读取（未指定编码）". GBK.
std::string charsetDecisionText(const CheckNowReport& report);

// Why each rule decodes as it does: "网页的 meta 标签", "响应头 Content-Type", "字节顺序标记（BOM）",
// "JSON 类型", "内容是 UTF-8", "未指定编码". GBK.
const std::string& charsetSourceText(CharsetSource source);

}  // namespace qv
