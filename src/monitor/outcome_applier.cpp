#include "monitor/outcome_applier.h"

#include <optional>
#include <system_error>

#include "monitor/alert_sound.h"
#include "monitor/check_cycle.h"
#include "monitor/check_log.h"
#include "monitor/failure_streaks.h"
#include "monitor/hit_record.h"
#include "monitor/monitor_host.h"
#include "monitor/page_copy.h"
#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "text/codepage.h"

namespace qv {
namespace {

// The page copies of one outcome, written aside before the locks are taken.
struct StagedCopies {
    std::optional<StagedPageCopy> temp;     // 网页/临时: every page that came with "200 OK"
    std::optional<StagedPageCopy> keyword;  // 网页/含关键词: the page of the task's last hit
    std::optional<StagedPageCopy> hit;      // 网页/命中记录: this hit's own copy

    void discard(const PageCopyWriter& writer) {
        for (std::optional<StagedPageCopy>* copy : {&temp, &keyword, &hit}) {
            if (*copy) writer.discard(**copy);
            copy->reset();
        }
    }
};

}  // namespace

OutcomeApplier::OutcomeApplier(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate)
    : m_table(table), m_host(host), m_seams(seams), m_gate(gate) {}

bool OutcomeApplier::apply(const TaskSnapshot& task, const CheckOutcome& outcome) {
    const bool hit = outcome.verdict == Verdict::hit;
    const bool keepHitCopies = hit && m_host.saveEnabled();
    const bool playSound = hit && m_host.soundEnabled();
    const PageCopyWriter& copies = *m_seams.copies;
    StagedCopies staged;
    if (outcome.page) {
        staged.temp = copies.stage(tempCopyFolder(), task.url, task.serial, *outcome.page);
        if (keepHitCopies) {
            staged.keyword = copies.stage(keywordCopyFolder(), task.url, task.serial, *outcome.page);
            staged.hit = copies.stage(hitCopyFolder(), task.url, task.serial, *outcome.page);
        }
    }
    const CivilTime now = m_seams.clock->localTime();
    TaskHit hitEvent;
    if (hit) {
        hitEvent.time = now;
        hitEvent.url = task.url;
        hitEvent.found = outcome.found;
        hitEvent.context = outcome.context;
    }
    TaskResult result{outcome.status, outcome.cause, hit, hit};

    bool applied = false;
    m_gate.apply([&] {
        applied = m_table.writeTaskResult(task, std::move(result), [&](int serial) {
            // Named by the serial the task holds now: the table's lock keeps a delete from
            // renumbering the files between the name and the rename.
            if (staged.temp) copies.commit(*staged.temp, serial);
            if (staged.keyword) copies.commit(*staged.keyword, serial);
            std::string recordFailure;
            if (hit) {
                hitEvent.serial = serial;
                if (staged.hit) {
                    const std::optional<std::string> name = hitCopyFileName(now, task.url, serial);
                    if (const std::optional<std::string> taken =
                            name ? copies.commitNew(*staged.hit, *name) : std::nullopt) {
                        hitEvent.copyFile = utf8ToGbk((hitCopyFolder() / *taken).generic_string());
                    }
                }
                if (m_seams.hitRecord) {
                    if (const std::error_code error = m_seams.hitRecord->append(hitEvent)) {
                        recordFailure = statusTexts().hitRecordFailed + utf8ToGbk(error.message());
                    }
                }
            }
            staged = StagedCopies{};
            std::optional<TaskAlert> alert;
            if (m_seams.streaks) {
                const bool failed = outcome.verdict == Verdict::failed;
                if (const std::optional<TaskAlert::Kind> kind =
                        m_seams.streaks->record(task.id, task.url, task.keywords, failed)) {
                    alert.emplace();
                    alert->kind = *kind;
                    alert->time = now;
                    alert->serial = serial;
                    alert->url = task.url;
                    alert->status = outcome.status;
                    if (failed) alert->cause = outcome.cause;
                }
            }
            if (m_seams.log) {
                m_seams.log->record(
                    {now, serial, task.url, outcome.status, hit ? recordFailure : outcome.cause});
            }
            m_host.taskChecked(task.id, now);
            if (hit) m_host.taskHit(hitEvent);
            if (alert) m_host.taskAlert(*alert);
            if (playSound) playAlertSound(m_seams.appDir, *m_seams.sound);
        });
    });
    staged.discard(copies);
    return applied;
}

}  // namespace qv
