/*
 * Tests how playAlertSound picks a sound file in the program folder, using a RecordingSound that
 * logs each device call as text. The user's wav named 声音提醒 beats the mp3 of that name, and either
 * beats the bundled sound named by bundledAlertSoundName(). With none of the three present no call
 * is made, and every alert stops the earlier sound before it plays.
 */
#include "monitor/alert_sound.h"

#include <gtest/gtest.h>

#include "monitor_fakes.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using test::RecordingSound;
using test::TempDir;

// What one alert asks of the device: the earlier sound ends, then `sound` plays.
std::vector<std::string> alertCalls(const std::filesystem::path& sound) {
    // Paths are written as the device receives them, so a changed folder or name shows up in the
    // comparison.
    return {"stop", "play " + sound.string()};
}

TEST(AlertSoundTest, PrefersTheUsersWavThenTheirMp3ThenOurOwnAndStopsBeforeItPlays) {
    const std::string ours = bundledAlertSoundName();
    struct Case {
        const char* name;
        bool wav;
        bool mp3;
        bool bundled;
        std::string played;  // empty: silence
    };
    const Case cases[] = {
        {"both: the wav", true, true, false, "声音提醒.wav"},
        {"only the mp3", false, true, false, "声音提醒.mp3"},
        {"only the wav", true, false, false, "声音提醒.wav"},
        {"neither, and ours missing: nothing is sent", false, false, false, ""},
        {"none of the user's: ours", false, false, true, ours},
        {"the user's wav beats ours", true, false, true, "声音提醒.wav"},
        {"the user's mp3 beats ours", false, true, true, "声音提醒.mp3"},
        {"all three: the user's wav", true, true, true, "声音提醒.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.wav) test::writeFile(dir.path() / "声音提醒.wav", "RIFF");
        if (c.mp3) test::writeFile(dir.path() / "声音提醒.mp3", "ID3");
        // The bundled sound is looked for in the same folder as the user's files.
        if (c.bundled) test::writeFile(dir.path() / ours, "RIFF");
        RecordingSound sound;
        playAlertSound(dir.path(), sound);
        if (c.played.empty()) {
            EXPECT_TRUE(sound.calls().empty());
        } else {
            // Exactly one stop and one play are expected, with the chosen file's full path.
            EXPECT_EQ(sound.calls(), alertCalls(dir.path() / c.played));
        }
    }
}

TEST(AlertSoundTest, AFolderOfTheWavNameStillWinsAndThePathKeepsSpaces) {
    TempDir dir;
    const std::filesystem::path appDir = dir.path() / "我的 程序";
    // A folder under the wav's name is still picked over a real mp3, so the choice goes by the
    // name existing, not by what it is.
    std::filesystem::create_directories(appDir / "声音提醒.wav");
    test::writeFile(appDir / "声音提醒.mp3", "ID3");
    RecordingSound sound;
    playAlertSound(appDir, sound);
    // The device finds the folder unplayable and stays silent, as the platform would.
    EXPECT_EQ(sound.calls(), alertCalls(appDir / "声音提醒.wav"));
}

TEST(AlertSoundTest, EveryAlertStartsAfresh) {
    TempDir dir;
    test::writeFile(dir.path() / "声音提醒.wav", "RIFF");
    RecordingSound sound;
    playAlertSound(dir.path(), sound);
    playAlertSound(dir.path(), sound);
    const auto once = alertCalls(dir.path() / "声音提醒.wav");
    std::vector<std::string> twice = once;
    // Two alerts give the same pair twice; nothing from the first changes the second.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(sound.calls(), twice);
}

}  // namespace
}  // namespace qv
