#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host names on their way to name resolution: the ASCII form (IDNA's "xn--" labels) of a name
// written in any script.
namespace qv {

// The Punycode (RFC 3492) form of one label, without the "xn--" prefix. Basic code points are
// copied as they are and the digits are small letters (no case annotations); nullopt when the
// label is too long to encode.
std::optional<std::string> punycodeEncode(std::u32string_view label);

// The ASCII form of a UTF-8 host name. An all-ASCII name comes back unchanged. Otherwise every
// label that holds more than ASCII becomes "xn--" and its Punycode, ASCII letters go to small
// case, and the ideographic and full-width full stops separate labels as "." does. nullopt when
// the name is not well-formed UTF-8.
std::optional<std::string> asciiHostName(std::string_view utf8Host);

}  // namespace qv
