// Addresses as users type them: the host for page copies, the parts the HTTP seam connects to, the
// object name on the wire and the proxy picked from a list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "web/http_url.h"
#include "web/url_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string left = data.ConsumeRandomLengthString(8);
    const std::string right = data.ConsumeRandomLengthString(8);
    const std::string proxies = data.ConsumeRandomLengthString(256);
    const std::string address = data.ConsumeRemainingBytesAsString();

    qv::fuzz::check(qv::textBetween(address, left, right).size() <= address.size(), "url split",
                    "text between outgrew its text");
    (void)qv::splitUrl(address);
    if (const std::optional<qv::UrlParts> parts = qv::crackHttpUrl(address)) {
        qv::fuzz::check(parts->port >= 1 && parts->port <= 65535, "url split", "port out of range");
        qv::fuzz::check(!parts->host.empty(), "url split", "empty host");
        for (const char c : parts->host) {
            qv::fuzz::check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F, "url split",
                            "blank or control character in the host");
        }
        const std::string wire = qv::percentEncodeObjectName(parts->objectName);
        for (const char c : wire) {
            const auto u = static_cast<unsigned char>(c);
            qv::fuzz::check(u > 0x20 && u < 0x7F, "url split",
                            "object name on the wire holds a byte that must be escaped");
        }
    }
    (void)qv::proxyForScheme(proxies, "http");
    (void)qv::proxyForScheme(proxies, "https");
    return 0;
}
