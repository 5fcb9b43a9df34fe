#include "search/page_selector.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/SAX2.h>
#include <libxml/xpath.h>

#include "search/css_selector.h"
#include "search/html_references.h"
#include "search/libxml_support.h"
#include "search/search_settings.h"
#include "search/visible_text_writer.h"
#include "text/codepage.h"

namespace qv {

namespace {

struct ParserDeleter {
    void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct CompiledDeleter {
    void operator()(xmlXPathCompExprPtr expr) const { xmlXPathFreeCompExpr(expr); }
};
struct ContextDeleter {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct ObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
struct OutputDeleter {
    void operator()(xmlOutputBufferPtr buffer) const { xmlOutputBufferClose(buffer); }
};
struct XmlCharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharDeleter>;

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string_view view(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string g(const char* utf8) { return utf8ToGbk(utf8); }

// libxml2's reason, GBK, with the character of the expression where it stopped when it says.
std::string libxmlReason(const char* what, const LibxmlErrors& errors, std::string_view xpath) {
    std::string reason = g(what);
    if (errors.xpathOffset() >= 0) {
        std::size_t characters = 0;
        for (std::size_t i = 0; i < xpath.size() && i < static_cast<std::size_t>(errors.xpathOffset()); ++i) {
            if ((static_cast<unsigned char>(xpath[i]) & 0xC0) != 0x80) ++characters;
        }
        reason += g("第") + std::to_string(characters + 1) + g("个字符处");
    }
    reason += errors.any() ? errors.message() + " (libxml2 " + std::to_string(errors.code()) + ")" : "?";
    return reason;
}

ScopedText failure(ScopeFault kind, std::string_view selectorGbk, std::string reason) {
    return {{},
            ScopeFailure{ScopeStep::selector, kind, settingText(searchSettingKeys().selector, selectorGbk),
                         std::move(reason)}};
}

bool isDocument(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

bool hidden(xmlNodePtr element) {
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
        const std::string_view value = a->children != nullptr && a->children->content != nullptr
                                           ? view(a->children->content)
                                           : std::string_view();
        if (VisibleTextWriter::hides(view(a->name), value)) return true;
    }
    return false;
}

// The visible text of `top` and everything inside it.
void writeVisible(xmlNodePtr top, VisibleTextWriter& writer) {
    const auto enter = [&writer](xmlNodePtr node) {
        switch (node->type) {
            case XML_DOCUMENT_NODE:
            case XML_HTML_DOCUMENT_NODE:
                return true;  // "/": everything the page holds, also past its first root element
            case XML_ELEMENT_NODE:
                writer.startElement(view(node->name), hidden(node));
                return true;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                writer.text(view(node->content));
                return false;
            default:
                return false;
        }
    };
    const auto leave = [&writer](xmlNodePtr node) {
        if (node->type == XML_ELEMENT_NODE) writer.endElement(view(node->name));
    };
    // Walked without recursion: a page may nest elements thousands deep.
    xmlNodePtr node = top;
    while (true) {
        if (enter(node) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (true) {
            leave(node);
            if (node == top) return;
            if (node->next != nullptr) {
                node = node->next;
                break;
            }
            node = node->parent;
        }
    }
}

std::string markupOf(xmlDocPtr doc, xmlNodePtr node) {
    const std::unique_ptr<xmlOutputBuffer, OutputDeleter> buffer(xmlAllocOutputBuffer(nullptr));
    if (!buffer) return {};
    htmlNodeDumpFormatOutput(buffer.get(), doc, node, nullptr, 0);
    xmlOutputBufferFlush(buffer.get());
    return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer.get())),
                       xmlOutputBufferGetSize(buffer.get()));
}

std::string valueOf(xmlNodePtr node) {
    const XmlText text(xmlNodeGetContent(node));
    return std::string(view(text.get()));
}

// The picked nodes, leaving out those inside one picked before them (node sets come in document
// order, so an element comes before what it holds).
std::vector<xmlNodePtr> outermost(xmlNodeSetPtr nodes) {
    std::vector<xmlNodePtr> kept;
    std::unordered_set<xmlNodePtr> taken;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        const xmlNodePtr node = nodes->nodeTab[i];
        bool inside = false;
        if (node->type != XML_ATTRIBUTE_NODE && node->type != XML_NAMESPACE_DECL) {
            for (xmlNodePtr up = node->parent; up != nullptr && !inside; up = up->parent)
                inside = taken.count(up) > 0;
        }
        if (inside || !taken.insert(node).second) continue;
        kept.push_back(node);
    }
    return kept;
}

std::string textOf(xmlDocPtr doc, const std::vector<xmlNodePtr>& nodes, SearchRange range) {
    if (range == SearchRange::visibleText) {
        VisibleTextWriter writer;
        for (const xmlNodePtr node : nodes) {
            writer.breakLine();
            if (node->type == XML_ELEMENT_NODE || isDocument(node)) {
                writeVisible(node, writer);
            } else if (node->type != XML_NAMESPACE_DECL) {
                writer.text(valueOf(node));
            }
        }
        return utf8ToGbk(writer.utf8());
    }
    std::string utf8;
    for (const xmlNodePtr node : nodes) {
        if (!utf8.empty()) utf8 += '\n';
        if (node->type == XML_ELEMENT_NODE) {
            utf8 += markupOf(doc, node);
        } else if (isDocument(node)) {
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
                if (child->type != XML_DTD_NODE) utf8 += markupOf(doc, child);
            }
        } else if (node->type != XML_NAMESPACE_DECL) {
            utf8 += valueOf(node);
        }
    }
    return utf8ToGbk(utf8);
}

std::unique_ptr<xmlDoc, DocDeleter> parsePage(std::string_view pageGbk) {
    const std::string utf8 = rewriteHtmlReferences(parserInput(pageGbk));
    const std::unique_ptr<htmlParserCtxt, ParserDeleter> parser(htmlNewParserCtxt());
    if (!parser) return nullptr;
    // White space the parser calls ignorable stays in the tree, as the streamed visible text keeps
    // it, so that an element's text is the same either way and its markup keeps the page's spaces.
    parser->sax->ignorableWhitespace = xmlSAX2Characters;
    return std::unique_ptr<xmlDoc, DocDeleter>(
        htmlCtxtReadMemory(parser.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                           htmlParseOptions() | HTML_PARSE_COMPACT));
}

}  // namespace

