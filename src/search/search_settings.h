#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "search/search_scope.h"
#include "search/text_folding.h"

// The per-task settings of the searched text as a task's block of 配置.ini writes them, so that the
// settings table and the failure texts name them alike. All GBK.
namespace qv {

struct SearchSettingKeys {
    std::string range;       // 范围=源码|可见文字
    std::string width;       // 全半角=真
    std::string letterCase;  // 大小写=忽略
    std::string start;       // 起=
    std::string end;         // 止=
    std::string selector;    // 选择器=
    std::string jsonPath;    // json=
};
const SearchSettingKeys& searchSettingKeys();

// "源码" and "可见文字"; an empty value is the source, anything else is not a range.
std::optional<SearchRange> parseSearchRange(std::string_view value);
const std::string& searchRangeText(SearchRange range);

// 大小写: "忽略" ignores the case of A-Z, "区分" or an empty value keeps it.
std::optional<bool> parseIgnoreCase(std::string_view value);
const std::string& ignoreCaseText(bool ignore);

// "key=value", as a failure names the setting that found nothing.
std::string settingText(const std::string& key, std::string_view value);

}  // namespace qv
