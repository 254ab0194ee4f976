// The play list's commands and song files in the main window, offscreen, driven through the
// controls, the menu shortcuts and scripted file dialogs.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

#include <array>
#include <filesystem>

#include "base/Errors.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/Main.h"
#include "kits/SampleSlots.h"
#include "kits/Sams.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "song/PatternFile.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using ::testing::ElementsAre;
using testing::WindowsFixture;

// Sample slots that open any file that exists (at 22050 Hz, pan 0) and fail on the others, as
// the importer does.
class SongSlots : public kits::SampleSlots, public kits::SlotView {
  public:
    // One slot's state as the tests set it and read it back. A default slot holds "Blank.wav" at
    // 44100 Hz with pan 0 and no picker caption.
    struct Slot {
        std::string fileName = "Blank.wav";
        int frequency = 44100;
        int pan = 0;
        std::string caption;
    };
    // There are 33 entries so that slot numbers 1 to 32 index the array directly, and entry 0 is
    // never used. at() throws on a number above 32, so a call for a 33rd slot would not pass
    // silently.
    std::array<Slot, 33> slot;  // 1 to 32
    // This is set only by enableImporterControls. Tests clear it before an open to see whether the
    // open turned the controls on.
    bool controlsEnabled = false;
    // Stays -1 until setPitchBar is called, and afterwards holds the last frequency passed.
    int pitchBar = -1;

    std::string fileName(int s) const override { return slot.at(s).fileName; }
    // "Blank.wav" is accepted without looking at the disk, and any other path must exist. On
    // failure the slot's name is emptied before the throw, so a test can see where loading
    // stopped. On success the frequency becomes 22050 and the pan 0, so a saved frequency or pan
    // only survives if the caller sets it after the file name.
    void setFileName(int s, const std::string& path) override {
        if (path != "Blank.wav" && !fs::fileExists(fs::pathFromText(path))) {
            slot.at(s).fileName.clear();
            throwCannotOpen(path, "No such file or directory");
        }
        slot.at(s).fileName = path;
        slot.at(s).frequency = 22050;
        slot.at(s).pan = 0;
    }
    int frequency(int s) const override { return slot.at(s).frequency; }
    void setFrequency(int s, int hz) override { slot.at(s).frequency = hz; }
    int pan(int s) const override { return slot.at(s).pan; }
    void setPan(int s, int p) override { slot.at(s).pan = p; }
    // The volume always reads 0, and the pitch, restart and stop calls have no effect here.
    int volume(int) const override { return 0; }
    void setBasePitch(int, int) override {}
    void restart(int) override {}
    void stop(int) override {}
    void setPickerCaption(int s, const std::string& c) override { slot.at(s).caption = c; }
    void enableImporterControls() override { controlsEnabled = true; }
    void setPitchBar(int hz) override { pitchBar = hz; }
};

// Copies the list's texts in order, duplicates and empty entries included, so they can be compared
// with ElementsAre.
std::vector<std::string> listItems(const platform::TListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Item(i));
    return out;
}

class SongCommands : public WindowsFixture {
  protected:
    // Points both of the sequencer's slot pointers at the one bank, so file, frequency and pan
    // calls and the caption, control and pitch-bar calls all land in the same SongSlots.
    void SetUp() override {
        WindowsFixture::SetUp();
        seq->Slots = &bank;
        seq->SlotWindows = &bank;
        seq->activateWindow();
    }
    // Detaches the bank before the fixture's teardown, because the bank is a member of this
    // fixture and ends with the test.
    void TearDown() override {
        if (seq) {
            seq->Slots = nullptr;
            seq->SlotWindows = nullptr;
        }
        WindowsFixture::TearDown();
    }

