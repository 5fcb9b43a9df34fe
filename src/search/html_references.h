#pragma once

#include <string>
#include <string_view>

namespace qv {

// The HTML page `html` (UTF-8) with the character references of its text rewritten into the
// hexadecimal form that libxml2's HTML parser decodes without fail, read the way a browser reads
// them:
// - every named reference of HTML, including those added since HTML 4 (&NotEqualTilde;) and the
//   old ones a page may write without ";" (&copy 2024, &nbsp&nbsp);
// - numeric references with or without ";", 128-159 read as Windows-1252 (&#150; is "–"), zero,
//   surrogates and values past U+10FFFF as U+FFFD; control characters, which show nothing, go;
// - an "&" that begins no reference (&bogus;, "&# 1", "& ") stays visible as "&".
// Tags (with their attributes), comments, the doctype and the contents of script and style pass
// unchanged, so a selected script or element reads as the page wrote it. Other markup that a
// browser shows nothing of ("<!x>", "<?xml ...?>", "</1>") is left out.
std::string rewriteHtmlReferences(std::string_view html);

// A page's GBK text as the HTML parser is given it: UTF-8, without the control characters that
// browsers do not show (a NUL would end libxml2's reading early); a form feed becomes a space.
std::string parserInput(std::string_view pageGbk);

// The character of the named reference `name` ("amp;", "copy"), or nothing. Both code points are
// given for the few references of two; the second is 0 otherwise.
struct ReferenceCharacters {
    char32_t first = 0;
    char32_t second = 0;
};
ReferenceCharacters namedReference(std::string_view name);

}  // namespace qv
