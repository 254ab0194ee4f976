/*
 * Checks how RIFF WAVE bytes are built and read. It covers format fields written and read back,
 * format blocks that are cut short or extensible, chunk order and sizes in both written layouts,
 * and the refusal of a RIFF size beyond 32 bits. Bytes are read back through the little-endian
 * helpers, so each test checks byte offsets as well as values.
 */
#include "base/RiffWave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace valdorin::riff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four-character chunk id that starts at byte at of b.
std::string id(const Bytes& b, std::size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(RiffWave, FormatBodyRoundTripsEveryField) {
    // Each field has high bits set, so a field read with the wrong width or offset would not
    // round-trip.
    const FormatFields f{0xFFFE, 6, 0x80000001u, 0xFEDCBA98u, 0x1234, 24};
    const auto body = formatBody(f);
    // The format tag is at byte 0, the sample rate at byte 4, and the low byte of the bits per
    // sample at byte 14.
    EXPECT_EQ(le::get16(&body[0]), 0xFFFE);
    EXPECT_EQ(le::get32(&body[4]), 0x80000001u);
    EXPECT_EQ(body[14], 24);
    const FormatFields back = formatFields(body);
    EXPECT_EQ(back.formatTag, f.formatTag);
    EXPECT_EQ(back.channels, f.channels);
    EXPECT_EQ(back.sampleRate, f.sampleRate);
    EXPECT_EQ(back.avgBytesPerSec, f.avgBytesPerSec);
    EXPECT_EQ(back.blockAlign, f.blockAlign);
    EXPECT_EQ(back.bitsPerSample, f.bitsPerSample);
    const FormatFields cd = FormatFields::pcm(2, 44100, 16);
    // pcm derives blockAlign as 2 channels times 16 bits / 8 = 4 bytes, and avgBytesPerSec as
    // 44100 × 4 = 176400.
    EXPECT_EQ(cd.blockAlign, 4);
    EXPECT_EQ(cd.avgBytesPerSec, 176400u);
}

// A damaged format block still shows the fields it holds whole; the rest read 0.
TEST(RiffWave, AShortFormatBlockReadsTheFieldsItReaches) {
    const Bytes full = formatBlock(FormatFields::pcm(2, 48000, 24));
    ASSERT_EQ(full.size(), kFormatBodyBytes);
    struct Case {
        std::size_t length;
        int tag, channels;
        std::uint32_t rate;
        int bits;
    };
    // Each length stops inside a field: 3 cuts the channels at bytes 2..3, 7 cuts the rate at
    // 4..7, and 15 cuts the bits at 14..15. Only the fields before the cut read whole.
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{3, 1, 0, 0, 0}, Case{7, 1, 2, 0, 0},
                          Case{15, 1, 2, 48000, 0}, Case{16, 1, 2, 48000, 24}}) {
        SCOPED_TRACE(c.length);
        const FormatFields f = readFormatFields(std::span(full).first(c.length));
        EXPECT_EQ(f.formatTag, c.tag);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.bitsPerSample, c.bits);
    }
}

