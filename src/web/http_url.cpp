#include "web/http_url.h"

#include <algorithm>

#include "text/ascii.h"

namespace qv {
namespace {

bool isHostByteAllowed(unsigned char c) {
    return c > 0x20 && c != 0x7f && c != '/' && c != '?' && c != '#' && c != '@' && c != '\\';
}

}  // namespace

std::optional<UrlParts> crackHttpUrl(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    UrlParts parts;
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (equalsNoCaseAscii(scheme, "http")) {
        parts.port = 80;
    } else if (equalsNoCaseAscii(scheme, "https")) {
        parts.https = true;
        parts.port = 443;
    } else {
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail = rest.substr(authorityEnd);
    // A user name and password are never taken from the address.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        if (host.size() < 3) return std::nullopt;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!isHostByteAllowed(static_cast<unsigned char>(c)) || c == '[') return std::nullopt;
        }
    } else {
        if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (host.empty()) return std::nullopt;
        for (char c : host) {
            if (!isHostByteAllowed(static_cast<unsigned char>(c)) || c == ':' || c == '[' || c == ']') {
                return std::nullopt;
            }
        }
    }
    if (authority.find(':') != std::string_view::npos && !port.empty()) {
        if (port.size() > 5) return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (!isAsciiDigit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        parts.port = value;
    }
    parts.host = std::string(host);
    // An address with a query but no path ("http://a.com?x=1") keeps its query.
    const std::size_t pathEnd = std::min(tail.find_first_of("?#"), tail.size());
    const std::string_view path = tail.substr(0, pathEnd);
    parts.objectName = path.empty() ? std::string("/") : std::string(path);
    parts.objectName.append(tail.substr(pathEnd));
    return parts;
}

std::string percentEncodeObjectName(std::string_view objectName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(objectName.size());
    for (char ch : objectName) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string proxyForScheme(std::string_view list, std::string_view scheme) {
    std::string chosen;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find_first_of("; \t", pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view entry = list.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            if (chosen.empty()) chosen = entry;
        } else if (equalsNoCaseAscii(entry.substr(0, eq), scheme)) {
            return std::string(entry.substr(eq + 1));
        }
    }
    return chosen;
}

}  // namespace qv
