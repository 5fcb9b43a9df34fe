#pragma once

#include <span>
#include <string_view>

namespace qv {

struct EncodingLabel {
    std::string_view label;     // in small letters, as browsers compare it
    std::string_view encoding;  // the encoding's name
};

// Every label browsers know, sorted by label: encodingForLabel searches it by halves.
std::span<const EncodingLabel> encodingLabelTable();

// The encoding a charset label selects, as browsers resolve it: ASCII letter case and surrounding
// ASCII white space do not count ("GB2312" and " gb2312 " select "gbk", "utf8" selects "utf-8").
// Empty for a label that selects none.
std::string_view encodingForLabel(std::string_view label);

}  // namespace qv
