// valdorin-cli render and song info on whole program directories, and the two stored
// reference renders: each song's output is worked out in this file from the render's rules
// (row times, volume digits, pans, play rates, the 16-bit conversion of other formats,
// clipping), and both the stored file and the program's render must match it sample by sample.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include <sys/mount.h>

#include "RenderOracle.h"
#include "cli/Cli.h"
#include "core/InstrumentList.h"
#include "core/PanFile.h"
#include "kits/KitFile.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"
#include "song/PatternFile.h"
#include "support/SoundFiles.h"

namespace valdorin::render::test {
namespace {

using Row = std::array<std::string, 6>;

// Instrument names are matched without regard to letter case.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct Pattern {
    std::string name;
    int tempo;
    int loops;
    std::vector<Row> rows;
};

struct SlotRecord {
    std::string fileName;
    int frequency;
    int pan;
};

// A program directory: a kit of test sounds, pans, "Blank.wav", patterns and a song.
class SongDir : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::filesystem::create_directories(dir / "temp");
        for (int i = 1; i <= 16; ++i)
            kitSounds[static_cast<std::size_t>(i)] = testSound(300 + 97 * i, 1500 * i, i);
        blank = testSound(120, 4000, 40, 22050);
        writeAll(dir / "Blank.wav", blank.wav());
    }

    // Writes power.dxg from kitSounds (entry i = kit instrument i) and replaced entries.
    void writeKit(const std::map<int, Bytes>& images = {}) {
        kits::TWaveCollection kit;
        kit.AddEntry();
        for (int i = 1; i <= 16; ++i) {
            auto& e = kit.AddEntry();
            kit.SetEntryName(e, instrumentEntry(i));
            const auto it = images.find(i);
            kits::ReadWaveImage(e.Wave, it != images.end()
                                            ? it->second
                                            : kitSounds[static_cast<std::size_t>(i)].wav());
        }
        kits::WriteKitFile(kit, dir / "power.dxg");
        std::vector<std::string> panLines = {"0"};
        for (int i = 1; i <= 16; ++i)
            panLines.push_back(std::to_string(pans[static_cast<std::size_t>(i)]));
        fs::writeLines(dir / kPanFileName, panLines);
    }

    void writePattern(const Pattern& p) {
        const int length = static_cast<int>(p.rows.size());
        GridTable grid;
        grid.setRowCount(length + 3);
        grid.setCell(0, 0, p.name);
        grid.setCell(1, 0, "Length:");
        grid.setCell(2, 0, std::to_string(length));
        for (int r = 0; r < length; ++r)
            for (int c = 0; c < 6; ++c)
                grid.setCell(c + 1, r + 2, p.rows[static_cast<std::size_t>(r)][c]);
        song::SlotLines slots;
        for (auto& s : slots)
            s = {"Blank.wav", 22050};
        song::writePatternFile(dir / (p.name + ".pat"),
                               song::patternFileLines(grid, length, p.tempo, p.loops, slots));
    }

    void writeSong(const std::vector<Pattern>& patterns, const std::vector<SlotRecord>& records) {
        std::vector<std::string> lines;
        for (const auto& p : patterns) {
            writePattern(p);
            lines.push_back(p.name);
        }
        for (std::size_t s = 0; s < records.size(); ++s)
            lines.insert(lines.end(), {"<*sam" + std::to_string(s + 1), records[s].fileName,
                                       std::to_string(records[s].frequency), "//",
                                       std::to_string(records[s].pan)});
        fs::writeLines(dir / "song.sng", lines);
    }

    int cli(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return cli::run(args, out, err);
    }
    int renderSong() {
        return cli({"render", (dir / "song.sng").string(), (dir / "out.wav").string(), "--dir",
                    dir.string()});
    }

    // The render worked out from the rules: rows one step apart, the step length of each
    // pattern from its own tempo (2 x tempo ms) beginning with its first row; each used
    // instrument in increasing instrument list position, its cells in song order.
    OracleMix expected(const std::vector<Pattern>& patterns, const std::vector<SlotRecord>& records,
                       const std::map<int, TestSound>& slotSounds) const {
        struct Cell {
            double time;
            std::string text;
        };
        std::vector<Cell> cells;
        double time = 0;
        bool first = true;
        for (const auto& p : patterns)
            for (int l = 0; l < std::max(1, p.loops); ++l)
                for (const auto& r : p.rows) {
                    if (!first)
                        time = time + (std::clamp(p.tempo, 1, 140) * 2) * 0.001;
                    first = false;
                    for (const auto& text : r)
                        cells.push_back({time, text});
                }
        // Every filled cell names an instrument: a misspelt name would drop out of both sides.
        for (const auto& c : cells) {
            bool known = c.text.empty();
            for (int i = 1; i <= 48 && !known; ++i) {
                std::string key = c.text;
                if (key.size() == 13)
                    key[11] = ' ';
                known = sameText(key, instrumentEntry(i));
            }
            EXPECT_TRUE(known) << c.text;
        }
        OracleMix mix;
        for (int i = 1; i <= 16; ++i)
            for (const auto& c : cells) {
                if (c.text.size() != 13)
                    continue;
                std::string name = c.text;
                name[11] = ' ';
                if (!sameText(name, instrumentEntry(i)))
                    continue;
                const int step = c.text[11] == ' ' ? 1 : c.text[11] - '0';
                const TestSound& s = kitSounds[static_cast<std::size_t>(i)];
                mix.add(s, s.rate, c.time, pans[static_cast<std::size_t>(i)] * 0.0005,
                        std::max(0.0, (4000 - 500 * step) * 0.00025));
            }
        for (int k = 1; k <= 32; ++k)
            for (const auto& c : cells) {
                if (!sameText(c.text, "Sample" + std::to_string(k)))
                    continue;
                const SlotRecord& r = records.at(static_cast<std::size_t>(k - 1));
                mix.add(slotSounds.at(k), r.frequency, c.time, r.pan * 0.0005, 1.0);
            }
        return mix;
    }

    std::array<TestSound, 17> kitSounds;
    std::array<int, 17> pans{};
    TestSound blank;
    std::ostringstream out, err;
};

