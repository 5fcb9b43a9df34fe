#include "search/visible_text.h"

#include <cstring>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include "search/html_references.h"
#include "search/libxml_support.h"
#include "search/visible_text_writer.h"
#include "text/codepage.h"

namespace qv {

namespace {

struct ParserDeleter {
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

std::string_view view(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
std::string_view view(const xmlChar* text, int length) {
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

// The writer, and how many elements are open: text outside every element is text the tree that
// selectors use has no place for and drops, so it is dropped here too. (libxml2 gives it for a "<"
// that begins no tag after the page's last end tag.)
struct Reading {
    VisibleTextWriter writer;
    int openElements = 0;
};

Reading& readingOf(void* context) { return *static_cast<Reading*>(context); }

void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    bool hidden = false;
    for (const xmlChar** a = attributes; a != nullptr && *a != nullptr; a += 2) {
        hidden =
            hidden || VisibleTextWriter::hides(view(a[0]), a[1] != nullptr ? view(a[1]) : std::string_view());
    }
    Reading& reading = readingOf(context);
    ++reading.openElements;
    reading.writer.startElement(view(name), hidden);
}

void onEnd(void* context, const xmlChar* name) {
    Reading& reading = readingOf(context);
    --reading.openElements;
    reading.writer.endElement(view(name));
}

void onText(void* context, const xmlChar* text, int length) {
    Reading& reading = readingOf(context);
    if (reading.openElements > 0) reading.writer.text(view(text, length));
}

}  // namespace

std::string visibleText(std::string_view pageGbk) {
    LibxmlErrors errors;  // a broken page is no error here; the reports only go quiet
    Reading reading;
    {
        std::unique_ptr<htmlParserCtxt, ParserDeleter> parser;
        {
            // The parser keeps a copy of its input; the page's UTF-8 form goes before the parse.
            const std::string utf8 = rewriteHtmlReferences(parserInput(pageGbk));
            parser.reset(htmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())));
        }
        if (!parser) return {};
        // Only these events: no tree is built.
        htmlSAXHandler& handler = *parser->sax;
        std::memset(&handler, 0, sizeof handler);
        handler.startElement = onStart;
        handler.endElement = onEnd;
        handler.characters = onText;
        // White space the parser calls ignorable still shows as a space between inline elements;
        // the tree that selectors use keeps it the same way, so both give the same text.
        handler.ignorableWhitespace = onText;
        // Script and style contents come as CDATA blocks; they show nothing.
        handler.cdataBlock = [](void*, const xmlChar*, int) {};
        parser->userData = &reading;
        htmlCtxtUseOptions(parser.get(), htmlParseOptions());
        xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(parser.get());
    }
    return utf8ToGbk(reading.writer.utf8());
}

}  // namespace qv
