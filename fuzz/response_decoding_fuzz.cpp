// Response bodies in any bytes with any Content-Type value, decoded to GBK text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/regex_object.h"
#include "web/response_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string contentType = data.ConsumeRandomLengthString(128);
    const std::string body = data.ConsumeRemainingBytesAsString();
    qv::RegexObject regex;
    const qv::DecodedText decoded = qv::decodeResponse(body, regex, contentType);
    // Every source byte gives at most a few bytes of GBK ("?" or a two-byte character, or the
    // replacement character written as "?"), so the text stays bounded by its body.
    if (decoded.text.size() > 4 * body.size() + 16) {
        std::fprintf(stderr, "decoded text of %zu bytes from a body of %zu\n", decoded.text.size(),
                     body.size());
        std::abort();
    }
    return 0;
}
