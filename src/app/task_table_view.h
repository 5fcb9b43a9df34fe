#pragma once

#include <array>

#include <QString>
#include <QTableView>

#include "tasks/task_table.h"

namespace qv {

class TaskTableModel;

// 高级表格1: fixed 24-pixel rows, no row headers (the serial column numbers the rows). Check-box
// cells toggle on a click anywhere in the cell.
//
// Column widths: every column has a base width, at first the task table's. The address, keyword
// and status columns share whatever the view has beyond the sum of the bases, in proportion to
// their bases, so the columns always fill the view; a narrower view scrolls. A width the user sets
// by dragging becomes the base that gives that column that width, and the other shared columns
// fill the rest.
class TaskTableView final : public QTableView {
    Q_OBJECT

public:
    explicit TaskTableView(QWidget* parent = nullptr);

    void setTaskModel(TaskTableModel* model);

    // The task row of the focus cell, or -1 when no cell has it.
    int currentTaskRow() const;
    // Puts the focus cell on task row `row` (>= 1) in `column`.
    void setCurrentTaskCell(int row, int column);

    // The base widths as "w0,w1,…" in column order, and back. A text that does not name a
    // positive width for every column leaves the bases as they are and gives false.
    QString baseWidthsText() const;
    bool setBaseWidthsText(const QString& text);
    // True while the bases are the task table's own.
    bool hasDefaultBaseWidths() const;

    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isShared(int column);
    void fitColumns();
    void columnResized(int column, int newWidth);
    void takeUserWidth();

    std::array<double, kColumnCount> m_bases{};
    bool m_fitting = false;
    bool m_headerPressed = false;
    int m_userColumn = -1;  // a width set by the user that has not been taken into the bases yet
    int m_userWidth = 0;
};

}  // namespace qv