SelectorXPath selectorXPath(std::string_view selectorGbk) {
    const std::string utf8 = gbkToUtf8(selectorGbk);
    std::size_t first = 0;
    while (first < utf8.size() && (utf8[first] == ' ' || utf8[first] == '\t')) ++first;
    if (first < utf8.size() && (utf8[first] == '/' || utf8[first] == '(')) return {utf8, {}};
    CssTranslation css = cssToXPath(utf8);
    return {std::move(css.xpath), std::move(css.error)};
}

std::optional<std::string> xpathError(std::string_view xpathUtf8) {
    LibxmlErrors errors;
    const std::string xpath(xpathUtf8);
    const std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> compiled(xmlXPathCompile(xml(xpath.c_str())));
    if (compiled) return std::nullopt;
    return libxmlReason("XPath有误：", errors, xpath);
}

std::optional<std::string> checkSelector(std::string_view selectorGbk) {
    if (selectorGbk.empty()) return std::nullopt;
    const SelectorXPath selector = selectorXPath(selectorGbk);
    if (!selector.error.empty()) return selector.error;
    return xpathError(selector.xpath);
}

ScopedText selectedText(std::string_view pageGbk, std::string_view selectorGbk, SearchRange range) {
    const SelectorXPath selector = selectorXPath(selectorGbk);
    if (!selector.error.empty()) return failure(ScopeFault::badSelector, selectorGbk, selector.error);

    LibxmlErrors compileErrors;
    const std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> compiled(
        xmlXPathCompile(xml(selector.xpath.c_str())));
    if (!compiled) {
        return failure(ScopeFault::badSelector, selectorGbk,
                       libxmlReason("XPath有误：", compileErrors, selector.xpath));
    }

    const std::unique_ptr<xmlDoc, DocDeleter> doc = parsePage(pageGbk);
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        return failure(ScopeFault::noElement, selectorGbk, g("网页没有内容"));
    }
    const std::unique_ptr<xmlXPathContext, ContextDeleter> context(xmlXPathNewContext(doc.get()));
    if (!context) return failure(ScopeFault::selectorError, selectorGbk, g("XPath无法运行：内存不足"));

    LibxmlErrors runErrors;
    const std::unique_ptr<xmlXPathObject, ObjectDeleter> result(
        xmlXPathCompiledEval(compiled.get(), context.get()));
    if (!result) {
        return failure(ScopeFault::selectorError, selectorGbk,
                       libxmlReason("XPath运行出错：", runErrors, {}));
    }
    if (result->type != XPATH_NODESET) {
        const XmlText text(xmlXPathCastToString(result.get()));
        return {utf8ToGbk(view(text.get())), std::nullopt};
    }
    if (result->nodesetval == nullptr || result->nodesetval->nodeNr == 0) {
        return failure(ScopeFault::noElement, selectorGbk, g("网页中没有符合选择器的元素"));
    }
    return {textOf(doc.get(), outermost(result->nodesetval), range), std::nullopt};
}

}  // namespace qv
