#include "search/css_selector.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "text/codepage.h"

namespace qv {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNameByte(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` between two `mark`s. (Built by appending: GCC 12 warns wrongly of overlapping copies in
// the same expression written with operator+.)
std::string between(char mark, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += mark;
    out += text;
    out += mark;
    return out;
}

// An XPath 1.0 string literal for `text`, which has no escapes: a quote of the other kind, or
// concat() of pieces when it holds both.
std::string literal(std::string_view text) {
    if (text.find('\'') == std::string_view::npos) return between('\'', text);
    if (text.find('"') == std::string_view::npos) return between('"', text);
    std::string out = "concat(";
    std::size_t start = 0;
    for (std::size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'', start)) {
        if (quote > start) out += between('\'', text.substr(start, quote - start)) + ",";
        out += "\"'\",";
        start = quote + 1;
    }
    out += between('\'', text.substr(start)) + ")";
    return out;
}

// "word" as one of the white-space separated words of `expr` (a class list).
std::string hasWord(const std::string& expr, std::string_view word) {
    return "contains(concat(' ',normalize-space(" + expr + "),' ')," + literal(between(' ', word)) + ")";
}

// Whether every character of `utf8` is one an XPath expression can hold (XML's characters): no
// control characters but tab and line breaks, no U+FFFE or U+FFFF, well-formed.
bool canBeWritten(std::string_view utf8) {
    const std::optional<std::u32string> characters = utf8ToUtf32(utf8);
    if (!characters) return false;
    for (const char32_t c : *characters) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

class Translator {
public:
    explicit Translator(std::string_view css) : m_css(css) {}

    CssTranslation run() {
        if (!canBeWritten(m_css)) return fail("选择器含有控制字符或无效的字符");
        skipWhite();
        if (atEnd()) return fail("选择器是空的");
        std::string xpath;
        while (true) {
            std::optional<std::string> complex = complexSelector();
            if (!complex) return {{}, m_error};
            if (!xpath.empty()) xpath += " | ";
            xpath += *complex;
            skipWhite();
            if (atEnd()) break;
            if (peek() != ',') return unexpected();
            ++m_pos;
            skipWhite();
            if (atEnd()) return fail("逗号后面缺少选择器");
        }
        return {xpath, {}};
    }

private:
    std::optional<std::string> complexSelector() {
        std::optional<std::string> first = compound("//", true);
        if (!first) return std::nullopt;
        std::string xpath = *first;
        while (true) {
            const std::size_t before = m_pos;
            skipWhite();
            const bool spaced = m_pos > before;
            if (atEnd() || peek() == ',') return xpath;
            char combinator = ' ';
            if (peek() == '>' || peek() == '+' || peek() == '~') {
                combinator = peek();
                ++m_pos;
                skipWhite();
            } else if (!spaced) {
                unexpected();
                return std::nullopt;
            }
            if (atEnd() || peek() == ',' || peek() == '>' || peek() == '+' || peek() == '~') {
                m_error = utf8ToGbk(std::string("“") + combinator + "”后面缺少元素");
                return std::nullopt;
            }
            std::optional<std::string> step;
            switch (combinator) {
                case '>':
                    step = compound("/", true);
                    break;
                case '+':
                    step = compound("/following-sibling::*[1]", false);
                    break;
                case '~':
                    step = compound("/following-sibling::", true);
                    break;
                default:
                    step = compound("//", true);
                    break;
            }
            if (!step) return std::nullopt;
            xpath += *step;
        }
    }

    // One compound selector after `axis`. With `nameOnAxis` the element name follows the axis
    // ("//div"); without, the axis already picks the element and the name becomes a test of it.
    std::optional<std::string> compound(const std::string& axis, bool nameOnAxis) {
        std::string name = "*";
        bool any = false;
        if (!atEnd() && peek() == '*') {
            ++m_pos;
            any = true;
        } else if (!atEnd() && isNameByte(peek())) {
            std::optional<std::string> ident = identifier("元素名");
            if (!ident || !checkName(*ident)) return std::nullopt;
            name = lowered(*ident);
            any = true;
        }
        std::string predicates;
        while (!atEnd()) {
            const char c = peek();
            std::optional<std::string> predicate;
            if (c == '.' || c == '#') {
                ++m_pos;
                std::optional<std::string> value = identifier(c == '.' ? "类名" : "id");
                if (!value) return std::nullopt;
                predicate = c == '.' ? hasWord("@class", *value) : "@id=" + literal(*value);
            } else if (c == '[') {
                predicate = attribute();
            } else if (c == ':') {
                predicate = pseudoClass();
            } else {
                break;
            }
            if (!predicate) return std::nullopt;
            predicates += "[" + *predicate + "]";
            any = true;
        }
        if (!any) {
            unexpected();
            return std::nullopt;
        }
        if (nameOnAxis) return axis + name + predicates;
        return axis + (name == "*" ? std::string() : "[self::" + name + "]") + predicates;
    }

    std::optional<std::string> attribute() {
        ++m_pos;  // [
        skipWhite();
        std::optional<std::string> ident = identifier("属性名");
        if (!ident || !checkName(*ident)) return std::nullopt;
        const std::string attr = std::string("@").append(lowered(*ident));
        skipWhite();
        if (atEnd()) return failOpt("方括号没有闭合");
        if (peek() == ']') {
            ++m_pos;
            return attr;
        }
        std::string op;
        if (peek() != '=') {
            op = peek();
            ++m_pos;
            if (op.find_first_of("~^$*") == std::string::npos || atEnd() || peek() != '=') {
                --m_pos;
                unexpected();
                return std::nullopt;
            }
        }
        ++m_pos;  // =
        skipWhite();
        if (atEnd()) return failOpt("方括号没有闭合");
        std::optional<std::string> value = peek() == '"' || peek() == '\'' ? quoted() : identifier("属性值");
        if (!value) return std::nullopt;
        skipWhite();
        if (atEnd() || peek() != ']') {
            if (atEnd()) return failOpt("方括号没有闭合");
            unexpected();
            return std::nullopt;
        }
        ++m_pos;
        // As in CSS, an empty value for ^=, $=, *= and ~= matches nothing.
        if (op.empty()) return attr + "=" + literal(*value);
        if (value->empty() || (op == "~" && value->find_first_of(" \t\n\r\f") != std::string::npos)) {
            return std::string("false()");
        }
        if (op == "~") return hasWord(attr, *value);
        if (op == "^") return "starts-with(" + attr + "," + literal(*value) + ")";
        if (op == "*") return "contains(" + attr + "," + literal(*value) + ")";
        return "substring(" + attr + ",string-length(" + attr + ")-string-length(" + literal(*value) +
               ")+1)=" + literal(*value);
    }

    std::optional<std::string> pseudoClass() {
        const std::size_t start = m_pos;
        ++m_pos;  // :
        std::string name;
        while (!atEnd() && (isAsciiLetter(peek()) || peek() == '-')) name += lowerAscii(m_css[m_pos++]);
        if (name == "first-child") return std::string("not(preceding-sibling::*)");
        if (name == "last-child") return std::string("not(following-sibling::*)");
        if (name == "nth-child" && !atEnd() && peek() == '(') {
            ++m_pos;
            skipWhite();
            std::uint64_t n = 0;
            const std::size_t digits = m_pos;
            while (!atEnd() && isAsciiDigit(peek()) && n < 1000000000)
                n = n * 10 + static_cast<unsigned>(m_css[m_pos++] - '0');
            skipWhite();
            if (m_pos == digits || n == 0 || atEnd() || peek() != ')') {
                return failOpt(":nth-child() 的括号里只能是正整数，如 :nth-child(2)");
            }
            ++m_pos;
            return "count(preceding-sibling::*)=" + std::to_string(n - 1);
        }
        std::size_t end = m_pos;
        while (end < m_css.size() && !isWhite(m_css[end]) && m_css[end] != ',' && m_css[end] != '>') ++end;
        return failOpt("不支持的伪类“" + std::string(m_css.substr(start, end - start)) +
                       "”，只支持 :first-child、:last-child、:nth-child(N)");
    }

    // A name or bare value: letters, digits, "-", "_", any character beyond ASCII, and whatever a
    // backslash escapes.
    std::optional<std::string> identifier(const char* what) {
        std::string out;
        while (!atEnd()) {
            if (peek() == '\\') {
                ++m_pos;
                if (atEnd()) return failOpt("反斜杠后面缺少字符");
                out += m_css[m_pos++];
                while (!atEnd() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) out += m_css[m_pos++];
            } else if (isNameByte(peek())) {
                out += m_css[m_pos++];
            } else {
                break;
            }
        }
        if (out.empty()) {
            if (atEnd()) return failOpt(std::string("选择器在末尾缺少") + what);
            unexpected();
            return std::nullopt;
        }
        return out;
    }

    std::optional<std::string> quoted() {
        const char quote = m_css[m_pos++];
        std::string out;
        while (!atEnd() && peek() != quote) {
            if (peek() == '\\' && m_pos + 1 < m_css.size()) ++m_pos;
            out += m_css[m_pos++];
        }
        if (atEnd()) return failOpt("引号没有闭合");
        ++m_pos;
        return out;
    }

    // Element and attribute names become XPath names. libxml2's HTML parser reads only ASCII names,
    // and its XPath takes a name that starts with a letter or "_".
    bool checkName(const std::string& name) {
        const auto nameByte = [](char c) {
            return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_' || c == '.';
        };
        if (!std::all_of(name.begin(), name.end(), nameByte)) {
            m_error = utf8ToGbk("名称“" + name + "”只能用英文字母、数字、“-”和“_”");
            return false;
        }
        if (!isAsciiLetter(name[0]) && name[0] != '_') {
            m_error = utf8ToGbk("名称“" + name + "”须以英文字母开头");
            return false;
        }
        return true;
    }

    static std::string lowered(std::string name) {
        for (char& c : name) c = lowerAscii(c);
        return name;
    }

    bool atEnd() const { return m_pos >= m_css.size(); }
    char peek() const { return m_css[m_pos]; }
    void skipWhite() {
        while (!atEnd() && isWhite(peek())) ++m_pos;
    }

    CssTranslation fail(const std::string& utf8) { return {{}, utf8ToGbk(utf8)}; }
    std::optional<std::string> failOpt(const std::string& utf8) {
        m_error = utf8ToGbk(utf8);
        return std::nullopt;
    }
    // Names the character the reading stopped at, counted in characters from 1.
    CssTranslation unexpected() {
        std::size_t number = 0;
        for (std::size_t i = 0; i <= m_pos && i < m_css.size(); ++i) {
            if ((static_cast<unsigned char>(m_css[i]) & 0xC0) != 0x80) ++number;
        }
        std::size_t end = m_pos + 1;
        while (end < m_css.size() && (static_cast<unsigned char>(m_css[end]) & 0xC0) == 0x80) ++end;
        m_error = utf8ToGbk("选择器第" + std::to_string(number) + "个字符“" +
                            std::string(m_css.substr(m_pos, end - m_pos)) + "”不合规则");
        return {{}, m_error};
    }

    std::string_view m_css;
    std::size_t m_pos = 0;
    std::string m_error;  // GBK
};

}  // namespace

CssTranslation cssToXPath(std::string_view selectorUtf8) { return Translator(selectorUtf8).run(); }

}  // namespace qv
