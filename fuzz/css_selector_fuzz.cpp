// Any selector text: a CSS selector is either refused with a reason or turned into an XPath that
// libxml2 compiles and can run over a page.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "search/css_selector.h"
#include "search/page_selector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using qv::fuzz::check;
    const std::string css(reinterpret_cast<const char*>(bytes), size);
    const qv::CssTranslation translation = qv::cssToXPath(css);
    check(translation.xpath.empty() != translation.error.empty(), "css_selector",
          "not exactly one of an XPath and a reason");
    if (translation.xpath.empty()) return 0;
    const std::optional<std::string> compileError = qv::xpathError(translation.xpath);
    check(!compileError.has_value(), "css_selector", "libxml2 does not compile the translation");
    static const std::string page =
        "<div id=a class='b c'><ul><li>1</li><li title=\"x'y\">2<p>3</p></li></ul><span>4</span></div>";
    qv::selectedText(page, css, qv::SearchRange::source);
    return 0;
}
