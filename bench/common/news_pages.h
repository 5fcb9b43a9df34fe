#pragma once

#include <string>
#include <vector>

namespace qv::bench {

// Puts 200 pages of about 40 KB of news-like text on the test nginx under `folder`, half in UTF-8
// and half in GBK, every tenth holding the keyword "关键词"; returns their addresses, or nothing when
// nginx did not start.
std::vector<std::string> prepareNewsPages(const std::string& folder);

}  // namespace qv::bench
