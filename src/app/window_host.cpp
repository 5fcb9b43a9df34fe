#include "app/window_host.h"

#include <utility>

#include "app/qt_text.h"
#include "monitor/status_texts.h"

namespace qv {

WindowHost::WindowHost(QObject* parent) : QObject(parent) {}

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
    {
        std::lock_guard lock(m_mutex);
        m_flushQueued = false;
        std::swap(elapsed, m_pendingElapsed);
        std::swap(lastCheck, m_pendingLastCheck);
    }
    if (elapsed) emit elapsedTimeTextChanged(toQString(elapsedText(*elapsed)));
    if (lastCheck) emit lastCheckTextChanged(toQString(lastCheckText(*lastCheck)));
}

}  // namespace qv
