#include "monitor/sound_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/alert_sound.h"
#include "pcm_wav.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using test::TempDir;
using Samples = std::vector<std::int16_t>;  // interleaved stereo

const std::filesystem::path kData = std::filesystem::path(QV_TEST_DATA_DIR) / "monitor";

// The mixer's own format: sounds made in it reach the speaker sample for sample.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

std::size_t samplesFor(double seconds) { return static_cast<std::size_t>(seconds * kRate) * kChannels; }

// A sound that never holds a zero sample, so silence is never taken for part of it; sounds of
// opposite `sign` differ in every sample.
Samples makeSound(double seconds, int sign) {
    Samples samples;
    for (std::size_t i = 0; i < samplesFor(seconds) / kChannels; ++i) {
        samples.push_back(static_cast<std::int16_t>(sign * static_cast<int>(1 + (i * 37) % 20000)));
        samples.push_back(static_cast<std::int16_t>(sign * -static_cast<int>(1 + (i * 53) % 15000)));
    }
    return samples;
}

void writeWav(const std::filesystem::path& path, const Samples& samples) {
    test::writeFile(path, pcmWav(samples, kRate, kChannels));
}

// The samples of a WAV file in the mixer's format with the plain 44-byte header, as our alert
// sound is made; empty when the file is anything else.
Samples readWav(const std::filesystem::path& path) {
    const std::string bytes = test::readFile(path);
    const auto field = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        field(20, 2) != 1 || field(22, 2) != kChannels || field(24, 4) != kRate || field(34, 2) != 16 ||
        bytes.compare(36, 4, "data") != 0 || field(40, 4) != bytes.size() - 44) {
        return {};
    }
    Samples samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(field(44 + 2 * i, 2));
    }
    return samples;
}

// The pitch of the left channel over [from, to) seconds, from its zero crossings.
double pitchOf(const Samples& samples, double from, double to) {
    const std::size_t first = samplesFor(from), last = std::min(samplesFor(to), samples.size());
    int signChanges = 0;
    for (std::size_t i = first + kChannels; i < last; i += kChannels) {
        signChanges += (samples[i - kChannels] < 0) != (samples[i] < 0);
    }
    return signChanges / 2.0 / (to - from);
}

bool isSilent(std::int16_t sample) { return sample == 0; }

// The samples from the first sound to the last, silence around them left out.
Samples soundOf(const Samples& output) {
    const auto first = std::find_if_not(output.begin(), output.end(), isSilent);
    const auto last = std::find_if_not(output.rbegin(), output.rend(), isSilent).base();
    return first < last ? Samples(first, last) : Samples();
}

bool hasSound(const Samples& output) { return !soundOf(output).empty(); }

// True once something has played and `seconds` of silence have followed it.
bool quietAfterSound(const Samples& output, double seconds) {
    const auto last = std::find_if_not(output.rbegin(), output.rend(), isSilent);
    return last != output.rend() && static_cast<std::size_t>(last - output.rbegin()) >= samplesFor(seconds);
}

// SDL's disk driver writes what the mixer plays into a file instead of a sound card, in real time
// and silence included.
class SdlSoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
    }

    Samples output() const {
        const std::string bytes =
            std::filesystem::exists(m_output) ? test::readFile(m_output) : std::string();
        // Whole frames only: the driver may be in the middle of a write.
        Samples samples(bytes.size() / (2 * kChannels) * kChannels);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto low = static_cast<unsigned char>(bytes[2 * i]);
            const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
            samples[i] = static_cast<std::int16_t>(low | (high << 8));
        }
        return samples;
    }

    // The output once `done` holds for it, or as it stands after fifteen seconds.
    Samples waitForOutput(const std::function<bool(const Samples&)>& done) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        Samples samples = output();
        while (!done(samples) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            samples = output();
        }
        return samples;
    }

    // Plays `file` on a fresh device until it has ended; what the speaker got.
    Samples playToTheEnd(const std::filesystem::path& file) {
        auto device = makeSdlSoundDevice();
        device->stop();
        device->play(file);
        return waitForOutput([](const Samples& out) { return quietAfterSound(out, 0.2); });
    }

    TempDir m_dir;
    std::filesystem::path m_output = m_dir.path() / "speaker.raw";
};

TEST_F(SdlSoundDeviceTest, PlaysAWavFileOnceSampleForSample) {
    // The path carries a space and Chinese characters, as a program folder may.
    const std::filesystem::path file = m_dir.path() / "我的 程序" / "声音提醒.wav";
    std::filesystem::create_directories(file.parent_path());
    const Samples sound = makeSound(0.3, +1);
    writeWav(file, sound);
    EXPECT_EQ(soundOf(playToTheEnd(file)), sound);
}

TEST_F(SdlSoundDeviceTest, PlaysAnMp3FileAsTheToneItHolds) {
    // The fixture holds 0.4 s of an 880 Hz tone (README beside it).
    const Samples heard = soundOf(playToTheEnd(kData / "alert.mp3"));
    // The tone's span, decoder padding and fade left out, on the left channel.
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < heard.size(); i += kChannels) left.push_back(heard[i]);
    const auto loud = [](std::int16_t s) { return std::abs(s) > 1000; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    ASSERT_LT(first, last);
    const double seconds = static_cast<double>(last - first) / kRate;
    EXPECT_NEAR(seconds, 0.4, 0.05);
    int signChanges = 0;
    for (auto it = first + 1; it < last; ++it) signChanges += (*(it - 1) < 0) != (*it < 0);
    EXPECT_NEAR(signChanges / 2.0 / seconds, 880.0, 880.0 * 0.03);
}

