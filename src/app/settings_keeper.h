#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include <QObject>
#include <QTimer>

class QAbstractItemModel;

#include "tasks/settings.h"

namespace qv {

class TaskTable;

// Keeps "配置.ini" in step with the window: every change is saved about half a second after it
// (so a crash or a kill loses at most the last second), and once more at close. A file that could
// not be read at start is never saved over; a save that fails is told once, with its cause, and
// tried again on the next change.
class SettingsKeeper final : public QObject {
    Q_OBJECT

public:
    using SettingsSource = std::function<Settings()>;

    SettingsKeeper(std::filesystem::path file, TaskTable& table, SettingsSource current,
                   QObject* parent = nullptr);

    // Removes what an interrupted save left, then fills `settings` and the table from the file.
    // A file that cannot be read is told once the event loop runs.
    void load(Settings& settings);

    // A change to save soon; changes that come before the save go with it.
    void changed();
    // Treats every change of the stored cells and of the rows of `model` (a view of the table) as a
    // change; status cells are not stored and do not count.
    void watch(const QAbstractItemModel* model);
    // Saves now if anything changed since the last good save; true when the file holds the window.
    bool saveNow();

    bool savePending() const { return m_dirty; }

private:
    void tellFailure(const QString& text);

    std::filesystem::path m_file;
    TaskTable& m_table;
    SettingsSource m_current;
    QTimer m_timer;
    bool m_dirty = false;
    bool m_readFailed = false;
    // Set when a failure has been told; a good save clears it, so the next failure is told again.
    bool m_failureTold = false;
};

// The cause of a file error in the window's words.
QString fileErrorText(std::error_code error);

}  // namespace qv
