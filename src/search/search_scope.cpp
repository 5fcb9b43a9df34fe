#include "search/search_scope.h"

#include "search/json_path.h"
#include "search/page_selector.h"
#include "search/search_settings.h"
#include "search/visible_text.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {

namespace {

ScopedText markerFailure(ScopeFault kind, const std::string& key, std::string_view marker,
                         const char* reason) {
    return {{}, ScopeFailure{ScopeStep::markers, kind, settingText(key, marker), utf8ToGbk(reason)}};
}

}  // namespace

ScopedText cutBetweenMarkers(std::string_view textGbk, std::string_view startMarker,
                             std::string_view endMarker) {
    const SearchSettingKeys& keys = searchSettingKeys();
    std::size_t begin = 0;
    if (!startMarker.empty()) {
        const std::size_t at = findText(textGbk, startMarker);
        if (at == npos)
            return markerFailure(ScopeFault::startMarkerMissing, keys.start, startMarker, "找不到起始标记");
        begin = at + startMarker.size();
    }
    std::size_t end = textGbk.size();
    if (!endMarker.empty()) {
        end = findText(textGbk, endMarker, begin);
        if (end == npos) {
            return markerFailure(ScopeFault::endMarkerMissing, keys.end, endMarker,
                                 startMarker.empty() ? "找不到结束标记" : "起始标记之后找不到结束标记");
        }
    }
    return {std::string(textGbk.substr(begin, end - begin)), std::nullopt};
}

ScopedText searchedText(std::string_view pageGbk, const SearchScope& scope) {
    ScopedText current;
    std::string_view text = pageGbk;
    if (!scope.jsonPath.empty()) {
        current = jsonValueText(text, scope.jsonPath);
        if (current.failure) return current;
        text = current.text;
    }
    ScopedText narrowed;
    if (!scope.selector.empty()) {
        narrowed = selectedText(text, scope.selector, scope.range);
    } else if (scope.range == SearchRange::visibleText) {
        narrowed.text = visibleText(text);
    } else {
        narrowed.text = std::string(text);
    }
    if (narrowed.failure || (scope.startMarker.empty() && scope.endMarker.empty())) return narrowed;
    return cutBetweenMarkers(narrowed.text, scope.startMarker, scope.endMarker);
}

}  // namespace qv
