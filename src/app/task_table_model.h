#pragma once

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QDateTime>

#include "tasks/task_table.h"
#include "text/gbk_text.h"

namespace qv {

// The view's column after the table's own: when each task was last checked. Only a view of the
// run, never stored.
inline constexpr int kLastCheckColumn = kColumnCount;
inline constexpr int kViewColumnCount = kColumnCount + 1;

// Shows the TaskTable in a Qt view: view row r is task row r + 1, the table's row 0 gives the
// header texts. Cells are read from the table at paint time, so the view never holds a copy.
// Rows come and go on the UI thread only; cell changes may come from the monitor worker and are
// then merged into one pending repaint of the touched rectangle, however many arrive.
//
// The time of each task's last check, told by the monitor through its host, is kept by task
// identity and shown in the 最近检测 column.
class TaskTableModel final : public QAbstractTableModel, private TaskTableListener {
    Q_OBJECT

public:
    explicit TaskTableModel(TaskTable& table, QObject* parent = nullptr);
    ~TaskTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Between these two, table changes are not announced one by one; the end resets the view.
    // For filling thousands of rows at start-up.
    void beginBulkChange();
    void endBulkChange();

    // Repaints now the cells the worker changed since the last repaint.
    void flushPendingCells();

    // When task `id` was last checked in this program's life; invalid when it was not.
    QDateTime lastCheck(TaskId id) const;
    // Checks that reached the table, each task with its local time.
    void noteChecks(const std::vector<std::pair<TaskId, CivilTime>>& checks);

signals:
    // An edit was refused and the cell kept its text, because the program's text has no form for
    // `character` (see firstCharWithoutGbkForm).
    void textRefused(char32_t character);

private:
    void cellChanged(int row, int column) override;
    void rowsInserted(int first, int last) override;
    void rowsRemoved(int first, int last) override;
    void optionsChanged(int row) override;

    int tableRow(int viewRow) const;
    QString statusToolTip(int row) const;
    bool onOwnThread() const;
    void showAfreshLater();

    TaskTable& m_table;
    int m_rows = 0;  // task rows the view knows of
    bool m_bulk = false;

    // A removal being told to the view: first the rows still stand, then they are gone; the serials
    // below keep their old numbers until the change that follows.
    enum class RemovalPhase { None, Announcing, Done };
    struct Removal {
        RemovalPhase phase = RemovalPhase::None;
        int firstView = 0;
        int count = 0;
    };
    Removal m_removal;

    // Cell changes from other threads: the rectangle still to be repainted (table coordinates).
    std::mutex m_pendingMutex;
    bool m_flushQueued = false;
    int m_pendingTop = 0;
    int m_pendingBottom = -1;
    int m_pendingLeft = 0;
    int m_pendingRight = -1;

    // UI thread only.
    std::unordered_map<TaskId, QDateTime> m_lastChecks;
};

}  // namespace qv
