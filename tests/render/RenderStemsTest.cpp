// valdorin-cli render --stems: one file per used instrument, each the instrument's pass alone,
// adding up to the whole render.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <fstream>
#include <sstream>

#include "base/LittleEndian.h"
#include "cli/Cli.h"
#include "kits/ProgramSeed.h"
#include "platform/FileSystem.h"
#include "render/SongRender.h"
#include "song/PatternFile.h"
#include "support/PatternFiles.h"
#include "support/ScratchDir.h"
#include "support/SoundFiles.h"

namespace valdorin::render {
namespace {

using Path = std::filesystem::path;
using valdorin::testing::kitCell;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, and the
// size and header checks below then fail.
std::string bytesOf(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Skips a fixed 44-byte header and reads signed little-endian 16-bit values, interleaved as
// stored. The `i + 1 < size` test drops a trailing odd byte, and input shorter than 46 bytes gives
// an empty vector.
std::vector<int> samplesOf(const std::string& wav) {
    std::vector<int> out;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(
            le::get16(reinterpret_cast<const std::uint8_t*>(wav.data()) + i)));
    return out;
}

// A program directory with the default kit, a sample slot of a 24-bit file at another rate,
// and a song of two patterns that use kit instruments at several volumes and the slot.
class Stems : public valdorin::testing::ScratchDir {
  protected:
    // The program directory is seeded first, so the kit and its entries exist before the loop
    // file, the patterns and the song are written into it.
    void SetUp() override {
        ScratchDir::SetUp();
        kits::SeedProgramDirectory(dir);
        std::vector<int> loop;
        // 3000 stereo frames: the left value ramps through -100..99 with period 200 and the right
        // through (n*7)%300-150, both shifted up by 20 bits. For example, n = 0 gives -100<<20 and
        // -150<<20.
        for (int n = 0; n < 3000; ++n)
            loop.insert(loop.end(), {(n % 200 - 100) << 20, ((n * 7) % 300 - 150) << 20});
        // Written as 2 channels at 22050 Hz in 24-bit PCM, so the slot's pass must bring another
        // width and rate into the render.
        valdorin::testing::writeSoundFile(dir / "loop.wav", loop, 2, 22050, SF_FORMAT_PCM_24);
        // Pattern A plays at tempo 40 twice over; the third row puts Sample1 in the first channel,
        // so the slot is used alongside the kit.
        writePattern("A", 40, 2,
                     {{kitCell("Kick", '5'), kitCell("ClsHiat", '5'), "", "", "", ""},
                      {"", kitCell("ClsHiat", '6'), kitCell("Snare", '5'), "", "", ""},
                      {"Sample1", "", "", "", "", ""}});
        // Pattern B plays once at tempo 55, with Tom2 in the first channel and Tamb in the sixth.
        writePattern("B", 55, 1, {{kitCell("Tom2", '5'), "", "", "", "", kitCell("Tamb", '5')}});
        // After the pattern names comes a record for sample slot 1 from loop.wav, laid out like
        // the slot record in RenderWindowTest, where the numbers match the slot's frequency and
        // pan.
        fs::writeLines(dir / "song.sng",
                       {"A", "B", "<*sam1", (dir / "loop.wav").string(), "30000", "//", "-700"});
    }

    // Cells go to column c+1 and row r+2, leaving column 0 and the two top rows for the header,
    // which holds the pattern's name and length. Every slot line is blank at 22050.
    void writePattern(const std::string& name, int tempo, int loops,
                      const std::vector<std::array<std::string, 6>>& rows) {
        const int length = static_cast<int>(rows.size());
        GridTable grid = valdorin::testing::patternGrid(name, length);
        grid.setRowCount(length + 3);
        for (int r = 0; r < length; ++r)
            for (int c = 0; c < 6; ++c)
                grid.setCell(c + 1, r + 2, rows[static_cast<std::size_t>(r)][c]);
        song::writePatternFile(dir / (name + ".pat"),
                               song::patternFileLines(grid, length, tempo, loops,
                                                      valdorin::testing::blankSlotLines(22050)));
    }

    // `args` is taken by value, so the caller's vector keeps no `--dir`. Clearing both streams
    // first makes `err.str()` in a failed assertion show only this run.
    int cli(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.end(), {"--dir", dir.string()});
        return cli::run(args, out, err);
    }

