#include "monitor_fakes.h"

#include "monitor/page_copy.h"
#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "tasks/task_table.h"

namespace qv::test {

std::string FakeHost::intervalText() const {
    std::lock_guard lock(m_mutex);
    return m_interval;
}

bool FakeHost::soundEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sound;
}

bool FakeHost::saveEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_save;
}

void FakeHost::showElapsedTime(std::int64_t seconds) { setStatusBarText(0, elapsedText(seconds)); }

void FakeHost::showLastCheck(const CivilTime& time) {
    recordPassEvent("pass");
    setStatusBarText(1, lastCheckText(time));
}

void FakeHost::showPassProgress(int done, int total) {
    recordPassEvent(std::to_string(done) + "/" + std::to_string(total));
}

void FakeHost::taskHit(const TaskHit& hit) {
    std::lock_guard lock(m_mutex);
    if (m_hits.size() < 256) m_hits.push_back(hit);
}

void FakeHost::taskAlert(const TaskAlert& alert) {
    std::lock_guard lock(m_mutex);
    if (m_alerts.size() < 256) m_alerts.push_back(alert);
}

void FakeHost::taskChecked(TaskId id, const CivilTime&) {
    std::lock_guard lock(m_mutex);
    if (m_checked.size() < 256) m_checked.push_back(id);
}

std::vector<TaskId> FakeHost::checked() const {
    std::lock_guard lock(m_mutex);
    return m_checked;
}

std::vector<TaskHit> FakeHost::hits() const {
    std::lock_guard lock(m_mutex);
    return m_hits;
}

std::vector<TaskAlert> FakeHost::alerts() const {
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

void FakeHost::recordPassEvent(std::string event) {
    std::lock_guard lock(m_mutex);
    if (m_passEvents.size() < 256) m_passEvents.push_back(std::move(event));
}

std::vector<std::string> FakeHost::passEvents() const {
    std::lock_guard lock(m_mutex);
    return m_passEvents;
}

void FakeHost::setStatusBarText(int part, const std::string& text) {
    std::function<void(int, const std::string&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_parts[part] = text;
        ++m_writes[part];
        hook = m_hook;
    }
    if (hook) {
        hook(part, text);
    }
}

void FakeHost::setInterval(std::string text) {
    std::lock_guard lock(m_mutex);
    m_interval = std::move(text);
}

void FakeHost::setSound(bool on) {
    std::lock_guard lock(m_mutex);
    m_sound = on;
}

void FakeHost::setSave(bool on) {
    std::lock_guard lock(m_mutex);
    m_save = on;
}

std::string FakeHost::statusBarText(int part) const {
    std::lock_guard lock(m_mutex);
    return m_parts[part];
}

long long FakeHost::statusBarWrites(int part) const {
    std::lock_guard lock(m_mutex);
    return m_writes[part];
}

void FakeHost::onStatusBarText(std::function<void(int, const std::string&)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

CivilTime FakeClock::localTime() const {
    std::lock_guard lock(m_mutex);
    return m_local;
}

void FakeClock::setLocalTime(const CivilTime& time) {
    std::lock_guard lock(m_mutex);
    m_local = time;
}

void RecordingSound::play(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("play " + path.string());
}

void RecordingSound::stop() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("stop");
}

std::vector<std::string> RecordingSound::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingLog::record(const CheckEvent& event) {
    std::lock_guard lock(m_mutex);
    ++m_count;
    if (m_events.size() < kKept) {
        m_events.push_back(event);
    }
}

std::vector<CheckEvent> RecordingLog::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

long long RecordingLog::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::unique_ptr<TestSeams> makeTestSeams(const std::filesystem::path& appDir, FetchFunction fetch) {
    auto test = std::make_unique<TestSeams>();
    TestSeams* raw = test.get();
    test->seams.appDir = appDir;
    test->seams.fetch = std::move(fetch);
    test->seams.sound = test->sound;
    test->seams.copies = std::make_shared<const PageCopyWriter>(appDir);
    test->seams.clock = test->clock;
    test->seams.log = test->log;
    test->seams.waitOneSecond = [raw](RunGate& gate) {
        if (gate.stopped()) {
            return false;
        }
        raw->clock->advance(1);
        ++raw->waits;
        return !gate.stopped();
    };
    return test;
}

void makeWorkFolders(const std::filesystem::path& appDir) {
    std::filesystem::create_directories(appDir / tempCopyFolder());
    std::filesystem::create_directories(appDir / keywordCopyFolder());
    std::filesystem::create_directories(appDir / hitCopyFolder());
    std::filesystem::create_directories(appDir / "cookie");
}

int addReadyTask(TaskTable& table, const std::string& url, const std::string& keywords, bool useCookie) {
    const int row = table.addTask();
    table.setCellChecked(row, kEnabled, true);
    table.setCellText(row, kUrl, url);
    table.setCellText(row, kKeywords, keywords);
    table.setCellChecked(row, kUseCookie, useCookie);
    return row;
}

}  // namespace qv::test