TEST_F(SdlSoundDeviceTest, StopEndsTheSoundBeforeTheFileDoes) {
    const std::filesystem::path file = m_dir.path() / "long.wav";
    const Samples sound = makeSound(5.0, +1);
    writeWav(file, sound);
    auto device = makeSdlSoundDevice();
    device->play(file);
    ASSERT_TRUE(hasSound(waitForOutput(hasSound)));
    device->stop();
    const Samples heard =
        soundOf(waitForOutput([](const Samples& out) { return quietAfterSound(out, 0.5); }));
    // What played is the file's beginning, cut off.
    ASSERT_FALSE(heard.empty());
    EXPECT_LT(heard.size(), sound.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), sound.begin()));
}

TEST_F(SdlSoundDeviceTest, ASecondAlertEndsTheFirstAndPlaysItsFileWhole) {
    const std::filesystem::path firstFile = m_dir.path() / "first.wav";
    const std::filesystem::path secondFile = m_dir.path() / "second.wav";
    const Samples first = makeSound(5.0, +1);
    const Samples second = makeSound(0.3, -1);
    writeWav(firstFile, first);
    writeWav(secondFile, second);
    auto device = makeSdlSoundDevice();
    device->stop();
    device->play(firstFile);
    ASSERT_TRUE(hasSound(waitForOutput(hasSound)));
    device->stop();
    device->play(secondFile);

    // The output: silence, the first file's beginning, perhaps silence, the second file whole, silence.
    struct Parts {
        std::size_t firstPlayed = 0;
        Samples next;  // the sound after the first file's part
    };
    const auto split = [&](const Samples& out) {
        Parts parts;
        const Samples heard = soundOf(out);
        const auto end = std::mismatch(heard.begin(), heard.end(), first.begin(), first.end()).first;
        parts.firstPlayed = static_cast<std::size_t>(end - heard.begin());
        parts.next = soundOf(Samples(end, heard.end()));
        return parts;
    };
    const Samples out = waitForOutput(
        [&](const Samples& o) { return split(o).next.size() >= second.size() && quietAfterSound(o, 0.2); });
    const Parts parts = split(out);
    EXPECT_GT(parts.firstPlayed, 0u);
    EXPECT_LT(parts.firstPlayed, first.size());
    EXPECT_EQ(parts.next, second);
}

TEST_F(SdlSoundDeviceTest, OurChimePlaysWithoutASoundOfTheUsersAndTheirsWinsWhenPresent) {
    // Our own sound, as the build made it: half a second, a lower tone then a higher one, fading in
    // and out so it neither clicks nor clips.
    const Samples chime = readWav(QV_ALERT_SOUND_FILE);
    ASSERT_FALSE(chime.empty());
    EXPECT_NEAR(static_cast<double>(chime.size()) / kChannels / kRate, 0.5, 0.05);
    const auto loudest = [&](double from, double to) {
        int peak = 0;
        for (std::size_t i = samplesFor(from); i < std::min(samplesFor(to), chime.size()); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(chime[i])));
        }
        return peak;
    };
    EXPECT_GT(loudest(0.0, 0.5), 8000);
    EXPECT_LT(loudest(0.0, 0.001), 2000);
    EXPECT_LT(loudest(0.49, 0.5), 500);
    EXPECT_NEAR(pitchOf(chime, 0.02, 0.2), 880.0, 880.0 * 0.03);
    EXPECT_NEAR(pitchOf(chime, 0.3, 0.45), 1318.5, 1318.5 * 0.03);

    const Samples users = makeSound(0.3, -1);
    struct Case {
        const char* name;
        bool userWav;
        const Samples& heard;
    };
    const Case cases[] = {
        {"no sound of the user's: ours", false, chime},
        {"the user's wav beside ours: theirs", true, users},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path appDir = m_dir.path() / c.name;
        std::filesystem::create_directories(appDir);
        std::filesystem::copy_file(QV_ALERT_SOUND_FILE, appDir / bundledAlertSoundName());
        if (c.userWav) writeWav(appDir / "声音提醒.wav", users);
        m_output = appDir / "speaker.raw";
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
        auto device = makeSdlSoundDevice();
        playAlertSound(appDir, *device);
        EXPECT_EQ(soundOf(waitForOutput([](const Samples& out) { return quietAfterSound(out, 0.2); })),
                  soundOf(c.heard));
    }
}

TEST_F(SdlSoundDeviceTest, MissingBrokenOrOddFilesAreSilentAndLeaveTheDeviceWorking) {
    test::writeFile(m_dir.path() / "broken.wav", "RIFF but not really");
    const std::filesystem::path good = m_dir.path() / "good.wav";
    const Samples sound = makeSound(0.3, +1);
    writeWav(good, sound);
    auto device = makeSdlSoundDevice();
    device->stop();
    for (const std::filesystem::path& file :
         {m_dir.path() / "missing.wav", m_dir.path() / "broken.wav", m_dir.path(), std::filesystem::path()}) {
        device->play(file);
        device->stop();
    }
    device->play(good);
    EXPECT_EQ(soundOf(waitForOutput([](const Samples& out) { return quietAfterSound(out, 0.2); })), sound);
}

TEST_F(SdlSoundDeviceTest, NoAudioDeviceIsSilentAndLeavesSdlReadyForTheNextDevice) {
    const std::filesystem::path file = m_dir.path() / "alert.wav";
    const Samples sound = makeSound(0.3, +1);
    writeWav(file, sound);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        auto device = makeSdlSoundDevice();
        device->play(file);
        device->stop();
        device->play(file);
    }  // the device waits for its calls before it goes
    EXPECT_FALSE(std::filesystem::exists(m_output));
    // The failed start left nothing behind that keeps the next device from playing.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    EXPECT_EQ(soundOf(playToTheEnd(file)), sound);
}

}  // namespace
}  // namespace qv
