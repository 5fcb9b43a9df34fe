#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/http_platform.h"

// Addresses as the HTTP seam takes them apart and puts them on the wire, and the proxy lists it
// is handed. Plain text work: no platform handle is involved.
namespace qv {

// Splits an http or https address the way the engine needs it; nullopt for anything else (no
// scheme, another scheme, no host, a port outside 1-65535, blanks or control characters in the
// host). A user name and password in the address are skipped, never kept.
std::optional<UrlParts> crackHttpUrl(std::string_view url);

// The object name as it goes on the wire: bytes above ASCII, blanks and control characters become
// %XX of their bytes (of their UTF-8 bytes, as the seam takes UTF-8); everything else stays.
std::string percentEncodeObjectName(std::string_view objectName);

// The entry of a proxy list ("host:port" or "scheme=host:port", separated by ";" or blanks) that
// applies to `scheme`: the first entry named for it (scheme without case), else the first entry
// named for no scheme; empty when none applies.
std::string proxyForScheme(std::string_view list, std::string_view scheme);

}  // namespace qv
