// The same over HTTPS: every page pays for its own connection and handshake on both sides; both
// keep libcurl's parsed CA store for the run.
#include "common/fetch_bench.h"

int main() { return qv::bench::runFetchComparison("fetch-200-https", true, 9); }
