#include "app/task_table_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "app/task_table_model.h"
#include "tasks/task_table.h"

namespace qv {
namespace {

constexpr int kRowHeight = 24;
// Rows a table squeezed by a small window still shows.
constexpr int kMinimumVisibleRows = 2;
// Widths read back from the settings file above this are taken for a damaged value.
constexpr int kLargestBaseWidth = 100000;
// Room for a time of day, "23:59:59".
constexpr int kLastCheckWidth = 72;
// The shared columns never shrink below this share of their bases, whatever their headers.
constexpr double kSmallestScale = 0.2;
// A tooltip beyond this many characters (a list of thousands of keywords) would only fill the
// screen, and laying it out would stall the pointer.
constexpr qsizetype kLongestTooltip = 10000;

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
    for (int column = 0; column < kViewColumnCount; ++column) m_bases[column] = defaultWidth(column);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { columnResized(column, newWidth); });
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    fitColumns();
}

int TaskTableView::currentTaskRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : -1;
}

void TaskTableView::setCurrentTaskCell(int row, int column) {
    const QModelIndex target = model() != nullptr ? model()->index(row - 1, column) : QModelIndex();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

QList<int> TaskTableView::selectedTaskRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.append(index.row() + 1);
    if (rows.isEmpty() && currentIndex().isValid()) rows.append(currentTaskRow());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TaskTableView::editTaskCell(int row, int column) {
    if (model() == nullptr) return;
    const QModelIndex target = model()->index(row - 1, column);
    scrollTo(target);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    setFocus(Qt::OtherFocusReason);
    edit(target);
}

void TaskTableView::commitOpenEdit() {
    if (state() != EditingState) return;
    QWidget* editor = QApplication::focusWidget();
    if (editor == nullptr || !viewport()->isAncestorOf(editor)) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QString TaskTableView::baseWidthsText() const {
    QStringList widths;
    for (const double base : m_bases) widths.append(QString::number(std::lround(base)));
    return widths.join(QLatin1Char(','));
}

bool TaskTableView::setBaseWidthsText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != kViewColumnCount) return false;
    std::array<double, kViewColumnCount> bases{};
    for (int column = 0; column < kViewColumnCount; ++column) {
        bool ok = false;
        const int width = parts[column].trimmed().toInt(&ok);
        if (!ok || width <= 0 || width > kLargestBaseWidth) return false;
        bases[column] = std::max(width, horizontalHeader()->minimumSectionSize());
    }
    m_bases = bases;
    fitColumns();
    return true;
}

bool TaskTableView::hasDefaultBaseWidths() const {
    for (int column = 0; column < kViewColumnCount; ++column) {
        if (std::lround(m_bases[column]) != defaultWidth(column)) return false;
    }
    return true;
}

QSize TaskTableView::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    const int height = horizontalHeader()->sizeHint().height() + kMinimumVisibleRows * kRowHeight +
                       horizontalScrollBar()->sizeHint().height() + frame;
    return {QTableView::minimumSizeHint().width(), height};
}

bool TaskTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) fitColumns();
    if (event->type() == QEvent::ToolTip) {
        showWholeText(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TaskTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete) && state() != EditingState) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TaskTableView::showWholeText(const QHelpEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    const QRect cell = visualRect(index);
    // The item view leaves a margin on either side of a cell's text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    if (text.isEmpty() || fontMetrics().horizontalAdvance(text) <= cell.width() - 2 * margin) {
        QToolTip::hideText();
        return;
    }
    const QString shown = text.size() > kLongestTooltip ? text.left(kLongestTooltip) + QChar(0x2026) : text;
    // As rich text the tooltip wraps, at a word or anywhere in an address, instead of running off
    // the screen.
    const QString tip = QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(shown.toHtmlEscaped());
    QToolTip::showText(event->globalPos(), tip, viewport(), cell);
}

// A drag on the header sets a width at every mouse move; the others follow once it ends, so that
// no column moves under the pointer while it drags.
bool TaskTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_headerPressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_headerPressed = false;
            takeUserWidth();
        }
    }
    return QTableView::eventFilter(watched, event);
}

int TaskTableView::defaultWidth(int column) {
    return column == kLastCheckColumn ? kLastCheckWidth : TaskTable::columnWidth(column);
}

bool TaskTableView::isShared(int column) {
    return column == kUrl || column == kKeywords || column == kStatus;
}

int TaskTableView::headerWidth(int column) const {
    const QString header = model()->headerData(column, Qt::Horizontal).toString();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    return horizontalHeader()->fontMetrics().horizontalAdvance(header) + 2 * margin + 2;
}

double TaskTableView::smallestScale(int except) const {
    // A column the user made narrower than its header sets no limit.
    double smallest = kSmallestScale;
    for (int column = 0; column < kViewColumnCount; ++column) {
        if (column == except || !isShared(column) || m_bases[column] < headerWidth(column)) continue;
        smallest = std::max(smallest, headerWidth(column) / m_bases[column]);
    }
    return smallest;
}

std::array<double, kViewColumnCount> TaskTableView::columnWidths(int available) const {
    std::array<double, kViewColumnCount> widths = m_bases;
    double room = available;
    double shared = 0;
    for (int column = 0; column < kViewColumnCount; ++column) {
        if (isShared(column)) {
            shared += m_bases[column];
        } else {
            room -= m_bases[column];
        }
    }
    const double scale = shared > 0 ? std::max(smallestScale(), room / shared) : 1.0;
    for (int column = 0; column < kViewColumnCount; ++column) {
        if (isShared(column)) widths[column] = m_bases[column] * scale;
    }
    return widths;
}

void TaskTableView::fitColumns() {
    if (model() == nullptr || m_headerPressed) return;
    const std::array<double, kViewColumnCount> exact = columnWidths(viewport()->width());
    // Each column ends where its exact right edge rounds to, so the columns end at the view's edge
    // and none is more than a pixel off its share.
    std::array<int, kViewColumnCount> widths{};
    double exactEnd = 0;
    int end = 0;
    for (int column = 0; column < kViewColumnCount; ++column) {
        exactEnd += exact[column];
        const int next = static_cast<int>(std::lround(exactEnd));
        widths[column] = next - end;
        end = next;
    }
    m_fitting = true;
    for (int column = 0; column < kViewColumnCount; ++column) {
        if (horizontalHeader()->sectionSize(column) != widths[column]) {
            horizontalHeader()->resizeSection(column, widths[column]);
        }
    }
    m_fitting = false;
}

void TaskTableView::columnResized(int column, int newWidth) {
    if (m_fitting) return;
    m_userColumn = column;
    m_userWidth = newWidth;
    if (!m_headerPressed) takeUserWidth();
}

void TaskTableView::takeUserWidth() {
    const int column = std::exchange(m_userColumn, -1);
    if (column < 0 || column >= kViewColumnCount) return;
    const double width = std::max(m_userWidth, horizontalHeader()->minimumSectionSize());
    if (isShared(column)) {
        // The base that, with the other bases as they are, gives this column `width` while the
        // others fill the rest; when they cannot without cutting their headers, the table scrolls.
        double room = viewport()->width() - width;
        double others = 0;
        for (int other = 0; other < kViewColumnCount; ++other) {
            if (other == column) continue;
            if (isShared(other)) {
                others += m_bases[other];
            } else {
                room -= m_bases[other];
            }
        }
        const double scale = others > 0 ? std::max(smallestScale(column), room / others) : 1.0;
        m_bases[column] = width / scale;
    } else {
        m_bases[column] = width;
    }
    fitColumns();
    emit baseWidthsChanged();
}

}  // namespace qv
