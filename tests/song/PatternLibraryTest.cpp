// Save Pattern, Load pattern, the play list arrows and Delete pattern in the main window,
// offscreen, driven through the controls.

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <set>

#include "base/Errors.h"
#include "base/Text.h"
#include "core/Sequencer.h"
#include "kits/SampleSlots.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "song/PatternFile.h"
#include "support/PatternFiles.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using testing::WindowsFixture;
namespace stdfs = std::filesystem;

// The reference pattern files, under the directory that the VALDORIN_TEST_DATA definition names;
// saved files are compared against them byte for byte.
const fs::Path kPatterns = fs::Path(VALDORIN_TEST_DATA) / "patterns";

// The raw bytes as a string, so the CRLF line ends and the non-ASCII name bytes compare exactly.
std::string fileBytes(const fs::Path& path) {
    const auto bytes = fs::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Sample slots standing in for the importer's (PatternSlotsTest covers the real ones): they
// record what the program asked of them and open no sound. Opening a file succeeds when it
// exists and gives it the rate 22050 Hz; a missing file fails as the importer's does.
class FakeSlots : public kits::SampleSlots, public kits::SlotView {
  public:
    // One slot's recorded state. The defaults match every slot line of Beat1.pat, Blank.wav at
    // 22050 Hz, so a window that never touches the bank saves that reference unchanged.
    struct Slot {
        std::string fileName = "Blank.wav";
        int frequency = 22050;
        int pan = 0;
        int basePitch = 0;
        std::string caption;
    };
    // Indexed directly by slot number, so entry 0 is unused and slots run from 1 to 32.
    std::array<Slot, 33> slot;  // 1 to 32
    bool controlsEnabled = false;
    // Counts every setFileName call, failing ones included, so tests can show that Blank.wav slot
    // lines open nothing.
    int filesSet = 0;

    // Every slot starts with the caption Sample N, a baseline that shows which picker captions a
    // load changed.
    FakeSlots() {
        for (int s = 1; s <= 32; ++s)
            slot[s].caption = "Sample " + std::to_string(s);
    }
    std::string fileName(int s) const override { return slot[s].fileName; }
    // A missing file empties the slot's name and then throws the cannot-open error. A found file
    // resets the rate to 22050 and the pan to 0, so a frequency from the pattern only sticks if
    // the loader sets it after this call.
    void setFileName(int s, const std::string& path) override {
        ++filesSet;
        if (!fs::fileExists(fs::pathFromText(path))) {
            slot[s].fileName.clear();
            throwCannotOpen(path, "No such file or directory");
        }
        slot[s].fileName = path;
        slot[s].frequency = 22050;
        slot[s].pan = 0;
    }
    int frequency(int s) const override { return slot[s].frequency; }
    void setFrequency(int s, int hz) override { slot[s].frequency = hz; }
    int pan(int s) const override { return slot[s].pan; }
    void setPan(int s, int p) override { slot[s].pan = p; }
    // Volume is always zero, and the restart, stop and pitch-bar calls are ignored; no test here
    // reads them.
    int volume(int) const override { return 0; }
    void setBasePitch(int s, int hz) override { slot[s].basePitch = hz; }
    void restart(int) override {}
    void stop(int) override {}
    void setPickerCaption(int s, const std::string& caption) override { slot[s].caption = caption; }
    void enableImporterControls() override { controlsEnabled = true; }
    void setPitchBar(int) override {}
};

// Copies the list box entries in display order, for whole-list comparisons.
std::vector<std::string> listItems(const platform::TListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Item(i));
    return out;
}

