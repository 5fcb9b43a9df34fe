#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Decodes `bytes` in the encoding that the charset `label` selects (resolved as browsers resolve
// labels, see encodingForLabel) into GBK text. A malformed sequence decodes to U+FFFD and a
// character that GBK cannot hold becomes "?", so both end up as "?". Empty when the label selects
// no encoding this system can decode.
std::optional<std::string> decodeCharsetToGbk(std::string_view bytes, std::string_view label);

// As decodeCharsetToGbk, for an encoding already resolved: one of the names encodingForLabel gives.
std::optional<std::string> decodeEncodingToGbk(std::string_view bytes, std::string_view encoding);

}  // namespace qv
