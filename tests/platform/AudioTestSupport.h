/*
 * Builds test inputs and measures the rendered output. Sine tones and constant levels become PCM
 * bytes and kit waves. The capture output's interleaved stereo floats are split into channels and
 * searched for where sound starts and ends, for their peak and for the pitch of a steady tone.
 */
#pragma once
// Sounds made for the sound platform's tests, and measurements of what the capture output
// rendered.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "base/KitModel.h"
#include "support/RiffBytes.h"
#include "support/SoundFiles.h"

namespace valdorin::audio::testing {

// "fmt " bodies and sound files, from the shared builders.
using valdorin::testing::formatBody;
using valdorin::testing::writeSoundFile;

// Interleaved samples in -1..1 as 8-bit unsigned or 16-bit signed PCM bytes.
inline std::vector<std::uint8_t> pcmBytes(const std::vector<float>& samples, int bits) {
    // 8-bit values are clamped to 0.99 so the top rounds to 127 and, offset by 128, fits a byte;
    // for example, 0.5 gives 192. 16-bit values are clamped so that 0.99997 × 32768 rounds to
    // 32767. Any bits value other than 8 takes the 16-bit branch.
    std::vector<std::uint8_t> d;
    for (float x : samples) {
        if (bits == 8) {
            d.push_back(
                static_cast<std::uint8_t>(std::lround(std::clamp(x, -1.0f, 0.99f) * 128) + 128));
        } else {
            const auto v =
                static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 0.99997f) * 32768));
            // Little-endian, low byte first, so -1 is written as FF FF.
            d.push_back(static_cast<std::uint8_t>(v & 0xFF));
            d.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return d;
}

inline kits::TKitWave kitWave(const std::vector<float>& samples, int channels, int rate, int bits) {
    kits::TKitWave w;
    w.assign(formatBody(channels, std::uint32_t(rate), bits), pcmBytes(samples, bits));
    return w;
}

// Every channel of a frame gets the same value, starting at phase 0.
inline std::vector<float> sine(double hz, int rate, int frames, float amplitude = 0.5f,
                               int channels = 1) {
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(amplitude *
                        static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate)));
    return s;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> channel(const std::vector<float>& stereo, int c) {
    std::vector<float> out;
    for (std::size_t i = c; i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

// Returns -1 when no sample exceeds the threshold, including on empty input.
inline int firstSound(const std::vector<float>& x, float threshold = 1e-4f) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

inline int lastSound(const std::vector<float>& x, float threshold = 1e-4f) {
    // Counting down with i-- > 0 visits index 0 without the unsigned index wrapping.
    for (std::size_t i = x.size(); i-- > 0;)
        if (std::fabs(x[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

inline float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// The frequency of a steady tone between two frames, in Hz, from its rising zero crossings.
inline double toneFrequency(const std::vector<float>& x, int from, int to, int rate) {
    // Each rising crossing is placed between samples by linear interpolation; for example, -0.1
    // then 0.3 puts it 0.25 past i-1. crossings counts only the crossings after the first, so it
    // equals the number of whole periods from first to last. Crossings every 100 frames from 100
    // to 23900 give 238 × 48000 / 23800 = 480 Hz. Fewer than two crossings return 0.
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = std::max(from, 1); i < to && i < static_cast<int>(x.size()); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = i - 1 + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    if (crossings == 0)
        return 0;
    return crossings * rate / (last - first);
}

}  // namespace valdorin::audio::testing
