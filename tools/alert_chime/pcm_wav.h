#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The bytes of a 16-bit PCM WAV file with the plain 44-byte header holding `samples` (interleaved
// when `channels` > 1).
std::string pcmWav(const std::vector<std::int16_t>& samples, int rate, int channels);

}  // namespace qv
