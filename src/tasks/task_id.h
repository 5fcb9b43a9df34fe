#pragma once

#include <cstdint>

namespace qv {

// Names one task for the life of the program, whatever rows are added, deleted or renumbered.
using TaskId = std::uint64_t;

}  // namespace qv
