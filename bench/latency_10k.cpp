// One pass over 10,000 pages that each take 100 ms to answer, spread over 20 host:port pairs, with
// 64 checks in flight, against the ideal ceil(10000 / 64) × 100 ms; and the peak resident memory.
#include "common/latency_pass.h"

int main() { return qv::bench::runLatencyPass("latency-10k", 10000, 64, 1.3, 150); }
