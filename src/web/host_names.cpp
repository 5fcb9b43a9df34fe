#include "web/host_names.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/codepage.h"

namespace qv {

std::optional<std::string> punycodeEncode(std::u32string_view label) {
    constexpr char32_t base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
    auto digit = [](char32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    auto adapt = [&](char32_t delta, char32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        char32_t k = 0;
        while (delta > ((base - tMin) * tMax) / 2) {
            delta /= base - tMin;
            k += base;
        }
        return k + (base - tMin + 1) * delta / (delta + skew);
    };
    std::string out;
    for (char32_t c : label) {
        if (c < 0x80) out += static_cast<char>(c);
    }
    const std::size_t basic = out.size();
    std::size_t handled = basic;
    if (basic > 0) out += '-';
    char32_t n = 0x80, delta = 0, bias = 72;
    while (handled < label.size()) {
        char32_t next = 0x10ffff + 1;
        for (char32_t c : label) {
            if (c >= n && c < next) next = c;
        }
        if ((next - n) > (0xffffffffu - delta) / (handled + 1)) return std::nullopt;
        delta += (next - n) * static_cast<char32_t>(handled + 1);
        n = next;
        for (char32_t c : label) {
            if (c < n) ++delta;
            if (c != n) continue;
            char32_t q = delta;
            for (char32_t k = base;; k += base) {
                const char32_t t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, static_cast<char32_t>(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// Done here because libcurl would do it only under a UTF-8 locale, which the program does not set.
std::optional<std::string> asciiHostName(std::string_view host) {
    const bool ascii =
        std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(host);
    const std::optional<std::u32string> points = utf8ToUtf32(host);
    if (!points) return std::nullopt;
    std::string out;
    std::u32string label;
    auto flush = [&]() -> bool {
        const bool plain = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
        if (plain) {
            for (char32_t c : label) out += static_cast<char>(c);
        } else {
            const std::optional<std::string> encoded = punycodeEncode(label);
            if (!encoded) return false;
            out += "xn--" + *encoded;
        }
        label.clear();
        return true;
    };
    for (char32_t c : *points) {
        // Ideographic and full-width full stops separate labels as "." does.
        if (c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61') {
            if (!flush()) return std::nullopt;
            out += '.';
        } else {
            label += c < 0x80 ? static_cast<char32_t>(asciiLower(static_cast<char>(c))) : c;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

}  // namespace qv
