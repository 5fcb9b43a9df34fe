// Response header analysis on any bytes a server may send, and the request block built from any
// caller lines and cookie text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/gbk_text.h"
#include "web/header_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string extra = data.ConsumeRandomLengthString(512);
    const std::string cookie = data.ConsumeRandomLengthString(512);
    const std::string block = data.ConsumeRemainingBytesAsString();

    const qv::ResponseHeaderInfo info = qv::analyseResponseHeaders(block);
    // Every part is cut from the block it came from; none can outgrow it by much.
    if (info.responseHeaders.size() != block.size() || info.status.size() > block.size() ||
        info.contentType.size() > block.size() || info.location.size() > block.size()) {
        std::fprintf(stderr, "header analysis: block %zu, headers %zu, status %zu, type %zu, location %zu\n",
                     block.size(), info.responseHeaders.size(), info.status.size(), info.contentType.size(),
                     info.location.size());
        std::abort();
    }
    const std::string request = qv::buildRequestHeaders(extra, cookie);
    // The caller's own "Cookie: " (any case, anywhere in its lines) keeps the cookie text out.
    if (!cookie.empty() && request.find("Cookie: " + cookie + "\r\n") == std::string::npos &&
        qv::findNoCase(extra, "Cookie: ") == qv::npos) {
        std::fprintf(stderr, "cookie text neither sent nor replaced by the caller's line\n");
        std::abort();
    }
    return 0;
}