std::filesystem::path reference(const char* name) {
    return std::filesystem::path(VALDORIN_TEST_DATA) / "render" / name;
}

// ---- reference A: the kit, two patterns at their own tempos, loops, digits, pans, clipping ----

std::vector<Pattern> kitSongPatterns() {
    const Row empty{"", "", "", "", "", ""};
    return {
        {"Verse",
         30,
         2,
         {Row{kitCell("Kick", '0'), kitCell("ClsHiat"), "", "", "", ""},
          Row{"", kitCell("ClsHiat", '6'), kitCell("Snare", '4'), "", "", ""}, empty,
          Row{kitCell("Kick", '9'), kitCell("ClsHiat", '8'), "", "", "", kitCell("Rimshot", '2')}}},
        {"Fill",
         45,
         1,
         {Row{kitCell("Cymbol1", '0'), kitCell("Cymbol2", '0'), kitCell("Kick", '0'),
              kitCell("Tom1"), kitCell("Tom2", '3'), kitCell("Crack", '0')},
          Row{kitCell("Cymbol1", '0'), "", "", kitCell("Tom1", '5'), "", ""}, empty}},
    };
}

class ReferenceRenders : public SongDir {
  protected:
    // Reference A: kit instruments only.
    OracleMix kitSong() {
        pans[1] = 0;
        pans[3] = -1000;
        pans[4] = 2000;
        pans[6] = -500;
        pans[7] = 700;
        pans[8] = -2000;
        // Loud cymbals and a crack that clip where they meet.
        kitSounds[8] = testSound(2500, 30000, 8);
        kitSounds[9] = testSound(2500, 30000, 9);
        kitSounds[15] = testSound(900, 32000, 15);
        writeKit();
        const auto patterns = kitSongPatterns();
        writeSong(patterns, {});
        return expected(patterns, {}, {});
    }

