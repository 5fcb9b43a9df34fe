#pragma once

#include <QTableView>

namespace qv {

class TaskTableModel;

// 高级表格1: fixed 24-pixel rows and the column widths of the task table, no row headers (the
// serial column numbers the rows). Check-box cells toggle on a click anywhere in the cell.
class TaskTableView final : public QTableView {
    Q_OBJECT

public:
    explicit TaskTableView(QWidget* parent = nullptr);

    void setTaskModel(TaskTableModel* model);

    // The task row of the focus cell, or -1 when no cell has it.
    int currentTaskRow() const;
    // Puts the focus cell on task row `row` (>= 1) in `column`.
    void setCurrentTaskCell(int row, int column);
};

}  // namespace qv
