#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tasks/task_id.h"
#include "tasks/task_options.h"

namespace qv {

class ProfileSection;

enum TaskColumn : int { kSerial = 0, kEnabled = 1, kUrl = 2, kKeywords = 3, kUseCookie = 4, kStatus = 5 };
inline constexpr int kColumnCount = 6;

// Colours are 0xBBGGRR numbers.
inline constexpr std::uint32_t kBlack = 0;
inline constexpr std::uint32_t kRed = 255;

// "初始" in GBK: the status a new task row starts with, and the one Start writes into every row.
const std::string& initialStatusText();

// What a check needs of a task, read in one step. `serial` is the task's serial (its row) at that
// moment. `revision` changes whenever the address, the keywords or an option changes, so a result
// can tell whether it still belongs to the task as it stands.
struct TaskSnapshot {
    TaskId id = 0;
    int serial = 0;
    std::uint64_t revision = 0;
    bool enabled = false;
    std::string url;
    std::string keywords;
    bool useCookie = false;
    TaskOptions options;
};

// What the settings file keeps of a task, read in one step: its stored cells, its options and the
// block it was loaded from (null for a task made in this run), which carries the keys this version
// does not know and the user's comments.
struct StoredTask {
    bool enabled = false;
    std::string url;
    std::string keywords;
    bool useCookie = false;
    TaskOptions options;
    std::shared_ptr<const ProfileSection> block;
};

// What a check writes into its task's row, all in one step.
struct TaskResult {
    std::string status;
    std::string cause;       // the line that says why, shown beside the status; empty for none
    bool hit = false;        // a hit: the status turns red
    bool switchOff = false;  // the enabled box is cleared
};

// Told under the table's lock when task rows are removed: `removedRows` are the serials the
// removed rows had, ascending, out of `taskCountBefore` tasks. Files named by serial are moved
// here, so a check that looks a task's row up never meets a file of another task. It must not
// call back into the table.
using RenumberHook = std::function<void(const std::vector<int>& removedRows, int taskCountBefore)>;

// Told about changes after the table's lock is released, on the thread that made the change. The
// monitor worker writes cells while it holds its run gate, which the UI thread takes in Stop, so a
// listener must return without waiting for the UI thread and must not call back into RunControl
// (see docs/threads.md).
class TaskTableListener {
public:
    virtual ~TaskTableListener() = default;
    virtual void cellChanged(int row, int column) = 0;
    virtual void rowsInserted(int first, int last) = 0;
    virtual void rowsRemoved(int first, int last) = 0;
    // The task's options changed (they have no cell of their own).
    virtual void optionsChanged(int /*row*/) {}
};

// The grid of tasks: row 0 is the header, rows 1.. are tasks with six cells each. Every single
// read or write takes the lock and is one whole step, so the monitor worker and the UI thread can
// both use it. Rows are added and removed only on the UI thread. Text is GBK. The lock comes after
// a run gate and before the leaf locks (docs/threads.md).
class TaskTable {
public:
    TaskTable();

    void setListener(TaskTableListener* listener);

    // Column kinds, widths and header texts.
    void setUpTaskTable();
    static int columnWidth(int column);
    static bool isCheckColumn(int column);

    int rowCount() const;  // header included
    // Text of a text cell or any header cell; empty elsewhere.
    std::string cellText(int row, int column) const;
    // Check state of a check-box cell of a task row; false elsewhere.
    bool cellChecked(int row, int column) const;
    std::uint32_t cellTextColour(int row, int column) const;
    bool isReadOnly(int row, int column) const;

    void setCellText(int row, int column, std::string text);
    void setCellChecked(int row, int column, bool checked);
    void setCellTextColour(int row, int column, std::uint32_t colour);
    void setReadOnly(int firstRow, int column, int lastRow);

    // Task identity. The results of a check are written back through the snapshot it was made
    // from: to the row that holds the task now, and only while its address, keywords and options
    // are still those of the snapshot (a deleted or edited task takes no result).
    TaskId taskId(int row) const;                     // 0 for no task row
    std::vector<TaskSnapshot> taskSnapshots() const;  // every task row, in table order
    std::optional<TaskSnapshot> taskSnapshot(TaskId id) const;
    // Runs `use` with the task's current row under the table's lock, so the row cannot be
    // renumbered meanwhile; false (and `use` not run) when the task is gone or was edited. `use`
    // must not call into the table.
    bool withTaskRow(const TaskSnapshot& task, const std::function<void(int row)>& use) const;
    // A check's result, in one step under the table's lock: `alongside` runs first with the row
    // the task holds now (for the work that names the task by its serial and must not meet a
    // renumbering: page copies put in place, the record and log lines, the host's events), then
    // the row takes `result`. False, and nothing run, when the task is gone or was edited.
    // `alongside` must not call into the table.
    bool writeTaskResult(const TaskSnapshot& task, TaskResult result,
                         const std::function<void(int row)>& alongside = {});
    // The status text together with the line that says why it reads so (empty for none), in one
    // step. The cause is shown beside the status, never saved; a status text written any other
    // way (a hit, the reset of a Start) leaves none.
    bool setTaskStatus(const TaskSnapshot& task, std::string text, std::string cause = {});
    std::string statusCause(int row) const;
    // A hit: the task is unticked and shows `status` in red, all in one step.
    bool markTaskHit(const TaskSnapshot& task, std::string status);

    // A task's options; those of no task row are empty.
    TaskOptions taskOptions(int row) const;
    void setTaskOptions(int row, TaskOptions options);
    // The block of the settings file a task was loaded from.
    void setStoredBlock(int row, std::shared_ptr<const ProfileSection> block);
    // Every task row as the settings file keeps it, in table order.
    std::vector<StoredTask> storedTasks() const;

    void setRenumberHook(RenumberHook hook);

    // Appends a task row with its defaults; returns its index.
    int addTask();
    // Removes task row `row` and renumbers the serials of every task row.
    void removeTask(int row);
    // Removes every task row.
    void clearTasks();

private:
    struct Cell {
        std::string text;
        bool checked = false;
        std::uint32_t colour = kBlack;
        bool readOnly = false;
        std::string cause;  // the status cell's only
    };
    struct Row {
        TaskId id = 0;
        std::uint64_t revision = 0;
        std::vector<Cell> cells;
        TaskOptions options;
        std::shared_ptr<const ProfileSection> block;
        Cell& operator[](int column) { return cells[column]; }
        const Cell& operator[](int column) const { return cells[column]; }
    };

    bool inTable(int row, int column) const;
    // Under the lock: the row holding the task unchanged since `task`, or -1.
    int rowOf(const TaskSnapshot& task) const;
    TaskSnapshot snapshotOf(int row) const;
    // Runs `change` under the lock; when it reports that it changed something, `notify` tells the
    // listener after the lock is released.
    template <class Change, class Notify>
    void changeThenNotify(Change&& change, Notify&& notify);

    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    TaskId m_lastId = 0;
    TaskTableListener* m_listener = nullptr;
    RenumberHook m_renumberHook;
};

}  // namespace qv
