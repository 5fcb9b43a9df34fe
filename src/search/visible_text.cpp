#include "search/visible_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libxml/HTMLparser.h>

#include "search/html_references.h"
#include "search/libxml_support.h"
#include "search/visible_text_writer.h"
#include "text/codepage.h"

namespace qv {

namespace {

// 64 KB stretches keep the parser's own buffer small; larger ones were no quicker.
constexpr std::size_t kChunkBytes = 64 * 1024;

// The page is UTF-8 by the time the parser sees it, whatever its meta tag says; a parse that
// stops at an error would lose the rest of the text.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;

struct ParserDeleter {
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

std::string_view view(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
std::string_view view(const xmlChar* text, int length) {
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

VisibleTextWriter& writerOf(void* context) { return *static_cast<VisibleTextWriter*>(context); }

void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    bool hidden = false;
    for (const xmlChar** a = attributes; a != nullptr && *a != nullptr; a += 2) {
        hidden = hidden || view(*a) == "hidden";
    }
    writerOf(context).startElement(view(name), hidden);
}

void onEnd(void* context, const xmlChar* name) { writerOf(context).endElement(view(name)); }

void onText(void* context, const xmlChar* text, int length) { writerOf(context).text(view(text, length)); }

}  // namespace

std::string visibleText(std::string_view pageGbk) { return visibleText(pageGbk, kChunkBytes); }

std::string visibleText(std::string_view pageGbk, std::size_t chunkBytes) {
    LibxmlErrors errors;  // a broken page is no error here; the reports only go quiet
    VisibleTextWriter writer;
    {
        htmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        handler.startElement = onStart;
        handler.endElement = onEnd;
        handler.characters = onText;
        handler.ignorableWhitespace = onText;  // white space between inline elements shows as a space
        // Script and style contents come as CDATA blocks, which have no handler: they show nothing.

        const std::unique_ptr<htmlParserCtxt, ParserDeleter> parser(
            htmlCreatePushParserCtxt(&handler, &writer, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8));
        if (!parser) return {};
        htmlCtxtUseOptions(parser.get(), kParseOptions);

        const std::string utf8 = parserInput(pageGbk);
        HtmlReferenceRewriter rewriter(utf8);
        std::string chunk;
        chunk.reserve(std::min(chunkBytes, utf8.size()) + 64);
        while (rewriter.next(chunk, chunkBytes)) {
            htmlParseChunk(parser.get(), chunk.data(), static_cast<int>(chunk.size()), 0);
            chunk.clear();
        }
        htmlParseChunk(parser.get(), nullptr, 0, 1);
    }
    return utf8ToGbk(writer.utf8());
}

}  // namespace qv
