#include "search/html_references.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "text/codepage.h"

namespace qv {

namespace {

struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;
};

#include "html_entities.inc"

// What a browser shows for the numeric references 128-159: the Windows-1252 characters of those
// bytes (0 where Windows-1252 has none and the number stands).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr std::size_t kLongestName = 32;  // "CounterClockwiseContourIntegral;"
constexpr char32_t kReplacement = 0xFFFD;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

char32_t numericCharacter(char32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) return kWindows1252[value - 0x80];
    return value;
}

void appendCharacter(std::string& out, char32_t c) {
    if (c == '\f') {
        out += ' ';
        return;
    }
    // Control characters show nothing; the parser would refuse them anyway.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
        c == 0xFFFF) {
        return;
    }
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "&#x%X;", static_cast<unsigned>(c));
    out.append(buffer, static_cast<std::size_t>(length));
}

// An "&" that begins no reference, in a form the parser cannot take for one.
constexpr std::string_view kAmpersand = "&#38;";

// One pass over a page, copying it to `out` with the references of its text rewritten.
class Rewriter {
public:
    Rewriter(std::string_view html, std::string& out) : m_html(html), m_out(out) {}

    void run();

private:
    enum class State { data, script, style };

    void reference();
    void markup();
    void rawText();

    std::string_view m_html;
    std::string& m_out;
    std::size_t m_pos = 0;
    State m_state = State::data;
};

}  // namespace

ReferenceCharacters namedReference(std::string_view name) {
    const auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                                     [](const NamedReference& r, std::string_view n) { return r.name < n; });
    if (it == std::end(kNamedReferences) || it->name != name) return {};
    return {it->first, it->second};
}

void Rewriter::run() {
    while (m_pos < m_html.size()) {
        if (m_state != State::data) {
            rawText();
            continue;
        }
        std::size_t end = m_pos;
        while (end < m_html.size() && m_html[end] != '<' && m_html[end] != '&') ++end;
        m_out.append(m_html.substr(m_pos, end - m_pos));
        m_pos = end;
        if (m_pos >= m_html.size()) break;
        if (m_html[m_pos] == '&') {
            reference();
        } else {
            markup();
        }
    }
}

void Rewriter::reference() {
    const std::string_view html = m_html;
    std::size_t i = m_pos + 1;
    if (i < html.size() && html[i] == '#') {
        std::size_t j = i + 1;
        const bool hex = j < html.size() && (html[j] == 'x' || html[j] == 'X');
        if (hex) ++j;
        const std::size_t digits = j;
        char32_t value = 0;
        for (int d; j < html.size() && (d = digitValue(html[j], hex)) >= 0; ++j) {
            value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
        }
        if (j == digits) {
            m_out += kAmpersand;
            ++m_pos;
            return;
        }
        if (j < html.size() && html[j] == ';') ++j;
        appendCharacter(m_out, numericCharacter(value));
        m_pos = j;
        return;
    }

    std::size_t j = i;
    while (j < html.size() && j - i < kLongestName && isAsciiAlnum(html[j])) ++j;
    const std::string_view name = html.substr(i, j - i);
    if (!name.empty() && j < html.size() && html[j] == ';') {
        if (const ReferenceCharacters r = namedReference(html.substr(i, j + 1 - i)); r.first != 0) {
            appendCharacter(m_out, r.first);
            if (r.second != 0) appendCharacter(m_out, r.second);
            m_pos = j + 1;
            return;
        }
    }
    // The old references that may go without ";" are looked for as the longest one that starts the
    // name, as a browser does: "&notit;" is "¬it;".
    for (std::size_t length = name.size(); length >= 2; --length) {
        if (const ReferenceCharacters r = namedReference(name.substr(0, length)); r.first != 0) {
            appendCharacter(m_out, r.first);
            if (r.second != 0) appendCharacter(m_out, r.second);
            m_pos = i + length;
            return;
        }
    }
    m_out += kAmpersand;
    ++m_pos;
}

void Rewriter::markup() {
    const std::string_view html = m_html;
    const std::size_t start = m_pos;
    const auto copyTo = [&](std::size_t end) {
        end = std::min(end, html.size());
        m_out.append(html.substr(start, end - start));
        m_pos = end;
    };
    const auto through = [&](std::string_view what, std::size_t from) {
        const std::size_t at = html.find(what, from);
        return at == std::string_view::npos ? html.size() : at + what.size();
    };
    const char second = start + 1 < html.size() ? html[start + 1] : '\0';
    if (html.substr(start, 4) == "<!--") {
        copyTo(through("-->", start + 4));
    } else if (isAsciiLetter(second)) {
        std::size_t i = start + 1;
        while (i < html.size() && (isAsciiAlnum(html[i]) || html[i] == '-' || html[i] == ':')) ++i;
        const std::string_view name = html.substr(start + 1, i - start - 1);
        // To the ">" that ends the tag, stepping over quoted attribute values.
        while (i < html.size() && html[i] != '>') {
            if (html[i] == '=') {
                ++i;
                while (i < html.size() &&
                       (html[i] == ' ' || html[i] == '\t' || html[i] == '\n' || html[i] == '\r'))
                    ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    const std::size_t close = html.find(html[i], i + 1);
                    i = close == std::string_view::npos ? html.size() : close + 1;
                }
                continue;
            }
            ++i;
        }
        copyTo(i + 1);
        if (equalsNoCase(name, "script")) m_state = State::script;
        if (equalsNoCase(name, "style")) m_state = State::style;
    } else if (second == '/' && start + 2 < html.size() && isAsciiLetter(html[start + 2])) {
        copyTo(through(">", start + 2));  // an end tag
    } else if (second == '!' && equalsNoCase(html.substr(start + 2, 7), "doctype")) {
        copyTo(through(">", start + 2));
    } else if (second == '/' || second == '!' || second == '?') {
        // "<!x>", "<?x>", "</1>": markup a browser shows nothing of, which libxml2 would show in
        // part as text.
        m_pos = through(">", start + 1);
    } else {
        // A "<" that begins nothing is text; as a reference the parser takes it for text everywhere,
        // also before the first element, where it would drop the bare sign from its tree.
        m_out += "&#x3C;";
        ++m_pos;
    }
}

void Rewriter::rawText() {
    const std::string_view endTag = m_state == State::script ? "</script" : "</style";
    std::size_t at = m_pos;
    while ((at = m_html.find("</", at)) != std::string_view::npos) {
        if (equalsNoCase(m_html.substr(at, endTag.size()), endTag)) break;
        at += 2;
    }
    if (at == std::string_view::npos) at = m_html.size();
    m_out.append(m_html.substr(m_pos, at - m_pos));
    m_pos = at;
    m_state = State::data;
}

std::string rewriteHtmlReferences(std::string_view html) {
    std::string out;
    out.reserve(html.size() + html.size() / 16);
    Rewriter(html, out).run();
    return out;
}

std::string parserInput(std::string_view pageGbk) {
    std::string utf8 = gbkToUtf8(pageGbk);
    const auto dropped = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    };
    utf8.erase(std::remove_if(utf8.begin(), utf8.end(), dropped), utf8.end());
    std::replace(utf8.begin(), utf8.end(), '\f', ' ');
    return utf8;
}

}  // namespace qv