// The names directly inside the directory, without recursion; taken before and after a failing
// save to show that nothing was created.
std::set<std::string> dirNames(const fs::Path& dir) {
    std::set<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Opens the main window through WindowsFixture, which provides seq, the scratch program directory
// dir and the recorded dialogs. It then points both slot interfaces of the sequencer at bank.
class PatternCommands : public WindowsFixture {
  protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        seq->Slots = &bank;
        seq->SlotWindows = &bank;
    }
    void TearDown() override {
        // The window's slot pointers are cleared before the base tear-down, so nothing in it
        // refers to bank while the windows go away; the null check skips this when there is no
        // window.
        if (seq) {
            seq->Slots = nullptr;
            seq->SlotWindows = nullptr;
        }
        WindowsFixture::TearDown();
    }

    // The grid as Update Time leaves it for a pattern of that length and beat, named.
    void shapeGrid(const std::string& name, int length, int beat) {
        // Sets only the name, length and beat cells of the header row, the row count and the step
        // labels; channel headers and the other header cells stay as the window had them.
        GridTable& g = seq->Grid;
        g.setCell(0, 0, name);
        g.setCell(2, 0, std::to_string(length));
        g.setCell(4, 0, std::to_string(beat));
        // Row count L + 2, with labels for L + 1 steps, so the last label lands in the hidden row
        // L + 2, as a saved file has it.
        g.setRowCount(length + 2);
        labelSteps(g, beat, length + 1);
    }
    // Clicks BitBtn6, which these tests use as Save Pattern. The file name comes from grid cell
    // (0, 0), not from Edit2, as the empty-name test shows.
    void save() { QTest::mouseClick(seq->BitBtn6, Qt::LeftButton); }
    void saveAs(const std::string& name) {
        seq->Grid.setCell(0, 0, name);
        save();
    }

    // A left press selects the entry, and selecting it loads that pattern; a right press reloads
    // the entry that is already selected, as the tests below show.
    void pressOnPlayList(int index, Qt::MouseButton button = Qt::LeftButton) {
        QListWidgetItem* item = seq->SongList->item(index);
        ASSERT_NE(item, nullptr);
        // Right of the check box, so that only the selection (left press) reacts.
        QPoint at = seq->SongList->visualItemRect(item).center();
        at.setX(at.x() + 20);
        QTest::mousePress(seq->SongList->viewport(), button, {}, at);
        QTest::mouseRelease(seq->SongList->viewport(), button, {}, at);
    }
    // Clicks once before double-clicking, so the entry is already the library's current item when
    // the double click arrives.
    void doubleClickLibrary(int index) {
        QListWidgetItem* item = seq->MusicLib->item(index);
        ASSERT_NE(item, nullptr);
        const QPoint at = seq->MusicLib->visualItemRect(item).center();
        QTest::mouseClick(seq->MusicLib->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(seq->MusicLib->viewport(), Qt::LeftButton, {}, at);
    }
    // Position of the exact name in the library, or -1 when it is absent.
    int libraryIndex(const std::string& name) const {
        const auto items = listItems(*seq->MusicLib);
        const auto it = std::find(items.begin(), items.end(), name);
        return it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    // Loads a pattern file written by the test through the play list, by a left press.
    void load(const std::string& name) {
        // The name is appended to the play list and then left-pressed, so the load runs through
        // the same selection path as a user's click; the entry stays in the play list afterwards.
        seq->SongList->Add(name);
        pressOnPlayList(seq->SongList->Count() - 1);
    }
    // The texts of the error dialogs recorded so far.
    std::vector<std::string> errors() const { return dialogs.errors(); }

    // Lives as long as the fixture, so the pointers set in SetUp stay valid until TearDown clears
    // them.
    FakeSlots bank;
};

// ---- Save Pattern ----

TEST_F(PatternCommands, SavesSixteenStepsByteForByteAsTheReference) {
    // The pattern of Groove16.pat, entered into the window.
    using G = testing::Groove16;
    // Enters Groove16 the way a user would leave it: header, row count and labels, then the step
    // cells, the tempo bar position, the loop count, and the 32 slot lines copied into the bank.
    shapeGrid(G::kName, G::kLength, G::kBeat);
    G::fillCells(seq->Grid);
    seq->Delay->SetPosition(G::kTempo);
    seq->Loop->setValue(G::kLoops);
    const song::SlotLines slotLines = G::slotLines();
    // slotLines is zero-based while the bank is indexed by slot number, hence s − 1.
    for (int s = 1; s <= 32; ++s) {
        bank.slot[s].fileName = slotLines[s - 1].fileName;
        bank.slot[s].frequency = slotLines[s - 1].frequency;
    }

    save();
    // front() is only evaluated when the expectation fails, which means the list is not empty at
    // that point.
    EXPECT_TRUE(errors().empty()) << errors().front();
    const fs::Path written = *dir / "Groove \xC3\x89.pat";  // the name in UTF-8 on disk
    ASSERT_TRUE(fs::fileExists(written));
    const std::string bytes = fileBytes(written);
    EXPECT_EQ(bytes, fileBytes(kPatterns / "Groove16.pat"));
    const auto lines = fs::splitLines(bytes);
    EXPECT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines[2], "16");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Saving leaves MusicPad empty and appends the name once to the play list; the library keeps
    // <Blank> first with the new name after it.
    EXPECT_TRUE(seq->MusicPad.empty());
    EXPECT_EQ(listItems(*seq->SongList), std::vector<std::string>{"Groove \xC9"});
    EXPECT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "Groove \xC9"}));
    // The widget shows the name decoded to a QString, while Item, compared above, returns the
    // stored bytes.
    EXPECT_EQ(seq->SongList->item(0)->text(), QString::fromUtf8("Groove \xC3\x89"));
}

TEST_F(PatternCommands, SavesTheBeat1ExampleInItsHundredAndFifteenLines) {
    // Four steps, beat 4 and one kick at column 1, row 2; the window's starting tempo 60 and loop
    // count 1 match the reference's tempo and loop lines.
    shapeGrid("Beat1", 4, 4);
    seq->Grid.setCell(1, 2, "Kick      [3]");
    save();
    EXPECT_TRUE(errors().empty());
    // The reference has every slot at 22050 Hz, as these empty bank are.
    EXPECT_EQ(dir->read("Beat1.pat"), fileBytes(kPatterns / "Beat1.pat"));
    EXPECT_EQ(fs::readLines(*dir / "Beat1.pat").size(), 115u);
}

// A start-up grid has length 16 and row count 18, and its labels stop at 16:3 in row 17. The seven
// lines of row 18 are therefore written empty, and the tempo and loop lines carry the start-up 60
// and 1.
TEST_F(PatternCommands, AStartUpGridSavesItsSixteenStepsAndAnEmptyRowAfterThem) {
    seq->Grid.setCell(0, 0, "First");
    save();
    const auto lines = fs::readLines(*dir / "First.pat");
    ASSERT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines[2], "16");
    EXPECT_EQ(lines[7 * 17], "16:3");
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(lines[7 * 18 + c], "") << c;  // row 18: never labelled
    EXPECT_EQ(lines[133], "60");
    EXPECT_EQ(lines[134], "1");
}

