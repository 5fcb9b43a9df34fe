#include "monitor/sound_device.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <SDL.h>
#include <SDL_mixer.h>

namespace qv {

namespace {

struct MusicDeleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};
using MusicPtr = std::unique_ptr<Mix_Music, MusicDeleter>;

// Carries the calls out on a thread of its own, in the order they came, so that the caller never
// waits for the audio device to open or a file to load.
class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice() = default;
    ~SdlSoundDevice() override;
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    void play(const std::filesystem::path& path) override;
    void stop() override;

private:
    // A play of the file, or a stop when there is none.
    using Request = std::optional<std::filesystem::path>;

    void send(Request request);
    void serve();
    void halt();
    void start(const std::filesystem::path& path);
    bool openAudio();
    void closeAudio();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_quit = false;
    std::thread m_thread;

    // Used on the device's thread only.
    bool m_audioOpen = false;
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

void SdlSoundDevice::play(const std::filesystem::path& path) { send(path); }

void SdlSoundDevice::stop() { send(std::nullopt); }

void SdlSoundDevice::send(Request request) {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { serve(); });
    }
    m_requests.push_back(std::move(request));
    m_wake.notify_all();
}

void SdlSoundDevice::serve() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_requests.empty(); });
            // Calls already made are carried out, so none is lost to a racing shutdown.
            if (m_requests.empty()) {
                break;
            }
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        halt();
        if (request) {
            start(*request);
        }
    }
    closeAudio();
    // SDL keeps per-thread data (its error text) for threads it did not start until told.
    SDL_TLSCleanup();
}

void SdlSoundDevice::halt() {
    if (m_music) {
        Mix_HaltMusic();
        m_music.reset();
    }
}

void SdlSoundDevice::start(const std::filesystem::path& path) {
    if (!openAudio()) {
        return;
    }
    m_music.reset(Mix_LoadMUS(path.c_str()));
    if (m_music) {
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
    halt();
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
