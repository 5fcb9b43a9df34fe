// Writes the program's own alert sound: a two-tone chime, 16-bit PCM stereo at 44.1 kHz (the mixer's
// own format, so it plays sample for sample), about half a second long.
//
// Usage: qv_alert_chime OUTPUT.wav

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "pcm_wav.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

struct Tone {
    double hertz;
    double start;    // seconds from the beginning
    double seconds;  // how long it sounds, its fade included
};

// A rising fifth, A5 then E6: bright enough to notice, short enough not to annoy.
constexpr Tone kTones[] = {{880.0, 0.0, 0.25}, {1318.51, 0.22, 0.28}};
constexpr double kLength = 0.5;
constexpr double kPeak = 0.45;     // of full scale, so two overlapping tones never clip
constexpr double kAttack = 0.008;  // a short rise keeps the start from clicking

// Rises over kAttack, then decays to silence by the tone's end.
double envelope(double t, double seconds) {
    if (t < 0.0 || t >= seconds) return 0.0;
    if (t < kAttack) return t / kAttack;
    const double rest = (t - kAttack) / (seconds - kAttack);
    return (1.0 - rest) * (1.0 - rest);
}

std::vector<std::int16_t> chime() {
    const auto frames = static_cast<std::size_t>(kLength * kRate);
    std::vector<std::int16_t> samples;
    samples.reserve(frames * kChannels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double value = 0.0;
        for (const Tone& tone : kTones) {
            const double local = t - tone.start;
            value += envelope(local, tone.seconds) * std::sin(2.0 * std::numbers::pi * tone.hertz * local);
        }
        const auto sample = static_cast<std::int16_t>(std::lround(kPeak * 32767.0 * value));
        for (int c = 0; c < kChannels; ++c) samples.push_back(sample);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const std::string wav = qv::pcmWav(chime(), kRate, kChannels);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