    // Replaces the whole play list, keeping repeated names as separate entries.
    void playList(const std::vector<std::string>& names) {
        seq->SongList->clear();
        for (const auto& n : names)
            seq->SongList->Add(n);
    }
    std::string path(const std::string& name) const { return fs::textFromPath(*dir / name); }
    // Queues the path the scripted dialog will answer with, where nullopt stands for Cancel, then
    // presses BitBtn9, the Save Song button.
    void saveSongAs(const std::optional<std::string>& chosen) {
        dialogs.files.push_back(chosen);
        QTest::mouseClick(seq->BitBtn9, Qt::LeftButton);
    }
    // Same as saveSongAs, but for BitBtn8, the Open Song button.
    void openSong(const std::optional<std::string>& chosen) {
        dialogs.files.push_back(chosen);
        QTest::mouseClick(seq->BitBtn8, Qt::LeftButton);
    }
    // The song title as the Edit3 box holds it.
    std::string title() const { return platform::programText(seq->Edit3->text()); }
    std::string caption() const { return seq->windowTitle().toStdString(); }
    // A wave file that the slots will open.
    std::string sample(const std::string& name) const {
        // The content is only four bytes; SongSlots checks that the file exists, not what it
        // holds.
        dir->write(name, "RIFF");
        return path(name);
    }

    SongSlots bank;
};

// ---- Save Song and Open Song ----

TEST_F(SongCommands, SavesFortyThreeLinesAndOpensThemBack) {
    playList({"A", "B", "A"});
    for (int s = 1; s <= 8; ++s)
        bank.slot[s] = {"Blank.wav", 44100, 0, ""};
    // Slots 1 and 2 get real files and frequencies and pans that differ from the 22050/0 that
    // setFileName would give, so the round trip shows they were read back.
    bank.slot[1] = {sample("Clap.wav"), 22050, -300, ""};
    bank.slot[2] = {sample("Very long name.wav"), 11025, 700, ""};
    seq->Edit3->setText("Proposed");
    saveSongAs(path("My Song.sng"));
    EXPECT_TRUE(dialogs.errors().empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The save dialog is proposed the program directory, the current title as the file name, and
    // only .sng files.
    EXPECT_EQ(dialogs.shown[0].request.directory, seq->ProgramDirectory);
    EXPECT_EQ(dialogs.shown[0].request.fileName, "Proposed");
    EXPECT_EQ(dialogs.shown[0].request.filter, "*.sng|*.sng");
    // After a successful save the title is the chosen file name without ".sng".
    EXPECT_EQ(title(), "My Song");
    EXPECT_EQ(caption(), "Valdorin Pro v4.0 - My Song");
    EXPECT_TRUE(seq->MusicPad.empty());

    // Forty-three lines are the three play-list lines plus eight slot records of five lines each:
    // 3 + 8 × 5 = 43.
    const std::string bytes = dir->read("My Song.sng");
    const auto lines = fs::splitLines(bytes);
    ASSERT_EQ(lines.size(), 43u);
    // Seventeen bytes are "A", "B", "A" with CRLF each (9 bytes) plus "<*sam1" and CRLF (8 bytes).
    // Every line ends in CRLF.
    EXPECT_EQ(bytes.substr(0, 17), "A\r\nB\r\nA\r\n<*sam1\r\n");
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.begin() + 13),
                ElementsAre("<*sam1", path("Clap.wav"), "22050", "//", "-300", "<*sam2",
                            path("Very long name.wav"), "11025", "//", "700"));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    // Another song in the window, and slots changed since.
    QTest::keyClick(seq, Qt::Key_N, Qt::ControlModifier);
    playList({"X"});
    for (int s = 1; s <= 32; ++s)
        bank.slot[s] = {"/gone/" + std::to_string(s) + ".wav", 8000, 55, "old"};
    // Cleared so that the check after opening shows the open itself enabled the controls.
    bank.controlsEnabled = false;

    openSong(path("My Song.sng"));
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("A", "B", "A"));
    // Nothing is selected in the play list after an open.
    EXPECT_EQ(seq->SongList->ItemIndex(), -1);
    EXPECT_EQ(title(), "My Song");
    EXPECT_EQ(bank.slot[1].fileName, path("Clap.wav"));
    EXPECT_EQ(bank.slot[1].frequency, 22050);
    EXPECT_EQ(bank.slot[1].pan, -300);
    // The caption is the file name without its extension; for slot 2, "Very long name" is cut to
    // its first eight characters, "Very lon".
    EXPECT_EQ(bank.slot[1].caption, "Clap");
    EXPECT_EQ(bank.slot[2].caption, "Very lon");
    EXPECT_EQ(bank.slot[2].pan, 700);
    EXPECT_EQ(bank.slot[3].fileName, "Blank.wav");
    EXPECT_EQ(bank.slot[3].caption, "Blank");
    // 11025 is slot 2's frequency. Neither slot 1's 22050 nor the blank slots' 44100 is left on
    // the pitch bar.
    EXPECT_EQ(bank.pitchBar, 11025);
    EXPECT_TRUE(bank.controlsEnabled);
    // The song holds only eight records, so slots 9 to 32 keep what was set before the open.
    for (int s = 9; s <= 32; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(bank.slot[s].fileName, "/gone/" + std::to_string(s) + ".wav");
        EXPECT_EQ(bank.slot[s].pan, 55);
        EXPECT_EQ(bank.slot[s].caption, "old");
    }
}