// Five saves of three names: the play list grows only on a name's first save and keeps the order
// of saving, while the library stays sorted without regard to case, after <Blank>.
TEST_F(PatternCommands, SavingTwiceAppendsOnceAndTheLibraryStaysSorted) {
    saveAs("beta");
    saveAs("Alpha");
    saveAs("beta");
    saveAs("gamma");
    saveAs("Alpha");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(listItems(*seq->SongList), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    EXPECT_EQ(listItems(*seq->MusicLib),
              (std::vector<std::string>{"<Blank>", "Alpha", "beta", "gamma"}));
}

TEST_F(PatternCommands, SavingANameAlreadyInThePlayListChangesNeitherList) {
    seq->SongList->Add("Lost");  // from a song: in the play list, not in the library
    seq->Grid.setCell(1, 3, "Snare     [4]");
    saveAs("Lost");
    EXPECT_EQ(listItems(*seq->SongList), std::vector<std::string>{"Lost"});
    EXPECT_EQ(listItems(*seq->MusicLib), std::vector<std::string>{"<Blank>"});
    EXPECT_EQ(fs::readLines(*dir / "Lost.pat")[7 * 3 + 1], "Snare     [4]");  // still written
}

// The existing file is found without regard to case and replaced under its own name, so no
// lower-case twin appears; the new content has the 199 lines of a start-up grid.
TEST_F(PatternCommands, SavingReplacesTheFileFoundWithoutRegardToCase) {
    dir->write("x.PAT", "old\r\n");
    saveAs("x");
    EXPECT_EQ(fs::readLines(*dir / "x.PAT").size(), 199u);
    EXPECT_FALSE(dirNames(dir->path()).count("x.pat"));
}

// Edit2 shows Name while the name cell is empty. The save reads the cell, shows one notice asking
// for a name, and writes nothing, so the play list stays empty and the library holds only <Blank>.
TEST_F(PatternCommands, AnEmptyNameCellAsksForANameEvenWhileTheBoxShowsName) {
    ASSERT_EQ(seq->Edit2->text().toStdString(), "Name");
    ASSERT_EQ(seq->Grid.cell(0, 0), "");
    const auto before = dirNames(dir->path());
    save();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "notice");
    EXPECT_EQ(dialogs.shown[0].caption, "NAME");
    EXPECT_EQ(dialogs.shown[0].text, "Name of pattern?");
    EXPECT_EQ(dirNames(dir->path()), before);
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(seq->MusicLib->Count(), 1);
}

TEST_F(PatternCommands, UnsafeNamesWriteNothingAndChangeNeitherList) {
    // The parent of the scratch directory, where an escaping name would land; the suffix is
    // derived from the scratch directory's own name, so nothing else there can match it.
    const fs::Path outside = dir->path().parent_path();
    const std::string unique = dir->path().filename().string() + "-escape";
    const std::vector<std::string> names = {
        "a/b", "..\\" + unique, "../" + unique, ".",  "..",  "C:x",       "a*",
        "a?",  "say \"hi\"",    "<b",           "b>", "a|b", "tab\there", "x\x01"};
    const auto before = dirNames(dir->path());
    // Dialogs are cleared for each name, so errors() holds only that name's error. Each name is
    // refused before writing, and neither list nor MusicPad changes.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        dialogs.shown.clear();
        saveAs(name);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find("is not a valid pattern name"), std::string::npos)
            << errors()[0];
        EXPECT_EQ(dirNames(dir->path()), before);
        EXPECT_EQ(seq->SongList->Count(), 0);
        EXPECT_EQ(seq->MusicLib->Count(), 1);
        EXPECT_TRUE(seq->MusicPad.empty());
    }
    EXPECT_FALSE(stdfs::exists(outside / (unique + ".pat")));
}

TEST_F(PatternCommands, ANameThatIsADirectoryFailsAndLeavesItWhole) {
    // A directory takes the target file name, so the save fails with Cannot create file; the
    // directory and its content stay, and no .tmp file is left beside them.
    stdfs::create_directory(*dir / "Busy.pat");
    dir->write("Busy.pat/inside", "kept");
    saveAs("Busy");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("Cannot create file"), std::string::npos) << errors()[0];
    EXPECT_EQ(dir->read("Busy.pat/inside"), "kept");
    EXPECT_EQ(dirNames(dir->path()).count("Busy.pat"), 1u);
    for (const auto& name : dirNames(dir->path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;  // no write left beside it
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(seq->MusicLib->Count(), 1);
}

TEST_F(PatternCommands, ASaveIntoAVanishedDirectoryFailsWithoutListChanges) {
    // The program directory points at a path that does not exist, so the file cannot be created,
    // and neither list changes.
    seq->ProgramDirectory = fs::textFromPath(*dir / "gone");
    saveAs("Beat1");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("Cannot create file"), std::string::npos) << errors()[0];
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(seq->MusicLib->Count(), 1);
}

