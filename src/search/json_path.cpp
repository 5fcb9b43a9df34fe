#include "search/json_path.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <nlohmann/json.hpp>

#include "search/search_settings.h"
#include "text/codepage.h"

namespace qv {

namespace {

using Json = nlohmann::json;

std::string g(const std::string& utf8) { return utf8ToGbk(utf8); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t characterNumber(std::string_view utf8, std::size_t byte) {
    std::size_t number = 0;
    for (std::size_t i = 0; i <= byte && i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++number;
    }
    return number;
}

// Walks the SAX events of a JSON text and keeps the value at one path: a scalar as its text, an
// object or array written again as compact JSON. Stops the parse as soon as the value is whole.
class PathFinder {
public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    explicit PathFinder(const std::vector<JsonPathStep>& steps) : m_steps(steps) {}

    bool null() { return scalar("null", false); }
    bool boolean(bool value) { return scalar(value ? "true" : "false", false); }
    bool number_integer(number_integer_t value) { return scalar(std::to_string(value), false); }
    bool number_unsigned(number_unsigned_t value) { return scalar(std::to_string(value), false); }
    bool number_float(number_float_t, const string_t& written) { return scalar(written, false); }
    bool string(string_t& value) { return scalar(value, true); }
    bool binary(binary_t&) { return true; }  // JSON text has none

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }

    bool key(string_t& name) {
        if (capturing()) {
            if (!m_first.back()) m_out += ',';
            m_first.back() = false;
            m_out += Json(name).dump() + ':';
            m_afterKey = true;
        } else if (!m_frames.empty()) {
            m_frames.back().key = name;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        m_error = error.what();
        return false;
    }

    bool found() const { return m_found; }
    const std::string& value() const { return m_out; }
    const std::string& error() const { return m_error; }
    // How many steps of the path some value of the text stood at.
    std::size_t deepestMatch() const { return m_deepest; }

private:
    struct Frame {
        bool array = false;
        bool onPath = false;  // the container stands at the first steps of the path
        std::size_t index = 0;
        std::size_t nextIndex = 0;
        std::string key;
    };

    bool capturing() const { return !m_first.empty(); }

    // Called at each value outside a capture: whether the value stands at the path's first
    // `depth` steps, where `depth` is how deep the value lies.
    bool valueOnPath() {
        if (m_frames.empty()) return true;
        Frame& parent = m_frames.back();
        if (parent.array) parent.index = parent.nextIndex++;
        const std::size_t depth = m_frames.size();
        if (!parent.onPath || depth > m_steps.size()) return false;
        const JsonPathStep& step = m_steps[depth - 1];
        const bool match = parent.array ? step.isIndex && step.index == parent.index
                                        : !step.isIndex && step.key == parent.key;
        if (match) m_deepest = std::max(m_deepest, depth);
        return match;
    }

    void beforeCapturedValue() {
        if (m_afterKey) {
            m_afterKey = false;
        } else if (!m_first.back()) {
            m_out += ',';
        }
        m_first.back() = false;
    }

    bool scalar(const std::string& text, bool isString) {
        if (capturing()) {
            beforeCapturedValue();
            m_out += isString ? Json(text).dump() : text;
            return true;
        }
        if (valueOnPath() && m_frames.size() == m_steps.size()) {
            m_out = text;
            m_found = true;
            return false;
        }
        return true;
    }

    bool open(bool array) {
        if (capturing()) {
            beforeCapturedValue();
        } else {
            const bool onPath = valueOnPath();
            if (!(onPath && m_frames.size() == m_steps.size())) {
                m_frames.push_back(Frame{array, onPath, 0, 0, {}});
                return true;
            }
        }
        m_out += array ? '[' : '{';
        m_first.push_back(true);
        return true;
    }

    bool close(char bracket) {
        if (!capturing()) {
            m_frames.pop_back();
            return true;
        }
        m_first.pop_back();
        m_out += bracket;
        if (capturing()) return true;
        m_found = true;
        return false;
    }

    const std::vector<JsonPathStep>& m_steps;
    std::vector<Frame> m_frames;  // the containers around the current value, outside a capture
    std::vector<bool> m_first;    // per open container of the capture: nothing written in it yet
    bool m_afterKey = false;
    bool m_found = false;
    std::size_t m_deepest = 0;
    std::string m_out;
    std::string m_error;
};

// Where the JSON value starts in a JSONP body: after "name(" with an optional "/**/" before it.
std::optional<std::size_t> jsonpStart(std::string_view body) {
    std::size_t i = 0;
    if (body.substr(0, 4) == "/**/") i = 4;
    while (i < body.size() && isBlank(body[i])) ++i;
    const std::size_t name = i;
    while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '_' ||
                               body[i] == '$' || body[i] == '.')) {
        ++i;
    }
    if (i == name) return std::nullopt;
    while (i < body.size() && isBlank(body[i])) ++i;
    if (i >= body.size() || body[i] != '(') return std::nullopt;
    return i + 1;
}

ScopedText failure(ScopeFault kind, std::string_view pathGbk, std::string reason) {
    return {{},
            ScopeFailure{ScopeStep::json, kind, settingText(searchSettingKeys().jsonPath, pathGbk),
                         std::move(reason)}};
}

}  // namespace

