#include "app/task_table_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/task_table_model.h"
#include "tasks/task_table.h"

namespace qv {
namespace {

constexpr int kRowHeight = 24;

// Draws the check box in the middle of the cell and toggles it on a click anywhere in the cell,
// as the grid does, instead of only on the small indicator.
class CheckCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // Background, selection and focus frame without the indicator, then the indicator centred.
        QStyleOptionViewItem background = opt;
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        QStyleOptionViewItem check = opt;
        const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        check.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, indicator.size(), opt.rect);
        check.state &= ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
        bool toggle = false;
        switch (event->type()) {
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                toggle =
                    mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
                break;
            }
            case QEvent::MouseButtonDblClick:
                return true;  // the press and release already toggled it
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                toggle = key == Qt::Key_Space || key == Qt::Key_Select;
                break;
            }
            default:
                return false;
        }
        if (!toggle) return false;
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

}  // namespace

TaskTableView::TaskTableView(QWidget* parent) : QTableView(parent) {
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    auto* checkDelegate = new CheckCellDelegate(this);
    setItemDelegateForColumn(kEnabled, checkDelegate);
    setItemDelegateForColumn(kUseCookie, checkDelegate);
}

void TaskTableView::setTaskModel(TaskTableModel* model) {
    setModel(model);
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, TaskTable::columnWidth(column));
}

int TaskTableView::currentTaskRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : -1;
}

void TaskTableView::setCurrentTaskCell(int row, int column) {
    const QModelIndex target = model() != nullptr ? model()->index(row - 1, column) : QModelIndex();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

}  // namespace qv
