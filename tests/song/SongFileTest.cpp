// Song files: the layout byte for byte, the reading rule with its tolerant records, and the slot
// steps of Open Song over a recording set of sample slots.

#include "song/SongFile.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "base/Errors.h"
#include "kits/SampleSlots.h"
#include "platform/FileSystem.h"
#include "support/ProgramDir.h"

namespace valdorin::song {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Slots that note every call in order, and refuse the files a test names.
class RecordingSlots : public kits::SampleSlots, public kits::SlotView {
  public:
    // One slot's state. The defaults match what the getters report for a slot number that was
    // never touched.
    struct Slot {
        std::string file = "Blank.wav";
        int hz = 44100;
        int pan = 0;
        std::string caption;
    };
    // Keyed by the 1-based slot numbers that applySongRecords passes, so record 0 of a song lands
    // on slots[1].
    std::map<int, Slot> slots;
    // Paths that setFileName refuses, which drive the failure cases.
    std::set<std::string> unreadable;
    // Ordered log of file opens, base-pitch calls and importer-control enables, counted afterwards
    // with std::count.
    std::vector<std::string> calls;
    // Stays -1 unless setPitchBar is called, so a check can tell "never set" apart from any real
    // frequency.
    int pitchBar = -1;

    // Uses find rather than operator[], so reading an untouched slot does not create an entry in
    // slots.
    std::string fileName(int s) const override {
        auto it = slots.find(s);
        return it == slots.end() ? "Blank.wav" : it->second.file;
    }
    // The call is logged before the refusal check, so a refused open is still counted. A refused
    // path leaves the slot's file empty, which is why the UnreadableFile case expects "" for slot
    // 2. A successful open resets the pan to 0.
    void setFileName(int s, const std::string& path) override {
        calls.push_back("file " + std::to_string(s));
        if (unreadable.count(path)) {
            slots[s].file.clear();
            throwCannotOpen(path, "No such file or directory");
        }
        slots[s].file = path;
        slots[s].pan = 0;
    }
    int frequency(int s) const override {
        auto it = slots.find(s);
        return it == slots.end() ? 44100 : it->second.hz;
    }
    void setFrequency(int s, int hz) override { slots[s].hz = hz; }
    int pan(int s) const override {
        auto it = slots.find(s);
        return it == slots.end() ? 0 : it->second.pan;
    }
    void setPan(int s, int pan) override { slots[s].pan = pan; }
    // Volume is not part of a song record, so a fixed 0 is enough here.
    int volume(int) const override { return 0; }
    // Only logged, because the SetFile… case checks that it is never called.
    void setBasePitch(int, int) override { calls.push_back("base pitch"); }
    void restart(int) override {}
    void stop(int) override {}
    void setPickerCaption(int s, const std::string& caption) override {
        slots[s].caption = caption;
    }
    void enableImporterControls() override { calls.push_back("enable"); }
    void setPitchBar(int hz) override { pitchBar = hz; }
};

// Fills every slot with Blank.wav at 44100 and pan 0. The first two get a backslash path with a
// negative pan and a path with spaces with a positive pan. SongSlots is 0-based, so slots[0] is
// written as "<*sam1".
SongSlots exampleSlots() {
    SongSlots slots;
    for (int s = 1; s <= kSongSlotCount; ++s)
        slots[s - 1] = {"Blank.wav", 44100, 0};
    slots[0] = {"C:\\Sounds\\Clap.wav", 22050, -300};
    slots[1] = {"/home/me/Long sample name.wav", 11025, 1500};
    return slots;
}

TEST(SongFile, ThreeEntriesGiveFortyThreeLinesByteForByte) {
    const auto lines = songFileLines({"A", "B", "A"}, exampleSlots());
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 13),
                ElementsAre("A", "B", "A", "<*sam1", "C:\\Sounds\\Clap.wav", "22050", "//", "-300",
                            "<*sam2", "/home/me/Long sample name.wav", "11025", "//", "1500"));
    EXPECT_EQ(lines[38], "<*sam8");
    EXPECT_EQ(lines[42], "0");

    // Written through fs::writeLines to check the bytes on disk: every line, the last included,
    // ends in CR LF. The first 25 bytes are three 3-byte entries, the 8-byte "<*sam1" line and 8
    // characters of the path.
    testing::ProgramDir dir(testing::ProgramDir::Seed::Empty);
    fs::writeLines(dir / "Song.sng", lines);
    const std::string bytes = dir.read("Song.sng");
    EXPECT_EQ(bytes.substr(0, 25), "A\r\nB\r\nA\r\n<*sam1\r\nC:\\Sound");
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "\r\n//\r\n0\r\n");
}

