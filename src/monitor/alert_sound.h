#pragma once

#include <filesystem>

namespace qv {

class SoundDevice;

// The file name of the program's own alert sound, made by the build beside the executable.
const char* bundledAlertSoundName();

// Plays "声音提醒.wav" beside the program, or "声音提醒.mp3" when there is no .wav, or else the
// program's own sound; nothing when none of them exists. The sound goes on after the call returns;
// the next alert starts it afresh.
void playAlertSound(const std::filesystem::path& appDir, SoundDevice& device);

}  // namespace qv
