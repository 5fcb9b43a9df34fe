#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The services' request signatures, on OpenSSL's libcrypto.
namespace qv {

// The 32 bytes of HMAC-SHA256 of `message` under `key`.
std::string hmacSha256(std::string_view key, std::string_view message);
// Standard base64 with padding, on one line.
std::string base64(std::string_view bytes);

// 钉钉 加签: base64(HMAC-SHA256(key = secret, message = "<ms>\n<secret>")); the caller URL-encodes
// it into the address beside timestamp=<ms>.
std::string dingTalkSignature(std::string_view secret, std::int64_t unixMillis);
// 飞书 签名校验: base64(HMAC-SHA256(key = "<s>\n<secret>", message = empty)), sent in the body
// beside "timestamp": "<s>". Key and message stand the other way round from 钉钉's.
std::string feishuSignature(std::string_view secret, std::int64_t unixSeconds);

}  // namespace qv