// Records come back as the strings that were written; nothing is parsed into numbers at this
// stage.
TEST(SongFile, WrittenFileReadsBackWhole) {
    const auto read = readSongLines(songFileLines({"A", "B", "A"}, exampleSlots()));
    EXPECT_THAT(read.entries, ElementsAre("A", "B", "A"));
    ASSERT_EQ(read.records.size(), 8u);
    EXPECT_EQ(read.records[0].fileName, "C:\\Sounds\\Clap.wav");
    EXPECT_EQ(read.records[0].frequency, "22050");
    EXPECT_EQ(read.records[0].pan, "-300");
    EXPECT_EQ(read.records[7].fileName, "Blank.wav");
}

// With no entries, the file is the 8 records alone (8 × 5 = 40 lines) and starts with a marker,
// which the reader must not take as an entry.
TEST(SongFile, EmptyPlayListStillStoresTheSlots) {
    const auto lines = songFileLines({}, exampleSlots());
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "<*sam1");
    EXPECT_TRUE(readSongLines(lines).entries.empty());
}

// One reading case: the raw lines, the entries expected before the first marker, and the records
// expected after it.
struct ReadCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> entries;
    // file, frequency, pan ("-" for a record without one)
    std::vector<std::array<std::string, 3>> records;
};

class SongReading : public ::testing::TestWithParam<ReadCase> {};

// A "-" in the table stands for a record with no pan (value_or). An expected "" means the pan mark
// was there but its value line was not.
TEST_P(SongReading, FollowsTheReadingRule) {
    const ReadCase& c = GetParam();
    const auto read = readSongLines(c.lines);
    EXPECT_THAT(read.entries, ElementsAreArray(c.entries));
    ASSERT_EQ(read.records.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.records[i].fileName, c.records[i][0]);
        EXPECT_EQ(read.records[i].frequency, c.records[i][1]);
        EXPECT_EQ(read.records[i].pan.value_or("-"), c.records[i][2]);
    }
}

