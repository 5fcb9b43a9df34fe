// Pages in any bytes: the visible text keeps its line rules, and the tree a selector builds from
// the same parse gives the same text for the whole of it ("/").
#include <cstdint>
#include <string>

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
    using qv::fuzz::check;
    const std::string page(reinterpret_cast<const char*>(bytes), size);
    const std::string text = qv::visibleText(page);
    checkLines(text);
    const qv::ScopedText root = qv::selectedText(page, "/", qv::SearchRange::visibleText);
    check(root.failure ? text.empty() : root.text == text, kTarget,
          "the tree's text is not the streamed text");
    qv::selectedText(page, "div > *", qv::SearchRange::source);
    return 0;
}
