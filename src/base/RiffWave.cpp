/*
 * Writes and reads the fields of a WAVE "fmt " block and builds RIFF headers and whole-file
 * images. field16 and field32 read a field only when the block holds all its bytes, so
 * readFormatFields and sampleFormat accept blocks of any length. riffSize and imageSize compute
 * the sizes that header writes, and header refuses any layout whose size overflows 32 bits. image
 * appends the data and the optional zero byte to that header.
 */
#include "base/RiffWave.h"

#include <limits>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace valdorin::riff {

namespace {

// Byte offsets of the fields in a "fmt " chunk body.
constexpr std::size_t kTagAt = 0;
constexpr std::size_t kChannelsAt = 2;
constexpr std::size_t kRateAt = 4;
constexpr std::size_t kBytesPerSecAt = 8;
constexpr std::size_t kBlockAlignAt = 12;
constexpr std::size_t kBitsAt = 14;
// WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the real format's tag.
constexpr std::size_t kSubFormatAt = 24;

// A chunk header: four letters and a 32-bit size.
constexpr std::uint64_t kChunkHeaderBytes = 8;

// A field that the block does not reach whole reads as 0, so nothing is read past the end.
std::uint16_t field16(std::span<const std::uint8_t> b, std::size_t at) {
    return b.size() >= at + 2 ? le::get16(&b[at]) : 0;
}

std::uint32_t field32(std::span<const std::uint8_t> b, std::size_t at) {
    return b.size() >= at + 4 ? le::get32(&b[at]) : 0;
}

}  // namespace

// Block align is bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4. At 44100 Hz the bytes
// per second are 44100 * 4 = 176400, which are the struct's defaults.
FormatFields FormatFields::pcm(int channels, std::uint32_t rate, int bits) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return {kFormatPcm, static_cast<std::uint16_t>(channels), rate, rate * align,
            align,      static_cast<std::uint16_t>(bits)};
}

std::array<std::uint8_t, kFormatBodyBytes> formatBody(const FormatFields& f) {
    std::array<std::uint8_t, kFormatBodyBytes> b{};
    le::put16(&b[kTagAt], f.formatTag);
    le::put16(&b[kChannelsAt], f.channels);
    le::put32(&b[kRateAt], f.sampleRate);
    le::put32(&b[kBytesPerSecAt], f.avgBytesPerSec);
    le::put16(&b[kBlockAlignAt], f.blockAlign);
    le::put16(&b[kBitsAt], f.bitsPerSample);
    return b;
}

std::vector<std::uint8_t> formatBlock(const FormatFields& f) {
    const auto body = formatBody(f);
    return {body.begin(), body.end()};
}

// The fixed-size span converts to the dynamic one, so a 16-byte body yields every field whole.
FormatFields formatFields(std::span<const std::uint8_t, kFormatBodyBytes> b) {
    return readFormatFields(b);
}

FormatFields readFormatFields(std::span<const std::uint8_t> b) {
    FormatFields f;
    f.formatTag = field16(b, kTagAt);
    f.channels = field16(b, kChannelsAt);
    f.sampleRate = field32(b, kRateAt);
    f.avgBytesPerSec = field32(b, kBytesPerSecAt);
    f.blockAlign = field16(b, kBlockAlignAt);
    f.bitsPerSample = field16(b, kBitsAt);
    return f;
}

// The sub-format is read only when the block reaches its two tag bytes at offsets 24 and 25. A
// shorter extensible block reports kFormatExtensible itself.
int sampleFormat(std::span<const std::uint8_t> block) {
    const std::uint16_t tag = field16(block, kTagAt);
    if (tag == kFormatExtensible && block.size() >= kSubFormatAt + 2)
        return field16(block, kSubFormatAt);
    return tag;
}

// The size counts "WAVE" (4 bytes), the fmt chunk header (8) and its body, the data chunk header
// (8) and its data, plus the zero byte. A 16-byte format with no data and no tail gives 36, and
// imageSize adds 8 for the 44-byte header.
std::uint64_t riffSize(std::uint64_t formatBytes, std::uint64_t dataBytes, Tail tail) {
    return 4 + kChunkHeaderBytes + formatBytes + kChunkHeaderBytes + dataBytes +
           (tail == Tail::ZeroByte ? 1 : 0);
}

std::uint64_t imageSize(std::uint64_t formatBytes, std::uint64_t dataBytes, Tail tail) {
    return kChunkHeaderBytes + riffSize(formatBytes, dataBytes, tail);
}

std::vector<std::uint8_t> header(std::span<const std::uint8_t> format, std::uint64_t dataBytes,
                                 Tail tail) {
    const std::uint64_t size = riffSize(format.size(), dataBytes, tail);
    // The check comes before any cast, so the size field and the data size, which is no larger,
    // both fit in 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw Error(kStreamWriteError);
    std::vector<std::uint8_t> out;
    // With no data and no tail, the image size equals the header's own length, 28 bytes plus the
    // format block, so exactly that much is reserved.
    out.reserve(imageSize(format.size(), 0, Tail::None));
    le::appendText(out, "RIFF");
    le::append32(out, static_cast<std::uint32_t>(size));
    le::appendText(out, "WAVE");
    le::appendText(out, "fmt ");
    le::append32(out, static_cast<std::uint32_t>(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    le::appendText(out, "data");
    le::append32(out, static_cast<std::uint32_t>(dataBytes));
    return out;
}

std::vector<std::uint8_t> image(std::span<const std::uint8_t> format,
                                std::span<const std::uint8_t> data, Tail tail) {
    std::vector<std::uint8_t> out = header(format, data.size(), tail);
    // One byte of room beyond the data covers the Tail::ZeroByte case.
    out.reserve(out.size() + data.size() + 1);
    out.insert(out.end(), data.begin(), data.end());
    if (tail == Tail::ZeroByte)
        out.push_back(0);
    return out;
}

}  // namespace valdorin::riff