    // Reference B: a 24-bit slot played faster and panned beyond one side, the empty-slot
    // sound at another rate, a floating-point kit entry, over three loops.
    OracleMix sampleSong() {
        std::vector<int> v24;
        TestSound conv24;
        conv24.rate = 22050;
        for (int n = 0; n < 1500; ++n) {
            const int l = ((n * 5347) % 16000000) - 8000000;
            const int r = static_cast<int>(6000000 * std::sin(n * 0.05));
            v24.insert(v24.end(), {l, r});
            // 24 to 16 bits: v / 256, rounded, halves to even.
            conv24.frames.push_back({static_cast<int>(std::nearbyint(l / 256.0)),
                                     static_cast<int>(std::nearbyint(r / 256.0))});
        }
        std::vector<int> scaled;
        for (int x : v24)
            scaled.push_back(x * 256);  // libsndfile's int samples are 32-bit
        testing::writeSoundFile(dir / "loop24.wav", scaled, 2, 22050, SF_FORMAT_PCM_24);

        // Floating-point Tom1: values k / 1024 go to 16 bits as k x 32.
        std::vector<float> fl;
        TestSound convF;
        for (int n = 0; n < 800; ++n) {
            const int k = (n * 37) % 2000 - 1000;
            fl.insert(fl.end(), {k / 1024.0f, -k / 2048.0f});
            convF.frames.push_back({static_cast<int>(std::nearbyint(k / 1024.0 * 32768)),
                                    static_cast<int>(std::nearbyint(-k / 2048.0 * 32768))});
        }
        testing::writeSoundFile(dir / "tom.wav", fl, 2, 44100, SF_FORMAT_FLOAT);
        kitSounds[6] = convF;
        pans[6] = 300;
        writeKit({{6, readAll(dir / "tom.wav")}});

        const std::vector<SlotRecord> records = {
            {"loop24.wav", 30000, -3000}, {"Blank.wav", 16000, 1000}, {"Blank.wav", 22050, 0}};
        const std::vector<Pattern> patterns = {
            {"Samples",
             45,
             3,
             {Row{"Sample1", kitCell("Tom1", '0'), "", "", "", ""},
              Row{"", "", "Sample2", "", "", ""},
              Row{"Sample2", "sample1", kitCell("Tom1", '2'), "", "", ""}}}};
        writeSong(patterns, records);
        return expected(patterns, records, {{1, conv24}, {2, blank}});
    }
};

TEST_F(ReferenceRenders, KitSongMatchesTheCalculationAndTheStoredFile) {
    const OracleMix want = kitSong();
    ASSERT_EQ(renderSong(), 0) << err.str();
    const Bytes got = readAll(dir / "out.wav");
    EXPECT_EQ(framesOf(got), want.out);
    EXPECT_EQ(got, want.wav());
    EXPECT_EQ(readAll(reference("song_kit.wav")), want.wav());
}

TEST_F(ReferenceRenders, SampleSongMatchesTheCalculationAndTheStoredFile) {
    const OracleMix want = sampleSong();
    ASSERT_EQ(renderSong(), 0) << err.str();
    const Bytes got = readAll(dir / "out.wav");
    const auto frames = framesOf(got);
    ASSERT_EQ(frames.size(), want.out.size());
    for (std::size_t f = 0; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], want.out[f]) << "frame " << f;
    EXPECT_EQ(got, want.wav());
    EXPECT_EQ(readAll(reference("song_samples.wav")), want.wav());
}

// Writes the stored files from the calculation (run once, by hand).
TEST_F(ReferenceRenders, DISABLED_WriteReferenceRenders) {
    writeAll(reference("song_kit.wav"), kitSong().wav());
    writeAll(reference("song_samples.wav"), sampleSong().wav());
}