// With no record marker, each line, the empty one too, becomes a play-list entry, and no slot is
// touched. The title is the file name without its extension.
TEST_F(SongCommands, AFileOfPlayListLinesOnlyChangesNoSlot) {
    dir->write("Plain.sng", "Intro\r\nVerse\r\n\r\nVerse\r\n");
    bank.slot[1].fileName = "/mine.wav";
    openSong(path("Plain.sng"));
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("Intro", "Verse", "", "Verse"));
    EXPECT_EQ(bank.slot[1].fileName, "/mine.wav");
    EXPECT_EQ(title(), "Plain");
}

// These records are three lines long, with no "//" and no pan line. A frequency of 100 rather than
// 22050 shows it is set after the file name, and slot 3, which has no record, keeps its pan of 33.
TEST_F(SongCommands, RecordsWithoutPansSetFilesAndFrequencies) {
    const std::string a = sample("a.wav"), b = sample("b.wav");
    dir->write("NoPans.sng", "A\r\n<*sam1\r\n" + a + "\r\n100\r\n<*sam2\r\n" + b + "\r\n200\r\n");
    bank.slot[3] = {"/three.wav", 300, 33, ""};
    openSong(path("NoPans.sng"));
    EXPECT_TRUE(dialogs.errors().empty());
    EXPECT_EQ(bank.slot[1].fileName, a);
    EXPECT_EQ(bank.slot[1].frequency, 100);
    EXPECT_EQ(bank.slot[2].frequency, 200);
    EXPECT_EQ(bank.slot[3].pan, 33);
}

// Thirty-six records are written, but slot 32 is the last to receive one (1000 + 32 = 1032, pan
// 32), and no error is shown.
TEST_F(SongCommands, MoreThanThirtyTwoRecordsSetThirtyTwoSlots) {
    std::string text = "A\r\n";
    for (int s = 1; s <= 36; ++s)
        text += "<*sam" + std::to_string(s) + "\r\nBlank.wav\r\n" + std::to_string(1000 + s) +
                "\r\n//\r\n" + std::to_string(s) + "\r\n";
    dir->write("Many.sng", text);
    openSong(path("Many.sng"));
    EXPECT_TRUE(dialogs.errors().empty());
    EXPECT_EQ(bank.slot[32].frequency, 1032);
    EXPECT_EQ(bank.slot[32].pan, 32);
    EXPECT_FALSE(bank.controlsEnabled) << "Blank.wav records leave the controls alone";
}

// Cancelling Open keeps the play list but still empties the title, and the caption then ends in "
// - ".
TEST_F(SongCommands, CancellingOpenKeepsThePlayListAndEmptiesTheTitle) {
    playList({"A", "B"});
    seq->Edit3->setText("Song");
    openSong(std::nullopt);
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("A", "B"));
    EXPECT_EQ(title(), "");
    EXPECT_EQ(caption(), "Valdorin Pro v4.0 - ");
    EXPECT_EQ(dialogs.shown.at(0).request.directory, seq->ProgramDirectory);
}

// Counts the folder's entries before and after, so any file the save created would show up.
TEST_F(SongCommands, CancellingSaveWritesNothing) {
    playList({"A"});
    seq->Edit3->setText("Song");
    const auto before = std::distance(std::filesystem::directory_iterator(dir->path()), {});
    saveSongAs(std::nullopt);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()), {}), before);
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_TRUE(dialogs.errors().empty());
}

