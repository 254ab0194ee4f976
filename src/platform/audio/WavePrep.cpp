// Decoding a kit wave's PCM image and converting it to the output rate. UI thread: the
// conversion is done once per wave, never in the audio callback.

#include "platform/audio/WavePrep.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/LittleEndian.h"
#include "base/RiffWave.h"

namespace valdorin::audio::detail {

namespace {

// Returns one little-endian sample as a float by dividing by 2 to the power of bits minus 1: 8-bit
// data is unsigned around 128, so byte 0 gives -1.0 and byte 255 gives 0.9921875; 16-bit 0x8000
// gives -1.0.
float decodeSample(const std::uint8_t* p, int bytes, bool isFloat) {
    switch (bytes) {
        case 1:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 2:
            return static_cast<std::int16_t>(le::get16(p)) / 32768.0f;
        case 3: {
            // 24-bit values are sign-extended by hand: bytes FF FF FF make 0xFFFFFF, minus
            // 0x1000000 is -1, and -1 / 8388608 is just below zero.
            std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            if (v & 0x800000)
                v -= 0x1000000;
            return v / 8388608.0f;
        }
        case 4: {
            const std::uint32_t u = le::get32(p);
            if (isFloat) {
                float f;
                std::memcpy(&f, &u, 4);
                // A NaN or infinite float sample becomes silence, and a finite one outside -1..1
                // is clamped, so PreparedWave keeps its -1..1 range.
                return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
            }
            // Divided in double, because a float cannot hold every 32-bit value before the
            // division.
            return static_cast<float>(static_cast<std::int32_t>(u) / 2147483648.0);
        }
        default:
            return 0.0f;
    }
}

}  // namespace

std::shared_ptr<const PreparedWave> prepareWave(int formatTag, int channels, int rate, int bits,
                                                int blockAlign, const std::uint8_t* data,
                                                std::size_t size, int outputRate) {
    const bool isFloat = formatTag == riff::kFormatFloat;
    if (formatTag != riff::kFormatPcm && !isFloat)
        return nullptr;
    // Float data is accepted only as 32-bit; PCM as 8, 16, 24 or 32 bits, so decodeSample always
    // gets 1 to 4 bytes.
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    if (channels < 1 || channels > 64 || rate <= 0 || outputRate <= 0 || data == nullptr)
        return nullptr;
    // For 44100 in and 48000 out the ratio is about 1.088; ratios beyond 256 either way are
    // refused.
    const double ratio = static_cast<double>(outputRate) / rate;
    if (ratio > 256.0 || ratio < 1.0 / 256.0)
        return nullptr;

    const int bytes = bits / 8;
    // The larger of blockAlign and the packed frame size, so a header with a too-small blockAlign
    // cannot make frames overlap. Stereo 16-bit with blockAlign 4 and 10 bytes of data gives 2
    // frames; the 2 bytes left over are dropped.
    const int frameBytes = std::max(blockAlign, channels * bytes);
    const std::int64_t frames = static_cast<std::int64_t>(size / frameBytes);
    if (frames <= 0)
        return nullptr;

    // Channels past the second are not decoded: a 6-channel wave keeps its first two as left and
    // right, and mono stays mono.
    const int outChannels = std::min(channels, 2);
    std::vector<float> decoded(static_cast<std::size_t>(frames) * outChannels);
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = data + f * frameBytes;
        for (int c = 0; c < outChannels; ++c)
            decoded[f * outChannels + c] = decodeSample(frame + c * bytes, bytes, isFloat);
    }

    auto wave = std::make_shared<PreparedWave>();
    wave->channels = outChannels;
    wave->rate = outputRate;
    // At equal rates the decoded samples are used as they are, with no conversion.
    if (rate == outputRate) {
        wave->frames = frames;
        wave->samples = std::move(decoded);
        return wave;
    }

    // The frame count scaled by the ratio and rounded up, plus 16 frames of room for what the
    // converter may write beyond the exact count.
    const auto outFrames = static_cast<std::int64_t>(std::ceil(frames * ratio)) + 16;
    // Ten minutes of sound is more than any kit wave; a header claiming a rate that would blow
    // a small image up past that is not played.
    if (outFrames > static_cast<std::int64_t>(outputRate) * 600 && outFrames > frames)
        return nullptr;
    // Output is sized before the call because src_simple writes into data_out and never writes
    // more than output_frames frames.
    wave->samples.resize(static_cast<std::size_t>(outFrames) * outChannels);
    SRC_DATA src{};
    src.data_in = decoded.data();
    src.input_frames = static_cast<long>(frames);
    src.data_out = wave->samples.data();
    src.output_frames = static_cast<long>(outFrames);
    src.src_ratio = ratio;
    // All input is passed in one call marked as the end of input, so the converter processes
    // everything it was given.
    src.end_of_input = 1;
    if (src_simple(&src, SRC_SINC_MEDIUM_QUALITY, outChannels) != 0)
        return nullptr;
    // The converter may produce fewer frames than room was made for; the buffer is shrunk to what
    // it produced, and a result of no frames at all is refused.
    wave->frames = src.output_frames_gen;
    wave->samples.resize(static_cast<std::size_t>(wave->frames) * outChannels);
    if (wave->frames <= 0)
        return nullptr;
    return wave;
}

}  // namespace valdorin::audio::detail