TEST_F(PatternCommands, AnInterruptedWriteLeavesTheOldFileWhole) {
    dir->write("Keep.pat", "the old pattern\r\n");
    // The file size limit makes the write fail part way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so crossing the size limit makes the write call fail with an error
    // instead of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 64 bytes is far below the size of a 199-line file, so the write stops part way.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    saveAs("Keep");
    // The limit and the signal handler are restored before any assertion, so a failing ASSERT
    // cannot leave the process with the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(errors().size(), 1u) << "the write did not fail";
    // The old content survives whole and no .tmp file remains after the failed write.
    EXPECT_EQ(dir->read("Keep.pat"), "the old pattern\r\n");
    for (const auto& name : dirNames(dir->path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_EQ(seq->SongList->Count(), 0);
}

TEST_F(PatternCommands, ALengthThatIsNoNumberStopsBeforeWriting) {
    dir->write("Keep.pat", "the old pattern\r\n");
    // The length cell is parsed before any file work, so the number error is the only dialog and
    // the old file keeps its bytes.
    seq->Grid.setCell(2, 0, "sixteen");
    saveAs("Keep");
    EXPECT_EQ(errors(), std::vector<std::string>{"'sixteen' is not a valid integer value"});
    EXPECT_EQ(dir->read("Keep.pat"), "the old pattern\r\n");
    EXPECT_EQ(seq->SongList->Count(), 0);
}

// ---- Load pattern ----

// A pattern file's lines, built as Save Pattern builds them.
std::vector<std::string> patternLines(const std::string& name, int length, int tempo, int loops,
                                      const song::SlotLines& slotLines) {
    // Step s puts one Tom1 entry at column 1 + s % 6, row s + 1, with volume digit s % 10. Step 1
    // gives Tom1 [1] at column 2, row 2; step 6 gives digit 6 at column 1, row 7.
    GridTable g = testing::patternGrid(name, length);
    for (int step = 1; step <= length; ++step)
        g.setCell(1 + step % 6, step + 1, "Tom1      [" + std::to_string(step % 10) + "]");
    return song::patternFileLines(g, length, tempo, loops, slotLines);
}

void writePattern(const fs::Path& path, const std::vector<std::string>& lines) {
    fs::writeLines(path, lines);
}

TEST_F(PatternCommands, LoadingEightStepsIntoThirtyTwoKeepsTheHiddenRows) {
    // A 32-step grid with an entry in row 20 and a label in row 11, both beyond what an 8-step
    // file covers.
    shapeGrid("Long", 32, 4);
    seq->Grid.setCell(2, 20, "Snare     [2]");
    seq->Grid.setCell(0, 11, "old label");  // row 11 is the eight-step file's last row + 1
    writePattern(*dir / "Eight.pat",
                 patternLines("Eight", 8, 48, 3, testing::blankSlotLines(22050)));

    load("Eight");
    EXPECT_TRUE(errors().empty()) << errors().front();
    const GridTable& g = seq->Grid;
    // The row count becomes L + 2 = 10; rows 0 to 10 come from the file, and every row from 11 on
    // keeps its old text.
    EXPECT_EQ(g.rowCount(), 10);
    EXPECT_EQ(g.cell(0, 0), "Eight");
    EXPECT_EQ(g.cell(2, 0), "8");
    EXPECT_EQ(g.cell(2, 2), "Tom1      [1]");
    EXPECT_EQ(g.cell(0, 10), "9:0*");       // row L+2 comes from the file
    EXPECT_EQ(g.cell(0, 11), "old label");  // rows beyond it keep their texts
    EXPECT_EQ(g.cell(2, 20), "Snare     [2]");
    EXPECT_EQ(g.cell(0, 33), "32:3");
    // Tempo 48 lies within the bar, so the position is 48, the step interval 96, and the shown
    // tempo 7200 / 48 = 150.
    EXPECT_EQ(seq->Delay->Position(), 48);
    EXPECT_EQ(seq->StepInterval, 96);
    EXPECT_EQ(seq->Label6->text().toStdString(), "150");
    EXPECT_EQ(seq->Loop->value(), 3);
    EXPECT_EQ(seq->SavedGlobalTempo, 60);  // only the user's moves change it
    EXPECT_EQ(seq->Edit2->text().toStdString(), "Eight");
    EXPECT_TRUE(seq->Edit4->text().isEmpty());
    EXPECT_TRUE(seq->Edit5->text().isEmpty());
    EXPECT_TRUE(seq->MusicPad.empty());
    // Every slot line is Blank.wav, so no file is opened and the importer controls stay disabled.
    EXPECT_EQ(bank.filesSet, 0);
    EXPECT_FALSE(bank.controlsEnabled);
}

TEST_F(PatternCommands, LoadingFindsTheFileWithoutRegardToCase) {
    // Written with an upper-case extension; loading the plain name still finds it, and the row
    // count becomes 4 + 2.
    writePattern(*dir / "x.PAT", patternLines("x", 4, 60, 1, testing::blankSlotLines(22050)));
    load("x");
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(seq->Grid.rowCount(), 6);
}

TEST_F(PatternCommands, AFileEndingAfterItsLoopCountLoadsFullyAndKeepsTheSlots) {
    // Cut after the loop line, with tempo 30. The load completes and shows 7200 / 30 = 240; with
    // no slot lines, slot 4 keeps its file and caption.
    auto lines = fs::readLines(kPatterns / "Beat1.pat");
    lines.resize(51);
    lines[49] = "30";
    writePattern(*dir / "Beat1.pat", lines);
    bank.slot[4].fileName = "/samples/Hat.wav";
    load("Beat1");
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(seq->Grid.rowCount(), 6);
    EXPECT_EQ(seq->Delay->Position(), 30);
    EXPECT_EQ(seq->Label6->text().toStdString(), "240");
    EXPECT_EQ(seq->Edit2->text().toStdString(), "Beat1");
    EXPECT_EQ(bank.filesSet, 0);
    EXPECT_EQ(bank.slot[4].fileName, "/samples/Hat.wav");
    EXPECT_EQ(bank.slot[4].caption, "Sample 4");
}

TEST_F(PatternCommands, ASlotLineNamingAWavFileRestoresTheSlotAndItsPickerButton) {
    // A copy of Blank.wav with a long name; slot 3's line names it by its full path at 32000 Hz.
    stdfs::copy_file(*dir / "Blank.wav", *dir / "LongSampleName.wav");
    const std::string wav = fs::textFromPath(*dir / "LongSampleName.wav");
    auto lineSet = testing::blankSlotLines(22050);
    lineSet[2] = {wav, 32000};  // slot 3
    writePattern(*dir / "WithSample.pat", patternLines("WithSample", 4, 60, 1, lineSet));
    bank.slot[5] = {"/samples/Hat.wav", 30000, 0, 29000, "Hat"};  // slot 5's line: Blank.wav

    load("WithSample");
    EXPECT_TRUE(errors().empty()) << errors().front();
    // The file is opened once, and its frequency and base pitch come from the line after the open
    // reset them. The picker caption becomes the first eight characters of the file name, the
    // importer controls are enabled, and slot 5, whose line is Blank.wav, keeps all its settings.
    EXPECT_EQ(bank.slot[3].fileName, wav);
    EXPECT_EQ(bank.slot[3].frequency, 32000);
    EXPECT_EQ(bank.slot[3].basePitch, 32000);
    EXPECT_EQ(bank.slot[3].caption, "LongSamp");
    EXPECT_EQ(bank.filesSet, 1);  // "Blank.wav" lines open nothing
    EXPECT_EQ(bank.slot[5].fileName, "/samples/Hat.wav");
    EXPECT_EQ(bank.slot[5].frequency, 30000);
    EXPECT_EQ(bank.slot[5].caption, "Hat");
    EXPECT_EQ(bank.slot[4].caption, "Sample 4");
    EXPECT_TRUE(bank.controlsEnabled);
}

TEST_F(PatternCommands, AnEmptySlotLineLeavesTheImporterAlone) {
    writePattern(*dir / "Plain.pat",
                 patternLines("Plain", 4, 60, 1, testing::blankSlotLines(22050)));
    load("Plain");
    EXPECT_EQ(bank.filesSet, 0);
    EXPECT_FALSE(bank.controlsEnabled);
    for (int s = 1; s <= 32; ++s)
        EXPECT_EQ(bank.slot[s].caption, "Sample " + std::to_string(s));
}

// Slot 2 names a missing file and slot 6 an existing one. The error stops the load at slot 2, so
// slot 6 keeps its file, while the grid, tempo bar and loop count are already set.
TEST_F(PatternCommands, ASlotFileThatCannotBeOpenedStopsTheLoadAtThatSlot) {
    auto lineSet = testing::blankSlotLines(22050);
    lineSet[1] = {"/nowhere/Missing.wav", 11025};               // slot 2
    lineSet[5] = {fs::textFromPath(*dir / "Blank.wav"), 8000};  // slot 6: never reached
    writePattern(*dir / "Broken.pat", patternLines("Broken", 4, 90, 2, lineSet));
    bank.slot[6].fileName = "/samples/Keep.wav";

    load("Broken");
    // The message is the cannot-open line, a line break, then the path followed by the system's
    // reason.
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Cannot open file /nowhere/Missing.wav\n"
                                       "/nowhere/Missing.wav: No such file or directory"});
    EXPECT_EQ(seq->Grid.cell(0, 0), "Broken");
    EXPECT_EQ(seq->Delay->Position(), 90);
    EXPECT_EQ(seq->Loop->value(), 2);
    EXPECT_EQ(bank.slot[2].fileName, "");
    EXPECT_EQ(bank.slot[6].fileName, "/samples/Keep.wav");
    EXPECT_EQ(seq->Edit2->text().toStdString(), "Name");  // not refreshed
    EXPECT_EQ(seq->Label6->text().toStdString(), "120");  // nor the tempo display
    EXPECT_TRUE(seq->MusicPad.empty());
}