// Turning both play buttons off first shows that Save and Open each switch BitBtn3 back on, while
// BitBtn12 stays off.
TEST_F(SongCommands, SaveAndOpenEnableThePlayPatternButtonOnly) {
    playList({"A"});
    seq->SetPlayButtonsEnabled(false);
    saveSongAs(path("S.sng"));
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_FALSE(seq->BitBtn12->isEnabled());
    seq->BitBtn3->setEnabled(false);
    openSong(path("S.sng"));
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_FALSE(seq->BitBtn12->isEnabled());
}

// The old file is 5000 bytes with no line break. 41 lines are one play-list line plus 8 × 5 record
// lines, so the old content is gone.
TEST_F(SongCommands, SavingOverASongReplacesIt) {
    dir->write("Old.sng", std::string(5000, 'x'));
    playList({"New"});
    saveSongAs(path("Old.sng"));
    EXPECT_EQ(fs::readLines(*dir / "Old.sng").size(), 41u);
}

// Unlike a successful save, the failed one leaves the chosen name with its ".sng" in the title.
TEST_F(SongCommands, ASaveThatFailsKeepsTheExtensionInTheTitle) {
    playList({"A"});
    saveSongAs(path("no such folder/S.sng"));
    EXPECT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(title(), "S.sng");
    EXPECT_TRUE(seq->MusicPad.empty());
}

// The error reads "Cannot open file", the path, a newline, then the path again with the reason.
// The play list ends empty and the title holds the full path.
TEST_F(SongCommands, AnUnreadableSongLeavesAnEmptyPlayListAndTheFullPath) {
    playList({"A"});
    openSong(path("Missing.sng"));
    EXPECT_THAT(dialogs.errors(), ElementsAre("Cannot open file " + path("Missing.sng") + "\n" +
                                              path("Missing.sng") + ": No such file or directory"));
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(title(), path("Missing.sng"));
}

// Record 2 names a missing file. Slot 1 is fully set, slot 2's name is emptied by SongSlots, and
// slot 3's frequency of 333 is unchanged, so reading stopped at slot 2 after the play-list lines
// were loaded.
TEST_F(SongCommands, ASlotFileThatCannotBeOpenedStopsOpenThere) {
    const std::string a = sample("a.wav");
    dir->write("Bad.sng", "A\r\nB\r\n<*sam1\r\n" + a +
                              "\r\n100\r\n//\r\n5\r\n<*sam2\r\n/nowhere.wav\r\n"
                              "200\r\n//\r\n6\r\n<*sam3\r\n" +
                              a + "\r\n300\r\n//\r\n7\r\n");
    bank.slot[3].frequency = 333;
    openSong(path("Bad.sng"));
    EXPECT_THAT(
        dialogs.errors(),
        ElementsAre("Cannot open file /nowhere.wav\n/nowhere.wav: No such file or directory"));
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("A", "B"));
    EXPECT_EQ(bank.slot[1].pan, 5);
    EXPECT_EQ(bank.slot[2].fileName, "");
    EXPECT_EQ(bank.slot[3].frequency, 333);
    EXPECT_EQ(title(), path("Bad.sng"));
}

// "../secret" is loaded as an ordinary entry; only a left press on it fails. The pattern path is
// built from the program directory plus the entry plus ".pat", and it is refused as a pattern
// name.
TEST_F(SongCommands, ASongEntryThatIsNoPatternNameFailsToLoadWithTheFileOpenError) {
    dir->write("Odd.sng", "../secret\r\n");
    openSong(path("Odd.sng"));
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("../secret"));
    seq->SongList->SetItemIndex(0);
    platform::runCommand([&] { seq->SongListMouseDown(Qt::LeftButton); });
    EXPECT_THAT(dialogs.errors(),
                ElementsAre("Cannot open file " + seq->ProgramDirectory + "/../secret.pat\n" +
                            seq->ProgramDirectory + "/../secret.pat: Not a valid pattern name"));
}