    std::ostringstream out, err;
};

// The whole render is made before the stems, so the stem run cannot affect what the sum is
// compared with.
TEST_F(Stems, EachUsedInstrumentGetsAFileAndTheyAddUpToTheRender) {
    ASSERT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "full.wav").string()}), 0)
        << err.str();
    const std::string full = bytesOf(dir / "full.wav");
    ASSERT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "stems").string(), "--stems"}), 0)
        << err.str();
    std::vector<std::string> names;
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    for (const auto& e : std::filesystem::directory_iterator(dir / "stems"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only used instruments get a file: 02-ShortKick is absent. The slot comes after the kit's
    // places, at 17.
    EXPECT_EQ(names, (std::vector<std::string>{"01-Kick.wav", "03-Snare.wav", "04-ClsHiat.wav",
                                               "07-Tom2.wav", "16-Tamb.wav", "17-Sample1.wav"}));

    const std::vector<int> fullSamples = samplesOf(full);
    // The song must not clip for its stems to add up exactly.
    for (int v : fullSamples)
        ASSERT_LT(std::abs(v), 32767);
    // The sum is kept in `int`, so adding six 16-bit stems cannot overflow.
    std::vector<int> sum(fullSamples.size(), 0);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string stem = bytesOf(dir / "stems" / name);
        // The whole render's header: the same length, format and sizes.
        ASSERT_EQ(stem.size(), full.size());
        EXPECT_EQ(stem.substr(0, 44), full.substr(0, 44));
        const std::vector<int> s = samplesOf(stem);
        // Each stem must hold at least one non-zero sample; a silent file for a used instrument
        // would fail here.
        bool sounds = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            sum[i] += s[i];
            sounds = sounds || s[i] != 0;
        }
        EXPECT_TRUE(sounds);
    }
    // Exact equality holds only because the full render does not clip, which was checked above.
    EXPECT_EQ(sum, fullSamples);

    // The whole render is as it was.
    ASSERT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "again.wav").string()}), 0)
        << err.str();
    // A second plain render, made after the stem run, must match the first byte for byte, so
    // rendering stems leaves nothing behind that changes a later render.
    EXPECT_EQ(bytesOf(dir / "again.wav"), full);
}

// Renders the same stems twice, as WAV and as FLAC, then compares the decoded FLAC with the WAV
// stems for one kit instrument and for the slot.
TEST_F(Stems, FlacStemsHoldTheSameSamples) {
    ASSERT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "wav").string(), "--stems"}), 0)
        << err.str();
    ASSERT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "flac").string(), "--stems",
                   "--format", "flac"}),
              0)
        << err.str();
    for (const char* name : {"01-Kick", "17-Sample1"}) {
        SCOPED_TRACE(name);
        SF_INFO info{};
        SNDFILE* f =
            sf_open((dir / "flac" / (std::string(name) + ".flac")).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        // The type mask keeps only the container bits of `format`, leaving out the subtype.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        // libsndfile counts frames per channel, so the interleaved buffer needs `frames *
        // channels` values.
        std::vector<short> decoded(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_short(f, decoded.data(), info.frames);
        sf_close(f);
        const std::vector<int> wav = samplesOf(bytesOf(dir / "wav" / (std::string(name) + ".wav")));
        // The FLAC stems are decoded as 16-bit samples, so equality means the encoding kept every
        // sample of the WAV stem.
        EXPECT_EQ(std::vector<int>(decoded.begin(), decoded.end()), wav);
    }
    // Only the stems: nothing of the encoding stays behind in the folder or the temp directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "flac"), {}), 6);
    for (const auto& e : std::filesystem::directory_iterator(dir / "temp"))
        EXPECT_FALSE(e.path().filename().string().starts_with("stems")) << e.path();
}

// The place number is zero-padded to two digits. Places 17 to 48 are the sample slots, with slot =
// place - 16, so 17 is Sample1 and 48 is Sample32.
TEST(StemFileNames, NameThePlaceAndTheInstrument) {
    EXPECT_EQ(stemFileName(1), "01-Kick.wav");
    EXPECT_EQ(stemFileName(2), "02-ShortKick.wav");
    EXPECT_EQ(stemFileName(16), "16-Tamb.wav");
    EXPECT_EQ(stemFileName(17), "17-Sample1.wav");
    EXPECT_EQ(stemFileName(48), "48-Sample32.wav");
}

}  // namespace
}  // namespace valdorin::render
