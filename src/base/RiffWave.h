#pragma once
// The RIFF/WAVE container as the program writes it: "RIFF", its size, "WAVE", a "fmt " chunk,
// a "data" chunk and, in one layout, a zero byte after the data. Every WAV file and wave image
// the program writes gets its header here; the readers stay with their users, whose rules for
// damaged files differ.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace valdorin::riff {

// Format tags of a "fmt " chunk.
inline constexpr std::uint16_t kFormatPcm = 1;
inline constexpr std::uint16_t kFormatFloat = 3;
// WAVE_FORMAT_EXTENSIBLE: the real format is named by the sub-format GUID after the 16 bytes.
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The bytes of a PCM "fmt " chunk body; a longer body adds fields after these.
inline constexpr std::size_t kFormatBodyBytes = 16;

// The 16 bytes of a PCM "fmt " chunk body, field for field.
struct FormatFields {
    std::uint16_t formatTag = kFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t avgBytesPerSec = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;

    // Integer PCM: block align and bytes per second follow from the other fields.
    static FormatFields pcm(int channels, std::uint32_t rate, int bits);
};

std::array<std::uint8_t, kFormatBodyBytes> formatBody(const FormatFields& fields);
// The same 16 bytes as a format block of their own, the form a kit wave holds.
std::vector<std::uint8_t> formatBlock(const FormatFields& fields);
FormatFields formatFields(std::span<const std::uint8_t, kFormatBodyBytes> body);
// The fields of a format block of any length: a field the block does not reach whole is 0.
FormatFields readFormatFields(std::span<const std::uint8_t> block);

// The format the samples of a block are in: its tag, or for WAVE_FORMAT_EXTENSIBLE the tag its
// sub-format GUID begins with. kFormatExtensible still for an extensible block too short to name
// its sub-format; 0 for a block too short to hold a tag.
int sampleFormat(std::span<const std::uint8_t> block);

enum class Tail {
    None,      // the data chunk ends the file: the 44-byte header of a plain WAV file
    ZeroByte,  // one 0x00 byte follows the data and the RIFF size counts it: the wave image
};

// The RIFF size field of a layout ("WAVE" onward), and the whole image (8 bytes more).
std::uint64_t riffSize(std::uint64_t formatBytes, std::uint64_t dataBytes, Tail tail);
std::uint64_t imageSize(std::uint64_t formatBytes, std::uint64_t dataBytes, Tail tail);

// Everything before the sample data: "RIFF", size, "WAVE", "fmt " chunk with format as its body,
// "data" and dataBytes. The caller appends the data (and the zero byte for Tail::ZeroByte).
// Raises "Stream write error" when the RIFF size does not fit in 32 bits.
std::vector<std::uint8_t> header(std::span<const std::uint8_t> format, std::uint64_t dataBytes,
                                 Tail tail);
// The whole file in memory: the header, the data, the tail.
std::vector<std::uint8_t> image(std::span<const std::uint8_t> format,
                                std::span<const std::uint8_t> data, Tail tail);

}  // namespace valdorin::riff
