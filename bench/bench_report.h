#pragma once

#include <string>

namespace qv::bench {

// Prints the one closing line that bench/run collects: "NAME: ratio X (goal ≤ Y)".
// `atMost` selects "≤" (lower is better) or "≥".
void reportRatio(const std::string& name, double ratio, double goal, bool atMost);
// For a figure that is no ratio: "NAME: X ms (goal ≤ Y)".
void reportMillis(const std::string& name, double millis, double goalMillis);

}  // namespace qv::bench
