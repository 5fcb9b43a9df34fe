#include "search/search_settings.h"

#include "text/codepage.h"

namespace qv {

namespace {

struct ValueTexts {
    std::string source = utf8ToGbk("源码");
    std::string visibleText = utf8ToGbk("可见文字");
    std::string ignore = utf8ToGbk("忽略");
    std::string keep = utf8ToGbk("区分");
};

const ValueTexts& valueTexts() {
    static const ValueTexts texts;
    return texts;
}

}  // namespace

const SearchSettingKeys& searchSettingKeys() {
    static const SearchSettingKeys keys{utf8ToGbk("范围"),
                                        utf8ToGbk("全半角"),
                                        utf8ToGbk("大小写"),
                                        utf8ToGbk("起"),
                                        utf8ToGbk("止"),
                                        utf8ToGbk("选择器"),
                                        "json"};
    return keys;
}

std::optional<SearchRange> parseSearchRange(std::string_view value) {
    if (value.empty() || value == valueTexts().source) return SearchRange::source;
    if (value == valueTexts().visibleText) return SearchRange::visibleText;
    return std::nullopt;
}

const std::string& searchRangeText(SearchRange range) {
    return range == SearchRange::visibleText ? valueTexts().visibleText : valueTexts().source;
}

std::optional<bool> parseIgnoreCase(std::string_view value) {
    if (value.empty() || value == valueTexts().keep) return false;
    if (value == valueTexts().ignore) return true;
    return std::nullopt;
}

const std::string& ignoreCaseText(bool ignore) { return ignore ? valueTexts().ignore : valueTexts().keep; }

std::string settingText(const std::string& key, std::string_view value) {
    std::string text = key;
    text += '=';
    text += value;
    return text;
}

}  // namespace qv
