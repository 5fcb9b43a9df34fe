#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qv::bench {

// Prints the one closing line that bench/run collects: "NAME: ratio X (goal ≤ Y)".
// `atMost` selects "≤" (lower is better) or "≥".
void reportRatio(const std::string& name, double ratio, double goal, bool atMost);
// For a figure that is no ratio: "NAME: X ms (goal ≤ Y)".
void reportMillis(const std::string& name, double millis, double goalMillis);

// Milliseconds since `start` on the steady clock.
double millisSince(std::chrono::steady_clock::time_point start);
// The middle value of a set of rounds (0 for none): one slow round caused by the machine does not
// move it.
double median(std::vector<double> values);

}  // namespace qv::bench
