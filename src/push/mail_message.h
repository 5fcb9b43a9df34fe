#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct MailParts {
    std::string from;             // an address, "bot@example.com"
    std::vector<std::string> to;  // addresses
    std::string subject;          // UTF-8
    std::string body;             // UTF-8, lines ended by "\n"
    std::int64_t unixMillis = 0;  // the Date, shown in the local time zone
};

// The whole RFC 5322 message: the subject in RFC 2047 encoded words, the body UTF-8 text in
// base64 (so no line of it is too long, or begins with a dot), every line ended by CR LF.
std::string mailMessage(const MailParts& parts);

// `utf8` as "=?UTF-8?B?…?=" words of at most 75 characters, each holding whole characters, folded
// onto lines of their own ("\r\n " between them).
std::string encodedWords(std::string_view utf8);

}  // namespace qv
