#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

enum TaskColumn : int { kSerial = 0, kEnabled = 1, kUrl = 2, kKeywords = 3, kUseCookie = 4, kStatus = 5 };
inline constexpr int kColumnCount = 6;

// Colours are 0xBBGGRR numbers.
inline constexpr std::uint32_t kBlack = 0;
inline constexpr std::uint32_t kRed = 255;

// "初始" in GBK: the status a new task row starts with, and the one Start writes into every row.
const std::string& initialStatusText();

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
    };
    using Row = std::vector<Cell>;

    bool inTable(int row, int column) const;
    // Runs `change` under the lock; when it reports that it changed something, `notify` tells the
    // listener after the lock is released.
    template <class Change, class Notify>
    void changeThenNotify(Change&& change, Notify&& notify);

    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
    TaskTableListener* m_listener = nullptr;
};

}  // namespace qv
