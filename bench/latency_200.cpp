// One pass over 200 pages that each take 100 ms to answer, spread over 20 host:port pairs, with 16
// checks in flight, against the ideal ceil(200 / 16) × 100 ms.
#include "common/latency_pass.h"

int main() { return qv::bench::runLatencyPass("latency-200", 200, 16, 1.3, 0); }
