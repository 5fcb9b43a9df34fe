#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "search/search_scope.h"

namespace qv {

// The XPath that a 选择器 setting (GBK) stands for: the setting itself when it starts with "/" or
// "(", else its CSS selector translated. The XPath is UTF-8, the reason for none GBK.
struct SelectorXPath {
    std::string xpath;
    std::string error;
};
SelectorXPath selectorXPath(std::string_view selectorGbk);

// Why libxml2 does not compile `xpathUtf8` (GBK, with where it stopped reading), or nothing.
std::optional<std::string> xpathError(std::string_view xpathUtf8);

// For the settings dialog: why the selector cannot be used (GBK), or nothing. No selector is fine.
std::optional<std::string> checkSelector(std::string_view selectorGbk);

// What `selectorGbk` picks of the HTML page `pageGbk`, the page parsed into a tree by libxml2's HTML
// parser (character references read as rewriteHtmlReferences reads them).
// - Each element picked gives its visible text when `range` is the visible text, else its markup
//   as libxml2 writes it back (attributes in double quotes, tags the page left open closed,
//   references as characters); an attribute or a text node gives its value; "/" gives the whole
//   tree; an XPath that yields a string, number or truth value gives that.
// - An element inside one picked before it is left out, so nested lists do not repeat their text.
// - The pieces are joined by line breaks, in the page's order.
// Matching nothing is a failure, never empty text; an element that is there but holds no text
// gives the empty text.
ScopedText selectedText(std::string_view pageGbk, std::string_view selectorGbk, SearchRange range);

}  // namespace qv
