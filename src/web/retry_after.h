#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// How long a server asks its clients to stay away (the Retry-After header of RFC 9110, section
// 10.2.3). Pure text work over the header block a fetch returns.
namespace qv {

// The wait a Retry-After value asks for, counted from `now`: delay-seconds ("120"), or an HTTP-date
// in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT", the obsolete "Sunday, 06-Nov-94
// 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"). A date already past gives 0. Nothing when the
// value is neither. Very long waits are held at about ten years; the caller bounds them further.
std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

// The same for the first Retry-After line of a response header block (status line first, lines
// ended by CR LF, the name in any case); nothing when there is none or it cannot be read.
std::optional<std::chrono::seconds> retryAfterInHeaders(std::string_view headerBlock,
                                                        std::chrono::system_clock::time_point now);

}  // namespace qv
