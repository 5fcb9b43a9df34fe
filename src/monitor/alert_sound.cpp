#include "monitor/alert_sound.h"

#include <string>
#include <system_error>

#include "monitor/sound_device.h"

namespace qv {

namespace {

// Every alert uses the one alias, so each one first closes the sound an earlier alert left open.
const std::string kAlias = "声音提醒";

bool nameExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

void playAlertSound(const std::filesystem::path& appDir, SoundDevice& device) {
    std::filesystem::path sound = appDir / (kAlias + ".wav");
    if (!nameExists(sound)) {
        sound = appDir / (kAlias + ".mp3");
        if (!nameExists(sound)) {
            return;
        }
    }
    // No short form of a path on this platform; the quotes keep spaces in the path whole.
    device.sendCommand("close " + kAlias);
    device.sendCommand("open \"" + sound.string() + "\" alias " + kAlias);
    device.sendCommand("play " + kAlias);
}

}  // namespace qv
