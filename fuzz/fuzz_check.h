#pragma once

namespace qv::fuzz {

// Stops the run as a crash, naming the property of `target` that failed, when `ok` is false.
void check(bool ok, const char* target, const char* what);

}  // namespace qv::fuzz
