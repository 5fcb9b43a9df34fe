#pragma once

#include <string>
#include <string_view>

namespace qv {

// The text a browser shows of an HTML page (GBK in, GBK out; a character GBK lacks becomes "?"),
// line by line: see VisibleTextWriter for what shows and where lines break, and
// rewriteHtmlReferences for how character references read. Broken markup reads as libxml2's HTML
// parser repairs it, which is close to what browsers do: unclosed elements end with their parent,
// a "<" that begins no tag is text.
//
// The parser reads the page's UTF-8 form and reports elements and text as it goes; no tree is
// built, so the memory it takes stays a small multiple of the page (3.4 times a 10 MB page, where
// the tree takes 16). libxml2's push parser, fed in pieces, was tried first: on broken markup its
// text depended on where the pieces were cut. A selector's tree comes from the same parse, so the
// visible text of the whole page is the visible text of the tree's "/".
std::string visibleText(std::string_view pageGbk);

}  // namespace qv
