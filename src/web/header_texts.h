#pragma once

#include <string>
#include <string_view>

namespace qv {

// The request header block: the caller's lines, the default lines for every header the caller did
// not set, then "Cookie: " with the cookie text when it is not empty. Lines end in CR LF.
std::string buildRequestHeaders(std::string_view extraHeaders, std::string_view cookieText);

struct ResponseHeaderInfo {
    std::string status;           // "200 OK"
    std::string responseHeaders;  // the block with every "Set-Cookie" spelled so
    std::string newCookies;       // name=value parts of the Set-Cookie lines, joined by "; "
    std::string location;         // the last "Location: " target
    std::string contentType;      // the first "Content-Type:" value, leading blanks dropped
};

// Reads a raw response header block (status line first, lines ended by CR LF) in one pass.
ResponseHeaderInfo analyseResponseHeaders(std::string_view headerBlock);

}  // namespace qv