TEST_F(PatternCommands, ARightPressReloadsTheSelectedPatternAndDiscardsEdits) {
    writePattern(*dir / "One.pat", patternLines("One", 4, 60, 1, testing::blankSlotLines(22050)));
    writePattern(*dir / "Two.pat", patternLines("Two", 8, 60, 1, testing::blankSlotLines(22050)));
    seq->SongList->Add("One");
    seq->SongList->Add("Two");
    pressOnPlayList(0);
    ASSERT_EQ(seq->Grid.cell(0, 0), "One");
    seq->Grid.setCell(1, 3, "Snare     [9]");  // an unsaved edit

    pressOnPlayList(1, Qt::RightButton);  // over "Two": the selection stays on "One"
    EXPECT_TRUE(errors().empty()) << errors().front();
    // A right press reloads the selected entry, not the one under the cursor, so the selection
    // stays at 0 and the unsaved edit in row 3 is gone.
    EXPECT_EQ(seq->SongList->ItemIndex(), 0);
    EXPECT_EQ(seq->Grid.cell(0, 0), "One");
    EXPECT_EQ(seq->Grid.cell(1, 3), "");

    // A left press moves the selection and loads Two, whose row count is 8 + 2.
    pressOnPlayList(1);
    EXPECT_EQ(seq->Grid.cell(0, 0), "Two");
    EXPECT_EQ(seq->Grid.rowCount(), 10);
}

