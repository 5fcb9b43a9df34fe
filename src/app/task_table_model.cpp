#include "app/task_table_model.h"

#include <algorithm>

#include <QColor>
#include <QThread>

#include "app/qt_text.h"

namespace qv {
namespace {

QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The time of day, and the date before it when that is not today.
QString checkTimeText(const QDateTime& utc) {
    if (!utc.isValid()) return {};
    const QDateTime time = utc.toLocalTime();
    const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
    if (time.date() == QDate::currentDate()) return clock;
    return QStringLiteral("%1年%2月%3日 ")
               .arg(time.date().year())
               .arg(time.date().month())
               .arg(time.date().day()) +
           clock;
}

}  // namespace

TaskTableModel::TaskTableModel(TaskTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_rows(table.rowCount() - 1) {
    m_table.setListener(this);
}

TaskTableModel::~TaskTableModel() { m_table.setListener(nullptr); }

int TaskTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kViewColumnCount;
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index)) return {};
    const int row = tableRow(index.row());
    const int column = index.column();
    if (column == kSerial && m_removal.phase != RemovalPhase::None && index.row() >= m_removal.firstView) {
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        return QString::number(m_removal.phase == RemovalPhase::Announcing
                                   ? index.row() + 1
                                   : index.row() + 1 + m_removal.count);
    }
    if (TaskTable::isCheckColumn(column)) {
        if (role == Qt::CheckStateRole) return m_table.cellChecked(row, column) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (column == kLastCheckColumn) {
        if (role != Qt::DisplayRole) return {};
        return checkTimeText(lastCheck(m_table.taskId(row)));
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return toQString(m_table.cellText(row, column));
        case Qt::ForegroundRole:
            return fromBgr(m_table.cellTextColour(row, column));
        case Qt::ToolTipRole:
            if (column == kStatus) return statusToolTip(row);
            return {};
        default:
            return {};
    }
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kViewColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section == kLastCheckColumn) return role == Qt::DisplayRole ? QStringLiteral("最近检测") : QVariant();
    if (role == Qt::DisplayRole) return toQString(m_table.cellText(0, section));
    return {};
}

// The status text, and below it the line that says why, when the check left one.
QString TaskTableModel::statusToolTip(int row) const {
    QString tip = toQString(m_table.cellText(row, kStatus));
    const std::string cause = m_table.statusCause(row);
    if (!cause.empty()) tip += QLatin1Char('\n') + toQString(cause);
    return tip;
}

Qt::ItemFlags TaskTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = tableRow(index.row());
    if (index.column() == kLastCheckColumn) return result;
    if (TaskTable::isCheckColumn(index.column())) return result | Qt::ItemIsUserCheckable;
    if (!m_table.isReadOnly(row, index.column())) result |= Qt::ItemIsEditable;
    return result;
}

bool TaskTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !checkIndex(index)) return false;
    const int row = index.row() + 1;
    const int column = index.column();
    if (column >= kColumnCount) return false;
    // The table's listener announces the change.
    if (TaskTable::isCheckColumn(column) && role == Qt::CheckStateRole) {
        m_table.setCellChecked(row, column, value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }
    if (!TaskTable::isCheckColumn(column) && role == Qt::EditRole && !m_table.isReadOnly(row, column)) {
        const QString text = value.toString();
        // Stored, the character would become "?" and so a keyword that matches other text.
        if (const std::optional<char32_t> missing = firstCharWithoutGbkForm(text)) {
            emit textRefused(*missing);
            return false;
        }
        m_table.setCellText(row, column, toGbk(text));
        return true;
    }
    return false;
}

void TaskTableModel::beginBulkChange() {
    beginResetModel();
    m_bulk = true;
}

void TaskTableModel::endBulkChange() {
    m_bulk = false;
    m_rows = m_table.rowCount() - 1;
    endResetModel();
}

int TaskTableModel::tableRow(int viewRow) const {
    // While a removal is announced the table has already lost the rows; the view has not.
    if (m_removal.phase == RemovalPhase::Announcing && viewRow >= m_removal.firstView) {
        return viewRow + 1 + m_removal.count;
    }
    return viewRow + 1;
}

bool TaskTableModel::onOwnThread() const { return QThread::currentThread() == thread(); }