// ---- Menu shortcuts ----

TEST_F(SongCommands, CtrlSRunsSaveSongAndCtrlOOpenSong) {
    // The scripted dialogs record which kind each shortcut opened, in order.
    playList({"A"});
    QTest::keyClick(seq, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "save");
    QTest::keyClick(seq, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "open");
}

// ---- Move up, Move down, Delete marked ----

struct MoveCase {
    // Used as the suffix of each test's name.
    const char* name;
    // The entry selected before the click; -1 means none.
    int selected;
    bool up;
    std::vector<std::string> after;
    // The index expected to be selected afterwards, so the selection should follow the moved
    // entry.
    int selectedAfter;
};

class MoveEntries : public SongCommands, public ::testing::WithParamInterface<MoveCase> {};

// At the list's ends, or with nothing selected, the click changes neither the order nor the
// selection.
TEST_P(MoveEntries, ExchangeWithTheNeighbour) {
    const MoveCase& c = GetParam();
    playList({"A", "B", "C"});
    seq->SongList->SetItemIndex(c.selected);
    QTest::mouseClick(c.up ? seq->UpDown1Up : seq->UpDown1Down, Qt::LeftButton);
    EXPECT_EQ(listItems(*seq->SongList), c.after);
    EXPECT_EQ(seq->SongList->ItemIndex(), c.selectedAfter);
}

// Names each instance after its case, for example "Cases/MoveEntries.UpFromB/…".
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveEntries,
    ::testing::Values(MoveCase{"UpFromB", 1, true, {"B", "A", "C"}, 0},
                      MoveCase{"DownFromB", 1, false, {"A", "C", "B"}, 2},
                      MoveCase{"UpFromTheFirst", 0, true, {"A", "B", "C"}, 0},
                      MoveCase{"DownFromTheLast", 2, false, {"A", "B", "C"}, 2},
                      MoveCase{"UpWithNothingSelected", -1, true, {"A", "B", "C"}, -1},
                      MoveCase{"DownWithNothingSelected", -1, false, {"A", "B", "C"}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// After moving "B" up, the check mark is on index 0, so Delete marked removes "B" and leaves "A"
// and "C".
TEST_F(SongCommands, AMovedEntryTakesItsCheckMarkAlong) {
    playList({"A", "B", "C"});
    seq->SongList->SetChecked(1, true);
    seq->SongList->SetItemIndex(1);
    seq->UpDown1Click(true);
    EXPECT_TRUE(seq->SongList->Checked(0));
    EXPECT_FALSE(seq->SongList->Checked(1));
    seq->SongBinClick();
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("A", "C"));
}

// Checked entries 1 and 3 are "2" and "4". Deleting them keeps "1", "3" and "5" in their old
// order.
TEST_F(SongCommands, DeleteMarkedKeepsTheOthersInOrder) {
    playList({"1", "2", "3", "4", "5"});
    seq->SongBinClick();
    EXPECT_EQ(seq->SongList->Count(), 5) << "nothing marked, nothing deleted";
    seq->SongList->SetChecked(1, true);
    seq->SongList->SetChecked(3, true);
    QTest::mouseClick(seq->SongBin, Qt::LeftButton);
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("1", "3", "5"));
}

TEST_F(SongCommands, ChecksMarkByTheBoxWithAnyButtonAndBySpace) {
    playList({"A", "B", "C"});
    // The point is at the row's vertical centre, half a row height in from its left edge, which is
    // where the check box is expected.
    auto box = [&](int i) {
        const QRect r = seq->SongList->visualItemRect(seq->SongList->item(i));
        return QPoint(r.left() + r.height() / 2, r.center().y());
    };
    // A right press on the box toggles the mark but does not select the entry.
    QTest::mouseClick(seq->SongList->viewport(), Qt::RightButton, {}, box(0));
    EXPECT_TRUE(seq->SongList->Checked(0));
    EXPECT_EQ(seq->SongList->ItemIndex(), -1) << "only a left press selects";
    seq->SongList->SetItemIndex(2);
    seq->SongList->setFocus();
    // Space toggles only the selected entry, index 2, leaving index 1 unmarked. The bin then
    // removes "A" and "C".
    QTest::keyClick(seq->SongList, Qt::Key_Space);
    EXPECT_TRUE(seq->SongList->Checked(2));
    EXPECT_FALSE(seq->SongList->Checked(1));
    QTest::mouseClick(seq->SongBin, Qt::LeftButton);
    EXPECT_THAT(listItems(*seq->SongList), ElementsAre("B"));
}

