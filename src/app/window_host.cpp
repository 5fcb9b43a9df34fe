#include "app/window_host.h"

#include <utility>

#include "app/qt_text.h"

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

void WindowHost::setStatusBarText(int part, const std::string& text) {
    if (part < 0 || part >= kWorkerParts) return;
    std::lock_guard lock(m_mutex);
    m_pendingTexts[part] = text;
    m_pendingParts[part] = true;
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &WindowHost::flushStatusTexts, Qt::QueuedConnection);
    }
}

void WindowHost::flushStatusTexts() {
    std::array<std::string, kWorkerParts> texts;
    std::array<bool, kWorkerParts> parts{};
    {
        std::lock_guard lock(m_mutex);
        m_flushQueued = false;
        std::swap(texts, m_pendingTexts);
        std::swap(parts, m_pendingParts);
    }
    for (int part = 0; part < kWorkerParts; ++part) {
        if (parts[part]) emit statusBarTextChanged(part, toQString(texts[part]));
    }
}

}  // namespace qv