// Rows are only added and removed on the UI thread; should that ever change, the view shows the
// table afresh on its own thread instead of being told of rows from another.
void TaskTableModel::showAfreshLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            beginBulkChange();
            endBulkChange();
        },
        Qt::QueuedConnection);
}

void TaskTableModel::cellChanged(int row, int column) {
    if (row == 0) {
        if (onOwnThread()) {
            emit headerDataChanged(Qt::Horizontal, column, column);
        } else {
            QMetaObject::invokeMethod(
                this, [this, column] { emit headerDataChanged(Qt::Horizontal, column, column); },
                Qt::QueuedConnection);
        }
        return;
    }
    if (onOwnThread()) {
        if (!m_bulk && row - 1 < m_rows) emit dataChanged(index(row - 1, column), index(row - 1, column));
        return;
    }
    const int right = column;
    std::lock_guard lock(m_pendingMutex);
    if (m_pendingBottom < m_pendingTop) {
        m_pendingTop = m_pendingBottom = row;
        m_pendingLeft = column;
        m_pendingRight = right;
    } else {
        m_pendingTop = std::min(m_pendingTop, row);
        m_pendingBottom = std::max(m_pendingBottom, row);
        m_pendingLeft = std::min(m_pendingLeft, column);
        m_pendingRight = std::max(m_pendingRight, right);
    }
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &TaskTableModel::flushPendingCells, Qt::QueuedConnection);
    }
}

void TaskTableModel::flushPendingCells() {
    int top = 0;
    int bottom = -1;
    int left = 0;
    int right = -1;
    {
        std::lock_guard lock(m_pendingMutex);
        m_flushQueued = false;
        std::swap(top, m_pendingTop);
        std::swap(bottom, m_pendingBottom);
        std::swap(left, m_pendingLeft);
        std::swap(right, m_pendingRight);
    }
    // Table rows are view rows + 1; rows removed meanwhile are simply not there any more.
    bottom = std::min(bottom, m_rows);
    if (m_bulk || bottom < top || right < left) return;
    emit dataChanged(index(top - 1, left), index(bottom - 1, right));
}

QDateTime TaskTableModel::lastCheck(TaskId id) const {
    const auto found = m_lastChecks.find(id);
    return found != m_lastChecks.end() ? found->second : QDateTime();
}

void TaskTableModel::optionsChanged(int row) {
    if (m_bulk) return;
    // The whole row: columns that show options, and the settings file that keeps them.
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, row] { optionsChanged(row); }, Qt::QueuedConnection);
        return;
    }
    if (row >= 1 && row - 1 < m_rows)
        emit dataChanged(index(row - 1, 0), index(row - 1, kViewColumnCount - 1));
}

void TaskTableModel::noteChecks(const std::vector<std::pair<TaskId, CivilTime>>& checks) {
    for (const auto& [id, time] : checks) {
        m_lastChecks[id] =
            QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
    }
    if (!m_bulk && m_rows > 0)
        emit dataChanged(index(0, kLastCheckColumn), index(m_rows - 1, kLastCheckColumn));
}

void TaskTableModel::rowsInserted(int first, int last) {
    if (m_bulk) return;
    if (!onOwnThread()) {
        showAfreshLater();
        return;
    }
    // The new rows are appended, so the rows the view already shows are unchanged.
    beginInsertRows({}, first - 1, last - 1);
    m_rows += last - first + 1;
    endInsertRows();
}

void TaskTableModel::rowsRemoved(int first, int last) {
    if (m_bulk) return;
    if (!onOwnThread()) {
        showAfreshLater();
        return;
    }
    // The table removed the rows and renumbered the rest in one step. To the view that is a removal
    // that leaves the other rows as they were, followed by a change of their serials.
    m_removal = {RemovalPhase::Announcing, first - 1, last - first + 1};
    beginRemoveRows({}, first - 1, last - 1);
    m_rows -= last - first + 1;
    m_removal.phase = RemovalPhase::Done;
    endRemoveRows();
    m_removal = {};
    if (first - 1 < m_rows) emit dataChanged(index(first - 1, kSerial), index(m_rows - 1, kSerial));
}

}  // namespace qv
