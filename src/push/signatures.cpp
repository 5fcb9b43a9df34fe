#include "push/signatures.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace qv {

std::string hmacSha256(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty key or message is still a valid input; libcrypto wants a non-null pointer for it.
    static const unsigned char kEmpty = 0;
    const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
    const auto* data = message.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(message.data());
    if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), data, message.size(), digest, &length) ==
        nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string dingTalkSignature(std::string_view secret, std::int64_t unixMillis) {
    const std::string message = std::to_string(unixMillis) + "\n" + std::string(secret);
    return base64(hmacSha256(secret, message));
}

std::string feishuSignature(std::string_view secret, std::int64_t unixSeconds) {
    const std::string key = std::to_string(unixSeconds) + "\n" + std::string(secret);
    return base64(hmacSha256(key, {}));
}

}  // namespace qv
