#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Rewrites the character references in the text of an HTML page (UTF-8) into the hexadecimal
// form that the HTML parser decodes without fail, the way a browser reads them:
// - every named reference of HTML, including those added since HTML 4 (&NotEqualTilde;) and the
//   old ones a page may write without ";" (&copy 2024, &nbsp&nbsp);
// - numeric references with or without ";", 128-159 read as Windows-1252 (&#150; is "–"), zero,
//   surrogates and values past U+10FFFF as U+FFFD; control characters, which show nothing, go;
// - an "&" that begins no reference (&bogus;, "&# 1", "& ") stays visible as "&".
// Tags (with their attributes), comments and the contents of script and style pass unchanged, so
// a selected script or element reads as the page wrote it.
class HtmlReferenceRewriter {
public:
    explicit HtmlReferenceRewriter(std::string_view html) : m_html(html) {}

    // Appends the next stretch of the rewritten page, at least `atLeast` bytes unless the page ends
    // first; false once everything was given. A stretch ends only before a "<" or "&" of the text
    // (or at the end), never inside a character, a tag, a comment, a script or a reference.
    bool next(std::string& out, std::size_t atLeast);

private:
    enum class State { data, script, style };

    void reference(std::string& out);
    void markup(std::string& out);
    void rawText(std::string& out);

    std::string_view m_html;
    std::size_t m_pos = 0;
    State m_state = State::data;
};

std::string rewriteHtmlReferences(std::string_view html);

// A page's GBK text as the HTML parser is given it: UTF-8, without the control characters (NUL
// among them) that browsers do not show and that make libxml2's reading depend on where its input
// was cut; a form feed becomes a space.
std::string parserInput(std::string_view pageGbk);

// The character of the named reference `name` ("amp;", "copy"), or nothing. Both code points are
// given for the few references of two; the second is 0 otherwise.
struct ReferenceCharacters {
    char32_t first = 0;
    char32_t second = 0;
};
ReferenceCharacters namedReference(std::string_view name);

}  // namespace qv