// The <Blank> and empty play-list names load nothing, and a right press with nothing selected is
// ignored; no dialog appears and the edited cell stays.
TEST_F(PatternCommands, PressesWithNothingToLoadDoNothing) {
    seq->Grid.setCell(3, 3, "mine");
    seq->SongList->Add("<Blank>");
    seq->SongList->Add("");
    pressOnPlayList(0);
    pressOnPlayList(1);
    // No entry selected: a right press over an entry loads nothing.
    seq->SongList->SetItemIndex(-1);
    pressOnPlayList(0, Qt::RightButton);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(seq->Grid.cell(3, 3), "mine");
}

// The error names the path built from ProgramDirectory. Grid, start-up row count 18, tempo bar and
// name box all keep their values.
TEST_F(PatternCommands, AMissingFileLeavesGridAndSettingsAsTheyWere) {
    seq->Grid.setCell(3, 3, "mine");
    seq->Delay->SetPosition(100);
    load("Ghost");
    const std::string ghost = seq->ProgramDirectory + "/Ghost.pat";
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open file " + ghost + "\n" + ghost +
                                                 ": No such file or directory"});
    EXPECT_EQ(seq->Grid.cell(3, 3), "mine");
    EXPECT_EQ(seq->Grid.rowCount(), 18);
    EXPECT_EQ(seq->Delay->Position(), 100);
    EXPECT_EQ(seq->Edit2->text().toStdString(), "Name");
}

TEST_F(PatternCommands, APlayListNameNeverReachesOutsideTheProgramDirectory) {
    // A pattern exists beside the scratch directory and another in a subdirectory, so the refusal
    // below cannot come from a missing file.
    const fs::Path outside = dir->path().parent_path();
    const std::string unique = dir->path().filename().string() + "-outside";
    writePattern(outside / (unique + ".pat"),
                 patternLines("Outside", 4, 60, 1, testing::blankSlotLines(22050)));
    stdfs::create_directory(*dir / "sub");
    writePattern(*dir / "sub/In.pat", patternLines("In", 4, 60, 1, testing::blankSlotLines(22050)));
    for (const std::string& name :
         std::vector<std::string>{"../" + unique, "..\\" + unique, "sub/In", "sub\\In"}) {
        SCOPED_TRACE(name);
        dialogs.shown.clear();
        load(name);
        // A separator of either kind refuses the name. The message still shows the path the name
        // would form, with Not a valid pattern name as the reason, and the grid stays untouched.
        const std::string shown = seq->ProgramDirectory + "/" + name + ".pat";
        EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open file " + shown + "\n" + shown +
                                                     ": Not a valid pattern name"});
        EXPECT_EQ(seq->Grid.cell(0, 0), "");
    }
    // Removes the file written outside the scratch directory.
    stdfs::remove(outside / (unique + ".pat"));
}

TEST_F(PatternCommands, ADirectoryCarryingThePatternsNameIsNoPattern) {
    // A directory carrying the pattern file's name is refused with the system's Is a directory
    // reason.
    stdfs::create_directory(*dir / "Odd.pat");
    load("Odd");
    const std::string odd = seq->ProgramDirectory + "/Odd.pat";
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open file " + odd + "\n" + odd +
                                                 ": Is a directory"});
}

// Tempo lines outside the bar take its nearest end, 140 or 1. The shown tempo is 7200 / position,
// so 140 gives 51 by integer division and 1 gives 7200.
TEST_F(PatternCommands, TempoValuesOutsideTheBarTakeItsNearestEnd) {
    struct Case {
        const char* tempo;
        int position;
        const char* bpm;
    };
    for (const Case& c : {Case{"500", 140, "51"}, Case{"0", 1, "7200"}, Case{"-3", 1, "7200"}}) {
        SCOPED_TRACE(c.tempo);
        auto lines = fs::readLines(kPatterns / "Beat1.pat");
        lines[49] = c.tempo;
        writePattern(*dir / "Beat1.pat", lines);
        // The play list is emptied each round, so load adds and selects a fresh single entry.
        seq->SongList->clear();
        load("Beat1");
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(seq->Delay->Position(), c.position);
        EXPECT_EQ(seq->Label6->text().toStdString(), c.bpm);
    }
}

// Bad numbers and short files: the load stops with the invalid-number error and keeps what it
// did before.
class DamagedPattern : public PatternCommands {
  protected:
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string message;
        bool gridCopied;  // rows from the file, row count L+2
        int tempo;        // the bar afterwards
        int loops;        // Loop afterwards
    };
    // The Beat1 reference with one line replaced; the index has to lie within its 115 lines.
    static std::vector<std::string> beat1(int index, const std::string& text) {
        auto lines = fs::readLines(kPatterns / "Beat1.pat");
        lines[static_cast<std::size_t>(index)] = text;
        return lines;
    }
    // The first size lines of the Beat1 reference.
    static std::vector<std::string> beat1Cut(std::size_t size) {
        auto lines = fs::readLines(kPatterns / "Beat1.pat");
        lines.resize(size);
        return lines;
    }
    // Slot 1 names a WAV file of the program directory by its full path, which opens it.
    static std::vector<std::string> beat1Slot(const std::string& frequency, std::size_t size) {
        // Relative paths, so the copy is made in the current directory; skip_existing lets both
        // slot cases call this.
        stdfs::copy_file("Blank.wav", "Clap.wav", stdfs::copy_options::skip_existing);
        auto lines = fs::readLines(kPatterns / "Beat1.pat");
        // Slot 1's name and frequency lines sit at indexes 51 and 52, right after the loop line at
        // 50.
        lines[51] = fs::textFromPath(stdfs::current_path() / "Clap.wav");
        lines[52] = frequency;
        lines.resize(size);
        return lines;
    }
};

