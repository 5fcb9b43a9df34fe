#pragma once

#include <memory>
#include <string>

namespace qv {

// The audio facility behind the alert: it takes the three command texts "close <alias>",
// "open \"<path>\" alias <alias>" and "play <alias>" (UTF-8, the platform's file-name encoding)
// and returns at once. A command it cannot carry out is ignored.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual void sendCommand(const std::string& command) = 0;
};

// Ignores every command.
class SilentSoundDevice final : public SoundDevice {
public:
    void sendCommand(const std::string&) override {}
};

// Plays .wav and .mp3 files on SDL2_mixer without waiting for their end; a later "close" stops
// the sound. The audio device is opened on the first "open"; without one, every command is silent.
std::shared_ptr<SoundDevice> makeSdlSoundDevice();

}  // namespace qv
