#include "text/ascii.h"

#include <algorithm>

namespace qv {
namespace {

template <typename IsSpace>
std::string_view trimWith(std::string_view text, IsSpace isSpace) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

std::string_view trimBlanks(std::string_view text) { return trimWith(text, isAsciiBlank); }

std::string_view trimAsciiWhitespace(std::string_view text) { return trimWith(text, isAsciiWhitespace); }

}  // namespace qv
