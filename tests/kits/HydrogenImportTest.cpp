/*
 * Tests the import of Hydrogen drum kits into this program's kit files, both through the kit
 * import-hydrogen command and through importHydrogenKit, chooseHydrogenInstruments, readDrumkitXml
 * and the path helpers. HydrogenKitFixture builds a kit on disk: drumkitXml writes the description
 * from a list of TestInstrument, writeSoundFile writes the layer samples, and archive packs the
 * folder with libarchive as a gzip-compressed tar. Imports are checked through the printed
 * mapping, the kit read back and Panning.dat. Bad kits are made by changing the fixture's
 * instruments or files before each case, and must fail with a message naming the source and the
 * reason while writing nothing.
 */
#include "kits/HydrogenImport.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "cli/Cli.h"
#include "kits/KitFile.h"
#include "support/ScratchDir.h"
#include "support/SoundFiles.h"

namespace valdorin::kits {
namespace {

using Path = std::filesystem::path;
using valdorin::testing::writeSoundFile;

// One instrument of a test kit, written in Hydrogen's documented format.
struct TestInstrument {
    std::string name;
    // With -1, drumkitXml writes no note element.
    int note;                // -1: no <midiOutNote>
    std::string soft, hard;  // the two layers' files; hard plays at full velocity
    // Written as the instrument's own gain, ahead of its midiOutNote.
    double gain = 1.0;
    double pan = 0.0;
};

// Ids follow list order from 0. Every instrument gets one component with two layers: soft for
// velocity 0 to 0.5 and hard for 0.5 to 1. So the hard layer is the one reached at full velocity,
// shown as "layer 2 of 2".
std::string drumkitXml(const std::vector<TestInstrument>& instruments) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n"
         " <name>Test Kit</name><author>tests</author><info/><license>GPL</license>\n"
         " <image/><imageLicense/>\n"
         " <componentList><drumkitComponent><id>0</id><name>Main</name><volume>1</volume>"
         "</drumkitComponent></componentList>\n"
         " <instrumentList>\n";
    int id = 0;
    for (const TestInstrument& in : instruments) {
        x << "  <instrument><id>" << id++ << "</id><name>" << in.name
          << "</name><volume>1</volume><isMuted>false</isMuted><isSoloed>false</isSoloed>"
          << "<pan>" << in.pan << "</pan><pitchOffset>0</pitchOffset>"
          << "<randomPitchFactor>0</randomPitchFactor><gain>" << in.gain << "</gain>";
        if (in.note >= 0)
            x << "<midiOutNote>" << in.note << "</midiOutNote>";
        x << "<instrumentComponent><component_id>0</component_id><gain>1</gain>"
          << "<layer><filename>" << in.soft
          << "</filename><min>0</min><max>0.5</max><gain>1</gain><pitch>0</pitch></layer>"
          << "<layer><filename>" << in.hard
          << "</filename><min>0.5</min><max>1</max><gain>1</gain><pitch>0</pitch></layer>"
          << "</instrumentComponent></instrument>\n";
    }
    x << " </instrumentList>\n</drumkit_info>\n";
    return x.str();
}

void writeText(const Path& file, const std::string& text) {
    // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
    // statement, so the file is complete when writeText returns.
    std::ofstream(file, std::ios::binary) << text;
}

// The 16-bit little-endian samples of a kit entry.
std::vector<int> samples16(const TKitWave& wave) {
    std::vector<int> out;
    // Reads byte pairs little-endian, and the int16_t cast restores negative values. A trailing
    // odd byte is ignored.
    for (std::size_t i = 0; i + 1 < wave.data().size(); i += 2)
        out.push_back(static_cast<std::int16_t>(le::get16(wave.data().data() + i)));
    return out;
}

// An archive of files (name, bytes), gzip-compressed tar unless told otherwise; a name with
// "->" is a symbolic link.
void writeArchive(const Path& file, const std::vector<std::pair<std::string, std::string>>& entries,
                  bool gzip = true) {
    // Every archive uses the restricted pax tar format, with gzip on top unless gzip is false.
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip)
        archive_write_add_filter_gzip(a);
    // Inside a void helper, a failed ASSERT returns from the helper only, and the test goes on
    // without the archive.
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& [name, bytes] : entries) {
        archive_entry* e = archive_entry_new();
        // "name->target" becomes a symbolic link called name pointing at target. It gets a header
        // and no data.
        const std::size_t arrow = name.find("->");
        if (arrow != std::string::npos) {
            archive_entry_set_pathname(e, name.substr(0, arrow).c_str());
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, name.substr(arrow + 2).c_str());
            archive_entry_set_perm(e, 0777);
            archive_write_header(a, e);
        } else {
            archive_entry_set_pathname(e, name.c_str());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size is set before the header, since the header declares how many data bytes
            // follow.
            archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
            archive_write_header(a, e);
            archive_write_data(a, bytes.data(), bytes.size());
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A tar header of a regular file that says it holds size bytes, in the ustar layout.
std::string tarHeader(const std::string& name, unsigned long long size) {
    // Builds the 512-byte ustar header by hand, so the size field can claim any value with no data
    // after it. The fields are the name at 0, the mode at 100, the owner ids at 108 and 116, the
    // size at 124, the time at 136, the checksum at 148, the type '0' at 156 and the magic at 257.
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    std::snprintf(&h[100], 8, "%07o", 0644u);
    std::snprintf(&h[108], 8, "%07o", 0u);
    std::snprintf(&h[116], 8, "%07o", 0u);
    // Eleven octal digits and a NUL. 5 << 30 is 5 × 8^10, written as 50000000000.
    std::snprintf(&h[124], 12, "%011llo", size);
    std::snprintf(&h[136], 12, "%011o", 0u);
    // The checksum is the byte sum taken with its own field filled with spaces. It is then stored
    // as six octal digits, a NUL and a space.
    h.replace(148, 8, 8, ' ');
    h[156] = '0';
    // Two literals keep "\0" from joining the following zeros into one octal escape. The explicit
    // length 8 keeps the NUL inside the string.
    h.replace(257, 8,
              std::string("ustar\0"
                          "00",
                          8));
    unsigned sum = 0;
    for (char c : h)
        sum += static_cast<unsigned char>(c);
    std::snprintf(&h[148], 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

std::string fileBytes(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes, and gives an empty string if it cannot be opened.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kit of four instruments, two layers each, in FLAC and in WAV of 16 and 24 bits and floats,
// mono and stereo; the full-velocity layers hold known values.
class HydrogenKitFixture : public valdorin::testing::ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        kitDir = dir / "Test Kit";
        std::filesystem::create_directories(kitDir / "samples");
        // Soft layers hold three samples at 0.1, and one of them is FLAC. Import takes only the
        // hard layers, whose values are known.
        const std::vector<float> soft = {0.1f, 0.1f, 0.1f};
        for (const char* name :
             {"kick-soft.wav", "snare-soft.flac", "hat-soft.wav", "clap-soft.wav"})
            writeSoundFile(kitDir / "samples" / name, soft, 1, 44100,
                           std::string(name).ends_with(".flac")
                               ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                               : SF_FORMAT_PCM_16);
        // 16-bit FLAC, stereo, 48000 Hz.
        writeSoundFile(kitDir / "samples" / "kick-hard.flac",
                       std::vector<int>{1000 << 16, -1000 << 16, 32767 << 16, -32768 * 65536}, 2,
                       48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        // 24-bit WAV, mono: the low byte goes.
        writeSoundFile(kitDir / "samples" / "snare-hard.wav",
                       std::vector<int>{(1234 << 16) | (0x12 << 8), -(50 << 16)}, 1, 44100,
                       SF_FORMAT_PCM_24);
        // Floating point WAV, mono, 22050 Hz.
        writeSoundFile(kitDir / "samples" / "hat-hard.wav", std::vector<float>{0.5f, -0.25f}, 1,
                       22050, SF_FORMAT_FLOAT);
        // 16-bit WAV with an instrument gain of 0.5.
        writeSoundFile(kitDir / "samples" / "clap-hard.wav",
                       std::vector<int>{3 << 16, 1000 << 16, -7 << 16}, 1, 44100, SF_FORMAT_PCM_16);
        // Hard samples are written as 32-bit values holding the 16-bit value in the high half.
        // Kick: two stereo frames, 8 bytes at 48000 Hz. Snare: 24-bit, whose low byte is lost,
        // giving 1234 and -50. Hat: float 0.5 and -0.25 scale to 16384 and -8192. Clap: gain 0.5
        // turns 3, 1000 and -7 into 1.5, 500 and -3.5, which round half to even as 2, 500 and -4.
        // Its "./samples//" path checks normalisation.
        instruments = {
            {"Bass Drum", 36, "samples/kick-soft.wav", "samples/kick-hard.flac", 1.0, -0.5},
            {"Snare Jazz", 38, "samples/snare-soft.flac", "samples/snare-hard.wav", 1.0, 0.25},
            {"Closed HH", 42, "samples/hat-soft.wav", "samples/hat-hard.wav", 1.0, 0.0},
            {"Hand Clap", 39, "samples/clap-soft.wav", "./samples//clap-hard.wav", 0.5, 1.0},
        };
        writeXml();
    }
    // Rewrites drumkit.xml from instruments, so changes to the list take effect.
    void writeXml() { writeText(kitDir / "drumkit.xml", drumkitXml(instruments)); }

    // The kit folder as an archive, as Hydrogen exports it: the folder at its top.
    Path archive(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        // Walks every regular file under the kit folder and puts "Test Kit/" before its relative
        // path, as an exported kit has it. The extra entries, which may be bad names, follow.
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& f : std::filesystem::recursive_directory_iterator(kitDir))
            if (f.is_regular_file())
                entries.emplace_back(
                    "Test Kit/" + std::filesystem::relative(f.path(), kitDir).string(),
                    fileBytes(f.path()));
        entries.insert(entries.end(), extra.begin(), extra.end());
        // Every call writes the same file again, so the latest archive replaces the last.
        const Path file = dir / "test.h2drumkit";
        writeArchive(file, entries);
        return file;
    }

    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return cli::run(args, out, err);
    }

    Path kitDir;
    std::vector<TestInstrument> instruments;
    std::ostringstream out, err;
};

using HydrogenImportTest = HydrogenKitFixture;

TEST_F(HydrogenImportTest, CliWritesTheFullVelocitySoundsAndPrintsTheMapping) {
    const Path kit = dir / "out" / "test.dxg";
    std::filesystem::create_directory(dir / "out");
    // The same import is run from the folder, from the archive, and from drumkit.xml itself. The
    // kit goes to dir/out, and Panning.dat lands beside it.
    for (const Path& source : {kitDir, archive(), kitDir / "drumkit.xml"}) {
        SCOPED_TRACE(source.string());
        ASSERT_EQ(run({"kit", "import-hydrogen", source.string(), kit.string(), "--pans"}), 0)
            << err.str();
        std::istringstream lines(out.str());
        std::vector<std::string> mapping;
        for (std::string l; std::getline(lines, l);)
            mapping.push_back(l);
        ASSERT_EQ(mapping.size(), 16u);
        // One mapping line per slot 1 to 16. Slots with no matching instrument show "(blank)".
        EXPECT_EQ(mapping[0], "Kick <- Bass Drum (layer 2 of 2, 48000 Hz)");
        EXPECT_EQ(mapping[1], "ShortKick <- (blank)");
        EXPECT_EQ(mapping[2], "Snare <- Snare Jazz (layer 2 of 2, 44100 Hz)");
        EXPECT_EQ(mapping[3], "Cls Hi-Hat <- Closed HH (layer 2 of 2, 22050 Hz)");
        EXPECT_EQ(mapping[14], "Crack <- Hand Clap (layer 2 of 2, 44100 Hz)");
        EXPECT_EQ(mapping[15], "Tamb <- (blank)");

        ASSERT_EQ(run({"kit", "info", kit.string()}), 0) << err.str();
        std::istringstream info(out.str());
        std::vector<std::string> entries;
        for (std::string l; std::getline(info, l);)
            entries.push_back(l);
        ASSERT_EQ(entries.size(), 17u);
        // The kick keeps its two channels and 48000 Hz, with its 8 bytes unchanged. Only the
        // sample depth becomes 16-bit.
        EXPECT_EQ(entries[1], "1 \"Kick      [ ]\" 1 2 48000 16 8");
        EXPECT_EQ(entries[3], "3 \"Snare     [ ]\" 1 1 44100 16 4");
        EXPECT_EQ(entries[4], "4 \"ClsHiat   [ ]\" 1 1 22050 16 4");
        EXPECT_EQ(entries[15], "15 \"Crack     [ ]\" 1 1 44100 16 6");

        TWaveCollection read;
        ReadKitFile(read, kit);
        EXPECT_EQ(samples16(read.EntryAt(1).Wave), (std::vector<int>{1000, -1000, 32767, -32768}));
        EXPECT_EQ(samples16(read.EntryAt(3).Wave), (std::vector<int>{1234, -50}));
        EXPECT_EQ(samples16(read.EntryAt(4).Wave), (std::vector<int>{16384, -8192}));
        // Gain 0.5, halves to even.
        EXPECT_EQ(samples16(read.EntryAt(15).Wave), (std::vector<int>{2, 500, -4}));
        // The slots without a match hold the blank sound, as entry 0 does.
        EXPECT_EQ(read.EntryAt(2).Wave.data(), read.EntryAt(0).Wave.data());

        const std::string pans = fileBytes(dir / "out" / "Panning.dat");
        // Pans are written per entry from 0. Entry 0 and blank slots get 0, and a Hydrogen pan is
        // scaled by 2000: the kick's -0.5 gives -1000 and the snare's 0.25 gives 500.
        EXPECT_TRUE(pans.starts_with("0\r\n-1000\r\n0\r\n500\r\n0\r\n")) << pans;
    }
}

TEST_F(HydrogenImportTest, PansAreWrittenOnlyWhenAsked) {
    // "k" gets the .dxg extension, and no Panning.dat is made without --pans.
    ASSERT_EQ(run({"kit", "import-hydrogen", kitDir.string(), (dir / "k").string()}), 0)
        << err.str();
    EXPECT_TRUE(std::filesystem::exists(dir / "k.dxg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Panning.dat"));
}

// Each bad kit names the file and the reason, and leaves nothing behind.
TEST_F(HydrogenImportTest, BadKitsAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<Path()> make;  // the kit to import
        const char* reason;
    };
    // The case writes the given text as drumkit.xml.
    const auto withXml = [&](std::string xml) {
        return [this, xml] {
            writeText(kitDir / "drumkit.xml", xml);
            return kitDir;
        };
    };
    // The case points one instrument's hard layer at another path and rewrites the description.
    const auto withLayer = [&](int instrument, std::string file) {
        return [this, instrument, file] {
            instruments[static_cast<std::size_t>(instrument)].hard = file;
            writeXml();
            return kitDir;
        };
    };
    const std::vector<Case> cases = {
        {"not well formed", withXml("<drumkit_info><instrumentList><instrument>"),
         "not well formed"},
        {"no kit", withXml("<song/>"), "not <drumkit_info>"},
        {"bad number",
         [this] {
             std::string xml = drumkitXml(instruments);
             // Only Snare Jazz has gain 1 followed by note 38, so exactly its gain becomes "loud";
             // the component gains are followed by other elements.
             const std::string gain = "<gain>1</gain><midiOutNote>38";
             xml.replace(xml.find(gain), gain.size(), "<gain>loud</gain><midiOutNote>38");
             writeText(kitDir / "drumkit.xml", xml);
             return kitDir;
         },
         "<gain> holds 'loud', which is no number"},
        {"missing sample", withLayer(1, "samples/gone.wav"), "\"samples/gone.wav\" is missing"},
        {"not audio",
         [this] {
             // The file keeps its name but its content is not sound, although it starts with RIFF.
             writeText(kitDir / "samples" / "snare-hard.wav", "RIFF, but no sound at all");
             return kitDir;
         },
         "\"samples/snare-hard.wav\" is no sound file"},
        {"parent folder", withLayer(0, "../outside.wav"), "lies outside the kit's folder"},
        {"absolute", withLayer(2, "/etc/passwd"), "lies outside the kit's folder"},
        {"link out of the folder",
         [this] {
             // The sample path stays in the folder, but the file is a link to one outside it.
             writeText(dir / "outside.wav", "x");
             std::filesystem::remove(kitDir / "samples" / "hat-hard.wav");
             std::filesystem::create_symlink(dir / "outside.wav",
                                             kitDir / "samples" / "hat-hard.wav");
             return kitDir;
         },
         "leaves the kit's folder"},
        {"damaged archive",
         [this] {
             // Half an archive, cut mid-stream.
             std::string bytes = fileBytes(archive());
             bytes.resize(bytes.size() / 2);
             writeText(dir / "test.h2drumkit", bytes);
             return dir / "test.h2drumkit";
         },
         "damaged"},
        {"no archive",
         [this] {
             writeText(dir / "test.h2drumkit", "just text");
             return dir / "test.h2drumkit";
         },
         "damaged"},
        {"entry leaving the folder",
         [this] {
             return archive({{"../evil.wav", "x"}});
         },
         "\"../evil.wav\" leaves the kit's folder"},
        {"absolute entry",
         [this] {
             return archive({{"/tmp/evil.wav", "x"}});
         },
         "leaves the kit's folder"},
        {"link entry",
         [this] {
             return archive({{"Test Kit/l.wav->/etc/passwd", ""}});
         },
         "is a link"},
        // Nothing is read of an entry that says it unpacks past every bound.
        {"past the bound",
         [this] {
             // A header alone that declares 5 GB. It must be refused by that figure, before any
             // data is looked for.
             writeText(dir / "test.h2drumkit", tarHeader("Test Kit/huge.wav", 5ull << 30));
             return dir / "test.h2drumkit";
         },
         "unpacks to more than 4096 MB"},
        {"archive without a kit",
         [this] {
             writeArchive(dir / "test.h2drumkit", {{"readme.txt", "hello"}});
             return dir / "test.h2drumkit";
         },
         "no \"drumkit.xml\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases change files and instruments. So each one wipes the scratch directory and runs
        // SetUp again, starting from the untouched four-instrument kit.
        std::filesystem::remove_all(dir);
        SetUp();
        const Path kit = c.make();
        const Path out = dir / "out.dxg";
        // --pans is given so that a stray Panning.dat would also show.
        EXPECT_EQ(run({"kit", "import-hydrogen", kit.string(), out.string(), "--pans"}), 1);
        EXPECT_TRUE(err.str().starts_with("Cannot import the Hydrogen kit\n")) << err.str();
        EXPECT_NE(err.str().find(kit.string()), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(dir / "Panning.dat"));
        // Archive entries with escaping names must not have been unpacked anywhere.
        EXPECT_FALSE(std::filesystem::exists(dir / "evil.wav"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil.wav"));
    }
}

// An archive is refused by what it unpacks to, however small it is packed.
TEST_F(HydrogenImportTest, ArchivesBeyondTheBoundsAreRefused) {
    // 3 MB of zeros packs to under 1 MB. The default limits take it, and a 2 MB total refuses it
    // by its unpacked size.
    const std::string zeros(3 << 20, '\0');
    const Path bomb = archive({{"Test Kit/samples/zeros.raw", zeros}});
    EXPECT_LT(std::filesystem::file_size(bomb), 1u << 20);
    HydrogenLimits limits;
    limits.totalBytes = 2 << 20;
    EXPECT_NO_THROW(importHydrogenKit(bomb));
    try {
        importHydrogenKit(bomb, limits);
        FAIL() << "a kit past the bound was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("unpacks to more than 2 MB"), std::string::npos)
            << e.what();
    }
    limits = {};
    limits.entries = 5;
    // The archive holds 9 entries: drumkit.xml and eight samples.
    EXPECT_THROW(importHydrogenKit(archive(), limits), Error);  // 9 entries
    limits = {};
    // Any real sample exceeds 8 bytes, and the FLAC kick is read first.
    limits.sampleBytes = 8;  // the FLAC kick is larger
    try {
        importHydrogenKit(archive(), limits);
        FAIL() << "a sample past the bound was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is larger than"), std::string::npos) << e.what();
    }
}

TEST(HydrogenKitTest, ChoosesByNoteWhereTheKitGivesRealOnesElseByName) {
    // Every instrument gets two layers, the second reaching velocity 1.0, so a chosen instrument
    // always uses layer 1. A note of -1 leaves midiNote unset.
    const auto kitOf = [](std::vector<std::pair<std::string, int>> list) {
        HydrogenKit kit;
        for (const auto& [name, note] : list) {
            HydrogenInstrument in;
            in.name = name;
            if (note >= 0)
                in.midiNote = note;
            in.layers = {{"a.wav", 0.0, 0.6, 1.0}, {"b.wav", 0.6, 1.0, 1.0}};
            kit.instruments.push_back(in);
        }
        return kit;
    };
    struct Case {
        std::vector<std::pair<std::string, int>> kit;
        std::vector<std::pair<int, std::string>> expected;  // slot, instrument name ("" none)
    };
    // Expected pairs are slots from 1; chosen is indexed from 0, hence slot - 1.
    const std::vector<Case> cases = {
        // Notes win over names: an instrument called "Snare" on the kick's note is the kick.
        {{{"Snare", 36}, {"Boom", 38}}, {{1, "Snare"}, {3, "Boom"}, {2, ""}}},
        // Hydrogen's own numbering (36, 37, ...) says nothing: the names decide.
        {{{"Hat Open", 36}, {"Kick", 37}, {"Hat Closed", 38}, {"Floor Tom", 39}, {"Hi Tom", 40}},
         {{1, "Kick"}, {4, "Hat Closed"}, {5, "Hat Open"}, {6, "Hi Tom"}, {7, "Floor Tom"}}},
        // Without notes: names, each instrument serving one slot.
        {{{"Kick Long", -1}, {"Kick Short", -1}, {"Ride", -1}, {"Crash", -1}, {"Clap", -1}},
         {{1, "Kick Long"}, {2, "Kick Short"}, {8, "Crash"}, {9, "Ride"}, {15, "Clap"}}},
        // Long and short kicks by their notes; a GM shaker and a tambourine.
        {{{"A", 36}, {"B", 35}, {"C", 70}, {"D", 54}, {"E", 56}},
         {{1, "B"}, {2, "A"}, {11, "C"}, {16, "D"}, {14, "E"}}},
        // An instrument without layers is never chosen.
        {{{"Snare", -1}}, {{3, "Snare"}}},
    };
    for (const Case& c : cases) {
        const HydrogenKit kit = kitOf(c.kit);
        const auto chosen = chooseHydrogenInstruments(kit);
        for (const auto& [slot, name] : c.expected) {
            SCOPED_TRACE(c.kit.front().first + " slot " + std::to_string(slot));
            const auto& choice = chosen[static_cast<std::size_t>(slot - 1)];
            if (name.empty()) {
                EXPECT_FALSE(choice);
                continue;
            }
            ASSERT_TRUE(choice);
            EXPECT_EQ(kit.instruments[choice->instrument].name, name);
            EXPECT_EQ(choice->layer, 1u);
        }
    }
    // With its only instrument stripped of layers, slot 3 at index 2 gets no choice.
    HydrogenKit empty = kitOf({{"Snare", -1}});
    empty.instruments[0].layers.clear();
    EXPECT_FALSE(chooseHydrogenInstruments(empty)[2]);
}

TEST(HydrogenKitTest, ReadsOldAndNewLayoutsOfTheDescription) {
    // The oldest kits: one file per instrument, pans as left and right levels.
    const HydrogenKit old = readDrumkitXml(
        "<drumkit_info><name>Old</name><instrumentList><instrument><id>0</id><name>Kick</name>"
        "<pan_L>1</pan_L><pan_R>0.4</pan_R><gain>0.8</gain><filename>kick.wav</filename>"
        "</instrument></instrumentList></drumkit_info>",
        "drumkit.xml");
    // The left and right levels 1 and 0.4 become one pan of -0.6. panFromHydrogen scales it to
    // -1200, the same factor of 2000 seen in Panning.dat.
    ASSERT_EQ(old.instruments.size(), 1u);
    EXPECT_NEAR(old.instruments[0].pan, -0.6, 1e-9);
    EXPECT_EQ(old.instruments[0].layers.size(), 1u);
    EXPECT_EQ(old.instruments[0].layers[0].file, "kick.wav");
    EXPECT_EQ(panFromHydrogen(old.instruments[0].pan), -1200);
    // Layers straight in the instrument; a full velocity no layer reaches takes the highest.
    const HydrogenKit layered = readDrumkitXml(
        "<drumkit_info><instrumentList><instrument><name>S</name>"
        "<layer><filename>1.wav</filename><min>0</min><max>0.3</max></layer>"
        "<layer><filename>2.wav</filename><min>0.3</min><max>0.9</max></layer>"
        "<layer><filename>3.wav</filename><min>0</min><max>0.2</max></layer>"
        "</instrument></instrumentList></drumkit_info>",
        "drumkit.xml");
    // Velocity 1.0 falls in no layer, since the maxima are 0.3, 0.9 and 0.2. So the highest, index
    // 1 at 0.9, is taken.
    EXPECT_EQ(fullVelocityLayer(layered.instruments[0]), 1u);
    try {
        readDrumkitXml(
            "<drumkit_info><instrumentList><instrument><name>S</name>"
            "<gain>loud</gain></instrument></instrumentList></drumkit_info>",
            "kit/drumkit.xml");
        FAIL() << "a gain that is no number was read";
    } catch (const Error& e) {
        // The message names the file and line given, then the element and its text.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot import the Hydrogen kit\nkit/drumkit.xml: line 1: <gain> holds "
                  "'loud', which is no number");
    }
}

TEST(HydrogenKitTest, SamplePathsMustStayInTheKitFolder) {
    // A ".." inside a name is allowed. Empty paths, parent steps with either slash, absolute paths
    // and a drive prefix are refused.
    for (const char* good : {"a.wav", "samples/a.wav", "./a.wav", "a..b.wav"})
        EXPECT_TRUE(staysInKitFolder(good)) << good;
    for (const char* bad : {"", "../a.wav", "s/../../a.wav", "/a.wav", "s\\..\\a.wav", "C:a.wav"})
        EXPECT_FALSE(staysInKitFolder(bad)) << bad;
    // Drops "./" and doubled slashes.
    EXPECT_EQ(normalKitPath("./s//a.wav"), "s/a.wav");
}

}  // namespace
}  // namespace valdorin::kits
