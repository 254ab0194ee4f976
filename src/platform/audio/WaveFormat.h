#pragma once

#include "base/RiffWave.h"

namespace valdorin::audio {

// A PCM wave format, as a WAVE "fmt " chunk carries it (riff::FormatFields, in whole numbers).
struct WaveFormat {
    int formatTag = riff::kFormatPcm;
    int channels = 2;
    int samplesPerSec = 44100;
    int avgBytesPerSec = 176400;
    int blockAlign = 4;
    int bitsPerSample = 16;

    static WaveFormat pcm(int rate, int channels, int bits) {
        const riff::FormatFields f =
            riff::FormatFields::pcm(channels, static_cast<std::uint32_t>(rate), bits);
        return {f.formatTag,  f.channels,     rate, static_cast<int>(f.avgBytesPerSec),
                f.blockAlign, f.bitsPerSample};
    }
    bool operator==(const WaveFormat&) const = default;
};

}  // namespace valdorin::audio
