#include "search/json_path.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

TEST(JsonPath, StepsAsWritten) {
    const struct {
        const char* name;
        std::string path;
        std::vector<std::string> want;  // "key" or "#index"
    } cases[] = {
        {"the whole body", "$", {}},
        {"names and an index", "$.data.items[0].stock", {"data", "items", "#0", "stock"}},
        {"Chinese after a dot", "$.商品.库存", {"商品", "库存"}},
        {"double-quoted key", "$.a[\"中文 键.x\"]", {"a", "中文 键.x"}},
        {"single-quoted key with escapes", "$['it\\'s \\\\']", {"it's \\"}},
        {"indexes in a row", "$[12][0]", {"#12", "#0"}},
        {"key that looks like a number", "$.0", {"0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonPath path = parseJsonPath(c.path);
        EXPECT_EQ(gbkToUtf8(path.error), "");
        std::vector<std::string> got;
        for (const JsonPathStep& s : path.steps)
            got.push_back(s.isIndex ? "#" + std::to_string(s.index) : s.key);
        EXPECT_EQ(got, c.want);
    }
}

TEST(JsonPath, CheckedForTheSettingsDialog) {
    const struct {
        const char* name;
        std::string path;
        std::optional<std::string> want;  // the reason, UTF-8
    } cases[] = {
        {"no path", "", std::nullopt},
        {"good", "$.stockInfo.stockState", std::nullopt},
        {"spaces around are no fault", " $.a ", std::nullopt},
        {"without $", "data.stock", "JSON路径须以 $ 开头，如 $.data.stock"},
        {"empty name", "$.a..b", "“.”后面缺少名称"},
        {"trailing dot", "$.a.", "“.”后面缺少名称"},
        {"wildcard", "$.a[*]", "方括号里须是从0起的序号或带引号的名称，如 [0] 或 [\"名称\"]"},
        {"negative index", "$.a[-1]", "方括号里须是从0起的序号或带引号的名称，如 [0] 或 [\"名称\"]"},
        {"open bracket", "$.a[0", "JSON路径的方括号没有闭合"},
        {"open quote", "$[\"a]", "JSON路径的引号没有闭合"},
        {"something after an index", "$.a[0x]", "JSON路径第6个字符“x”不合规则"},
        {"something after $", "$a", "JSON路径第2个字符“a”不合规则"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> got = checkJsonPath(utf8ToGbk(c.path));
        EXPECT_EQ(got ? std::optional<std::string>(gbkToUtf8(*got)) : std::nullopt, c.want);
    }
}

TEST(JsonValueText, ValuesAsTheBodyWroteThem) {
    const struct {
        const char* name;
        std::string body;  // UTF-8, as the decoded page text holds it in GBK
        std::string path;
        std::string want;
        std::optional<ScopeFault> fault = std::nullopt;
    } cases[] = {
        {"string without quotes, escapes read", R"({"a":"降\"价\"\u4ef7\n"})", "$.a", "降\"价\"价\n"},
        {"integer", R"({"a":-12})", "$.a", "-12"},
        {"big unsigned", R"({"a":18446744073709551615})", "$.a", "18446744073709551615"},
        {"float as written", R"({"a":1.50e+3})", "$.a", "1.50e+3"},
        {"true, false, null", R"({"a":[true,false,null]})", "$.a", "[true,false,null]"},
        {"the whole body", R"( [ 1 , {"b" : "x"} ] )", "$", R"([1,{"b":"x"}])"},
        {"escapes written back in compact JSON", R"({"a":{"k\"":"line\nbreak"}})", "$.a",
         R"({"k\"":"line\nbreak"})"},
        {"empty object and array", R"({"a":{"b":{},"c":[]}})", "$.a", R"({"b":{},"c":[]})"},
        {"deep array index", R"({"a":[[0,1],[2,[3,4]]]})", "$.a[1][1][0]", "3"},
        {"the first of two equal keys", R"({"a":1,"a":2})", "$.a", "1"},
        {"a key in a sibling object does not count", R"({"x":{"stock":1},"y":{}})", "$.y.stock", "",
         ScopeFault::jsonPathMissing},
        {"an index into an object", R"({"a":{"0":"x"}})", "$.a[0]", "", ScopeFault::jsonPathMissing},
        {"a name into an array", R"({"a":["x"]})", "$.a.b", "", ScopeFault::jsonPathMissing},
        {"a path through a string", R"({"a":"x"})", "$.a.b", "", ScopeFault::jsonPathMissing},
        {"junk after the value is not read", R"({"a":1} <html>)", "$.a", "1"},
        {"JSONP", R"(callback({"a":"b"});)", "$.a", "b"},
        {"JSONP with a dotted name", R"(window.cb_1 ( {"a":[5]} ))", "$.a[0]", "5"},
        {"JSONP of an array", R"(cb([1,2]))", "$[1]", "2"},
        {"no JSON", "<html>有货</html>", "$.a", "", ScopeFault::notJson},
        {"empty body", "", "$", "", ScopeFault::notJson},
        {"call without JSON", "cb(x)", "$.a", "", ScopeFault::notJson},
        {"broken JSON before the value", R"({"b":[1,}, "a":1})", "$.a", "", ScopeFault::notJson},
        {"bad path", R"({"a":1})", "a", "", ScopeFault::badJsonPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedText got = jsonValueText(utf8ToGbk(c.body), utf8ToGbk(c.path));
        if (c.fault) {
            ASSERT_TRUE(got.failure.has_value()) << gbkToUtf8(got.text);
            EXPECT_EQ(got.failure->kind, *c.fault);
            EXPECT_EQ(got.failure->step, ScopeStep::json);
            EXPECT_EQ(gbkToUtf8(got.failure->setting), "json=" + c.path);
        } else {
            ASSERT_FALSE(got.failure.has_value()) << gbkToUtf8(got.failure->reason);
            EXPECT_EQ(gbkToUtf8(got.text), c.want);
        }
    }
}

}  // namespace
}  // namespace qv
