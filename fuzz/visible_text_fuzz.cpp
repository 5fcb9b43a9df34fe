// Pages in any bytes: the visible text must not depend on the stretches the page reaches the parser
// in, and keeps its line rules. The same page also goes through a selector, which builds a tree.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "search/page_selector.h"
#include "search/visible_text.h"

namespace {

constexpr const char* kTarget = "visible_text";

void checkLines(const std::string& text) {
    using qv::fuzz::check;
    check(text.empty() || (text.front() != '\n' && text.back() != '\n'), kTarget, "a line break at an end");
    check(text.find("\n\n") == std::string::npos, kTarget, "an empty line");
    check(text.empty() || (text.front() != ' ' && text.back() != ' '), kTarget, "a space at an end");
    check(text.find(" \n") == std::string::npos && text.find("\n ") == std::string::npos, kTarget,
          "a space at the end or start of a line");
    check(text.find("  ") == std::string::npos, kTarget, "two spaces in a row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t stretch = 1 + bytes[0] % 32;
    const std::string page(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const std::string whole = qv::visibleText(page);
    qv::fuzz::check(qv::visibleText(page, stretch) == whole, kTarget, "the stretch size changed the text");
    checkLines(whole);
    checkLines(qv::selectedText(page, "//body", qv::SearchRange::visibleText).text);
    qv::selectedText(page, "div > *", qv::SearchRange::source);
    return 0;
}