// Each case starts from the same state, so the expected values show how far the load got. The grid
// is copied only after the length is checked and the grid block is read. The tempo bar is set
// before the loop line is read, and Loop before the slots. Edit2 and the shown tempo never change
// on an error.
TEST_F(DamagedPattern, StopsWithTheInvalidNumberErrorKeepingWhatWasDone) {
    const std::string empty = "'' is not a valid integer value";
    const Case cases[] = {
        {"length no number", beat1(2, "four"), "'four' is not a valid integer value", false, 100,
         5},
        {"empty file", {}, empty, false, 100, 5},
        {"ends inside the grid block", beat1Cut(30), empty, false, 100, 5},
        {"negative length", beat1(2, "-4"), "Pattern file Beat1.pat is damaged", false, 100, 5},
        {"huge length", beat1(2, "2000000000"), empty, false, 100, 5},
        {"tempo no number", beat1(49, "6O"), "'6O' is not a valid integer value", true, 100, 5},
        {"ends before the tempo", beat1Cut(49), empty, true, 100, 5},
        {"loops no number", beat1(50, "x"), "'x' is not a valid integer value", true, 60, 5},
        {"ends before the loop count", beat1Cut(50), empty, true, 60, 5},
        {"slot frequency no number", beat1Slot("fast", 115), "'fast' is not a valid integer value",
         true, 60, 1},
        {"slot frequency missing", beat1Slot("", 52), empty, true, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        seq->SongList->clear();
        seq->Grid.setRowCount(34);
        seq->Grid.setCell(1, 2, "mine");
        seq->Grid.setCell(1, 20, "hidden");
        seq->Delay->SetPosition(100);
        seq->Loop->setValue(5);
        seq->Edit2->setText("Name");
        writePattern(*dir / "Beat1.pat", c.lines);

        load("Beat1");
        EXPECT_EQ(errors(), std::vector<std::string>{c.message});
        // A copied grid has row count 4 + 2 and the file's kick in row 2; otherwise the 34 rows
        // and mine stay. Row 20 is beyond every row Beat1 writes, so hidden always survives.
        EXPECT_EQ(seq->Grid.rowCount(), c.gridCopied ? 6 : 34);
        EXPECT_EQ(seq->Grid.cell(1, 2), c.gridCopied ? "Kick      [3]" : "mine");
        EXPECT_EQ(seq->Grid.cell(1, 20), "hidden");
        EXPECT_EQ(seq->Delay->Position(), c.tempo);
        EXPECT_EQ(seq->Loop->value(), c.loops);
        EXPECT_EQ(seq->Edit2->text().toStdString(), "Name");
        EXPECT_EQ(seq->Label6->text().toStdString(), "120");
        EXPECT_TRUE(seq->MusicPad.empty());
    }
}

// ---- The play list arrows and Delete pattern ----

TEST_F(PatternCommands, DoubleClickAndTheArrowAddTheSelectedPatternToThePlayList) {
    saveAs("Beat1");
    // The save put Beat1 into both lists; emptying the play list leaves only the additions below
    // to count.
    seq->SongList->clear();
    const int at = libraryIndex("Beat1");
    doubleClickLibrary(at);
    QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
    QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(listItems(*seq->SongList), (std::vector<std::string>{"Beat1", "Beat1", "Beat1"}));

    doubleClickLibrary(0);  // "<Blank>"
    // The double click and two arrow clicks each appended Beat1. With <Blank> selected, or nothing
    // selected, the arrow appends nothing and shows no dialog.
    QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
    seq->MusicLib->SetItemIndex(-1);
    QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(seq->SongList->Count(), 3);
    EXPECT_TRUE(dialogs.shown.empty());
}

// BitBtn2 removes the selected play-list entry. A name missing from the library is then added to
// it in sorted place, names already there, <Blank> included, are only removed, and with no
// selection nothing happens.
TEST_F(PatternCommands, RemovingFromThePlayListPutsAMissingNameIntoTheLibrary) {
    saveAs("Beat1");
    seq->SongList->Add("lost");
    seq->SongList->Add("<Blank>");
    seq->SongList->Add("Beat1");

    seq->SongList->SetItemIndex(1);  // "lost": not in the library
    QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "Beat1", "lost"}));
    EXPECT_EQ(listItems(*seq->SongList), (std::vector<std::string>{"Beat1", "<Blank>", "Beat1"}));

    seq->SongList->SetItemIndex(2);  // in the library: only the entry goes
    QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(listItems(*seq->SongList), (std::vector<std::string>{"Beat1", "<Blank>"}));
    EXPECT_EQ(seq->MusicLib->Count(), 3);

    seq->SongList->SetItemIndex(1);  // "<Blank>" is in the library too: the entry goes
    QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(listItems(*seq->SongList), std::vector<std::string>{"Beat1"});
    EXPECT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "Beat1", "lost"}));

    seq->SongList->SetItemIndex(-1);
    QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(seq->SongList->Count(), 1);
}

