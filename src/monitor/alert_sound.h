#pragma once

#include <filesystem>

namespace qv {

class SoundDevice;

// Plays "声音提醒.wav" beside the program, or "声音提醒.mp3" when there is no .wav; nothing when
// neither exists. The sound goes on after the call returns; the next alert starts it afresh.
void playAlertSound(const std::filesystem::path& appDir, SoundDevice& device);

}  // namespace qv
