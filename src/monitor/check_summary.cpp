#include "monitor/check_summary.h"

#include <string_view>

#include "text/ascii.h"
#include "web/retry_after.h"

namespace qv {

namespace {

// The code of the status line that opens a header block ("HTTP/1.1 429 Too Many Requests").
int statusCode(std::string_view headerBlock) {
    if (!headerBlock.starts_with("HTTP/")) return 0;
    const std::size_t space = headerBlock.find(' ');
    if (space == std::string_view::npos || headerBlock.size() < space + 4) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!isAsciiDigit(headerBlock[i])) return 0;
        code = code * 10 + (headerBlock[i] - '0');
    }
    return code;
}

}  // namespace

CheckSummary summarizeFetch(const FetchResult& result, std::chrono::system_clock::time_point now) {
    CheckSummary summary;
    if (result.failure) return summary;
    summary.httpStatus = statusCode(result.responseHeaders);
    summary.succeeded = summary.httpStatus == 200;
    summary.retryAfter = retryAfterInHeaders(result.responseHeaders, now);
    return summary;
}

}  // namespace qv
