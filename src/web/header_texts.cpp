#include "web/header_texts.h"

#include <array>
#include <vector>

#include "text/ascii.h"
#include "text/gbk_text.h"
#include "web/url_split.h"

namespace qv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

struct DefaultHeader {
    std::string_view probe;
    bool ignoreCase;
    std::string_view line;
};

// The Content-Type probe has no space after the colon and is compared in exact case, so a caller's
// "content-type:" line does not stop the default one: the request then carries both.
constexpr std::array<DefaultHeader, 6> kDefaultHeaders{{
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
}};

}  // namespace

std::string buildRequestHeaders(std::string_view extraHeaders, std::string_view cookieText) {
    std::string block;
    if (!extraHeaders.empty()) {
        block.append(extraHeaders);
        block.append(kCrLf);
    }
    for (const DefaultHeader& header : kDefaultHeaders) {
        const std::size_t at =
            header.ignoreCase ? findNoCase(block, header.probe) : findText(block, header.probe);
        if (at == npos) {
            block.append(header.line);
            block.append(kCrLf);
        }
    }
    if (!cookieText.empty() && findNoCase(block, "Cookie: ") == npos) {
        block.append("Cookie: ");
        block.append(cookieText);
        block.append(kCrLf);
    }
    return block;
}

ResponseHeaderInfo analyseResponseHeaders(std::string_view headerBlock) {
    ResponseHeaderInfo info;

    // Byte 9 is the first digit of the status code after "HTTP/1.x ".
    constexpr std::size_t statusStart = 9;
    const std::size_t statusEnd = findText(headerBlock, kCrLf, statusStart);
    if (statusEnd != npos) info.status = headerBlock.substr(statusStart, statusEnd - statusStart);

    info.responseHeaders = replaceAllNoCase(headerBlock, "Set-Cookie", "Set-Cookie");

    const std::vector<std::string> lines = split(info.responseHeaders, kCrLf);
    bool contentTypeSeen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (contains(line, "Set-Cookie")) {
            // A line without "Set-Cookie:" but with ";" (Set-Cookie2) still adds its empty part.
            const std::string part = contains(line, ";") ? textBetween(line, "Set-Cookie:", ";")
                                                         : replaceAllNoCase(line, "Set-Cookie:", "");
            info.newCookies += trim(part);
            info.newCookies += "; ";
        }
        if (startsWithNoCaseAscii(line, "Location: ")) info.location = line.substr(10);
        // The status line is no header, even when it reads like one.
        constexpr std::string_view contentType = "Content-Type:";
        if (i > 0 && !contentTypeSeen && startsWithNoCaseAscii(line, contentType)) {
            std::string_view value = std::string_view(line).substr(contentType.size());
            while (!value.empty() && isAsciiBlank(value.front())) value.remove_prefix(1);
            info.contentType = value;
            contentTypeSeen = true;
        }
    }
    if (!info.newCookies.empty()) info.newCookies.resize(info.newCookies.size() - 2);
    return info;
}

}  // namespace qv
