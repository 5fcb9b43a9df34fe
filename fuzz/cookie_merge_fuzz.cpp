// Cookie merging of the user's text with whatever Set-Cookie lines a server sends. (Merging is not
// idempotent: a name the user's text holds twice is replaced only in its first place, and a value
// ending in the first byte of a double-byte character takes the ';' after it.)
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "text/gbk_text.h"
#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    std::string text = data.ConsumeRandomLengthString(1024);
    std::string fresh = data.ConsumeRemainingBytesAsString();
    const bool nothingNew = qv::removeSpaces(fresh).empty();

    const std::string merged = qv::mergeCookieText(text, fresh);
    qv::fuzz::check(merged == text, "cookie merge", "returned text and merged text differ");
    // A space byte may be the second byte of a double-byte character; removing spaces steps over those.
    qv::fuzz::check(qv::removeSpaces(merged) == merged, "cookie merge", "a space survived");
    if (nothingNew) return 0;
    // What is sent is whole name=value; pairs, none of them empty or deleted.
    qv::fuzz::check(merged.empty() || merged.back() == ';', "cookie merge",
                    "merged text does not end with ';'");
    for (const std::string& piece : qv::split(merged, ";")) {
        const std::size_t eq = qv::findText(piece, "=");
        qv::fuzz::check(eq != qv::npos && eq > 0 && eq + 1 < piece.size(), "cookie merge",
                        "an empty name or value was sent");
        qv::fuzz::check(piece.substr(eq + 1) != "deleted", "cookie merge", "a deleted cookie was sent");
    }
    return 0;
}
