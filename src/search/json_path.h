#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_scope.h"

namespace qv {

// A path into JSON: "$" and then steps, each ".name", "[N]" (N from 0) or ["name"] / ['name']
// (backslash escapes the quote and itself), so that keys with dots, spaces or Chinese can be
// written: $.data.items[0].stock, $.a["中文键"], $.stockInfo.stockState. Names after a dot run to the
// next "." or "[" and may be Chinese too.
struct JsonPathStep {
    bool isIndex = false;
    std::string key;  // UTF-8
    std::size_t index = 0;
    std::size_t endsAt = 0;  // where the step ends in the path as written (UTF-8 bytes)
};

struct JsonPath {
    std::vector<JsonPathStep> steps;
    std::string error;  // GBK; set when the path cannot be read
};

JsonPath parseJsonPath(std::string_view pathUtf8);

// For the settings dialog: why the path cannot be used (GBK), or nothing. No path is fine.
std::optional<std::string> checkJsonPath(std::string_view pathGbk);

// The value at `pathGbk` in the body `bodyGbk`: JSON, or JSONP ("callback({...});",
// "/**/cb({...})"). A string gives its characters without quotes, a number the digits the body
// wrote, true, false and null their words, an object or array its compact JSON (no spaces, keys
// in the body's order, numbers as written). The first of two equal keys counts, and reading stops
// once the value is whole, so what follows it is never checked. Not JSON, or no such value, is a
// failure with its reason.
ScopedText jsonValueText(std::string_view bodyGbk, std::string_view pathGbk);

}  // namespace qv
