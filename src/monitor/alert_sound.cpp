#include "monitor/alert_sound.h"

#include <algorithm>
#include <iterator>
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

const char* bundledAlertSoundName() { return QV_ALERT_SOUND_NAME; }

void playAlertSound(const std::filesystem::path& appDir, SoundDevice& device) {
    // The user's own sound wins over ours.
    const std::filesystem::path choices[] = {appDir / (kSoundName + ".wav"), appDir / (kSoundName + ".mp3"),
                                             appDir / bundledAlertSoundName()};
    const auto* sound = std::find_if(std::begin(choices), std::end(choices), nameExists);
    if (sound == std::end(choices)) {
        return;
    }
    // Each alert starts the file afresh: the sound an earlier alert left playing ends first.
    device.stop();
    device.play(*sound);
}

}  // namespace qv
