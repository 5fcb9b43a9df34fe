#include "tasks/task_options.h"

#include <algorithm>
#include <vector>

#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

using Kind = TaskOptionKind;

// In the order the dialog shows them.
constexpr TaskOptionKey kKeys[] = {
    {TaskOption::mode,
     "模式",
     "提醒方式",
     "出现：页面含有关键词时提醒；消失：关键词都不在页面上时提醒；新增：出现含关键词的新行时提醒。",
     Kind::choice,
     {"出现", "消失", "新增"}},
    {TaskOption::allKeywords, "全部", "全部关键词",
     "勾选后，“出现”要求每个关键词都在页面上，“消失”要求每个关键词都不在。", Kind::flag},
    {TaskOption::numberCondition, "数值", "数值条件",
     "只在第一个找到的关键词后面的数字满足条件时提醒，例如 <=3999（可用 < <= > >= =）。只用于“出现”。"},
    {TaskOption::excludeWords, "排除词", "排除词",
     "页面含有其中任何一个（用|分割）时不提醒，例如 售罄|下架。"},
    {TaskOption::requiredWords, "必须包含", "必须包含",
     "页面缺少其中任何一个（用|分割）时算作异常而不是结论，可防止登录页、错误页误报。"},
    {TaskOption::afterHit,
     "命中后",
     "命中后",
     "停用：提醒一次后取消启用；继续：保持启用，条件消失后再次出现时再提醒。",
     Kind::choice,
     {"停用", "继续"}},
    {TaskOption::range,
     "范围",
     "搜索范围",
     "源码：搜索网页源代码；可见文字：只搜索浏览器里看得到的文字。",
     Kind::choice,
     {"源码", "可见文字"}},
    {TaskOption::foldWidth, "全半角", "不区分全角半角", "勾选后，全角字母、数字和符号与半角的相同。",
     Kind::flag},
    {TaskOption::letterCase,
     "大小写",
     "英文大小写",
     "忽略：英文字母不区分大小写。",
     Kind::choice,
     {"区分", "忽略"}},
    {TaskOption::startMarker, "起", "起始标记", "只搜索第一个起始标记之后的文字。"},
    {TaskOption::endMarker, "止", "结束标记", "只搜索到起始标记之后第一个结束标记为止。"},
    {TaskOption::selector, "选择器", "选择器",
     "只搜索选中的元素：以 / 或 ( 开头为 XPath，否则为 CSS 选择器，例如 div.price。"},
    {TaskOption::jsonPath, "json", "JSON 路径", "只搜索 JSON 中的一个值，例如 $.data.items[0].stock。"},
    {TaskOption::interval, "间隔", "检测间隔",
     "这个任务自己的间隔，例如 10s、5m、2h（至少5秒）；空着则用主窗口的检测间隔。"},
    {TaskOption::windows, "时段", "检测时段",
     "每周检测的时段，例如 1-5 08:00-18:00;6-7 10:00-12:00（1-7 为周一至周日）。"},
    {TaskOption::deadline, "截止", "截止时间", "到了这个时间自动停用，例如 2026-12-31 18:00。"},
    {TaskOption::push, "推送", "推送到", "推送渠道的名称，用|分割；空着为所有启用的渠道，“无”为不推送。"},
};

static_assert(std::size(kKeys) == kTaskOptionCount, "every option has its key");

// The GBK forms of the texts compared at every check.
struct GbkWords {
    std::string disappear = utf8ToGbk("消失");
    std::string newLines = utf8ToGbk("新增");
    std::string keepGoing = utf8ToGbk("继续");
    std::string ignore = utf8ToGbk("忽略");
};

const GbkWords& words() {
    static const GbkWords gbk;
    return gbk;
}

}  // namespace

bool TaskOptions::empty() const {
    return std::ranges::all_of(m_values, [](const std::string& value) { return value.empty(); });
}

std::span<const TaskOptionKey> taskOptionKeys() { return kKeys; }

const TaskOptionKey& taskOptionKey(TaskOption option) {
    return *std::ranges::find(kKeys, option, &TaskOptionKey::option);
}

const std::string& taskOptionName(TaskOption option) {
    static const auto names = [] {
        std::array<std::string, kTaskOptionCount> gbk;
        for (const TaskOptionKey& key : kKeys)
            gbk[static_cast<std::size_t>(key.option)] = utf8ToGbk(key.name);
        return gbk;
    }();
    return names[static_cast<std::size_t>(option)];
}

std::optional<std::string> checkTaskOption(TaskOption option, std::string_view value) {
    const TaskOptionKey& key = taskOptionKey(option);
    if (value.empty()) return std::nullopt;
    if (key.kind == Kind::choice) {
        for (const char* choice : key.choices) {
            if (choice != nullptr && value == utf8ToGbk(choice)) return std::nullopt;
        }
        return utf8ToGbk("不是可选的值");
    }
    if (key.kind == Kind::flag) {
        return value == truthText(true) || value == truthText(false)
                   ? std::nullopt
                   : std::optional(utf8ToGbk("只能是真或假"));
    }
    return key.check != nullptr ? key.check(value) : std::nullopt;
}

TriggerMode triggerMode(const TaskOptions& options) {
    const std::string& mode = options[TaskOption::mode];
    if (mode == words().disappear) return TriggerMode::disappear;
    if (mode == words().newLines) return TriggerMode::newLines;
    return TriggerMode::appear;
}

AfterHit afterHit(const TaskOptions& options) {
    return options[TaskOption::afterHit] == words().keepGoing ? AfterHit::keepGoing : AfterHit::switchOff;
}

bool optionFlag(const TaskOptions& options, TaskOption option) {
    const std::string& value = options[option];
    if (option == TaskOption::letterCase) return value == words().ignore;
    return value == truthText(true);
}

}  // namespace qv
