/*
 * Tests how a kit wave's RIFF image is read and written. ReadWaveImage walks the chunks after the
 * RIFF/WAVE header and keeps the last "fmt " and "data" bodies; it either fills the wave or throws
 * and leaves the wave empty. LoadWaveFile and SaveWaveFile wrap it with file errors that carry the
 * path. Images are built with the riff, pattern, formatBody and ByteWriter helpers.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/Errors.h"
#include "kits/KitBytes.h"
#include "kits/WaveImage.h"

namespace valdorin::kits {
namespace {

using namespace valdorin::kits::testing;

// The wave starts out non-empty, so each test can see that a read replaces both parts, even when
// there are no bytes at all.
TKitWave readImage(const Bytes& image) {
    TKitWave w = wave(pattern(3), pattern(3));  // replaced by every read
    ReadWaveImage(w, image);
    return w;
}

// Only "fmt " and "data" are kept; the LIST before them, the fact between them and the smpl after
// them are walked over.
TEST(WaveImageReader, ChunksAroundFormatAndDataAreSkipped) {
    const TKitWave w = readImage(riff({{"LIST", pattern(10)},
                                       {"fmt ", formatBody()},
                                       {"fact", pattern(4)},
                                       {"data", pattern(8, 3)},
                                       {"smpl", pattern(12)}}));
    EXPECT_EQ(w.format(), formatBody());
    EXPECT_EQ(w.data(), pattern(8, 3));
}

TEST(WaveImageReader, NoDataChunkGivesFormatOnly) {
    const TKitWave w = readImage(riff({{"fmt ", formatBody()}}));
    EXPECT_EQ(w.format(), formatBody());
    EXPECT_TRUE(w.data().empty());
}

TEST(WaveImageReader, NoBytesGiveAnEmptyWave) {
    const TKitWave w = readImage({});
    EXPECT_TRUE(w.format().empty());
    EXPECT_TRUE(w.data().empty());
}

// Each new fmt or data chunk overwrites what was taken before, so the last of each kind wins.
TEST(WaveImageReader, LaterChunksReplaceEarlierOnes) {
    const TKitWave w = readImage(riff({{"fmt ", pattern(16, 1)},
                                       {"data", pattern(4, 1)},
                                       {"fmt ", pattern(18, 2)},
                                       {"data", pattern(6, 2)}}));
    EXPECT_EQ(w.format(), pattern(18, 2));
    EXPECT_EQ(w.data(), pattern(6, 2));
}

TEST(WaveImageReader, OddChunksAreTakenWithoutPadBytes) {
    // Sizes as stored: the "fmt " chunk starts right after the 3 bytes of "junk".
    const TKitWave w =
        readImage(riff({{"junk", pattern(3)}, {"fmt ", pattern(17)}, {"data", pattern(5)}}));
    // If the reader skipped a pad byte after junk, it would land one byte into the fmt header and
    // find neither chunk.
    EXPECT_EQ(w.format(), pattern(17));
    EXPECT_EQ(w.data(), pattern(5));
}

TEST(WaveImageReader, IdentifiersAreCaseSensitive) {
    const TKitWave w = readImage(riff({{"FMT ", pattern(16)}, {"DATA", pattern(4)}}));
    EXPECT_TRUE(w.format().empty());
    EXPECT_TRUE(w.data().empty());
}

TEST(WaveImageReader, TheWalkEndsAtZeroBytesAndAtASkipPastTheEnd) {
    // Four zero bytes follow the data chunk where the next id would be, and the bytes after them
    // must not be read as a new data chunk.
    Bytes zeroEnd = riff({{"fmt ", pattern(16)}, {"data", {1, 2}}});
    zeroEnd.push_back(0);  // the writer's closing byte
    zeroEnd.insert(zeroEnd.end(), {0, 0, 0, 'd', 'a', 't', 'a', 9, 9, 9, 9});
    EXPECT_EQ(readImage(zeroEnd).data(), (Bytes{1, 2}));

    // A chunk that says it runs far past the end ends the walk without an error.
    ByteWriter past;
    // The LIST size of 0xFFFFFFF0 jumps past the end; if the walk went on, the zero-size data
    // chunk after it would empty the data.
    past.raw(riff({{"fmt ", pattern(16)}, {"data", {1, 2}}})).text("LIST").u32(0xFFFFFFF0);
    past.text("data").u32(0);
    EXPECT_EQ(readImage(past.bytes).data(), (Bytes{1, 2}));

    // A few bytes at the end count as a chunk header padded with zeros.
    Bytes tail = riff({{"fmt ", pattern(16)}, {"data", {1, 2}}});
    // The two stray bytes change neither part.
    tail.insert(tail.end(), {'x', 'y'});
    EXPECT_EQ(readImage(tail).data(), (Bytes{1, 2}));
}

struct BadImage {
    const char* label;
    Bytes image;
    std::string message;
};

// Bytes 0–3 hold RIFF and bytes 8–11 hold WAVE, so each edit breaks one tag or both and gives
// "Wave is invalid". Images cut short, or claiming more than they hold, give "Stream read error"
// instead.
std::vector<BadImage> badImages() {
    std::vector<BadImage> c;
    const Bytes good = riff({{"fmt ", formatBody()}, {"data", pattern(8)}});
    Bytes riffWrong = good, waveWrong = good, bothWrong = good;
    riffWrong[0] = 'r';
    waveWrong[11] = 'e';
    bothWrong[0] = 'X';
    bothWrong[8] = 'X';
    c.push_back({"NotRiff", riffWrong, "Wave is invalid"});
    c.push_back({"NotWave", waveWrong, "Wave is invalid"});
    c.push_back({"NeitherRiffNorWave", bothWrong, "Wave is invalid"});
    // Eleven bytes end inside the WAVE tag, so even the header cannot be read.
    c.push_back({"ElevenBytes", Bytes(good.begin(), good.begin() + 11), "Stream read error"});
    c.push_back({"OneByte", {'R'}, "Stream read error"});
    c.push_back({"FormatCut", Bytes(good.begin(), good.begin() + 30), "Stream read error"});
    c.push_back({"DataCut", Bytes(good.begin(), good.end() - 1), "Stream read error"});
    ByteWriter huge;
    // A data size of 0xFFFFFFFF followed by four bytes is an error, unlike a skipped chunk that
    // runs past the end and simply ends the walk.
    huge.text("RIFF").u32(0).text("WAVE").text("data").u32(0xFFFFFFFF).text("tiny");
    c.push_back({"DataSizeLargerThanTheImage", huge.bytes, "Stream read error"});
    ByteWriter hugeFmt;
    hugeFmt.text("RIFF").u32(0).text("WAVE").text("fmt ").u32(0xFFFFFFFF);
    c.push_back({"FormatSizeLargerThanTheImage", hugeFmt.bytes, "Stream read error"});
    // A "data" header cut after its size's second byte: 0x0202 bytes of data are missing.
    ByteWriter cutHeader;
    cutHeader.text("RIFF").u32(0).text("WAVE").text("data").u8(2).u8(2);
    c.push_back({"DataHeaderCut", cutHeader.bytes, "Stream read error"});
    return c;
}

class WaveImageError : public ::testing::TestWithParam<BadImage> {};

// Even a wave that held 16 bytes in each part is left empty when the read fails.
TEST_P(WaveImageError, FailsWithTheMessageAndLeavesTheWaveEmpty) {
    TKitWave w = wave(pattern(16), pattern(16));
    EXPECT_EQ(errorOf([&] { ReadWaveImage(w, GetParam().image); }), GetParam().message);
    EXPECT_TRUE(w.format().empty());
    EXPECT_TRUE(w.data().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveImageError, ::testing::ValuesIn(badImages()),
                         [](const auto& info) { return std::string(info.param.label); });

// Seed 7 makes the 5000 images the same on every run. Whatever the bytes, a read either fails with
// the read error or takes no more bytes than the image holds.
TEST(WaveImageReader, RandomBytesAfterTheHeaderGiveAnErrorOrAWave) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        ByteWriter w;
        w.text("RIFF").u32(rng()).text("WAVE");
        const std::size_t n = rng() % 80;
        for (std::size_t i = 0; i < n; ++i) {
            // Mostly small bytes, so sizes stay near the image and chunks get walked.
            const auto r = rng();
            w.u8(r % 3 == 0 ? std::uint8_t(r >> 8) : std::uint8_t(r % 24));
            // About one byte in seventeen is followed by a fmt or data id, so those chunks turn up
            // and get their bodies read.
            if (r % 17 == 0)
                w.text(r % 2 ? "fmt " : "data");
        }
        TKitWave wv;
        try {
            ReadWaveImage(wv, w.bytes);
            EXPECT_LE(wv.format().size() + wv.data().size(), w.bytes.size());
        } catch (const valdorin::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Stream read error");
        }
    }
}

class WaveFiles : public ScratchDir {};

// The file holds exactly WaveImage(w), and loading it gives back the same format and data.
TEST_F(WaveFiles, SaveThenLoad) {
    const TKitWave w = wave(formatBody(1), pattern(9));
    SaveWaveFile(w, dir / "a.wav");
    EXPECT_EQ(readBytes(dir / "a.wav"), WaveImage(w));
    TKitWave back;
    LoadWaveFile(back, dir / "a.wav");
    EXPECT_EQ(back.format(), w.format());
    EXPECT_EQ(back.data(), w.data());
}

// A zero-byte file replaces the 100 bytes written first, and reading zero bytes gives an empty
// wave rather than an error.
TEST_F(WaveFiles, EmptyWaveSavesZeroBytesAndLoadsBackEmpty) {
    writeBytes(dir / "e.wav", pattern(100));  // replaced
    SaveWaveFile(TKitWave{}, dir / "e.wav");
    EXPECT_EQ(std::filesystem::file_size(dir / "e.wav"), 0u);
    TKitWave back = wave(pattern(16), pattern(4));
    LoadWaveFile(back, dir / "e.wav");
    EXPECT_TRUE(back.format().empty());
    EXPECT_TRUE(back.data().empty());
}

TEST_F(WaveFiles, LoadsAnOrdinaryWavFile) {
    writeBytes(dir / "plain.wav", riff({{"fmt ", formatBody(2)},
                                        {"LIST", pattern(26)},
                                        {"data", pattern(400)},
                                        {"id3 ", pattern(10)}}));
    TKitWave w;
    LoadWaveFile(w, dir / "plain.wav");
    EXPECT_EQ(w.channels(), 2);
    EXPECT_EQ(w.data(), pattern(400));
}

// The open fails before anything is read, so the wave keeps its data, unlike with an invalid file,
// which empties it.
TEST_F(WaveFiles, UnopenableFileLeavesTheWaveAsItWas) {
    TKitWave w = wave(pattern(16), pattern(4));
    EXPECT_EQ(errorOf([&] { LoadWaveFile(w, "missing.wav"); }),
              "Cannot open file missing.wav\nmissing.wav: No such file or directory");
    EXPECT_EQ(errorOf([&] { LoadWaveFile(w, dir); }),
              "Cannot open file " + dir.string() + "\n" + dir.string() + ": Is a directory");
    EXPECT_EQ(w.data(), pattern(4));
}

// Neither a missing folder nor a directory in the file's place lets the file be created, and the
// directory d.wav is left standing.
TEST_F(WaveFiles, UncreatableFileKeepsTheOldOne) {
    const auto target = dir / "none" / "x.wav";
    EXPECT_EQ(errorOf([&] { SaveWaveFile(wave(pattern(16), {1}), target); }),
              "Cannot create file " + target.string() + "\n" + target.string() +
                  ": No such file or directory");
    std::filesystem::create_directory(dir / "d.wav");
    EXPECT_EQ(errorOf([&] { SaveWaveFile(wave(pattern(16), {1}), dir / "d.wav"); }),
              "Cannot create file " + (dir / "d.wav").string() + "\n" + (dir / "d.wav").string() +
                  ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d.wav"));
}

// The RIFX tag gives the reader's "Wave is invalid" on the first line and the file's path with a
// reason on the second, and the wave is emptied.
TEST_F(WaveFiles, InvalidFileLeavesAnEmptyWave) {
    writeBytes(dir / "bad.wav", riff({{"fmt ", formatBody()}}, "RIFX"));
    TKitWave w = wave(pattern(16), pattern(4));
    EXPECT_EQ(errorOf([&] { LoadWaveFile(w, dir / "bad.wav"); }),
              "Wave is invalid\n" + (dir / "bad.wav").string() + ": Not a RIFF WAVE file");
    EXPECT_TRUE(w.empty());
}

}  // namespace
}  // namespace valdorin::kits