// WAVE_FORMAT_EXTENSIBLE is read through its sub-format, when the block is long enough to
// carry one.
TEST(RiffWave, TheSampleFormatOfAnExtensibleBlockIsItsSubFormat) {
    auto extensible = [](std::uint16_t subFormat, std::size_t length) {
        // The 16-byte block is followed by 22, 16, 3, the two-byte sub-format at bytes 24..25 and
        // 14 filler bytes, 40 bytes in all. resize then cuts it to the case's length.
        Bytes b = formatBlock({kFormatExtensible, 2, 44100, 176400, 4, 16});
        le::append16(b, 22);
        le::append16(b, 16);
        le::append32(b, 3);
        le::append16(b, subFormat);
        b.insert(b.end(), 14, 0x5A);
        b.resize(length);
        return b;
    };
    struct Case {
        const char* what;
        Bytes block;
        int format;
    };
    const std::vector<Case> cases = {
        {"PCM", formatBlock(FormatFields::pcm(1, 8000, 8)), kFormatPcm},
        {"float", formatBlock({kFormatFloat, 2, 44100, 352800, 8, 32}), kFormatFloat},
        {"extensible PCM", extensible(kFormatPcm, 40), kFormatPcm},
        {"extensible float", extensible(kFormatFloat, 40), kFormatFloat},
        {"extensible A-law", extensible(6, 40), 6},
        {"extensible, sub-format cut short", extensible(kFormatPcm, 25), kFormatExtensible},
        {"extensible, no extension", extensible(kFormatPcm, 16), kFormatExtensible},
        {"one byte", Bytes{1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleFormat(c.block), c.format) << c.what;
}

// The two layouts the program writes: the plain WAV file and the kit's wave image.
struct Layout {
    const char* name;
    std::size_t formatBytes;
    Tail tail;
    std::uint32_t riffSize;  // for 5 data bytes
    std::size_t total;
};

class Layouts : public ::testing::TestWithParam<Layout> {};

TEST_P(Layouts, ChunksInOrderWithTheirSizes) {
    const Layout& l = GetParam();
    const Bytes format(l.formatBytes, 0xAB);
    const Bytes data = {1, 2, 3, 4, 5};
    // image writes RIFF and WAVE, then the fmt chunk with the format bytes, then the data chunk.
    // For Tail::ZeroByte it adds one zero byte after the data.
    const Bytes out = image(format, data, l.tail);
    ASSERT_EQ(out.size(), l.total);
    EXPECT_EQ(id(out, 0), "RIFF");
    EXPECT_EQ(le::get32(&out[4]), l.riffSize);
    // The RIFF size counts everything after its own 8-byte chunk header.
    EXPECT_EQ(le::get32(&out[4]), out.size() - 8);
    EXPECT_EQ(id(out, 8), "WAVE");
    EXPECT_EQ(id(out, 12), "fmt ");
    EXPECT_EQ(le::get32(&out[16]), l.formatBytes);
    EXPECT_EQ(Bytes(out.begin() + 20, out.begin() + 20 + long(l.formatBytes)), format);
    const std::size_t d = 20 + l.formatBytes;
    EXPECT_EQ(id(out, d), "data");
    EXPECT_EQ(le::get32(&out[d + 4]), 5u);
    EXPECT_EQ(Bytes(out.begin() + long(d) + 8, out.begin() + long(d) + 13), data);
    if (l.tail == Tail::ZeroByte) {
        EXPECT_EQ(out.back(), 0);
    }
    // header must give exactly the bytes in front of the data payload, up to and including the
    // data chunk's size field.
    EXPECT_EQ(header(format, 5, l.tail), Bytes(out.begin(), out.begin() + long(d) + 8));
}

// A 16-byte format gives 12 + 8 + 16 + 8 + 5 = 49 bytes, RIFF size 41. An 18-byte format with the
// zero byte gives 12 + 8 + 18 + 8 + 5 + 1 = 52, RIFF size 44.
INSTANTIATE_TEST_SUITE_P(Both, Layouts,
                         ::testing::Values(Layout{"FortyFourByteHeader", 16, Tail::None, 41, 49},
                                           Layout{"WaveImageWithItsZeroByte", 18, Tail::ZeroByte,
                                                  44, 52}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RiffWave, ARiffSizeBeyond32BitsIsAWriteError) {
    const Bytes format(16, 0);
    // With a 16-byte format the RIFF size is 36 plus the data size, so 0xFFFFFFFF - 36 reaches
    // exactly 0xFFFFFFFF. One more data byte, or the trailing zero byte, goes past 32 bits.
    EXPECT_NO_THROW(header(format, 0xFFFFFFFFull - 36, Tail::None));
    EXPECT_THROW(header(format, 0xFFFFFFFFull - 35, Tail::None), Error);
    EXPECT_THROW(header(format, 0xFFFFFFFFull - 36, Tail::ZeroByte), Error);
}

}  // namespace
}  // namespace valdorin::riff
