#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// A channel's address taken apart as far as the services' addresses need: no decoding, so each
// part is the bytes as written.
struct AddressParts {
    std::string scheme;                                      // "https", lower-cased
    std::string authority;                                   // "host:port" as written
    std::vector<std::string> segments;                       // path segments; empty ones left out
    std::vector<std::pair<std::string, std::string>> query;  // name, value
    std::string fragment;

    std::string origin() const;  // "scheme://authority"
    std::optional<std::string> queryValue(std::string_view name) const;
    // The origin and the path, without query and fragment.
    std::string withoutQuery() const;
    // The origin and the first `count` segments, ending in "/".
    std::string prefix(std::size_t count) const;
};

AddressParts splitAddress(std::string_view address);

// Every byte but the unreserved ones of RFC 3986 as %XX (a space too, never "+").
std::string percentEncode(std::string_view bytes);
// %XX back to bytes; "+" stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace qv
