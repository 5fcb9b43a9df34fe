#include "monitor/alert_sound.h"

#include <string>
#include <system_error>

#include "monitor/sound_device.h"

namespace qv {

namespace {

const std::string kSoundName = "声音提醒";

bool nameExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

void playAlertSound(const std::filesystem::path& appDir, SoundDevice& device) {
    std::filesystem::path sound = appDir / (kSoundName + ".wav");
    if (!nameExists(sound)) {
        sound = appDir / (kSoundName + ".mp3");
        if (!nameExists(sound)) {
            return;
        }
    }
    // Each alert starts the file afresh: the sound an earlier alert left playing ends first.
    device.stop();
    device.play(sound);
}

}  // namespace qv
