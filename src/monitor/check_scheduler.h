#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Checks in flight at once when the settings say nothing usable, and the bounds of the setting.
inline constexpr int kDefaultConcurrentChecks = 8;
inline constexpr int kMaxConcurrentChecks = 64;
// Checks in flight to one host and port at a time, so that a pass never floods a single site.
inline constexpr int kChecksPerHost = 4;

// The number of checks in flight that the text of the settings box stands for: its leading digits
// clamped to 1-64; the default when it starts with no digit.
int parseConcurrentChecks(std::string_view text);
int clampConcurrentChecks(long long checks);

// "host:port" of an address, the host in small letters; empty for an address that is no http(s)
// address (such a check fails at once and counts against no host).
std::string hostPortKey(std::string_view address);

// Runs check(0), check(1), … in that order with up to `limit` running at once, at most
// kChecksPerHost of them with the same non-empty key, each on a worker thread of the pass. Returns
// once every check has ended; once `stopped` is true no further check starts. With a limit of 1
// the checks run one after another on the calling thread.
void runChecks(const std::vector<std::string>& hostKeys, int limit, const std::atomic<bool>& stopped,
               const std::function<void(std::size_t index)>& check);

}  // namespace qv
