#include "monitor/check_cycle.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "monitor/alert_sound.h"
#include "monitor/check_log.h"
#include "monitor/check_scheduler.h"
#include "monitor/cookie_file.h"
#include "monitor/failure_streaks.h"
#include "monitor/hit_record.h"
#include "monitor/monitor_host.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "monitor/status_texts.h"
#include "tasks/task_table.h"
#include "text/codepage.h"
#include "text/gbk_text.h"
#include "text/keyword_search.h"

namespace qv {

namespace {

// Characters of page text kept on either side of the first keyword of a hit.
constexpr std::size_t kHitContextChars = 20;

// The keywords of the cell that the page holds (foundKeywordList); nothing when the run stopped
// during the search. An empty keyword is found in any page that is not empty.
std::optional<std::string> foundKeywords(const std::string& keywordText, const std::string& page,
                                         const std::atomic<bool>& abort) {
    const std::vector<std::string> keywords = split(keywordText, "|");
    const std::optional<std::vector<bool>> present = KeywordSearch(keywords).findIn(page, abort);
    if (!present) {
        return std::nullopt;
    }
    return foundKeywordList(keywords, *present);
}

}  // namespace

CheckCycle::CheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate)
    : m_table(table), m_host(host), m_seams(seams), m_gate(gate), m_startSeconds(seams.clock->seconds()) {}

void CheckCycle::run() {
    while (!m_gate.stopped()) {
        // Each check keeps its own failures; this catches the rest of a pass (its closing text),
        // so that the run goes on to the pause and the next pass.
        try {
            runPass();
        } catch (...) {
        }
        pause();
    }
}

void CheckCycle::runPass() {
    // Rows added during the pass wait for the next one.
    const std::vector<TaskSnapshot> tasks = m_table.taskSnapshots();
    if (m_seams.streaks) {
        std::vector<TaskId> ids;
        ids.reserve(tasks.size());
        for (const TaskSnapshot& task : tasks) ids.push_back(task.id);
        m_seams.streaks->keepOnly(ids);
    }
    std::vector<std::string> hostKeys;
    hostKeys.reserve(tasks.size());
    for (const TaskSnapshot& task : tasks) hostKeys.push_back(hostPortKey(task.url));
    // Counted from the snapshot: a task switched off during the pass still ends its check.
    const int total = static_cast<int>(std::ranges::count(tasks, true, &TaskSnapshot::enabled));
    int done = 0;  // under the gate, which orders the checks that end together
    if (total > 0) m_gate.apply([&] { m_host.showPassProgress(0, total); });
    runChecks(hostKeys, clampConcurrentChecks(m_host.concurrentChecks()), m_gate.abortFlag(),
              [&](std::size_t index) {
                  checkTask(tasks[index].id);
                  if (tasks[index].enabled) m_gate.apply([&] { m_host.showPassProgress(++done, total); });
              });
    if (m_gate.stopped()) {
        return;
    }
    const CivilTime now = m_seams.clock->localTime();
    m_gate.apply([&] { m_host.showLastCheck(now); });
}

void CheckCycle::pause() {
    // A text that is no positive number means no pause, and the elapsed time stays as it was.
    const long long seconds = parseInterval(m_host.intervalText());
    for (long long i = 0; i < seconds; ++i) {
        if (!m_seams.waitOneSecond(m_gate)) {
            return;
        }
        const std::int64_t elapsed = m_seams.clock->seconds() - m_startSeconds;
        if (!m_gate.apply([&] { m_host.showElapsedTime(elapsed); })) {
            return;
        }
    }
}

void CheckCycle::checkTask(TaskId id) {
    try {
        checkTaskUnguarded(id);
    } catch (const std::exception& error) {
        reportInternalFailure(id, error.what());
    } catch (...) {
        reportInternalFailure(id, {});
    }
}

void CheckCycle::reportInternalFailure(TaskId id, std::string_view what) {
    // Short of memory, even the report may fail; the pass goes on without it.
    try {
        const std::optional<TaskSnapshot> task = m_table.taskSnapshot(id);
        if (!task) {
            return;
        }
        std::string cause = statusTexts().internalCause;
        if (!what.empty()) {
            cause += utf8ToGbk("：") + utf8ToGbk(what);
        }
        report(*task, statusTexts().checkFailed, cause);
    } catch (...) {
    }
}

