#pragma once
// Sound files for tests, written by libsndfile: WAV in any sample format, and the other formats
// libsndfile writes.

#include <sndfile.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace valdorin::testing {

// libsndfile's integer PCM format of 8 (unsigned), 16 or 24 bits.
inline int pcmSampleFormat(int bits) {
    switch (bits) {
        case 8:
            return SF_FORMAT_PCM_U8;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_16;
    }
}

// Writes interleaved samples (floats in -1..1, or 32-bit integers) as a sound file. format is
// libsndfile's; a sample format alone (SF_FORMAT_PCM_16) is written as WAV. clip turns on
// libsndfile's clipping of values beyond full scale (which also changes how it scales floats).
template <typename Sample>
void writeSoundFile(const std::filesystem::path& path, const std::vector<Sample>& interleaved,
                    int channels, int rate, int format = SF_FORMAT_PCM_16, bool clip = false) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (format & SF_FORMAT_TYPEMASK) ? format : (SF_FORMAT_WAV | format);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error("cannot write test sound " + path.string() + ": " +
                                 sf_strerror(nullptr));
    if (clip)
        sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    static_assert(std::is_same_v<Sample, float> || std::is_same_v<Sample, int>);
    if constexpr (std::is_same_v<Sample, float>)
        sf_writef_float(f, interleaved.data(), frames);
    else
        sf_writef_int(f, interleaved.data(), frames);
    sf_close(f);
}

}  // namespace valdorin::testing
