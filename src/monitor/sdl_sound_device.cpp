#include "monitor/sound_device.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include <SDL.h>
#include <SDL_mixer.h>

namespace qv {

namespace {

struct MusicDeleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};
using MusicPtr = std::unique_ptr<Mix_Music, MusicDeleter>;

// Carries the commands out on a thread of its own, in the order they came, so that the caller
// never waits for the audio device to open or a file to load.
class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice() = default;
    ~SdlSoundDevice() override;
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    void sendCommand(const std::string& command) override;

private:
    void serve();
    void carryOut(std::string_view command);
    void close(std::string_view alias);
    void open(std::string_view path, std::string_view alias);
    void play(std::string_view alias);
    bool openAudio();
    void closeAudio();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_commands;
    bool m_quit = false;
    std::thread m_thread;

    // Used on the command thread only.
    bool m_audioOpen = false;
    std::string m_alias;
    MusicPtr m_music;
};

SdlSoundDevice::~SdlSoundDevice() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SdlSoundDevice::sendCommand(const std::string& command) {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { serve(); });
    }
    m_commands.push_back(command);
    m_wake.notify_all();
}

void SdlSoundDevice::serve() {
    for (;;) {
        std::string command;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_commands.empty(); });
            // Commands already sent are carried out, so none is lost to a racing shutdown.
            if (m_commands.empty()) {
                break;
            }
            command = std::move(m_commands.front());
            m_commands.pop_front();
        }
        carryOut(command);
    }
    closeAudio();
    // SDL keeps per-thread data (its error text) for threads it did not start until told.
    SDL_TLSCleanup();
}

void SdlSoundDevice::carryOut(std::string_view command) {
    constexpr std::string_view closeWord = "close ";
    constexpr std::string_view openWord = "open \"";
    constexpr std::string_view aliasWord = "\" alias ";
    constexpr std::string_view playWord = "play ";
    if (command.starts_with(closeWord)) {
        close(command.substr(closeWord.size()));
    } else if (command.starts_with(playWord)) {
        play(command.substr(playWord.size()));
    } else if (command.starts_with(openWord)) {
        const std::string_view rest = command.substr(openWord.size());
        const std::size_t aliasAt = rest.rfind(aliasWord);
        if (aliasAt != std::string_view::npos) {
            open(rest.substr(0, aliasAt), rest.substr(aliasAt + aliasWord.size()));
        }
    }
}

void SdlSoundDevice::close(std::string_view alias) {
    if (!m_music || alias != m_alias) {
        return;
    }
    Mix_HaltMusic();
    m_music.reset();
    m_alias.clear();
}

void SdlSoundDevice::open(std::string_view path, std::string_view alias) {
    if (m_music || !openAudio()) {
        return;  // the alias is taken, or there is no audio device
    }
    m_music.reset(Mix_LoadMUS(std::string(path).c_str()));
    if (m_music) {
        m_alias = alias;
    }
}

void SdlSoundDevice::play(std::string_view alias) {
    if (m_music && alias == m_alias) {
        Mix_PlayMusic(m_music.get(), 1);
    }
}

bool SdlSoundDevice::openAudio() {
    if (m_audioOpen) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_audioOpen = true;
    return true;
}

void SdlSoundDevice::closeAudio() {
    if (m_music) {
        Mix_HaltMusic();
        m_music.reset();
    }
    if (m_audioOpen) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audioOpen = false;
    }
    // SDL keeps its hints and event state until SDL_Quit; nothing else in the program uses SDL.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

std::shared_ptr<SoundDevice> makeSdlSoundDevice() { return std::make_shared<SdlSoundDevice>(); }

}  // namespace qv
