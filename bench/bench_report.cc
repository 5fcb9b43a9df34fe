/*
 * Prints the closing result lines with their goals, and holds the timing helpers the benchmarks
 * share: elapsed milliseconds on the steady clock, and a median over rounds. Each print is flushed
 * at once.
 */
#include "bench_report.h"

#include <algorithm>
#include <cstdio>

namespace qv::bench {

void reportRatio(const std::string& name, double ratio, double goal, bool atMost) {
    std::printf("%s: ratio %.2f (goal %s %.2f)\n", name.c_str(), ratio, atMost ? "\u2264" : "\u2265", goal);
    std::fflush(stdout);
}

void reportMillis(const std::string& name, double millis, double goalMillis) {
    std::printf("%s: %.1f ms (goal \u2264 %.1f)\n", name.c_str(), millis, goalMillis);
    std::fflush(stdout);
}

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values: 1, 2, 3, 9 gives 3.
    return values[values.size() / 2];
}

}  // namespace qv::bench
