#include "web/url_split.h"

#include "text/gbk_text.h"

namespace qv {

std::string textBetween(std::string_view text, std::string_view left, std::string_view right) {
    const std::size_t leftAt = findText(text, left);
    if (leftAt == npos) return {};
    const std::size_t start = leftAt + left.size();
    const std::size_t rightAt = findText(text, right, start);
    if (rightAt == npos) return {};
    return std::string(text.substr(start, rightAt - start));
}

std::string splitUrl(std::string_view address) {
    std::string text = toLowerAscii(address);
    if (text.empty() || text.back() != '/') text += '/';

    std::string_view scheme = "https://";
    if (text.compare(0, scheme.size(), scheme) != 0) {
        scheme = "http://";
        // Anywhere in the text, not only at its start: an address without a scheme whose query holds
        // another address takes that inner address's host.
        if (!contains(text, scheme)) text.insert(0, scheme);
    }

    std::string host = textBetween(text, scheme, "/");
    const std::size_t colon = findText(host, ":");
    if (colon != npos) host.resize(colon);
    return host;
}

}  // namespace qv
