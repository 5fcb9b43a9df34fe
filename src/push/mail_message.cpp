#include "push/mail_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "push/signatures.h"

namespace qv {
namespace {

// 45 bytes make 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays within 75.
constexpr std::size_t kWordBytes = 45;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "Sat, 13 Dec 2026 04:05:06 +0800", in English whatever the program's locale.
std::string dateText(std::int64_t unixMillis) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

std::string domainOf(const std::string& address) {
    const std::size_t at = address.rfind('@');
    return at == std::string::npos || at + 1 == address.size() ? "localhost" : address.substr(at + 1);
}

std::string crlfLines(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

std::string encodedWords(std::string_view utf8) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = std::min(utf8.size(), pos + kWordBytes);
        while (end < utf8.size() && end > pos && isContinuation(utf8[end])) --end;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(utf8.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string mailMessage(const MailParts& parts) {
    static std::atomic<unsigned> sequence{0};
    std::string message;
    message += "Date: " + dateText(parts.unixMillis) + "\r\n";
    message += "From: " + parts.from + "\r\n";
    message += "To: " + joined(parts.to) + "\r\n";
    message += "Subject: " + encodedWords(parts.subject) + "\r\n";
    message += "Message-ID: <" + std::to_string(parts.unixMillis) + "." + std::to_string(sequence++) +
               ".quorvexa@" + domainOf(parts.from) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = base64(crlfLines(parts.body));
    for (std::size_t i = 0; i < encoded.size(); i += 76) message += encoded.substr(i, 76) + "\r\n";
    return message;
}

}  // namespace qv