// ---- the command line ----

TEST_F(SongDir, SongInfoListsEachEntryAsPlayedAndTheLength) {
    writeKit();
    Pattern fast{"Fast", 200, 0, std::vector<Row>(16, Row{})};  // played at 140, once
    Pattern slow{"Slow", 60, 3, std::vector<Row>(4, Row{})};
    writeSong({slow, fast, slow}, {});
    ASSERT_EQ(cli({"song", "info", (dir / "song.sng").string(), "--dir", dir.string()}), 0)
        << err.str();
    EXPECT_EQ(out.str(),
              "\"Slow\" 4 60 3 1.440\n"
              "\"Fast\" 16 140 1 4.480\n"
              "\"Slow\" 4 60 3 1.440\n"
              "length 7.360\n");

    std::filesystem::remove(dir / "Fast.pat");
    fs::writeLines(dir / "Slow.pat", {"Slow", "", "x"});
    EXPECT_EQ(cli({"song", "info", (dir / "song.sng").string(), "--dir", dir.string()}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("\"Fast\": Cannot open file"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("\"Slow\": 'x' is not a valid integer value"), std::string::npos)
        << err.str();
}

TEST_F(SongDir, RenderFailuresGiveTheMessageAndStatusOne) {
    writeKit();
    writeSong({{"Beat", 60, 1, {Row{kitCell("Kick"), "", "", "", "", ""}}}}, {});
    std::filesystem::remove(dir / "Beat.pat");
    EXPECT_EQ(renderSong(), 1);
    EXPECT_EQ(err.str().rfind("Cannot open file", 0), 0u) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));

    writeSong({{"Beat", 60, 1, {Row{"Sample1", "", "", "", "", ""}}}}, {{"notes.txt", 44100, 0}});
    writeAll(dir / "notes.txt", {'n', 'o'});
    EXPECT_EQ(renderSong(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));

    // A pan file cut short: the render names the file and the line instead of guessing a pan.
    writeSong({{"Beat", 60, 1, {Row{kitCell("Kick"), "", "", "", "", ""}}}}, {});
    fs::writeLines(dir / kPanFileName, {"0", "10", "20"});
    err.str("");
    EXPECT_EQ(renderSong(), 1);
    EXPECT_NE(
        err.str().find((dir / kPanFileName).string() + ", line 5: '' is not a valid integer value"),
        std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));

    EXPECT_EQ(cli({"render", "only-one.sng"}), 2);
    EXPECT_EQ(cli({"render", "a.sng", "b.wav", "--dir"}), 2);
}

