#pragma once

#include <string_view>

namespace qv {

// The encoding a charset label selects, as browsers resolve it: ASCII letter case and surrounding
// ASCII white space do not count ("GB2312" and " gb2312 " select "gbk", "utf8" selects "utf-8").
// Empty for a label that selects none.
std::string_view encodingForLabel(std::string_view label);

}  // namespace qv