TEST_F(PatternCommands, DeletePatternRemovesTheFileTheEntryAndEveryPlayListCopy) {
    saveAs("Beat1");
    saveAs("Other");
    seq->SongList->clear();
    for (const char* name : {"Beat1", "Other", "Beat1", "Beat1"})
        seq->SongList->Add(name);
    seq->MusicLib->SetItemIndex(libraryIndex("Beat1"));

    // The answer is queued before the click, for the confirmation dialog that the delete shows.
    dialogs.answers.push_back(true);
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "okcancel");
    EXPECT_EQ(dialogs.shown[0].caption, "!Are you sure you wish to delete?");
    EXPECT_EQ(dialogs.shown[0].text,
              "This will Delete this pattern from both Pattern Lib and Play List, Some Songs that "
              "contain this pattern may not play, are you sure?");
    // Yes removes the library entry, every play-list copy of the name and the file, and leaves the
    // other pattern whole.
    EXPECT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "Other"}));
    EXPECT_EQ(listItems(*seq->SongList), std::vector<std::string>{"Other"});
    EXPECT_FALSE(stdfs::exists(*dir / "Beat1.pat"));
    EXPECT_TRUE(stdfs::exists(*dir / "Other.pat"));
}

// Answering no changes nothing, and with <Blank> selected or nothing selected the delete does not
// ask at all.
TEST_F(PatternCommands, DeletePatternCancelledOrOnBlankChangesNothing) {
    saveAs("Beat1");
    seq->MusicLib->SetItemIndex(libraryIndex("Beat1"));
    dialogs.answers.push_back(false);
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown.size(), 1u);

    seq->MusicLib->SetItemIndex(0);
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    seq->MusicLib->SetItemIndex(-1);
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown.size(), 1u);  // asked only the first time
    EXPECT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "Beat1"}));
    EXPECT_EQ(listItems(*seq->SongList), std::vector<std::string>{"Beat1"});
    EXPECT_TRUE(stdfs::exists(*dir / "Beat1.pat"));
}

TEST_F(PatternCommands, DeletingANameWithoutAFileOrWithAnUnsafeNameIsSilent) {
    seq->SongList->Add("lost");
    seq->SongList->Add("a:b");
    // Each round moves play-list entry 0 into the library, so both names end up there.
    for (int i = 0; i < 2; ++i) {
        seq->SongList->SetItemIndex(0);
        QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);  // into the library
    }
    ASSERT_EQ(listItems(*seq->MusicLib), (std::vector<std::string>{"<Blank>", "a:b", "lost"}));
    for (const char* name : {"lost", "a:b"}) {
        seq->MusicLib->SetItemIndex(libraryIndex(name));
        dialogs.answers.push_back(true);
        QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    }
    // Deleting a name that has no file, or one with a colon, shows no error dialog and still takes
    // the entry out of the library.
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(listItems(*seq->MusicLib), std::vector<std::string>{"<Blank>"});
}

// ---- A whole session ----

TEST_F(PatternCommands, SavedPatternsAreInTheLibraryAgainAfterARestart) {
    // Saves two patterns and a third that is later deleted, switches between the first two through
    // the play list, then builds the window again. The library comes back with only the two saved
    // names.
    shapeGrid("Verse", 8, 4);
    seq->Grid.setCell(1, 2, "Kick      [5]");
    save();
    shapeGrid("Chorus \xC9", 16, 4);
    seq->Grid.setCell(2, 5, "Snare     [7]");
    save();
    saveAs("doomed");
    EXPECT_EQ(listItems(*seq->SongList),
              (std::vector<std::string>{"Verse", "Chorus \xC9", "doomed"}));

    // Back and forth between the patterns.
    pressOnPlayList(0);
    EXPECT_EQ(seq->Grid.cell(1, 2), "Kick      [5]");
    // Row counts follow each file's length: 8 + 2 here and 16 + 2 below.
    EXPECT_EQ(seq->Grid.rowCount(), 10);
    pressOnPlayList(1);
    EXPECT_EQ(seq->Grid.cell(2, 5), "Snare     [7]");
    EXPECT_EQ(seq->Grid.rowCount(), 18);
    EXPECT_EQ(seq->Edit2->text(), QString::fromUtf8("Chorus \xC3\x89"));

    seq->MusicLib->SetItemIndex(libraryIndex("doomed"));
    dialogs.answers.push_back(true);
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    EXPECT_TRUE(errors().empty());

    // The slot pointers are cleared before the windows are destroyed, in the same order TearDown
    // uses.
    seq->Slots = nullptr;
    seq->SlotWindows = nullptr;
    destroyWindows();
    start();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(listItems(*seq->MusicLib),
              (std::vector<std::string>{"<Blank>", "Chorus \xC9", "Verse"}));
    seq->SongList->Add("Verse");
    pressOnPlayList(0);
    EXPECT_EQ(seq->Grid.cell(1, 2), "Kick      [5]");
}

}  // namespace
}  // namespace valdorin