// PlayListOnly shows that "<", "*x" and "" are entries, because a marker needs "<*" as its first
// two characters. In MixedRecords the second record takes "b.wav" as its marker line, "200" as
// file and "c.wav" as frequency. "300" is not "//", so that record has no pan, and "300" becomes
// the third record's marker, which then reads "//" as file and "7" as frequency.
INSTANTIATE_TEST_SUITE_P(
    Cases, SongReading,
    ::testing::Values(
        ReadCase{"PlayListOnly", {"A", "B", "<", "*x", ""}, {"A", "B", "<", "*x", ""}, {}},
        ReadCase{"EmptyFile", {}, {}, {}},
        ReadCase{"RecordsWithoutPans",
                 {"A", "<*sam1", "a.wav", "100", "<*sam2", "b.wav", "200"},
                 {"A"},
                 {{"a.wav", "100", "-"}, {"b.wav", "200", "-"}}},
        ReadCase{"MixedRecords",
                 {"<*", "a.wav", "100", "//", "-5", "b.wav", "200", "c.wav", "300", "//", "7"},
                 {},
                 // Only the first marker is looked at: a record starts where the last ended.
                 {{"a.wav", "100", "-5"}, {"200", "c.wav", "-"}, {"//", "7", "-"}}},
        ReadCase{"OnlyFirstTwoCharactersOfTheMarker",
                 {"X", "<*anything at all", "a.wav", "1", "//", "2"},
                 {"X"},
                 {{"a.wav", "1", "2"}}},
        ReadCase{"FileEndsAfterTheFileName", {"<*sam1", "a.wav"}, {}, {{"a.wav", "", "-"}}},
        ReadCase{
            "FileEndsAfterThePanMark", {"<*sam1", "a.wav", "5", "//"}, {}, {{"a.wav", "5", ""}}},
        ReadCase{"MarkerAsLastLine", {"A", "<*sam1"}, {"A"}, {}},
        ReadCase{"LaterMarkersAreEntriesOnlyBeforeTheFirst",
                 {"A", "<*sam1", "x.wav", "1", "//", "0", "<*sam2", "y.wav", "2"},
                 {"A"},
                 {{"x.wav", "1", "0"}, {"y.wav", "2", "-"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongReading, MoreThanThirtyTwoRecordsFillThirtyTwoSlots) {
    std::vector<std::string> lines = {"A"};
    for (int s = 1; s <= 40; ++s)
        for (const std::string& line : {slotMarker(s), "s" + std::to_string(s) + ".wav",
                                        std::to_string(s), std::string("//"), std::to_string(-s)})
            lines.push_back(line);
    const auto read = readSongLines(lines);
    ASSERT_EQ(read.records.size(), 32u);
    EXPECT_EQ(read.records[31].fileName, "s32.wav");
}

TEST(SongReading, HoldsNoMoreThanTheFileHas) {
    // A million markers: records stop at 32, entries are the lines before.
    std::vector<std::string> lines(1'000'000, "<*sam");
    // The first line is already a marker, so there are no entries. Each record then takes a
    // marker, a file and a frequency line and finds no "//", so 32 records use 96 lines and the
    // rest are left unread.
    const auto read = readSongLines(lines);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_EQ(read.records.size(), 32u);
}

// ---- Open Song's slot steps ----

TEST(SongRecords, SetFileCaptionFrequencyControlsAndPanInOrder) {
    // Slot 9 is preset to show that a song's 8 records reach slots 1 to 8 only.
    RecordingSlots slots;
    slots.slots[9] = {"/keep/nine.wav", 8000, 77, "nine"};
    // The recorder serves as both the slots and the view. The records come from a full
    // write-then-read round trip.
    applySongRecords(readSongLines(songFileLines({"A"}, exampleSlots())).records, slots, &slots);
    EXPECT_EQ(slots.slots[1].file, "C:\\Sounds\\Clap.wav");
    // The caption is the file name without its directory and extension, here taken from a
    // backslash-separated path.
    EXPECT_EQ(slots.slots[1].caption, "Clap");
    EXPECT_EQ(slots.slots[1].hz, 22050);
    EXPECT_EQ(slots.slots[1].pan, -300);
    EXPECT_EQ(slots.slots[2].caption, "Long sam");  // at most 8 characters
    EXPECT_EQ(slots.slots[2].pan, 1500);
    // A Blank.wav slot still gets a caption.
    EXPECT_EQ(slots.slots[3].caption, "Blank");
    EXPECT_EQ(slots.pitchBar, 11025);  // the last sample that was not Blank.wav
    // Slot 9 on is not in a song file.
    EXPECT_EQ(slots.slots[9].file, "/keep/nine.wav");
    EXPECT_EQ(slots.slots[9].pan, 77);
    // The importer's controls only for real samples; base pitch is not touched.
    EXPECT_EQ(std::count(slots.calls.begin(), slots.calls.end(), "enable"), 2);
    EXPECT_EQ(std::count(slots.calls.begin(), slots.calls.end(), "base pitch"), 0);
}

TEST(SongRecords, AllBlankLeavesTheImporterControlsAlone) {
    // Eight Blank.wav records: no importer controls are enabled, and the pitch bar is never set,
    // so it keeps its -1.
    RecordingSlots slots;
    SongSlots blank;
    for (auto& s : blank)
        s = {"Blank.wav", 44100, 0};
    applySongRecords(readSongLines(songFileLines({}, blank)).records, slots, &slots);
    EXPECT_EQ(std::count(slots.calls.begin(), slots.calls.end(), "enable"), 0);
    EXPECT_EQ(slots.pitchBar, -1);
}

TEST(SongRecords, RecordsWithoutPansKeepThePans) {
    RecordingSlots slots;
    slots.slots[1].pan = 250;
    // Opening a file resets the pan to 0 (the importer's rule); a record without a pan leaves
    // what the open gave.
    applySongRecords(readSongLines({"<*sam1", "a.wav", "100"}).records, slots, &slots);
    // The record's frequency is applied even though its pan is missing.
    EXPECT_EQ(slots.slots[1].hz, 100);
    EXPECT_EQ(slots.slots[1].pan, 0);
}

// Each case breaks record 2 in a different way. A valid record 1 ("one.wav", "1") comes before it,
// and a record 3 after it must never be applied.
struct FailureCase {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
    std::string slot2File;  // what slot 2 holds after the failure
    int slot3Hz;            // slot 3 is never reached
};

class SongRecordFailure : public ::testing::TestWithParam<FailureCase> {};

// After the throw, slot 1 is fully set, slot 2 holds whatever its steps reached, and slot 3 keeps
// the preset 333.
TEST_P(SongRecordFailure, StopsWithTheEarlierSlotsSet) {
    const FailureCase& c = GetParam();
    RecordingSlots slots;
    slots.unreadable = {"missing.wav"};
    // Preset so that any change to slot 3 would show that applying went on past the failure.
    slots.slots[3] = {"/three.wav", 333, 0, ""};
    try {
        applySongRecords(readSongLines(c.lines).records, slots, &slots);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(slots.slots[1].file, "one.wav");
    EXPECT_EQ(slots.slots[1].hz, 1);
    // An unreadable file leaves slot 2 empty. With a bad frequency or pan the file was already
    // set, so the file is opened before the numbers are parsed.
    EXPECT_EQ(slots.slots[2].file, c.slot2File);
    EXPECT_EQ(slots.slots[3].hz, 333);
}

// In BadPan, the pan line "left" fails after slot 2's file and frequency are set. In
// FileEndsBeforeTheFrequency, the missing frequency is read as "" and then fails the integer
// check.
INSTANTIATE_TEST_SUITE_P(
    Cases, SongRecordFailure,
    ::testing::Values(FailureCase{"UnreadableFile",
                                  {"<*sam1", "one.wav", "1", "<*sam2", "missing.wav", "2", "<*sam3",
                                   "x.wav", "3"},
                                  "Cannot open file missing.wav\nmissing.wav: No such file or "
                                  "directory",
                                  "",
                                  333},
                      FailureCase{"BadFrequency",
                                  {"<*sam1", "one.wav", "1", "<*sam2", "two.wav", "2x", "<*sam3",
                                   "x.wav", "3"},
                                  "'2x' is not a valid integer value",
                                  "two.wav",
                                  333},
                      FailureCase{"BadPan",
                                  {"<*sam1", "one.wav", "1", "<*sam2", "two.wav", "2", "//", "left",
                                   "<*", "x", "3"},
                                  "'left' is not a valid integer value",
                                  "two.wav",
                                  333},
                      FailureCase{"FileEndsBeforeTheFrequency",
                                  {"<*sam1", "one.wav", "1", "<*sam2", "two.wav"},
                                  "'' is not a valid integer value",
                                  "two.wav",
                                  333}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is the last path component, split on either separator, minus its extension. A last
// component with no extension, as in "/a/b", gives an empty title.
TEST(SongTitle, IsTheFileNameWithoutItsExtension) {
    EXPECT_EQ(songTitle("/home/me/songs/My Song.sng"), "My Song");
    EXPECT_EQ(songTitle("C:\\Songs\\Beat.sng"), "Beat");
    EXPECT_EQ(songTitle("x.sng"), "x");
    EXPECT_EQ(songTitle("/a/b"), "");
}

}  // namespace
}  // namespace valdorin::song
