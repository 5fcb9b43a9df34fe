#pragma once

#include <string>

namespace qv {

// Folds `newCookies` into `cookieText`. Both arguments come back without spaces; `cookieText`
// holds the merged text ("a=1;b=3;c=4;"), which is also returned.
std::string mergeCookieText(std::string& cookieText, std::string& newCookies);

}  // namespace qv