void CheckCycle::checkTaskUnguarded(TaskId id) {
    // Read right before the request, so an edit made meanwhile counts.
    const std::optional<TaskSnapshot> task = m_table.taskSnapshot(id);
    if (!task || !task->enabled || task->url.empty() || task->keywords.empty()) {
        return;
    }
    FetchRequest request;
    request.url = task->url;
    if (task->useCookie) {
        std::optional<CookieFile> cookie = readTaskCookieFile(m_table, *task, m_seams.appDir);
        if (!cookie) {
            return;
        }
        if (cookie->fault != CookieFileFault::none) {
            report(*task, cookieFaultStatus(cookie->fault));
            return;
        }
        request.cookieText = std::move(cookie->text);
    }
    const FetchResult result = m_seams.fetch(request, m_gate.abortFlag());
    if (m_gate.stopped()) {
        return;
    }

    if (!std::string_view(result.status).starts_with("200 OK")) {
        report(*task, statusTexts().failurePrefix + result.status,
               result.failure ? failureText(*result.failure) : std::string());
        return;
    }
    if (!writeStatus(*task, statusTexts().normal)) {
        return;
    }
    saveCopy(tempCopyFolder(), *task, result.text);

    const std::optional<std::string> found = foundKeywords(task->keywords, result.text, m_gate.abortFlag());
    if (!found || found->empty()) {
        if (found && !m_gate.stopped()) {
            log(*task, statusTexts().normal, {});
        }
        return;
    }
    if (!reportHit(*task, *found, result.text)) {
        return;
    }
    if (m_host.soundEnabled()) {
        m_gate.apply([&] { playAlertSound(m_seams.appDir, *m_seams.sound); });
    }
    if (m_host.saveEnabled()) {
        saveCopy(keywordCopyFolder(), *task, result.text);
    }
}

bool CheckCycle::reportHit(const TaskSnapshot& task, const std::string& found, const std::string& page) {
    const std::string status = statusTexts().keywordsFound + found;
    TaskHit hit;
    hit.time = m_seams.clock->localTime();
    hit.row = task.row;
    hit.url = task.url;
    hit.found = found;
    const std::string first = found.substr(0, findText(found, "|"));
    if (const std::size_t at = findText(page, first); at != npos) {
        hit.context = textAround(page, at, first.size(), kHitContextChars);
    }
    // The hit's own copy is written aside first, so that it goes in place together with the status.
    std::optional<StagedPageCopy> copy;
    if (m_host.saveEnabled()) {
        copy = m_seams.copies->stage(hitCopyFolder(), task.url, task.row, page);
    }
    // The status, the tick, the hit's copy and its record line go in whole: a Stop cannot leave a
    // task unticked without its status, nor a hit in the table without its record.
    bool marked = false;
    std::error_code recordError;
    m_gate.apply([&] {
        marked = m_table.markTaskHit(task, status);
        if (!marked) {
            return;
        }
        m_table.withTaskRow(task, [&](int row) {
            hit.row = row;
            if (!copy) {
                return;
            }
            const std::optional<std::string> name = hitCopyFileName(hit.time, task.url, row);
            if (const std::optional<std::string> taken =
                    name ? m_seams.copies->commitNew(*copy, *name) : std::nullopt) {
                hit.copyFile = utf8ToGbk((hitCopyFolder() / *taken).generic_string());
            }
            copy.reset();
        });
        if (m_seams.hitRecord) {
            recordError = m_seams.hitRecord->append(hit);
        }
    });
    if (copy) {
        m_seams.copies->discard(*copy);
    }
    if (!marked) {
        return false;
    }
    log(task, status, recordError ? statusTexts().hitRecordFailed + utf8ToGbk(recordError.message()) : "");
    m_gate.apply([&] {
        // The row the task holds now, under the table's lock.
        m_table.withTaskRow(task, [&](int row) { hit.row = row; });
        m_host.taskHit(hit);
    });
    return true;
}

bool CheckCycle::writeStatus(const TaskSnapshot& task, const std::string& text, const std::string& cause) {
    bool written = false;
    m_gate.apply([&] {
        written = m_table.setTaskStatus(task, text, cause);
        if (written) countOutcome(task, text, cause);
    });
    return written;
}

void CheckCycle::countOutcome(const TaskSnapshot& task, const std::string& status, const std::string& cause) {
    if (!m_seams.streaks) return;
    const bool failed = std::string_view(status).starts_with(statusTexts().failurePrefix);
    const std::optional<TaskAlert::Kind> kind =
        m_seams.streaks->record(task.id, task.url, task.keywords, failed);
    if (!kind) return;
    TaskAlert alert;
    alert.kind = *kind;
    alert.time = m_seams.clock->localTime();
    alert.row = task.row;
    m_table.withTaskRow(task, [&](int row) { alert.row = row; });
    alert.url = task.url;
    alert.status = status;
    if (failed) alert.cause = cause;
    m_host.taskAlert(alert);
}

void CheckCycle::report(const TaskSnapshot& task, const std::string& status, const std::string& cause) {
    if (writeStatus(task, status, cause)) {
        log(task, status, cause);
    }
}

void CheckCycle::log(const TaskSnapshot& task, const std::string& status, const std::string& cause) {
    if (m_seams.log) {
        m_seams.log->record({m_seams.clock->localTime(), task.row, task.url, status, cause});
    }
}

void CheckCycle::saveCopy(const std::filesystem::path& folder, const TaskSnapshot& task,
                          const std::string& text) {
    const std::optional<StagedPageCopy> copy = m_seams.copies->stage(folder, task.url, task.row, text);
    if (!copy) {
        return;
    }
    // Named by the row the task holds when the copy goes in place, under the table's lock so that
    // a delete cannot renumber the copies in between.
    bool committed = false;
    m_gate.apply(
        [&] { committed = m_table.withTaskRow(task, [&](int row) { m_seams.copies->commit(*copy, row); }); });
    if (!committed) {
        m_seams.copies->discard(*copy);
    }
}

void runCheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate) {
    CheckCycle(table, host, seams, gate).run();
}

}  // namespace qv
