#include "tasks/task_table.h"

#include <array>

#include "tasks/profile.h"
#include "text/codepage.h"

namespace qv {
namespace {

constexpr std::array<int, kColumnCount> kWidths = {40, 40, 240, 200, 160, 200};

const std::array<std::string, kColumnCount>& headerTexts() {
    static const std::array<std::string, kColumnCount> texts = {
        utf8ToGbk("序号"),
        utf8ToGbk("启用"),
        utf8ToGbk("链接（http或https开头）"),
        utf8ToGbk("关键词（多个用|分割）"),
        utf8ToGbk("Cookie文本（见帮助文档）"),
        utf8ToGbk("状态"),
    };
    return texts;
}

}  // namespace

const std::string& initialStatusText() {
    static const std::string text = utf8ToGbk("初始");
    return text;
}

TaskTable::TaskTable() {
    Row header;
    header.cells.resize(kColumnCount);
    m_rows.push_back(std::move(header));
}

void TaskTable::setListener(TaskTableListener* listener) {
    std::lock_guard lock(m_mutex);
    m_listener = listener;
}

template <class Change, class Notify>
void TaskTable::changeThenNotify(Change&& change, Notify&& notify) {
    TaskTableListener* listener = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!change()) return;
        listener = m_listener;
    }
    if (listener != nullptr) notify(*listener);
}

void TaskTable::setUpTaskTable() {
    changeThenNotify(
        [this] {
            for (int column = 0; column < kColumnCount; ++column)
                m_rows[0][column].text = headerTexts()[column];
            return true;
        },
        [](TaskTableListener& listener) {
            for (int column = 0; column < kColumnCount; ++column) listener.cellChanged(0, column);
        });
}

int TaskTable::columnWidth(int column) { return column >= 0 && column < kColumnCount ? kWidths[column] : 0; }

bool TaskTable::isCheckColumn(int column) { return column == kEnabled || column == kUseCookie; }

bool TaskTable::inTable(int row, int column) const {
    return row >= 0 && column >= 0 && column < kColumnCount && row < static_cast<int>(m_rows.size());
}

int TaskTable::rowCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

std::string TaskTable::cellText(int row, int column) const {
    std::lock_guard lock(m_mutex);
    if (!inTable(row, column) || (row > 0 && isCheckColumn(column))) return {};
    return m_rows[row][column].text;
}

bool TaskTable::cellChecked(int row, int column) const {
    std::lock_guard lock(m_mutex);
    if (!inTable(row, column) || row == 0 || !isCheckColumn(column)) return false;
    return m_rows[row][column].checked;
}

std::uint32_t TaskTable::cellTextColour(int row, int column) const {
    std::lock_guard lock(m_mutex);
    return inTable(row, column) ? m_rows[row][column].colour : kBlack;
}

bool TaskTable::isReadOnly(int row, int column) const {
    std::lock_guard lock(m_mutex);
    return !inTable(row, column) || row == 0 || m_rows[row][column].readOnly;
}

void TaskTable::setCellText(int row, int column, std::string text) {
    changeThenNotify(
        [&] {
            if (!inTable(row, column) || (row > 0 && isCheckColumn(column))) return false;
            Cell& cell = m_rows[row][column];
            // A check made before an edit of what it searched for takes no result.
            if (row > 0 && (column == kUrl || column == kKeywords) && cell.text != text)
                ++m_rows[row].revision;
            cell.text = std::move(text);
            cell.cause.clear();
            return true;
        },
        [&](TaskTableListener& listener) { listener.cellChanged(row, column); });
}

void TaskTable::setCellChecked(int row, int column, bool checked) {
    changeThenNotify(
        [&] {
            if (!inTable(row, column) || row == 0 || !isCheckColumn(column)) return false;
            m_rows[row][column].checked = checked;
            return true;
        },
        [&](TaskTableListener& listener) { listener.cellChanged(row, column); });
}

void TaskTable::setCellTextColour(int row, int column, std::uint32_t colour) {
    changeThenNotify(
        [&] {
            if (!inTable(row, column)) return false;
            m_rows[row][column].colour = colour;
            return true;
        },
        [&](TaskTableListener& listener) { listener.cellChanged(row, column); });
}

void TaskTable::setReadOnly(int firstRow, int column, int lastRow) {
    std::lock_guard lock(m_mutex);
    if (column < 0 || column >= kColumnCount) return;
    const int last =
        lastRow < static_cast<int>(m_rows.size()) ? lastRow : static_cast<int>(m_rows.size()) - 1;
    for (int row = firstRow < 0 ? 0 : firstRow; row <= last; ++row) m_rows[row][column].readOnly = true;
}

TaskId TaskTable::taskId(int row) const {
    std::lock_guard lock(m_mutex);
    return row >= 1 && row < static_cast<int>(m_rows.size()) ? m_rows[row].id : 0;
}

TaskSnapshot TaskTable::snapshotOf(int row) const {
    const Row& cells = m_rows[row];
    return {cells.id,
            row,
            cells.revision,
            cells[kEnabled].checked,
            cells[kUrl].text,
            cells[kKeywords].text,
            cells[kUseCookie].checked,
            cells.options};
}

std::vector<TaskSnapshot> TaskTable::taskSnapshots() const {
    std::lock_guard lock(m_mutex);
    std::vector<TaskSnapshot> tasks;
    tasks.reserve(m_rows.size() - 1);
    for (int row = 1; row < static_cast<int>(m_rows.size()); ++row) tasks.push_back(snapshotOf(row));
    return tasks;
}

