/*
 * Converts a kit wave to and from the bytes of a RIFF WAVE file, and loads or saves such files. An
 * empty wave and an empty image stand for each other. Reading keeps only the bytes of the "fmt "
 * and "data" chunks, and LoadWaveFile rewords the reader's two errors with the file name.
 */
#include "kits/WaveImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "base/RiffWave.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

namespace {

constexpr const char* kWaveIsInvalid = "Wave is invalid";

}  // namespace

std::vector<std::uint8_t> WaveImage(const TKitWave& wave) {
    if (wave.empty())
        return {};
    // The image carries its own length in 32 bits.
    if (riff::imageSize(wave.format().size(), wave.data().size(), riff::Tail::ZeroByte) >
        std::numeric_limits<std::uint32_t>::max())
        throw Error(kStreamWriteError);
    return riff::image(wave.format(), wave.data(), riff::Tail::ZeroByte);
}

void ReadWaveImage(TKitWave& wave, std::span<const std::uint8_t> image) {
    ClearWave(wave);
    if (image.empty())
        return;
    if (image.size() < 12)
        throw Error(kStreamReadError);
    if (std::memcmp(image.data(), "RIFF", 4) != 0 || std::memcmp(image.data() + 8, "WAVE", 4) != 0)
        throw Error(kWaveIsInvalid);

    const std::uint64_t n = image.size();
    // Gives the bytes left from at, or 0 past the end; positions are 64-bit, so adding a 32-bit
    // chunk size cannot overflow.
    auto available = [&](std::uint64_t at) { return at < n ? n - at : 0; };
    std::span<const std::uint8_t> format;
    std::uint64_t dataPos = 0, dataSize = 0;
    // Each step moves at least 8 bytes on, so the walk ends within n / 8 steps.
    for (std::uint64_t pos = 12; pos <= n;) {
        std::uint8_t header[8] = {};
        // When fewer than 8 bytes are left they are padded with zeros, so at the very end the id
        // reads as 0 and stops the walk.
        std::memcpy(header, image.data() + pos, std::min<std::uint64_t>(8, available(pos)));
        const std::uint32_t size = le::get32(header + 4);
        if (le::get32(header) == 0)
            break;
        pos += 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size > available(pos))
                throw Error(kStreamReadError);
            format = image.subspan(pos, size);
        } else if (std::memcmp(header, "data", 4) == 0) {
            dataPos = pos;
            dataSize = size;
        }
        pos += size;
    }
    // Without a data chunk, dataPos and dataSize stay 0 and the data is empty. For example, a
    // 52-byte image with a 16-byte "fmt " chunk at 12 and an 8-byte "data" chunk at 36 yields data
    // bytes 44 to 51.
    if (dataSize > available(dataPos))
        throw Error(kStreamReadError);
    const auto data = image.subspan(std::min<std::uint64_t>(dataPos, n), dataSize);
    wave.assign(std::vector<std::uint8_t>(format.begin(), format.end()),
                std::vector<std::uint8_t>(data.begin(), data.end()));
}

void LoadWaveFile(TKitWave& wave, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = fs::readFile(path);
    try {
        ReadWaveImage(wave, bytes);
    } catch (const Error& e) {
        const std::string_view message = e.what();
        // Only ReadWaveImage's errors are reworded; fs::readFile's own failures happen outside the
        // try.
        throwFileError(message, fs::textFromPath(path),
                       message == kStreamReadError ? "The file ends before its chunks do"
                                                   : "Not a RIFF WAVE file");
    }
}

void SaveWaveFile(const TKitWave& wave, const std::filesystem::path& path, fs::SaveTarget target) {
    fs::writeFileAtomic(path, WaveImage(wave), {.target = target});
}

}  // namespace valdorin::kits
