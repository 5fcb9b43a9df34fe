#pragma once

#include <chrono>
#include <optional>

#include "web/fetch.h"

namespace qv {

// What the scheduler needs to know of a check that ended.
struct CheckSummary {
    bool succeeded = false;  // the page came with 200 OK
    int httpStatus = 0;      // the status code of the answer; 0 when none came
    // The wait the answer's Retry-After asked for, counted from when it came.
    std::optional<std::chrono::seconds> retryAfter;
    bool switchedOff = false;  // the check unticked the task (a hit)
};

// The summary of a fetch that ended at `now`, from the status line and headers the server sent.
// A fetch that failed before an answer came has no status code.
CheckSummary summarizeFetch(const FetchResult& result, std::chrono::system_clock::time_point now);

}  // namespace qv
