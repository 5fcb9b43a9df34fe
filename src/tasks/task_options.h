#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The settings a task has beyond its cells. Each is stored under its own key in the task's block of
// the settings file; a task without the key behaves as the program always did.
enum class TaskOption : int {
    mode,             // 模式: 出现 | 消失 | 新增
    numberCondition,  // 数值: "<=3999", the number after the first keyword found
    excludeWords,     // 排除词: a page holding any of them is never a hit
    requiredWords,    // 必须包含: a page without all of them is a failure, not a verdict
    allKeywords,      // 全部: 真 = every keyword must appear (or be gone)
    afterHit,         // 命中后: 停用 | 继续
    range,            // 范围: 源码 | 可见文字
    foldWidth,        // 全半角: 真 = full-width letters and digits match their half-width forms
    letterCase,       // 大小写: 忽略 = ASCII letters match without regard to case
    startMarker,      // 起: the searched part starts after the first of these
    endMarker,        // 止: and ends before the next of these
    selector,         // 选择器: XPath, or a CSS selector
    jsonPath,         // json: a path into a JSON or JSONP body
    interval,         // 间隔: the task's own time between checks
    windows,          // 时段: the weekly times the task is checked in
    deadline,         // 截止: after it the task switches itself off
    push,             // 推送: the push channels a hit goes to
};
inline constexpr std::size_t kTaskOptionCount = static_cast<std::size_t>(TaskOption::push) + 1;

// The option values of one task, as texts (GBK) exactly as the settings file held them or the
// task settings dialog set them. An empty text means the key is absent.
class TaskOptions {
public:
    const std::string& operator[](TaskOption option) const { return m_values[index(option)]; }
    void set(TaskOption option, std::string value) { m_values[index(option)] = std::move(value); }
    // True when no option is set: the task is one of the kind the program always had.
    bool empty() const;
    bool operator==(const TaskOptions&) const = default;

private:
    static std::size_t index(TaskOption option) { return static_cast<std::size_t>(option); }
    std::array<std::string, kTaskOptionCount> m_values;
};

// How a key is edited in the task settings dialog.
enum class TaskOptionKind {
    text,    // free text, checked by `check` when it has one
    choice,  // one of `choices`; the first is what an absent key means
    flag,    // ticked or not; stored as "真", absent when not ticked
};

// One row of the table of task keys: load, save and the task settings dialog all walk it. Texts
// are UTF-8 here.
struct TaskOptionKey {
    TaskOption option;
    const char* name;   // the key in the settings file
    const char* label;  // the dialog's label
    const char* help;   // the short explanation under the field
    TaskOptionKind kind = TaskOptionKind::text;
    std::array<const char*, 3> choices = {};  // for a choice: its values, the default first
    // Why a value typed by the user is refused (GBK, for people); nothing when it is fine. Null
    // for keys that take any text.
    std::optional<std::string> (*check)(std::string_view value) = nullptr;
};

std::span<const TaskOptionKey> taskOptionKeys();
const TaskOptionKey& taskOptionKey(TaskOption option);
// The key's name in the settings file, GBK.
const std::string& taskOptionName(TaskOption option);
// Why `value` (GBK) cannot be the option's value; nothing when it can.
std::optional<std::string> checkTaskOption(TaskOption option, std::string_view value);

// What the trigger and the range keys mean, read forgivingly: a value this version does not know
// counts as the key's default, and stays in the file as it is.
enum class TriggerMode { appear, disappear, newLines };
enum class AfterHit { switchOff, keepGoing };
TriggerMode triggerMode(const TaskOptions& options);
AfterHit afterHit(const TaskOptions& options);
bool optionFlag(const TaskOptions& options, TaskOption option);

}  // namespace qv
