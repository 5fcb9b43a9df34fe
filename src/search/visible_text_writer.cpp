#include "search/visible_text_writer.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

enum class Kind { inlined, block, cell, lineBreak, preformatted, hidden };

struct ElementKind {
    std::string_view name;
    Kind kind;
};

// Sorted by name. Everything not listed runs inline.
constexpr ElementKind kElementKinds[] = {
    {"address", Kind::block},
    {"article", Kind::block},
    {"aside", Kind::block},
    {"blockquote", Kind::block},
    {"body", Kind::block},
    {"br", Kind::lineBreak},
    {"caption", Kind::block},
    {"center", Kind::block},
    {"datalist", Kind::hidden},
    {"dd", Kind::block},
    {"details", Kind::block},
    {"dialog", Kind::block},
    {"dir", Kind::block},
    {"div", Kind::block},
    {"dl", Kind::block},
    {"dt", Kind::block},
    {"fieldset", Kind::block},
    {"figcaption", Kind::block},
    {"figure", Kind::block},
    {"footer", Kind::block},
    {"form", Kind::block},
    {"frameset", Kind::block},
    {"h1", Kind::block},
    {"h2", Kind::block},
    {"h3", Kind::block},
    {"h4", Kind::block},
    {"h5", Kind::block},
    {"h6", Kind::block},
    {"header", Kind::block},
    {"hgroup", Kind::block},
    {"hr", Kind::block},
    {"html", Kind::block},
    {"iframe", Kind::hidden},
    {"legend", Kind::block},
    {"li", Kind::block},
    {"listing", Kind::preformatted},
    {"main", Kind::block},
    {"menu", Kind::block},
    {"nav", Kind::block},
    {"noembed", Kind::hidden},
    {"noframes", Kind::hidden},
    {"noscript", Kind::hidden},
    {"ol", Kind::block},
    {"optgroup", Kind::block},
    {"option", Kind::block},
    {"p", Kind::block},
    {"plaintext", Kind::preformatted},
    {"pre", Kind::preformatted},
    {"script", Kind::hidden},
    {"section", Kind::block},
    {"select", Kind::block},
    {"style", Kind::hidden},
    {"summary", Kind::block},
    {"table", Kind::block},
    {"tbody", Kind::block},
    {"td", Kind::cell},
    {"template", Kind::hidden},
    {"textarea", Kind::preformatted},
    {"tfoot", Kind::block},
    {"th", Kind::cell},
    {"thead", Kind::block},
    {"title", Kind::block},
    {"tr", Kind::block},
    {"ul", Kind::block},
    {"xmp", Kind::preformatted},
};

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kElementKinds); ++i) {
        if (!(kElementKinds[i - 1].name < kElementKinds[i].name)) return false;
    }
    return true;
}
static_assert(sortedByName(), "kElementKinds is searched by halving");

// A prefixed name ("o:p", as word processors write) counts by the part after the colon, as
// libxml2's tree keeps it, so that the streamed text and a selector's agree.
Kind kindOf(std::string_view name) {
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    const auto it = std::lower_bound(std::begin(kElementKinds), std::end(kElementKinds), name,
                                     [](const ElementKind& e, std::string_view n) { return e.name < n; });
    return it != std::end(kElementKinds) && it->name == name ? it->kind : Kind::inlined;
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes that may begin something the plain copy must not take as it is: white space, and the lead
// bytes of the no-break space, the invisible characters and the byte order mark.
bool needsLook(unsigned char c) { return isBlank(c) || c == 0xC2 || c == 0xE2 || c == 0xEF; }

// The length of the character at `pos` when it shows nothing, else 0.
std::size_t invisibleLength(std::string_view s, std::size_t pos) {
    const auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    const unsigned char c = at(pos);
    if (c == 0xC2 && at(pos + 1) == 0xAD) return 2;  // soft hyphen
    if (c == 0xE2 && at(pos + 1) == 0x80 && at(pos + 2) >= 0x8B && at(pos + 2) <= 0x8D)
        return 3;                                                           // ZWSP, ZWNJ, ZWJ
    if (c == 0xE2 && at(pos + 1) == 0x81 && at(pos + 2) == 0xA0) return 3;  // word joiner
    if (c == 0xEF && at(pos + 1) == 0xBB && at(pos + 2) == 0xBF) return 3;  // byte order mark
    return 0;
}

}  // namespace

bool VisibleTextWriter::hides(std::string_view attribute, std::string_view value) {
    if (attribute == "hidden") return true;
    if (attribute != "style") return false;
    // "display: none", in any case and spacing, and "display:none !important".
    std::string compact;
    for (const char c : value) {
        if (!isBlank(static_cast<unsigned char>(c)))
            compact += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (std::size_t at = compact.find("display:none"); at != std::string::npos;
         at = compact.find("display:none", at + 1)) {
        const bool startsDeclaration = at == 0 || compact[at - 1] == ';' || compact[at - 1] == '{';
        const std::size_t end = at + std::string_view("display:none").size();
        const bool endsDeclaration = end == compact.size() || compact[end] == ';' || compact[end] == '!';
        if (startsDeclaration && endsDeclaration) return true;
    }
    return false;
}

void VisibleTextWriter::startElement(std::string_view name, bool hidden) {
    const Kind kind = kindOf(name);
    if (m_skipDepth > 0 || hidden || kind == Kind::hidden) {
        ++m_skipDepth;
        return;
    }
    switch (kind) {
        case Kind::preformatted:
            ++m_preDepth;
            m_pendingBreak = true;
            break;
        case Kind::block:
        case Kind::lineBreak:
            m_pendingBreak = true;
            break;
        case Kind::cell:
            m_pendingSpace = true;
            break;
        default:
            break;
    }
}

void VisibleTextWriter::endElement(std::string_view name) {
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    switch (kindOf(name)) {
        case Kind::preformatted:
            m_preDepth = std::max(0, m_preDepth - 1);
            m_pendingBreak = true;
            break;
        case Kind::block:
            m_pendingBreak = true;
            break;
        case Kind::cell:
            m_pendingSpace = true;
            break;
        default:
            break;
    }
}

void VisibleTextWriter::flushPending() {
    if (!m_out.empty()) {
        if (m_pendingBreak) {
            m_out += '\n';
        } else if (m_pendingSpace && m_out.back() != '\n') {
            m_out += ' ';
        }
    }
    m_pendingBreak = false;
    m_pendingSpace = false;
}

void VisibleTextWriter::text(std::string_view utf8) {
    if (m_skipDepth > 0) return;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // The longest stretch that is copied as it is.
        std::size_t end = pos;
        while (end < utf8.size() && !needsLook(static_cast<unsigned char>(utf8[end]))) ++end;
        if (end > pos) {
            flushPending();
            m_out.append(utf8.substr(pos, end - pos));
            pos = end;
            continue;
        }
        const auto c = static_cast<unsigned char>(utf8[pos]);
        if (isBlank(c)) {
            (c == '\n' && m_preDepth > 0 ? m_pendingBreak : m_pendingSpace) = true;
            ++pos;
        } else if (c == 0xC2 && pos + 1 < utf8.size() && static_cast<unsigned char>(utf8[pos + 1]) == 0xA0) {
            m_pendingSpace = true;  // the no-break space reads as a plain one
            pos += 2;
        } else if (const std::size_t skip = invisibleLength(utf8, pos); skip > 0) {
            pos += skip;
        } else {
            flushPending();
            m_out += utf8[pos];
            ++pos;
        }
    }
}

}  // namespace qv
