#pragma once

#include <string>
#include <string_view>

namespace qv {

// Builds the text a browser shows from a walk over HTML elements and their text (UTF-8), whether
// the walk comes from the streaming parse of a page or from elements a selector picked.
//
// - script, style, template, noscript, iframe, noembed, noframes, datalist, any element with the
//   `hidden` attribute and any whose own style says display:none show nothing, nor does anything
//   inside them. noscript goes because the browser that shows the page runs its scripts. The title
//   stays: the browser shows it on the tab. Style sheets and scripts that hide things are not run.
// - Block elements (p, div, li, tr, h1-h6, table, section, ...) and <br> break the line; table
//   cells are kept apart by a space.
// - Runs of white space, line breaks of the source and no-break spaces included, become one
//   space; lines carry no space at either end and no line is empty. Inside pre and textarea a
//   line break of the source stays one.
// - Characters that show nothing (soft hyphen, zero-width space and joiners, word joiner, byte
//   order mark) are dropped, so that a page cannot split a word with them.
class VisibleTextWriter {
public:
    // Whether an attribute (its name lower-case) hides its element.
    static bool hides(std::string_view attribute, std::string_view value);

    // `name` lower-case, as the HTML parser gives it; `hidden` when one of its attributes hides it.
    void startElement(std::string_view name, bool hidden);
    void endElement(std::string_view name);
    void text(std::string_view utf8);
    // Starts a new line for whatever comes next: between the elements a selector picked.
    void breakLine() { m_pendingBreak = true; }

    // The text so far, UTF-8.
    const std::string& utf8() const { return m_out; }

private:
    void flushPending();

    std::string m_out;
    int m_skipDepth = 0;  // > 0 inside an element that shows nothing
    int m_preDepth = 0;   // > 0 inside pre, textarea, listing, plaintext
    bool m_pendingSpace = false;
    bool m_pendingBreak = false;
};

}  // namespace qv
