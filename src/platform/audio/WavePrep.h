#pragma once
// Kit waves made ready to play: decoded from their PCM image and converted to the output rate
// once, on the UI thread, never in the audio callback. Internal to the sound platform.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace valdorin::audio::detail {

// A kit wave converted to the output rate; never changed once made. Samples in -1..1.
struct PreparedWave {
    int channels = 1;  // 1 or 2, interleaved
    int rate = 0;
    std::int64_t frames = 0;
    std::vector<float> samples;
};

// Converts a kit wave's PCM image to the output rate; nullptr for a wave that cannot play.
std::shared_ptr<const PreparedWave> prepareWave(int formatTag, int channels, int rate, int bits,
                                                int blockAlign, const std::uint8_t* data,
                                                std::size_t size, int outputRate);

}  // namespace valdorin::audio::detail
