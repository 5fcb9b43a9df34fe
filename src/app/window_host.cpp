#include "app/window_host.h"

#include <utility>

#include <QTimer>

#include "app/qt_text.h"
#include "monitor/status_texts.h"

namespace qv {

WindowHost::WindowHost(QObject* parent)
    : QObject(parent),
      m_ticker(new QTimer(this)),
      m_lastCheckText(toQString(statusTexts().lastCheckPrefix + statusTexts().none)) {
    m_ticker->setObjectName(QStringLiteral("运行时长计时器"));
    m_ticker->setInterval(1000);
    // Keeps its phase, so no second is skipped or shown twice.
    m_ticker->setTimerType(Qt::PreciseTimer);
    connect(m_ticker, &QTimer::timeout, this, &WindowHost::tick);
}

void WindowHost::setIntervalText(std::string gbk) {
    std::lock_guard lock(m_mutex);
    m_intervalText = std::move(gbk);
}

void WindowHost::setSoundEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_soundEnabled = enabled;
}

void WindowHost::setSaveEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_saveEnabled = enabled;
}

void WindowHost::setConcurrentChecks(int checks) {
    std::lock_guard lock(m_mutex);
    m_concurrentChecks = checks;
}

int WindowHost::concurrentChecks() const {
    std::lock_guard lock(m_mutex);
    return m_concurrentChecks;
}

std::string WindowHost::intervalText() const {
    std::lock_guard lock(m_mutex);
    return m_intervalText;
}

bool WindowHost::soundEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_soundEnabled;
}

bool WindowHost::saveEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_saveEnabled;
}

void WindowHost::showElapsedTime(std::int64_t seconds) {
    std::lock_guard lock(m_mutex);
    m_pendingElapsed = seconds;
    queueFlush();
}

void WindowHost::showLastCheck(const CivilTime& time) {
    std::lock_guard lock(m_mutex);
    m_pendingLastCheck = time;
    m_progressAfterLastCheck = false;
    queueFlush();
}

void WindowHost::showPassProgress(int done, int total) {
    std::lock_guard lock(m_mutex);
    m_pendingProgress = {done, total};
    m_progressAfterLastCheck = true;
    queueFlush();
}

void WindowHost::taskHit(const TaskHit& hit) {
    std::lock_guard lock(m_mutex);
    m_pendingEvents.emplace_back(hit);
    queueFlush();
}

void WindowHost::taskAlert(const TaskAlert& alert) {
    std::lock_guard lock(m_mutex);
    m_pendingEvents.emplace_back(alert);
    queueFlush();
}

void WindowHost::taskChecked(TaskId id, const CivilTime& time) {
    std::lock_guard lock(m_mutex);
    m_pendingChecks.emplace_back(id, time);
    queueFlush();
}

void WindowHost::queueFlush() {
    if (m_flushQueued) return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &WindowHost::flushStatusTexts, Qt::QueuedConnection);
}

void WindowHost::flushStatusTexts() {
    std::optional<std::int64_t> elapsed;
    std::optional<CivilTime> lastCheck;
    std::optional<std::pair<int, int>> progress;
    bool progressLast = false;
    std::vector<std::variant<TaskHit, TaskAlert>> events;
    std::vector<std::pair<TaskId, CivilTime>> checks;
    {
        std::lock_guard lock(m_mutex);
        m_flushQueued = false;
        std::swap(elapsed, m_pendingElapsed);
        std::swap(lastCheck, m_pendingLastCheck);
        std::swap(progress, m_pendingProgress);
        std::swap(events, m_pendingEvents);
        std::swap(checks, m_pendingChecks);
        progressLast = m_progressAfterLastCheck;
    }
    if (elapsed) showElapsed(*elapsed);
    // Both in the order they were told: a pass's end after its last check, a new pass after that.
    if (progress && !progressLast) showProgress(*progress);
    if (lastCheck) {
        m_lastCheckText = toQString(lastCheckText(*lastCheck));
        m_progressShown = false;
        emit lastCheckTextChanged(m_lastCheckText);
    }
    if (progress && progressLast) showProgress(*progress);
    if (!checks.empty()) emit checksTold(checks);
    for (const auto& event : events) {
        if (const auto* hit = std::get_if<TaskHit>(&event)) {
            emit hitTold(*hit);
        } else {
            emit alertTold(std::get<TaskAlert>(event));
        }
    }
}

void WindowHost::runStarted() {
    m_shownElapsed = -1;
    m_runClock.start();
    m_ticker->start();
}

void WindowHost::runStopped() {
    m_ticker->stop();
    flushStatusTexts();
    if (m_progressShown) {
        m_progressShown = false;
        emit lastCheckTextChanged(m_lastCheckText);
    }
}

void WindowHost::tick() {
    // Rounded: a tick that comes a little early still counts its second.
    showElapsed((m_runClock.elapsed() + 500) / 1000);
}

void WindowHost::showElapsed(std::int64_t seconds) {
    if (seconds <= m_shownElapsed) return;
    m_shownElapsed = seconds;
    emit elapsedTimeTextChanged(toQString(elapsedText(seconds)));
}

void WindowHost::showProgress(std::pair<int, int> progress) {
    m_progressShown = true;
    emit lastCheckTextChanged(toQString(passProgressText(progress.first, progress.second)));
}

}  // namespace qv
