#include "web/cookies.h"

#include <vector>

#include "text/gbk_text.h"

namespace qv {
namespace {

struct CookiePair {
    std::string name;
    std::string value;
};

std::vector<CookiePair> pairsOf(std::string_view text) {
    std::vector<CookiePair> pairs;
    for (const std::string& piece : split(text, ";")) {
        const std::size_t eq = findText(piece, "=");
        if (eq == npos) {
            pairs.push_back({piece, {}});
        } else {
            pairs.push_back({piece.substr(0, eq), piece.substr(eq + 1)});
        }
    }
    return pairs;
}

}  // namespace

std::string mergeCookieText(std::string& cookieText, std::string& newCookies) {
    cookieText = removeSpaces(cookieText);
    newCookies = removeSpaces(newCookies);
    // Nothing new: the user's text goes out as written, pieces without "=" and all.
    if (newCookies.empty()) return cookieText;

    std::vector<CookiePair> list = pairsOf(cookieText);
    for (CookiePair& fresh : pairsOf(newCookies)) {
        bool found = false;
        for (CookiePair& pair : list) {
            if (pair.name == fresh.name) {
                pair.value = std::move(fresh.value);
                found = true;
                break;
            }
        }
        if (!found) list.push_back(std::move(fresh));
    }

    std::string merged;
    for (const CookiePair& pair : list) {
        if (pair.name.empty() || pair.value.empty() || pair.value == "deleted") continue;
        merged += pair.name;
        merged += '=';
        merged += pair.value;
        merged += ';';
    }
    cookieText = merged;
    return merged;
}

}  // namespace qv
