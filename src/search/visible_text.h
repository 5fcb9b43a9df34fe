#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The text a browser shows of an HTML page (GBK in, GBK out; a character GBK lacks becomes "?"),
// line by line: see VisibleTextWriter for what shows and where lines break, and
// HtmlReferenceRewriter for how character references read. Broken markup reads as libxml2's HTML
// parser repairs it, which is close to what browsers do: unclosed elements end with their parent,
// a "<" that begins no tag is text.
//
// The page streams through the parser and no tree is built, so the memory it takes stays a small
// multiple of the page.
std::string visibleText(std::string_view pageGbk);

// The same, fed to the parser in stretches of about `chunkBytes`; the text does not depend on it.
std::string visibleText(std::string_view pageGbk, std::size_t chunkBytes);

}  // namespace qv
