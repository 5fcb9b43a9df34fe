#pragma once

#include <string>
#include <vector>

namespace qv::bench {

// 200 GBK pages of about 50 KB with a gbk meta charset on the test nginx; the addresses, over
// HTTP or HTTPS. Empty when nginx could not start.
std::vector<std::string> prepareGbkPages(bool https);

// The test CA that signs the nginx certificate.
std::string benchCaFile();

// Milliseconds for one pass of fetchPage over `urls`; fails loudly when a page does not come back.
double fetchPagePass(const std::vector<std::string>& urls);

// Milliseconds for one pass of a bare libcurl loop: a fresh easy handle and connection per page,
// the parsed CA store kept for the run through one multi handle.
double bareCurlPass(const std::vector<std::string>& urls);

// Runs both passes `rounds` times, alternating, and prints the ratio of the medians.
int runFetchComparison(const std::string& name, bool https, int rounds);

}  // namespace qv::bench
