#pragma once

#include <string>

namespace qv::bench {

// One pass of the check cycle over `tasks` pages of the delay server (100 ms each, spread over 20
// ports) with `checks` in flight, against the ideal time ceil(tasks / checks) × 100 ms. Prints
// the line of `name`, with the peak resident memory when `memoryGoalMegabytes` is above zero.
int runLatencyPass(const std::string& name, int tasks, int checks, double goal, double memoryGoalMegabytes);

}  // namespace qv::bench
