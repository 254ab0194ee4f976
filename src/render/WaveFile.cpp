// TWave's files: reading a RIFF/WAVE file and writing the 44-byte-header WAV file.
#include "render/wavaudio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/LittleEndian.h"
#include "base/RiffWave.h"
#include "platform/FileSystem.h"
#include "render/BackingFile.h"
#include "render/WaveDetail.h"

namespace valdorin::render {

using namespace detail;

namespace {

// Packs the record into the fmt chunk body, giving the signed rates as unsigned 32-bit fields.
std::array<uint8_t, riff::kFormatBodyBytes> formatBytes(const WaveFormatRecord& f) {
    return riff::formatBody({f.formatTag, f.channels, static_cast<uint32_t>(f.sampleRate),
                             static_cast<uint32_t>(f.avgBytesPerSec), f.blockAlign,
                             f.bitsPerSample});
}

// The inverse of formatBytes: the unsigned fields are cast back to the record's signed ones.
WaveFormatRecord formatFromBytes(const std::array<uint8_t, riff::kFormatBodyBytes>& b) {
    const riff::FormatFields f = riff::formatFields(b);
    return {f.formatTag,
            f.channels,
            static_cast<int32_t>(f.sampleRate),
            static_cast<int32_t>(f.avgBytesPerSec),
            f.blockAlign,
            f.bitsPerSample};
}

}  // namespace

// ---- files ---------------------------------------------------------------------------------

void TWave::LoadFromFile(const std::filesystem::path& path) {
    const std::string name = fs::textFromPath(path);
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throwCannotOpen(name, systemReason(errno));
    const int64_t fileSize = descriptorSize(file.get(), name);
    // Reads are clamped to the file's end: a position at or past it, or a count of zero or less,
    // gives 0, so callers learn from the return how much arrived.
    auto read = [&](int64_t pos, uint8_t* out, int64_t n) -> int64_t {
        if (pos >= fileSize || n <= 0)
            return 0;
        return preadAll(file.get(), pos, out, std::min(n, fileSize - pos), name);
    };

    // A file too short for "RIFF", its size and "WAVE" is not a WAV file either.
    uint8_t header[12];
    // A file that is not RIFF/WAVE leaves the wave unchanged and raises nothing.
    if (read(0, header, 12) < 12)
        return;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return;
    // Read as a signed 32-bit value: a size of 2^31 or more turns negative and the loop below does
    // not run.
    const int64_t riffSize = static_cast<int32_t>(le::get32(header + 4));

    // count starts at 4 for the "WAVE" form type the RIFF size includes; each chunk then adds its
    // 8 header bytes and its body.
    int64_t count = 4;
    int64_t pos = 12;
    while (count < riffSize) {
        // A file from SaveWaveFile ends with one zero byte that its RIFF size counts.
        if (fileSize - pos < 8)
            break;
        uint8_t chunk[8];
        read(pos, chunk, 8);
        pos += 8;
        const int64_t chunkSize = static_cast<int32_t>(le::get32(chunk + 4));
        // A negative size would walk backwards; no WAV file the program meets holds one.
        if (chunkSize < 0)
            break;
        count += 8 + chunkSize;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Prefilled with the current format, so a fmt chunk shorter than the body keeps the
            // current values for the fields it lacks.
            std::array<uint8_t, riff::kFormatBodyBytes> bytes = formatBytes(WaveFormat);
            read(pos, bytes.data(), std::min<int64_t>(chunkSize, bytes.size()));
            const WaveFormatRecord format = formatFromBytes(bytes);
            // Checked before it is assigned, so a rejected format leaves WaveFormat as it was.
            checkFormatRecord(format);
            WaveFormat = format;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk met before any usable format raises here instead of being read with the
            // wrong layout.
            checkFormat();
            // The bytes actually in the file: a 1000-byte chunk with 600 bytes left gives 600,
            // which are kept before the error below.
            const int64_t present = std::clamp<int64_t>(fileSize - pos, 0, chunkSize);
            if (!fileBacked_) {
                discardWindow();
                std::unique_ptr<uint8_t[]> body(
                    new uint8_t[static_cast<size_t>(std::max<int64_t>(present, 1))]);
                const int64_t got = read(pos, body.get(), present);
                buffer_ = std::move(body);
                capacity_ = std::max<int64_t>(present, 1);
                size_ = got;
            } else {
                // Created before backing_ is replaced, so if create throws the current backing
                // file stays in place.
                auto fresh = BackingFile::create(BackingFileName);
                backing_ = std::move(fresh);
                discardWindow();
                std::vector<uint8_t> block(static_cast<size_t>(std::min(present, kCopyBlock)));
                for (int64_t done = 0; done < present;) {
                    const int64_t n =
                        read(pos + done, block.data(), std::min(present - done, kCopyBlock));
                    // A read that returns nothing ends the copy; the size check below reports the
                    // shortfall.
                    if (n <= 0)
                        break;
                    backing_->writeAt(done, block.data(), n, 0);
                    done += n;
                }
            }
            // Raised after storing what was present, so the wave keeps the bytes it did read.
            if (present < chunkSize)
                throwStreamReadError(name, kEndsEarly);
            // Rounded to the nearest whole frame and held to 0..INT32_MAX: 1001 bytes with
            // blockAlign 4 give 250.25, so 250 frames.
            FrameCount = clampFrameCount(nearInt(static_cast<double>(chunkSize) /
                                                 static_cast<double>(WaveFormat.blockAlign)));
        }
        // Chunks follow one another without alignment bytes.
        pos += chunkSize;
    }
}

void TWave::SaveToFile(const std::filesystem::path& path, fs::SaveTarget target) {
    // A window left loaded by SetSample holds bytes newer than the file's.
    if (fileBacked_ && windowStart_ != NoWindow)
        FlushWindow();
    const int64_t length = DataSize();
    const std::array<uint8_t, riff::kFormatBodyBytes> format = formatBytes(WaveFormat);
    // Raised before anything is written, for data that would push the RIFF size past 32 bits.
    if (riff::riffSize(format.size(), static_cast<uint64_t>(length), riff::Tail::None) > 0xFFFFFFFF)
        throw Error("The sample data is too long for a WAV file");
    std::vector<uint8_t> image =
        riff::header(format, static_cast<uint64_t>(length), riff::Tail::None);

    // Nothing below calls commit until every byte has been written; a throw on the way skips it.
    fs::AtomicFileWriter out(path, {.target = target});
    out.write(image);
    if (!fileBacked_) {
        out.write(std::span<const uint8_t>(buffer_.get(), static_cast<size_t>(size_)));
    } else {
        // The data of a render does not fit in memory: it is copied from the backing file in
        // blocks.
        std::vector<uint8_t> block(static_cast<size_t>(std::min(length, kCopyBlock)));
        for (int64_t done = 0; done < length;) {
            const int64_t n =
                backing_->readAt(done, block.data(), std::min(length - done, kCopyBlock));
            // A zero-byte read before length is reached means the backing file holds less than
            // DataSize reports.
            if (n <= 0)
                throwStreamReadError(backing_->name(), kEndsEarly);
            out.write(std::span<const uint8_t>(block.data(), static_cast<size_t>(n)));
            done += n;
        }
    }
    // Reached only once header and data have all been handed to the writer.
    out.commit();
}

}  // namespace valdorin::render
