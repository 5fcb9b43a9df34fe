// fetchPage over 200 local GBK pages of ~50 KB against a bare libcurl loop with a fresh easy
// handle and connection per page.
#include "common/fetch_bench.h"

int main() { return qv::bench::runFetchComparison("fetch-200", false, 9); }