// Mute and solo on the command line: the render equals, byte for byte, the render of the same
// song with the silenced channels' cells emptied in its pattern files.
TEST_F(SongDir, MuteAndSoloRenderAsTheSongWithTheSilencedChannelsEmptied) {
    writeKit();
    const std::vector<Pattern> full = {
        {"One",
         30,
         2,
         {{"Kick      [ ]", "Snare     [3]", "ClsHiat   [ ]", "", "Tom1      [2]", "Crack     [ ]"},
          {"", "Snare     [ ]", "OpHiat    [5]", "Congo     [ ]", "", "Kick      [ ]"}}},
        {"Two",
         45,
         1,
         {{"Tamb      [ ]", "Kick      [ ]", "", "", "Block     [4]", "Cowbell   [ ]"}}},
    };
    writeSong(full, {});
    ASSERT_EQ(renderSong(), 0) << err.str();
    const Bytes whole = readAll(dir / "out.wav");

    struct Case {
        std::vector<std::string> options;
        std::vector<int> emptied;
    };
    const Case cases[] = {
        {{"--mute", "2"}, {2}},
        {{"--mute", "1,3"}, {1, 3}},
        {{"--solo", "2"}, {1, 3, 4, 5, 6}},
        {{"--solo", "2", "--mute", "2,5"}, {1, 2, 3, 4, 5, 6}},
        {{"--solo", "1,6", "--mute", "6"}, {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        writeSong(full, {});
        std::vector<std::string> args = {"render", (dir / "song.sng").string(),
                                         (dir / "out.wav").string(), "--dir", dir.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(cli(args), 0) << err.str();
        const Bytes muted = readAll(dir / "out.wav");

        std::vector<Pattern> emptied = full;
        for (Pattern& p : emptied)
            for (Row& row : p.rows)
                for (int channel : c.emptied)
                    row[static_cast<std::size_t>(channel - 1)].clear();
        writeSong(emptied, {});
        ASSERT_EQ(renderSong(), 0) << err.str();
        EXPECT_EQ(muted, readAll(dir / "out.wav"));
        EXPECT_NE(muted, whole);
    }

    for (const char* bad : {"7", "", "1;2", "x"}) {
        EXPECT_EQ(cli({"render", (dir / "song.sng").string(), (dir / "out.wav").string(), "--dir",
                       dir.string(), "--mute", bad}),
                  2)
            << bad;
        EXPECT_NE(err.str().find("is not a list of channels 1 to 6"), std::string::npos)
            << err.str();
    }
}

TEST_F(SongDir, AnAllEmptySongRendersAFileOf44Bytes) {
    writeKit();
    writeSong({{"Quiet", 60, 2, std::vector<Row>(8, Row{})}}, {});
    ASSERT_EQ(renderSong(), 0) << err.str();
    EXPECT_EQ(readAll(dir / "out.wav").size(), 44u);
}

TEST_F(SongDir, AnExistingOutputFileIsReplacedOnlyWhenTheRenderWorks) {
    writeKit();
    writeAll(dir / "out.wav", {'o', 'l', 'd'});
    writeSong({{"Beat", 60, 1, {Row{kitCell("Kick"), "", "", "", "", ""}}}}, {});
    std::filesystem::remove_all(dir / "temp");  // the kit export cannot write its files
    EXPECT_EQ(renderSong(), 1);
    EXPECT_EQ(readAll(dir / "out.wav"), (Bytes{'o', 'l', 'd'}));
    std::filesystem::create_directories(dir / "temp");
    EXPECT_EQ(renderSong(), 0) << err.str();
    EXPECT_GT(readAll(dir / "out.wav").size(), 44u);
}

TEST_F(SongDir, ARenderWhileAnotherHoldsTheDirectoryFailsAndTouchesNothing) {
    writeKit();
    writeSong({{"Beat", 60, 1, {Row{kitCell("Kick"), "", "", "", "", ""}}}}, {});
    writeAll(dir / "temp" / "1.wav", {'f', 'i', 'r', 's', 't'});
    writeAll(dir / "work1.tmp", {'m', 'i', 'x'});
    {
        // The other render: the lock every render takes on the work files.
        const auto other = fs::FileLock::tryLock(dir / "temp" / "render.lock");
        ASSERT_TRUE(other);
        EXPECT_EQ(renderSong(), 1);
        EXPECT_EQ(err.str(), "Another render is using this program directory\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
        EXPECT_EQ(readAll(dir / "temp" / "1.wav"), (Bytes{'f', 'i', 'r', 's', 't'}));
        EXPECT_EQ(readAll(dir / "work1.tmp"), (Bytes{'m', 'i', 'x'}));
    }
    // Once the other render ends, the directory is free again.
    EXPECT_EQ(renderSong(), 0) << err.str();
    EXPECT_GT(readAll(dir / "out.wav").size(), 44u);
}

// A sound played at 1 Hz lasts 44,100 times as long: the render would pass the WAV format's
// 4 GiB long before it is mixed. It is refused before the work file or the output is written.
TEST_F(SongDir, ARenderTooLongForAWavFileIsRefusedBeforeAnythingIsWritten) {
    const TestSound slow = testSound(30000, 9000, 5, 1);
    struct Case {
        const char* what;
        std::map<int, Bytes> kitImages;
        std::vector<SlotRecord> records;
        Row row;
    };
    const std::vector<Case> cases = {
        {"a sample slot at 1 Hz", {}, {{"slow.wav", 1, 0}}, Row{"Sample1", "", "", "", "", ""}},
        {"a kit entry recorded at 1 Hz",
         {{1, slow.wav()}},
         {},
         Row{kitCell("Kick"), "", "", "", "", ""}},
    };
    writeAll(dir / "slow.wav", slow.wav());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeKit(c.kitImages);
        writeSong({{"Long", 60, 1, {c.row}}}, c.records);
        EXPECT_EQ(renderSong(), 1);
        EXPECT_EQ(err.str(), "The sample data is too long for a WAV file\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "work1.tmp"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    }
}

TEST_F(SongDir, ARenderThatFailsWhileMixingLeavesNoWorkFile) {
    writeKit();
    // The second row's volume digit is no digit: the kit pass fails after mixing the first.
    writeSong({{"Bad",
                60,
                1,
                {Row{kitCell("Kick"), "", "", "", "", ""},
                 Row{kitCell("Kick", 'x'), "", "", "", "", ""}}}},
              {});
    EXPECT_EQ(renderSong(), 1);
    EXPECT_EQ(err.str(), "'x' is not a valid integer value\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "work1.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// song info counts a song as Compile song builds it: past the line limit that Play Song, the
// render and the MIDI export share, it names the entry that passes it instead of a length.
TEST_F(SongDir, SongInfoRefusesASongPastTheLimitThatEveryPlayerShares) {
    writeKit();
    const std::string tooLong = "The song is too long to be played (more than 1000000 lines)";
    // Loops near the top of int: the length in milliseconds would pass any 32-bit count.
    writeSong({{"Beat", 60, 1, {Row{}}}, {"Forever", 140, 2147483647, std::vector<Row>(16)}}, {});
    EXPECT_EQ(cli({"song", "info", (dir / "song.sng").string(), "--dir", dir.string()}), 1);
    EXPECT_EQ(out.str(), "\"Beat\" 1 60 1 0.120\n");
    EXPECT_NE(err.str().find("\"Forever\": " + tooLong), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('-'), std::string::npos) << err.str();

    // A million entries of one short pattern: listed up to the limit, then refused.
    fs::writeLines(dir / "song.sng", std::vector<std::string>(1000000, "Beat"));
    EXPECT_EQ(cli({"song", "info", (dir / "song.sng").string(), "--dir", dir.string()}), 1);
    EXPECT_NE(err.str().find("\"Beat\": " + tooLong), std::string::npos) << err.str();
    EXPECT_EQ(out.str().find("length"), std::string::npos);
}

TEST_F(SongDir, ARenderThatDoesNotFitOnItsDiskIsRefusedBeforeAnythingIsWritten) {
    // An output disk of 1 MB: a small tmpfs, which only root may mount.
    const std::filesystem::path small = dir / "small";
    std::filesystem::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    writeKit();
    // A kick at 11 s: about 2 MB of sound.
    std::vector<Row> rows(40);
    rows.back()[0] = kitCell("Kick");
    writeSong({{"Late", 140, 1, rows}}, {});
    EXPECT_EQ(cli({"render", (dir / "song.sng").string(), (small / "out.wav").string(), "--dir",
                   dir.string()}),
              1);
    EXPECT_EQ(err.str().rfind("There is not enough free disk space for the render", 0), 0u)
        << err.str();
    EXPECT_NE(err.str().find(small.string()), std::string::npos) << err.str();
    EXPECT_TRUE(std::filesystem::is_empty(small));
    EXPECT_FALSE(std::filesystem::exists(dir / "work1.tmp"));
}

}  // namespace
}  // namespace valdorin::render::test
