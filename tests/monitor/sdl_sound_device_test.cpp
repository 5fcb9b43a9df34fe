#include "monitor/sound_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

namespace qv {
namespace {

using test::TempDir;

const std::filesystem::path kData = std::filesystem::path(QV_TEST_DATA_DIR) / "monitor";

bool hasSamples(const std::filesystem::path& output) {
    const std::string bytes = std::filesystem::exists(output) ? test::readFile(output) : std::string();
    return bytes.find_first_not_of('\0') != std::string::npos;
}

// SDL's disk driver writes what the mixer plays into a file instead of a sound card.
class SdlSoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
    }

    // Plays `file` and waits until samples of it reach the output; false after ten seconds.
    bool playsSamples(const std::filesystem::path& file) {
        auto device = makeSdlSoundDevice();
        device->stop();
        device->play(file);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hasSamples(m_output) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return hasSamples(m_output);
    }

    TempDir m_dir;
    std::filesystem::path m_output = m_dir.path() / "speaker.raw";
};

TEST_F(SdlSoundDeviceTest, PlaysAWavFile) {
    // The path carries a space and Chinese characters, as a program folder may.
    const std::filesystem::path sound = m_dir.path() / "我的 程序" / "声音提醒.wav";
    std::filesystem::create_directories(sound.parent_path());
    std::filesystem::copy_file(kData / "alert.wav", sound);
    EXPECT_TRUE(playsSamples(sound));
}

TEST_F(SdlSoundDeviceTest, PlaysAnMp3File) { EXPECT_TRUE(playsSamples(kData / "alert.mp3")); }

TEST_F(SdlSoundDeviceTest, MissingBrokenOrOddFilesAreSilentAndHarmless) {
    test::writeFile(m_dir.path() / "broken.wav", "RIFF but not really");
    auto device = makeSdlSoundDevice();
    device->stop();
    for (const std::filesystem::path& file :
         {m_dir.path() / "missing.wav", m_dir.path() / "broken.wav", m_dir.path(), std::filesystem::path()}) {
        device->play(file);
        device->stop();
    }
    device.reset();  // waits for nothing the caller can see; must not hang or crash
    EXPECT_FALSE(hasSamples(m_output));
}

TEST_F(SdlSoundDeviceTest, NoAudioDeviceIsSilentAndHarmless) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto device = makeSdlSoundDevice();
    device->play(kData / "alert.wav");
    device->stop();
    device.reset();
    SUCCEED();
}

TEST_F(SdlSoundDeviceTest, ASecondAlertClosesTheFirstAndPlaysAgain) {
    auto device = makeSdlSoundDevice();
    for (int alert = 0; alert < 3; ++alert) {
        device->stop();
        device->play(kData / "alert.wav");
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!hasSamples(m_output) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hasSamples(m_output));
}

}  // namespace
}  // namespace qv
