// valdorin-cli song midi (the song file's MIDI bytes, its program directory, the messages and
// exit status of bad input) and valdorin-cli render into FLAC and Ogg Vorbis.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <sys/wait.h>

#include "cli/Cli.h"
#include "render/MidiExport.h"
#include "render/SongFiles.h"
#include "render/WavBytes.h"
#include "support/ProgramDir.h"

namespace valdorin::render::test {
namespace {

// Runs the command line in-process through cli::run, capturing standard output and standard error
// in string streams.
class SongMidiCli : public ::testing::Test {
  protected:
    // Both streams are cleared first, so out and err hold only this call's text. The return value
    // is the exit status.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return cli::run(args, out, err);
    }
    // Builds the string path of a file inside the test's program directory.
    std::string p(const std::string& name) const { return (dir / name).string(); }

    // The current directory for the test: the default program directory.
    testing::ProgramDir dir{testing::ProgramDir::Seed::Empty};
    std::ostringstream out, err;
};

// A successful export must produce the same bytes as compiling Intro and Verse directly, and must
// print nothing to either stream.
TEST_F(SongMidiCli, WritesTheSongFromItsFirstEntry) {
    writeTwoPatterns(dir.path());
    writeSong(dir / "song.sng", {"Intro", "Verse"});
    ASSERT_EQ(run({"song", "midi", p("song.sng"), p("song.mid")}), 0) << err.str();
    EXPECT_EQ(readAll(dir / "song.mid"), SongToMidi(introVerseCompiled()));
    EXPECT_EQ(out.str() + err.str(), "");
}

// A muted channel has no notes: the export equals that of the song without the channel's cells.
TEST_F(SongMidiCli, MuteAndSoloDropTheSilencedChannelsNotes) {
    writeTwoPatterns(dir.path());
    writeSong(dir / "song.sng", {"Intro", "Verse"});
    // whole.mid is exported once from the unmodified patterns, as the reference that each muted
    // export must differ from.
    ASSERT_EQ(run({"song", "midi", p("song.sng"), p("whole.mid")}), 0) << err.str();
    struct Case {
        std::vector<std::string> options;
        std::vector<std::vector<std::string>> intro, verse;  // the rows left
    };
    // Each case gives an option and the rows of Intro and Verse that remain once the silenced
    // channels' cells are blanked.
    const Case cases[] = {
        {{"--mute", "1"},
         {{"", kitCell("Snare", '3')}, {""}},
         {{"", "Sample1", "", "", "", kitCell("Tamb", '7')}}},
        {{"--solo", "6"}, {{""}, {""}}, {{"", "", "", "", "", kitCell("Tamb", '7')}}},
        {{"--mute", "2,6"}, {{kitCell("Kick", ' ')}, {kitCell("Kick", '0')}}, {{""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // The patterns are rewritten at the start of each case because the previous iteration
        // overwrote them with blanked rows. The muted export must be taken from the full patterns.
        writeTwoPatterns(dir.path());
        std::vector<std::string> args = {"song", "midi", p("song.sng"), p("muted.mid")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args), 0) << err.str();
        writePattern(dir.path(), "Intro", 60, 1, c.intro);
        writePattern(dir.path(), "Verse", 90, 2, c.verse);
        ASSERT_EQ(run({"song", "midi", p("song.sng"), p("emptied.mid")}), 0) << err.str();
        // The muted export must equal the export of the blanked patterns. It must also differ from
        // whole.mid, which shows the option removed notes.
        EXPECT_EQ(readAll(dir / "muted.mid"), readAll(dir / "emptied.mid"));
        EXPECT_NE(readAll(dir / "muted.mid"), readAll(dir / "whole.mid"));
    }
}

TEST_F(SongMidiCli, ReadsThePatternsFromTheProgramDirectoryGiven) {
    const fs::Path programDir = dir / "program";
    std::filesystem::create_directories(programDir);
    writeTwoPatterns(programDir);
    writeSong(dir / "song.sng", {"intro", "Verse"});  // a pattern name found case-blind
    // With --dir, the patterns are read from programDir, not from the directory that holds the
    // song.
    ASSERT_EQ(run({"song", "midi", "--dir", programDir.string(), p("song.sng"), p("a.mid")}), 0)
        << err.str();
    EXPECT_EQ(readAll(dir / "a.mid"), SongToMidi(introVerseCompiled()));

    // Without --dir, the lookup falls back to dir, where no patterns exist. The error names the
    // pattern file as the song spells it, "intro.pat".
    EXPECT_EQ(run({"song", "midi", p("song.sng"), p("b.mid")}), 1)
        << "not in the current directory";
    EXPECT_EQ(err.str(), "Cannot open file " + dir.path().string() + "/intro.pat\n" +
                             dir.path().string() + "/intro.pat: No such file or directory\n");
}

TEST_F(SongMidiCli, BadInputGivesTheMessageAndStatusOneAndNoFile) {
    writeTwoPatterns(dir.path());
    writeSong(dir / "missing.sng", {"Intro", "Chorus", "Verse"});
    writeSong(dir / "empty.sng", {});
    writeSong(dir / "song.sng", {"Intro"});
    // The bracketed cell holds 'x' where an integer is expected, which triggers the parse error in
    // the odd.sng case.
    writePattern(dir.path(), "Odd", 60, 1, {{"Kick      [x]"}});
    writeSong(dir / "odd.sng", {"Odd"});
    struct Case {
        std::string song, out, message;
    };
    const std::vector<Case> cases = {
        {p("missing.sng"), p("out.mid"),
         "Cannot open file " + p("Chorus.pat") + "\n" + p("Chorus.pat") +
             ": No such file or directory"},
        {p("nothing.sng"), p("out.mid"),
         "Cannot open file " + p("nothing.sng") + "\n" + p("nothing.sng") +
             ": No such file or directory"},
        {p("empty.sng"), p("out.mid"), "The play list of " + p("empty.sng") + " is empty"},
        {p("odd.sng"), p("out.mid"), "'x' is not a valid integer value"},
        {p("song.sng"), p("no-dir/out.mid"),
         "Cannot create file " + p("no-dir/out.mid") + "\n" + p("no-dir/out.mid") +
             ": No such file or directory"},
    };
    // Each case must give status 1 and exactly its message plus a newline on err, and must leave
    // no output file behind.
    for (const auto& c : cases) {
        EXPECT_EQ(run({"song", "midi", c.song, c.out}), 1) << c.message;
        EXPECT_EQ(err.str(), c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(c.out)) << c.message;
    }
}

TEST_F(SongMidiCli, WrongCommandLinesGiveTheUsage) {
    const std::vector<std::vector<std::string>> lines = {
        {"song", "midi", "a.sng"},
        {"song", "midi", "a.sng", "b.mid", "c.mid"},
        {"song", "midi", "a.sng", "b.mid", "--dir"},
        {"song", "midi", "a.sng", "b.mid", "--format", "smf"},
        {"song", "play", "a.sng"},
        {"song"},
    };
    for (const auto& l : lines) {
        // Wrong argument counts, a --dir with no value, an unknown --format, and an unknown
        // subcommand each give status 2 and print the song usage. l.back() identifies the failing
        // line.
        EXPECT_EQ(run(l), 2) << l.back();
        EXPECT_NE(err.str().find("Usage: valdorin-cli song "), std::string::npos) << err.str();
    }
    // Help goes to out with status 0, both for the subcommand and at the top level.
    ASSERT_EQ(run({"song", "midi", "--help"}), 0);
    EXPECT_NE(out.str().find("valdorin-cli song midi SONG.sng OUT.mid [--dir PROGRAM_DIR]"),
              std::string::npos);
    ASSERT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("song midi SONG.sng OUT.mid"), std::string::npos);
}

TEST_F(SongMidiCli, TheToolExitsWithStatusOneOnAMissingPattern) {
    writeSong(dir / "song.sng", {"Nowhere"});
    // This runs the built executable through the shell, so each path is wrapped in single quotes
    // and stderr is redirected to err.txt.
    const std::string command = std::string("'") + VALDORIN_CLI_PATH + "' song midi '" +
                                p("song.sng") + "' '" + p("out.mid") + "' 2>'" + p("err.txt") + "'";
    const int status = std::system(command.c_str());
    // WIFEXITED rules out a signal. WEXITSTATUS then gives the process's real exit status, 1.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(dir.read("err.txt"), "Cannot open file " + p("Nowhere.pat") + "\n" +
                                       p("Nowhere.pat") + ": No such file or directory\n");
}

// The samples of a sound file as libsndfile decodes them, read to the end.
std::vector<short> decoded(const fs::Path& path, SF_INFO& info) {
    // info is reset before sf_open because libsndfile fills it in on a successful read.
    info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        throw std::runtime_error("libsndfile cannot read " + path.string());
    std::vector<short> samples, block(std::size_t(4096 * info.channels));
    sf_count_t n;
    // Reading stops when sf_readf_short returns 0. Each block adds only the n frames it read,
    // times the channel count.
    while ((n = sf_readf_short(f, block.data(), 4096)) > 0)
        samples.insert(samples.end(), block.begin(), block.begin() + n * info.channels);
    sf_close(f);
    return samples;
}

// A seeded program directory (the default kit, pans, "Blank.wav", "temp") with Intro and Verse.
class RenderFormats : public SongMidiCli {
  protected:
    // Seeds the program directory, writes the patterns and song, and renders song.wav as the
    // reference for the other formats. The two assertions ensure the reference has more than 1000
    // samples and at least one nonzero sample, so an equality check cannot pass on silence.
    void SetUp() override {
        ASSERT_EQ(run({"seed", dir.path().string()}), 0) << err.str();
        writeTwoPatterns(dir.path());
        writeSong(dir / "song.sng", {"Intro", "Verse"});
        ASSERT_EQ(run({"render", p("song.sng"), p("song.wav")}), 0) << err.str();
        wav = decoded(dir / "song.wav", wavInfo);
        ASSERT_GT(wav.size(), 1000u);
        ASSERT_TRUE(std::any_of(wav.begin(), wav.end(), [](short v) { return v != 0; }));
    }
    SF_INFO wavInfo{};
    std::vector<short> wav;
};

TEST_F(RenderFormats, FlacDecodesToTheSamplesOfTheWavRender) {
    // The format is chosen first by the .flac extension, then by --format flac with a .bin name
    // that implies nothing.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"render", p("song.sng"), p("song.flac")},
             {"render", "--format", "flac", p("song.sng"), p("flac.bin")}}) {
        ASSERT_EQ(run(args), 0) << err.str();
        // The test picks the output path that matches the argument list just run.
        const fs::Path out = args.back() == p("song.flac") ? dir / "song.flac" : dir / "flac.bin";
        SF_INFO info;
        EXPECT_EQ(decoded(out, info), wav);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
    }
    // Rendering to FLAC passes through temp/export.wav, which must be deleted once the conversion
    // finishes.
    EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "export.wav")) << "the work WAV is gone";
}