std::optional<TaskSnapshot> TaskTable::taskSnapshot(TaskId id) const {
    std::lock_guard lock(m_mutex);
    // Rows are appended at the end and only ever move up, so the search runs from the bottom.
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 1; --row) {
        if (m_rows[row].id == id) return snapshotOf(row);
    }
    return std::nullopt;
}

int TaskTable::rowOf(const TaskSnapshot& task) const {
    // A task only moves up from where the snapshot saw it.
    const int last = static_cast<int>(m_rows.size()) - 1;
    for (int row = task.serial < last ? task.serial : last; row >= 1; --row) {
        const Row& cells = m_rows[row];
        if (cells.id != task.id) continue;
        return cells.revision == task.revision ? row : -1;
    }
    return -1;
}

bool TaskTable::withTaskRow(const TaskSnapshot& task, const std::function<void(int row)>& use) const {
    std::lock_guard lock(m_mutex);
    const int row = rowOf(task);
    if (row < 0) return false;
    use(row);
    return true;
}

bool TaskTable::writeTaskResult(const TaskSnapshot& task, TaskResult result,
                                const std::function<void(int row)>& alongside) {
    int row = -1;
    bool unticked = false;
    changeThenNotify(
        [&] {
            row = rowOf(task);
            if (row < 0) return false;
            if (alongside) alongside(row);
            Row& cells = m_rows[row];
            if (result.switchOff) {
                unticked = cells[kEnabled].checked;
                cells[kEnabled].checked = false;
            }
            cells[kStatus].text = std::move(result.status);
            cells[kStatus].cause = std::move(result.cause);
            // Only a hit changes the colour: a later outcome keeps it red until Start.
            if (result.hit) cells[kStatus].colour = kRed;
            return true;
        },
        [&](TaskTableListener& listener) {
            if (unticked) listener.cellChanged(row, kEnabled);
            listener.cellChanged(row, kStatus);
        });
    return row >= 0;
}

bool TaskTable::setTaskStatus(const TaskSnapshot& task, std::string text, std::string cause) {
    return writeTaskResult(task, {std::move(text), std::move(cause)});
}

bool TaskTable::markTaskHit(const TaskSnapshot& task, std::string status) {
    return writeTaskResult(task, {std::move(status), {}, true, true});
}

TaskOptions TaskTable::taskOptions(int row) const {
    std::lock_guard lock(m_mutex);
    return row >= 1 && row < static_cast<int>(m_rows.size()) ? m_rows[row].options : TaskOptions();
}

void TaskTable::setTaskOptions(int row, TaskOptions options) {
    changeThenNotify(
        [&] {
            if (row < 1 || row >= static_cast<int>(m_rows.size()) || m_rows[row].options == options)
                return false;
            m_rows[row].options = std::move(options);
            ++m_rows[row].revision;
            return true;
        },
        [&](TaskTableListener& listener) { listener.optionsChanged(row); });
}

void TaskTable::setStoredBlock(int row, std::shared_ptr<const ProfileSection> block) {
    std::lock_guard lock(m_mutex);
    if (row >= 1 && row < static_cast<int>(m_rows.size())) m_rows[row].block = std::move(block);
}

std::vector<StoredTask> TaskTable::storedTasks() const {
    std::lock_guard lock(m_mutex);
    std::vector<StoredTask> tasks;
    tasks.reserve(m_rows.size() - 1);
    for (std::size_t row = 1; row < m_rows.size(); ++row) {
        const Row& cells = m_rows[row];
        tasks.push_back({cells[kEnabled].checked, cells[kUrl].text, cells[kKeywords].text,
                         cells[kUseCookie].checked, cells.options, cells.block});
    }
    return tasks;
}

void TaskTable::setRenumberHook(RenumberHook hook) {
    std::lock_guard lock(m_mutex);
    m_renumberHook = std::move(hook);
}

int TaskTable::addTask() {
    int row = 0;
    changeThenNotify(
        [&] {
            row = static_cast<int>(m_rows.size());
            Row& cells = m_rows.emplace_back();
            cells.id = ++m_lastId;
            cells.cells.resize(kColumnCount);
            // Serial and status are the program's to write; once read-only, a row stays so, which
            // makes marking the new row the same as marking every task row again.
            cells[kSerial].readOnly = true;
            cells[kStatus].readOnly = true;
            cells[kSerial].text = std::to_string(row);
            cells[kStatus].text = initialStatusText();
            return true;
        },
        [&](TaskTableListener& listener) { listener.rowsInserted(row, row); });
    return row;
}

void TaskTable::removeTask(int row) {
    changeThenNotify(
        [&] {
            if (row < 1 || row >= static_cast<int>(m_rows.size())) return false;
            const int taskCountBefore = static_cast<int>(m_rows.size()) - 1;
            m_rows.erase(m_rows.begin() + row);
            for (std::size_t i = row; i < m_rows.size(); ++i) m_rows[i][kSerial].text = std::to_string(i);
            if (m_renumberHook) m_renumberHook({row}, taskCountBefore);
            return true;
        },
        // The listener learns of the renumbered serials from the removal itself.
        [&](TaskTableListener& listener) { listener.rowsRemoved(row, row); });
}

std::string TaskTable::statusCause(int row) const {
    std::lock_guard lock(m_mutex);
    if (row < 1 || !inTable(row, kStatus)) return {};
    return m_rows[row][kStatus].cause;
}

void TaskTable::clearTasks() {
    int last = 0;
    changeThenNotify(
        [&] {
            last = static_cast<int>(m_rows.size()) - 1;
            if (last < 1) return false;
            m_rows.resize(1);
            return true;
        },
        [&](TaskTableListener& listener) { listener.rowsRemoved(1, last); });
}

}  // namespace qv
