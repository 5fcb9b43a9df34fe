#pragma once

#include <string>
#include <string_view>

namespace qv {

// The bytes between the first `left` and the next `right` after it; empty when either is missing.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right);

// The host of an address, lower-cased and without a port, as the page copies name it.
std::string splitUrl(std::string_view address);

}  // namespace qv