JsonPath parseJsonPath(std::string_view pathUtf8) {
    JsonPath path;
    const std::string_view text = pathUtf8;
    const auto fail = [&](const std::string& utf8) {
        path.steps.clear();
        path.error = g(utf8);
        return path;
    };
    const auto unexpected = [&](std::size_t at) {
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        return fail("JSON路径第" + std::to_string(characterNumber(text, at)) + "个字符“" +
                    std::string(text.substr(at, end - at)) + "”不合规则");
    };
    if (text.empty() || text[0] != '$') return fail("JSON路径须以 $ 开头，如 $.data.stock");
    std::size_t i = 1;
    while (i < text.size()) {
        JsonPathStep step;
        if (text[i] == '.') {
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '.' && text[i] != '[') ++i;
            if (i == start) return fail("“.”后面缺少名称");
            step.key = std::string(text.substr(start, i - start));
        } else if (text[i] == '[') {
            ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                while (i < text.size() && text[i] != quote) {
                    if (text[i] == '\\' && i + 1 < text.size()) ++i;
                    step.key += text[i++];
                }
                if (i >= text.size()) return fail("JSON路径的引号没有闭合");
                ++i;
            } else if (i < text.size() && isDigit(text[i])) {
                step.isIndex = true;
                for (; i < text.size() && isDigit(text[i]); ++i) {
                    if (step.index > 100000000) return fail("JSON路径的序号太大");
                    step.index = step.index * 10 + static_cast<std::size_t>(text[i] - '0');
                }
            } else {
                return fail("方括号里须是从0起的序号或带引号的名称，如 [0] 或 [\"名称\"]");
            }
            if (i >= text.size()) return fail("JSON路径的方括号没有闭合");
            if (text[i] != ']') return unexpected(i);
            ++i;
        } else {
            return unexpected(i);
        }
        step.endsAt = i;
        path.steps.push_back(std::move(step));
    }
    return path;
}

std::optional<std::string> checkJsonPath(std::string_view pathGbk) {
    if (pathGbk.empty()) return std::nullopt;
    JsonPath path = parseJsonPath(trimmed(gbkToUtf8(pathGbk)));
    if (!path.error.empty()) return path.error;
    return std::nullopt;
}

ScopedText jsonValueText(std::string_view bodyGbk, std::string_view pathGbk) {
    const std::string pathUtf8(trimmed(gbkToUtf8(pathGbk)));
    const JsonPath path = parseJsonPath(pathUtf8);
    if (!path.error.empty()) return failure(ScopeFault::badJsonPath, pathGbk, path.error);

    const std::string utf8 = gbkToUtf8(bodyGbk);
    std::string_view body = trimmed(utf8);
    bool strict = true;
    const char first = body.empty() ? '\0' : body[0];
    if (!(first == '{' || first == '[' || first == '"' || first == '-' || isDigit(first) || first == 't' ||
          first == 'f' || first == 'n')) {
        const std::optional<std::size_t> start = jsonpStart(body);
        if (!start) return failure(ScopeFault::notJson, pathGbk, g("内容不是JSON，也不是JSONP（名称(...)）"));
        body.remove_prefix(*start);
        strict = false;  // the value ends before ");"
    }

    PathFinder finder(path.steps);
    try {
        Json::sax_parse(body.begin(), body.end(), &finder, Json::input_format_t::json, strict);
    } catch (const std::exception& error) {
        return failure(ScopeFault::notJson, pathGbk, g("JSON无法读取：") + error.what());
    }
    if (finder.found()) return {utf8ToGbk(finder.value()), std::nullopt};
    if (!finder.error().empty() || path.steps.empty()) {
        return failure(ScopeFault::notJson, pathGbk, g("内容不是完整的JSON：") + finder.error());
    }
    const std::size_t deepest = std::min(finder.deepestMatch(), path.steps.size() - 1);
    std::string reason = g("JSON里没有") + utf8ToGbk(pathUtf8.substr(0, path.steps[deepest].endsAt));
    if (deepest > 0)
        reason += g("（") + utf8ToGbk(pathUtf8.substr(0, path.steps[deepest - 1].endsAt)) + g("是有的）");
    return failure(ScopeFault::jsonPathMissing, pathGbk, reason);
}

}  // namespace qv
