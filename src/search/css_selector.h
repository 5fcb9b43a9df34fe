#pragma once

#include <string>
#include <string_view>

namespace qv {

// A CSS selector turned into the XPath 1.0 expression that picks the same elements of a page parsed
// by libxml2's HTML parser (element and attribute names in lower case, no namespaces).
//
// Understood: type selectors and "*"; .class; #id; [attr], [attr=v], [attr~=v], [attr^=v],
// [attr$=v], [attr*=v] with v bare or quoted; :first-child, :last-child, :nth-child(N); the
// descendant (space), child (>), next-sibling (+) and later-sibling (~) combinators; and lists
// joined by ",". A backslash takes the next character as it is. Anything else is refused with the
// reason, never guessed at.
struct CssTranslation {
    std::string xpath;  // UTF-8; empty when refused
    std::string error;  // GBK, for people; empty when translated
};

CssTranslation cssToXPath(std::string_view selectorUtf8);

}  // namespace qv
