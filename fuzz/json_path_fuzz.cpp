// A path (up to the first line break) and a body in any bytes, looked up. And a body that is an
// object or array, taken whole: its compact JSON reads back as itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "search/json_path.h"

namespace {

bool startsAsContainer(std::string_view body) {
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using qv::fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    const std::string_view body = input.substr(lineEnd + 1);
    const qv::ScopedText value = qv::jsonValueText(body, input.substr(0, lineEnd));
    check(!value.failure || value.text.empty(), "json_path", "a failure with text");
    if (!startsAsContainer(body)) return 0;
    const qv::ScopedText whole = qv::jsonValueText(body, "$");
    if (whole.failure) return 0;
    const qv::ScopedText again = qv::jsonValueText(whole.text, "$");
    check(!again.failure && again.text == whole.text, "json_path",
          "compact JSON does not read back as itself");
    return 0;
}
