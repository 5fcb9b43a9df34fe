#pragma once

#include <array>

#include <QList>
#include <QString>
#include <QTableView>

#include "app/task_table_model.h"
#include "tasks/task_table.h"

namespace qv {

// 高级表格1: fixed 24-pixel rows, no row headers (the serial column numbers the rows). Check-box
// cells toggle on a click anywhere in the cell. Cells of several rows can be selected; the Delete
// key asks for their rows to go. A cell too narrow for its text shows it whole in a tooltip.
//
// Column widths: every column has a base width, at first the task table's (and room for a time
// of day in the last-check column). The address, keyword
// and status columns share whatever the view has beside the other columns, in proportion to their
// bases, so the columns fill the view; in a narrow view they give up room, in the same proportion,
// until one of them would cut its header, and only then does the view scroll. A width the user sets by
// dragging becomes the base that gives that column that width, and the other shared columns fill the rest.
class TaskTableView final : public QTableView {
    Q_OBJECT

public:
    explicit TaskTableView(QWidget* parent = nullptr);

    void setTaskModel(TaskTableModel* model);

    // The task row of the focus cell, or -1 when no cell has it.
    int currentTaskRow() const;
    // Puts the focus cell on task row `row` (>= 1) in `column`.
    void setCurrentTaskCell(int row, int column);
    // The task rows with a selected cell, in ascending order; the focus cell's row when no cell
    // is selected; none when no cell has the focus either.
    QList<int> selectedTaskRows() const;
    // Shows task row `row`, makes its cell in `column` the only selected one and opens it for typing.
    void editTaskCell(int row, int column);
    // Writes a cell being typed into the table and closes its editor.
    void commitOpenEdit();

    // The base widths as "w0,w1,…" in column order, and back. A text that does not name a
    // positive width for every column leaves the bases as they are and gives false.
    QString baseWidthsText() const;
    bool setBaseWidthsText(const QString& text);
    // True while the bases are the task table's own.
    bool hasDefaultBaseWidths() const;

    QSize minimumSizeHint() const override;

signals:
    // The Delete key, outside a cell being typed into.
    void deleteRequested();
    // The user set a column's width.
    void baseWidthsChanged();

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int defaultWidth(int column);
    static bool isShared(int column);
    // The width a column's header text needs.
    int headerWidth(int column) const;
    // The least scale of the shared columns' bases at which each still shows its whole header;
    // `except` is left out.
    double smallestScale(int except = -1) const;
    std::array<double, kViewColumnCount> columnWidths(int available) const;
    void fitColumns();
    void columnResized(int column, int newWidth);
    void takeUserWidth();
    void showWholeText(const QHelpEvent* event);

    std::array<double, kViewColumnCount> m_bases{};
    bool m_fitting = false;
    bool m_headerPressed = false;
    int m_userColumn = -1;  // a width set by the user that has not been taken into the bases yet
    int m_userWidth = 0;
};

}  // namespace qv