TEST_F(RenderFormats, OggAndExplicitWav) {
    ASSERT_EQ(run({"render", p("song.sng"), p("song.ogg")}), 0) << err.str();
    SF_INFO info;
    // For lossy Ogg, only the sample count is compared with the WAV, not the values.
    EXPECT_EQ(decoded(dir / "song.ogg", info).size(), wav.size());
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);

    // The name ends in .flac, but --format WAV wins, so the bytes must equal song.wav.
    ASSERT_EQ(run({"render", p("song.sng"), p("song.flac"), "--format", "WAV"}), 0) << err.str();
    EXPECT_EQ(readAll(dir / "song.flac"), readAll(dir / "song.wav")) << "--format wins";
}

TEST_F(RenderFormats, BadFormatOrOutputGivesUsageOrMessage) {
    // An unknown format word and a --format with no value are usage errors with status 2. So is
    // --format on song midi.
    EXPECT_EQ(run({"render", p("song.sng"), p("a.mp3"), "--format", "mp3"}), 2);
    EXPECT_NE(err.str().find("unknown format 'mp3'"), std::string::npos) << err.str();
    EXPECT_EQ(run({"render", p("song.sng"), p("a.flac"), "--format"}), 2);
    EXPECT_EQ(run({"song", "midi", p("song.sng"), p("a.mid"), "--format", "flac"}), 2)
        << "only render takes a format";

    // An unwritable output is a run error with status 1 and an exact message, and it must not
    // leave the work WAV behind.
    EXPECT_EQ(run({"render", p("song.sng"), p("no-dir/a.flac")}), 1);
    EXPECT_EQ(err.str(), "Cannot create file " + p("no-dir/a.flac") + "\n" + p("no-dir/a.flac") +
                             ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "export.wav"));
}

}  // namespace
}  // namespace valdorin::render::test
