#pragma once

#include <filesystem>
#include <memory>

namespace qv {

// The audio facility behind the alert. Both calls return at once; the device carries them out in
// the order they came. A file it cannot play, or a missing audio device, gives silence.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Plays the sound file at `path` once from its start, in place of any sound still playing.
    virtual void play(const std::filesystem::path& path) = 0;
    // Ends the sound that is playing, if any.
    virtual void stop() = 0;
};

// Plays nothing.
class SilentSoundDevice final : public SoundDevice {
public:
    void play(const std::filesystem::path&) override {}
    void stop() override {}
};

// Plays .wav and .mp3 files on SDL2_mixer without waiting for their end. The audio device is
// opened on the first play; without one, every call is silent.
std::shared_ptr<SoundDevice> makeSdlSoundDevice();

}  // namespace qv