// ---- New Song ----

TEST_F(SongCommands, NewSongAfterASixtyFourStepPatternEmptiesTheCells) {
    // The time bar is set to 64 steps before BitBtn13Click, so the grid holds rows up to 65. The
    // loop then fills columns 1 to 6 of them.
    seq->TimeBar->setEditText("64 | 16");
    seq->BitBtn13Click();
    for (int r = 2; r <= 66; ++r)
        for (int c = 1; c <= 6; ++c)
            seq->Grid.setCell(c, r, "Kick      [1]");
    seq->Grid.setCell(0, 0, "Long");
    seq->Loop->setValue(4);
    playList({"Long", "Other"});
    seq->Edit3->setText("Title");

    QTest::keyClick(seq, Qt::Key_N, Qt::ControlModifier);

    // New Song empties every cell in columns 1 to 6. It keeps the 66 rows and the step labels in
    // column 0, but empties the name cell at 0,0, Edit2, the play list and the title.
    for (int r = 2; r <= 66; ++r)
        for (int c = 1; c <= 6; ++c)
            ASSERT_EQ(seq->Grid.cell(c, r), "") << c << "," << r;
    EXPECT_EQ(seq->Grid.rowCount(), 66);
    EXPECT_EQ(seq->Grid.cell(0, 2), "1:0*");
    EXPECT_EQ(seq->Grid.cell(0, 65), "64:15");
    EXPECT_EQ(seq->Grid.cell(0, 0), "");
    EXPECT_EQ(seq->Edit2->text().toStdString(), "");
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(title(), "");
    EXPECT_EQ(caption(), "Valdorin Pro v5.0");
    EXPECT_EQ(seq->Loop->value(), 4) << "New Song keeps the loop count";
}

// ---- With the importer's own slots ----

class SongWithRealSlots : public WindowsFixture {};

// This test uses the windows' own MainForm and Samples picker in place of SongSlots. Clap.wav is a
// copy of the fixture's Blank.wav, so it opens as a real sample.
TEST_F(SongWithRealSlots, ASavedSongRestoresSlotsAndPickerButtons) {
    TMainForm* form = windows().MainForm;
    TSamples* picker = windows().Samples;
    std::filesystem::copy_file(*dir / "Blank.wav", *dir / "Clap.wav");
    const std::string clap = fs::textFromPath(*dir / "Clap.wav");
    form->setFileName(1, clap);
    form->setFrequency(1, 30000);
    form->setPan(1, -500);
    // Slot 20 holds Clap.wav when the song is saved. Only eight records are saved, so after the
    // open it stays at Blank.wav.
    form->setFileName(20, clap);
    seq->SongList->Add("A");
    dialogs.files.push_back(fs::textFromPath(*dir / "Real.sng"));
    seq->BitBtn9Click();
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();

    form->setFileName(1, "Blank.wav");
    form->setFileName(20, "Blank.wav");
    dialogs.files.push_back(fs::textFromPath(*dir / "Real.sng"));
    seq->BitBtn8Click();
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_EQ(form->fileName(1), clap);
    EXPECT_EQ(form->frequency(1), 30000);
    EXPECT_EQ(form->pan(1), -500);
    // Picker button 0 belongs to slot 1 and button 1 to slot 2; each shows its slot's file name
    // without the extension.
    EXPECT_EQ(picker->Buttons[0]->text().toStdString(), "Clap");
    EXPECT_EQ(picker->Buttons[1]->text().toStdString(), "Blank");
    EXPECT_EQ(form->fileName(20), "Blank.wav") << "slots 9 to 32 are not in a song";
    EXPECT_TRUE(form->PlayButton->isEnabled());
}

}  // namespace
}  // namespace valdorin
