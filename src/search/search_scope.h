#pragma once

#include <optional>
#include <string>
#include <string_view>

// The searched text of a check: which part of a page its keywords are looked for in.
//
// The steps run in this order, each on what the one before it left:
//   1. json=       the value at a JSON path of the body (JSON, or JSONP "callback({...});");
//   2. 选择器=     the elements an XPath or CSS selector picks, each as visible text or as its
//                  markup as 范围 says; without a selector, 范围 alone: the text as it is (源码) or
//                  the text a browser shows (可见文字);
//   3. 起= / 止=   the text between the first start marker and the next end marker after it.
// So a JSON value holding HTML can be narrowed again by 范围 and a selector, and markers cut inside
// what a selector picked. Markers are compared exactly, never folded: they are copied from the
// page. A step that finds nothing fails with its reason; it never gives empty text that would read
// as "no keyword".
namespace qv {

enum class SearchRange { source, visibleText };

// All GBK. An empty text means the step is not used.
struct SearchScope {
    SearchRange range = SearchRange::source;
    std::string startMarker;  // 起: empty starts at the beginning
    std::string endMarker;    // 止: empty runs to the end
    std::string selector;     // XPath when it starts with "/" or "(", else a CSS selector
    std::string jsonPath;     // "$.data.items[0].stock", "$.a[\"中文键\"]"
};

// The step that did not find its part of the page.
enum class ScopeStep { json, selector, markers };

enum class ScopeFault {
    notJson,             // the body is neither JSON nor JSONP
    jsonPathMissing,     // the body is JSON, the path leads nowhere
    badJsonPath,         // the path cannot be read
    badSelector,         // the selector cannot be read or compiled
    selectorError,       // the XPath failed while it ran over the page
    noElement,           // the selector matched nothing
    startMarkerMissing,  // 起 is not in the text
    endMarkerMissing,    // 止 is not after the start marker
};

struct ScopeFailure {
    ScopeStep step = ScopeStep::markers;
    ScopeFault kind = ScopeFault::noElement;
    std::string setting;  // GBK, the setting as written: "选择器=div.price"
    std::string reason;   // GBK, for people; carries the library's own text where one helped
};

struct ScopedText {
    std::string text;  // GBK
    std::optional<ScopeFailure> failure;
};

// The text of `pageGbk` (a decoded page) that the keywords of a task with `scope` are searched in.
ScopedText searchedText(std::string_view pageGbk, const SearchScope& scope);

// The text between the first `startMarker` and the next `endMarker` after it, both found where a
// character begins and compared exactly; an empty marker stands for the start or the end of the
// text. A failure when a marker is missing.
ScopedText cutBetweenMarkers(std::string_view textGbk, std::string_view startMarker,
                             std::string_view endMarker);

}  // namespace qv
