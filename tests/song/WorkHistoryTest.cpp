// Undo and redo of the work in the main window, and the recovery copy, offscreen and driven
// through the controls and menu entries a user would use.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/InstrumentList.h"
#include "core/StringGrid.h"
#include "kits/Main.h"
#include "kits/SampleSlots.h"
#include "kits/Sams.h"
#include "kits/SlotRules.h"
#include "kits/SlotWindowsFixture.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "playback/CaptureFixture.h"
#include "song/WorkHistory.h"
#include "support/AudioCapture.h"
#include "support/EventLoop.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using song::WorkState;
using std::chrono::milliseconds;

// Cell texts for instrument entries 1 and 3. choose() puts one of them in the chooser, so a left
// click on a cell places it.
const std::string kKick = instrumentEntry(1);
const std::string kSnare = instrumentEntry(3);

// Runs the program's windows offscreen in a program directory. Each test begins from a fresh start
// with an empty history.
class History : public testing::WindowsFixture {
  protected:
    // The main window is made active and the grid focused, so key clicks and shortcuts reach them
    // as they would for a user.
    void SetUp() override {
        WindowsFixture::SetUp();
        QApplication::setActiveWindow(seq);
        grid()->setFocus();
        QCoreApplication::processEvents();  // the start-up offer has run
    }

    // The program ends and starts again in the same program directory, the kick chosen.
    void restart() {
        // The program directory survives, so the recovery copy, pattern files and Panning.dat
        // carry over into the next start.
        destroyWindows();
        start();
        QApplication::setActiveWindow(seq);
        grid()->setFocus();
        QCoreApplication::processEvents();  // the start-up offer has run
        choose(kKick);
    }

    TStringGrid* grid() { return seq->StringGrid1; }
    WorkHistory& history() { return *seq->History; }
    // The work as the history captures it. Comparing two captures is how every test here checks
    // undo and redo.
    WorkState work() { return history().Capture(); }
    int steps() { return history().Stack().count(); }
    // Triggering the actions takes the same path as the Edit menu entries.
    void undo() { seq->Undo1->trigger(); }
    void redo() { seq->Redo1->trigger(); }
    std::string undoText() { return platform::programText(seq->Undo1->text()); }

    // Clicks the centre of the cell at column col, row row, on the grid's viewport, with no
    // keyboard modifiers.
    void click(Qt::MouseButton button, int col, int row) {
        QTest::mouseClick(grid()->viewport(), button, {}, grid()->cellRect(col, row).center());
    }
    void choose(const std::string& text) { seq->SetChooserText(text); }
    // The text is selected first, so the typed keys replace it instead of being appended.
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The loop count is edited through the box's inner line edit, as a user typing into it would.
    QLineEdit* loopBox() { return seq->Loop->findChild<QLineEdit*>(); }
    // Returns -1 when the name is not in the list.
    int indexOf(platform::TListBox* list, const std::string& name) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Item(i) == name)
                return i;
        return -1;
    }
    std::vector<std::string> playList() {
        std::vector<std::string> names;
        for (const auto& entry : work().playList)
            names.push_back(entry.name);
        return names;
    }
    // A 16-step pattern with a few cells, saved under a name (which also puts it on the list).
    void savePattern(const std::string& name) {
        typeInto(seq->Edit2, platform::qtText(name));
        seq->Grid.setCell(1, 2, kKick);
        QTest::mouseClick(seq->BitBtn6, Qt::LeftButton);
        ASSERT_TRUE(fs::fileExists(dir->path() / (name + ".pat")));
    }
};

// Every kind of change, in one session: each is one step named after its command, undo brings
// back the work exactly as it was before it, and redo the work as it was after it.
TEST_F(History, EachKindOfChangeIsOneStepThatUndoesAndRedoesExactly) {
    struct Case {
        const char* command;
        std::function<void()> act;
    };
    // The cases share one session and run in order, each leaving the work as it was after it.
    // "Save Pattern" saves the name typed in "Pattern Name". "Add to Play List" and "Delete
    // Pattern" look up that saved "Groove" in the library. The play-list cases rely on the entries
    // left by the earlier saves and adds.
    const std::vector<Case> cases = {
        {"Toggle Instrument",
         [&] {
             choose(kKick);
             click(Qt::LeftButton, 2, 4);
         }},
        {"Volume Step", [&] { click(Qt::RightButton, 5, 9); }},
        {"Volume Digit", [&] { QTest::keyClick(grid(), '7'); }},
        {"Insert Instrument",
         [&] {
             choose(kSnare);
             seq->Insertinstrument1->trigger();
         }},
        {"Delete",
         [&] {
             grid()->SetCurrent(2, 4);
             // Shift+Down stretches the selection over two rows, so Delete clears more than one
             // cell in a single step.
             QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(grid(), Qt::Key_Delete);
         }},
        {"Pattern Name", [&] { typeInto(seq->Edit2, "Groove"); }},
        {"Tempo",
         [&] {
             // Two value changes in a row, as a drag gives, must still make a single step.
             seq->Delay->setValue(90);
             seq->Delay->setValue(64);
         }},
        {"Loop Count", [&] { typeInto(loopBox(), "25"); }},
        {"Update Time",
         [&] {
             seq->TimeBar->setCurrentIndex(seq->TimeBar->findText("12 | 3 "));
             QTest::mouseClick(seq->BitBtn13, Qt::LeftButton);
         }},
        {"Save Pattern", [&] { QTest::mouseClick(seq->BitBtn6, Qt::LeftButton); }},
        {"Add to Play List",
         [&] {
             seq->MusicLib->SetItemIndex(indexOf(seq->MusicLib, "Groove"));
             QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
         }},
        {"Clear Pattern", [&] { seq->ClearPattern1->trigger(); }},
        {"Load Pattern",
         [&] {
             seq->SongList->SetItemIndex(0);
             seq->SongListMouseDown(Qt::RightButton);
         }},
        {"Remove from Play List",
         [&] {
             seq->SongList->SetItemIndex(1);
             QTest::mouseClick(seq->BitBtn2, Qt::LeftButton);
         }},
        {"Song Title", [&] { typeInto(seq->Edit3, "Night"); }},
        {"Delete Pattern",
         [&] {
             // Answers yes to the question asked before a pattern file is removed.
             dialogs.answers.push_back(true);
             seq->MusicLib->SetItemIndex(indexOf(seq->MusicLib, "Groove"));
             QTest::mouseClick(seq->LibBin, Qt::LeftButton);
         }},
        {"Clear List", [&] { seq->ClearList1->trigger(); }},
    };
    // For each command, the work must change and exactly one step named after the command must be
    // added. Undo must give back the work from before, and redo the work from after, which is also
    // where the next case starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const WorkState before = work();
        const int count = steps();
        c.act();
        const WorkState after = work();
        // If nothing changed, the undo and redo checks below would pass trivially.
        ASSERT_NE(after, before);
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(undoText(), std::string("Undo ") + c.command);
        undo();
        EXPECT_EQ(work(), before);
        EXPECT_EQ(platform::programText(seq->Redo1->text()), std::string("Redo ") + c.command);
        redo();
        EXPECT_EQ(work(), after);
    }
    EXPECT_TRUE(dialogs.errors().empty());
}

// The play list and song commands, and Play Song, whose compiling loads patterns into the grid.
TEST_F(History, SongCommandsAreOneStepEach) {
    // Two saved patterns plus a second "Verse" make three play-list entries; the third is marked
    // for Delete Marked.
    savePattern("Chorus");
    savePattern("Verse");
    seq->SongList->Add("Verse");
    seq->SongList->SetChecked(2, true);
    choose(kSnare);
    click(Qt::LeftButton, 4, 8);  // the grid is no longer any saved pattern
    // The song path that the scripted file dialogs return for Save Song and Open Song.
    const std::string song = fs::textFromPath(dir->path() / "Night.sng");
    struct Case {
        const char* command;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"Move Up",
         [&] {
             seq->SongList->SetItemIndex(1);
             QTest::mouseClick(seq->UpDown1Up, Qt::LeftButton);
         }},
        {"Move Down",
         [&] {
             seq->SongList->SetItemIndex(0);
             QTest::mouseClick(seq->UpDown1Down, Qt::LeftButton);
         }},
        {"Play Song",
         [&] {
             seq->SongList->SetItemIndex(0);
             QTest::mouseClick(seq->BitBtn12, Qt::LeftButton);
             // Stopping the song timer keeps playback from changing the work further while the
             // step is checked.
             seq->DXTimer1.SetEnabled(false);
         }},
        {"Delete Marked", [&] { QTest::mouseClick(seq->SongBin, Qt::LeftButton); }},
        {"Save Song",
         [&] {
             dialogs.files.push_back(song);
             QTest::mouseClick(seq->BitBtn9, Qt::LeftButton);
         }},
        {"New Song", [&] { seq->New_Song->trigger(); }},
        {"Open Song",
         [&] {
             dialogs.files.push_back(song);
             QTest::mouseClick(seq->BitBtn8, Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const WorkState before = work();
        const int count = steps();
        c.act();
        const WorkState after = work();
        ASSERT_NE(after, before);
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(undoText(), std::string("Undo ") + c.command);
        undo();
        EXPECT_EQ(work(), before);
        redo();
        EXPECT_EQ(work(), after);
    }
    // Delete Marked removed the marked entry, and every later command was undone and redone, so
    // the list is the two saved patterns. The title comes from the opened song.
    EXPECT_EQ(playList(), (std::vector<std::string>{"Chorus", "Verse"}));
    EXPECT_EQ(seq->windowTitle(), "Valdorin Pro v4.0 - Night");
    // The streamed message is built only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
}

TEST_F(History, ACommandThatChangesManyCellsIsOneStepAndComesBackWhole) {
    // The name and the loop count are typed, so they are recorded; the cells set next are not.
    typeInto(seq->Edit2, "Busy");
    typeInto(loopBox(), "4");
    // Fills rows 2 to 66, including rows past the visible ones, wherever (row + col) % 3 == 0:
    // kicks on odd rows, snares on even ones. Cell (1, 65) gets a kick, since 66 is divisible by 3
    // and 65 is odd.
    for (int row = 2; row <= 66; ++row)
        for (int col = 1; col <= 6; ++col)
            if ((row + col) % 3 == 0)
                seq->Grid.setCell(col, row, row % 2 ? kKick : kSnare);
    grid()->setFocus();
    QTest::keyClick(grid(), '5');  // a recorded command, so the cells are part of the history
    const WorkState full = work();
    const int count = steps();

    // BitBtn7 empties the cells, sets the loop count to 1 and changes the name box, all within one
    // step.
    QTest::mouseClick(seq->BitBtn7, Qt::LeftButton);
    EXPECT_EQ(steps(), count + 1) << "the loop box and name box it sets are part of its step";
    EXPECT_EQ(seq->Grid.cell(1, 65), "");
    EXPECT_EQ(seq->Loop->value(), 1);
    undo();
    EXPECT_EQ(work(), full);
    EXPECT_EQ(seq->Grid.cell(1, 65), kKick) << "hidden rows come back too";
    EXPECT_EQ(seq->Edit2->text(), "Busy");
    // Cell (0, 0) holds the pattern name, so it must come back together with the name box.
    EXPECT_EQ(seq->Grid.cell(0, 0), "Busy");
    EXPECT_EQ(seq->Loop->value(), 4);
}

// Typing a whole name is one step, and twenty tempo changes from 61 to 80 are another, so there
// are 2 steps. Undoing the tempo step returns the slider to 60 along with the values derived from
// it.
TEST_F(History, TypingAndDraggingAreOneStepEachAndStartBeforeTheFirstChange) {
    const WorkState start = work();
    typeInto(seq->Edit2, "Beat1");
    for (int p = 61; p <= 80; ++p)
        seq->Delay->setValue(p);
    EXPECT_EQ(steps(), 2);
    undo();
    EXPECT_EQ(seq->Delay->Position(), 60);
    EXPECT_EQ(seq->Label6->text(), "120") << "the BPM display follows";
    EXPECT_EQ(seq->SavedGlobalTempo, 60);
    EXPECT_EQ(seq->StepInterval, 120);
    undo();
    EXPECT_EQ(work(), start);
    // The name box's text at start.
    EXPECT_EQ(seq->Edit2->text(), "Name");
    EXPECT_FALSE(seq->Undo1->isEnabled());
}

// A new click after an undo drops the redo. Redo then does nothing, and two undos lead back to the
// empty cell at (1, 2).
TEST_F(History, ANewChangeClearsTheRedo) {
    choose(kKick);
    click(Qt::LeftButton, 1, 2);
    click(Qt::LeftButton, 1, 3);
    undo();
    EXPECT_TRUE(seq->Redo1->isEnabled());
    click(Qt::LeftButton, 1, 4);
    EXPECT_FALSE(seq->Redo1->isEnabled());
    EXPECT_EQ(platform::programText(seq->Redo1->text()), "Redo");
    redo();
    EXPECT_EQ(seq->Grid.cell(1, 3), "") << "the undone change stays undone";
    undo();
    undo();
    EXPECT_EQ(seq->Grid.cell(1, 2), "");
}

// The Edit menu is the second entry of the menu bar. With nothing done yet, both entries are
// disabled, and the undo entry carries no command name.
TEST_F(History, UndoAndRedoLeadTheEditMenuGreyedWhenThereIsNothingToDo) {
    QMenu* edit = seq->menuBar()->actions()[1]->menu();
    const QList<QAction*> entries = edit->actions();
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries[0], seq->Undo1);
    EXPECT_EQ(entries[1], seq->Redo1);
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3], seq->ClearPattern1);
    EXPECT_EQ(seq->Undo1->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(seq->Redo1->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    EXPECT_FALSE(seq->Undo1->isEnabled());
    EXPECT_FALSE(seq->Redo1->isEnabled());
    EXPECT_EQ(undoText(), "Undo");
}

// A pattern cleared by mistake comes back with Ctrl+Z, whether the grid or a text box has the
// keyboard focus, and Ctrl+Y or Ctrl+Shift+Z clears it again.
TEST_F(History, TheKeysUndoAndRedoFromTheGridAndFromATextBox) {
    choose(kKick);
    click(Qt::LeftButton, 3, 5);
    // Each round ends with the kick back in place, so the next round's Clear Pattern has something
    // to clear. The Ctrl+Shift+Z after Ctrl+Y finds nothing left to redo.
    for (QWidget* focus : std::vector<QWidget*>{grid(), seq->Edit2, seq->Loop, seq->ComboBox1}) {
        SCOPED_TRACE(focus->metaObject()->className());
        seq->ClearPattern1->trigger();
        ASSERT_EQ(seq->Grid.cell(3, 5), "");
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(seq->Grid.cell(3, 5), kKick);
        QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(seq->Grid.cell(3, 5), "");
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(seq->Grid.cell(3, 5), "") << "nothing left to redo";
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(seq->Grid.cell(3, 5), kKick);
    }
}

// Undo and redo act on the list and the grid, never on pattern files. Undoing Save Pattern leaves
// the file, and undoing Delete Pattern brings the list entry back but not the file.
TEST_F(History, UndoNeverTouchesFiles) {
    savePattern("Keep");
    const std::string saved = dir->read("Keep.pat");
    EXPECT_EQ(undoText(), "Undo Save Pattern");
    undo();
    EXPECT_EQ(playList(), std::vector<std::string>{}) << "the list entry goes";
    EXPECT_EQ(dir->read("Keep.pat"), saved) << "the file stays";

    redo();
    // Yes to the delete question.
    dialogs.answers.push_back(true);
    seq->MusicLib->SetItemIndex(indexOf(seq->MusicLib, "Keep"));
    QTest::mouseClick(seq->LibBin, Qt::LeftButton);
    ASSERT_FALSE(fs::fileExists(dir->path() / "Keep.pat"));
    undo();
    EXPECT_EQ(playList(), std::vector<std::string>{"Keep"});
    EXPECT_FALSE(fs::fileExists(dir->path() / "Keep.pat")) << "a deleted file stays deleted";
}

// states[k] is the work after k inserts, and states[0] the start. With 20 more steps than the
// limit, the first 20 fall out, so undoing everything stops at states[20]. Cell (1, 2) still holds
// the kick from the first insert, one of the dropped steps.
TEST_F(History, TheHistoryKeepsTheNewestStepsOnly) {
    choose(kKick);
    seq->Grid.setRowCount(40);
    const int extra = 20;
    std::vector<WorkState> states{work()};
    for (int i = 0; i < WorkHistory::kUndoLimit + extra; ++i) {
        // Six inserts per row, in columns 1 to 6, starting at row 2.
        grid()->SetCurrent(1 + i % 6, 2 + i / 6);
        seq->Insertinstrument1->trigger();
        states.push_back(work());
    }
    EXPECT_EQ(steps(), WorkHistory::kUndoLimit);
    while (seq->Undo1->isEnabled())
        undo();
    EXPECT_EQ(work(), states[extra]) << "the oldest steps are gone, the rest undo in order";
    EXPECT_EQ(seq->Grid.cell(1, 2), kKick);
    while (seq->Redo1->isEnabled())
        redo();
    EXPECT_EQ(work(), states.back());
}

// The sample slots stand in for sounds: the cell trigger restarts a slot for its cell, so the
// slots restarted at a step tell what that step played.
using RestartedSlots = testing::FakeSlots;

// The fake slots replace the real ones and are put back at the end. Cell (2, 0) holds "2", Sample3
// and Sample4 sit at rows 2 and 3, and the endless box keeps the pattern looping once BitBtn3
// starts it.
TEST_F(History, UndoDuringPatternPlaybackChangesWhatTheNextStepPlays) {
    RestartedSlots fake;
    kits::SampleSlots* real = seq->Slots;
    seq->Slots = &fake;
    seq->Grid.setCell(2, 0, "2");
    seq->Grid.setCell(1, 2, "Sample3");
    seq->Grid.setCell(1, 3, "Sample4");
    seq->endless->setChecked(true);
    QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
    seq->DXTimer2.SetEnabled(false);  // the steps are driven here, one by one

    seq->DXTimer2Timer();  // step 1
    seq->ClearPattern1->trigger();
    seq->DXTimer2Timer();  // step 2: cleared
    seq->DXTimer2Timer();  // step 1: cleared
    // Only the step before the clear played anything: slot 3.
    EXPECT_EQ(fake.restarted, std::vector<int>{3});
    undo();
    seq->DXTimer2Timer();  // step 2: back
    seq->DXTimer2Timer();  // step 1: back
    // After the undo, step 2 restarts slot 4 and step 1 restarts slot 3 again.
    EXPECT_EQ(fake.restarted, (std::vector<int>{3, 4, 3}));
    seq->Slots = real;
}

// ---- The recovery copy ----

TEST_F(History, TheCopyFollowsTheWorkAndGoesWhenTheWorkIsBackAsItStarted) {
    // The copy lives at temp/recovery.dat in the program directory.
    const fs::Path copy = history().RecoveryPath();
    EXPECT_EQ(copy, dir->path() / "temp" / "recovery.dat");
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    typeInto(seq->Edit3, "Night");
    // Written by itself within about a second of the change.
    EXPECT_TRUE(testing::runUntil([&] { return fs::fileExists(copy); }, milliseconds(5000)));
    // FlushRecovery writes at once instead of waiting for the timer, so the file matches the
    // current work.
    history().FlushRecovery();
    WorkState kept = work();
    kept.sampleSlots = song::takeSlots(*seq->Slots);  // the slots go with the work
    EXPECT_EQ(song::readRecoveryFile(copy), kept);

    // Two undos return to the start, so no unsaved work is left and the flush removes the copy.
    undo();
    undo();
    history().FlushRecovery();
    EXPECT_FALSE(fs::fileExists(copy)) << "nothing unsaved is left";
}

// With no copy at start, nothing is shown. After a change the close asks, the answer is yes, and
// the copy is removed.
TEST_F(History, AStartWithoutACopyAsksNothingAndACleanExitLeavesNoCopy) {
    EXPECT_TRUE(dialogs.shown.empty());
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    history().FlushRecovery();
    ASSERT_TRUE(fs::fileExists(history().RecoveryPath()));
    const fs::Path copy = history().RecoveryPath();
    dialogs.answers.push_back(true);  // the kick may go
    seq->close();
    EXPECT_FALSE(seq->isVisible());
    EXPECT_FALSE(fs::fileExists(copy));
}

// ---- Quitting with unsaved work ----

// The ways a user closes the main window: File > Exit (Ctrl+C), the close box, and the
// system's close, which reaches the window as the window system's close event.
struct CloseWay {
    // Closes the given window in one of the ways a user can.
    const char* name;
    void (*close)(TSequence& seq);
};
const CloseWay kCloseWays[] = {
    {"File Exit", [](TSequence& seq) { seq.Exit1->trigger(); }},
    {"the close box", [](TSequence& seq) { seq.close(); }},
    {"the system's close",
     [](TSequence& seq) {
         // The event goes to the window handle, the QWindow, as a close from the window system
         // does, rather than to the widget.
         QCloseEvent event;
         QCoreApplication::sendEvent(seq.windowHandle(), &event);
     }},
};

// The first loop answers No every time and checks that each way asked once and changed neither the
// work nor any file. The second loop restarts for each way, since yes really closes the window,
// and checks that the copy goes and the pans are written.
TEST_F(History, EveryCloseAsksBeforeUnsavedWorkGoesAndNoLeavesEverythingAsItWas) {
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    history().FlushRecovery();
    const fs::Path copy = history().RecoveryPath();
    const std::string copyText = dir->read("temp/recovery.dat");
    // A changed kit pan makes a real close write Panning.dat, so an unchanged file shows that No
    // wrote nothing.
    seq->Kit.FindEntry(kSnare).Pan = -300;  // a close writes the pans
    const std::string pans = dir->read("Panning.dat");
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        dialogs.shown.clear();
        const WorkState before = work();
        way.close(*seq);  // the scripted answer is No
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "yesno");
        EXPECT_EQ(dialogs.shown[0].caption, "Question");
        EXPECT_EQ(dialogs.shown[0].text, "Quit and lose the changes that were not saved?");
        EXPECT_TRUE(seq->isVisible());
        EXPECT_EQ(work(), before);
        EXPECT_EQ(dir->read("temp/recovery.dat"), copyText);
        EXPECT_EQ(dir->read("Panning.dat"), pans) << "nothing is written";
    }
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        restart();
        click(Qt::LeftButton, 4, 6);
        history().FlushRecovery();
        seq->Kit.FindEntry(kSnare).Pan = -300;
        dialogs.shown.clear();
        dialogs.answers = {true};
        way.close(*seq);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_FALSE(seq->isVisible());
        EXPECT_FALSE(fs::fileExists(copy)) << "the user agreed";
        EXPECT_EQ(dir->read("Panning.dat").substr(0, 13), "0\r\n0\r\n0\r\n-300")
            << "the pans are saved as ever";
        // Panning.dat is put back, so the next start begins from the same pans.
        dir->write("Panning.dat", pans);
    }
}

// Unsaved is what no pattern or song file holds: Save Pattern and Load pattern settle the
// grid, the tempo and the loop count; Save Song and Open Song the play list and the title.
TEST_F(History, OnlyWorkThatNoFileHoldsIsAskedFor) {
    // The song path that the scripted file dialogs return for Save Song and Open Song.
    const std::string song = fs::textFromPath(dir->path() / "Night.sng");
    auto saveSong = [&] {
        dialogs.files.push_back(song);
        QTest::mouseClick(seq->BitBtn9, Qt::LeftButton);
    };
    auto load = [&](int entry) {
        seq->SongList->SetItemIndex(entry);
        seq->SongListMouseDown(Qt::LeftButton);
    };
    auto playSong = [&] {
        seq->SongList->SetItemIndex(0);
        QTest::mouseClick(seq->BitBtn12, Qt::LeftButton);
        seq->DXTimer1.SetEnabled(false);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool asks;
    };
    // Each case restarts, acts, then closes with the answer No. asks says whether unsaved work,
    // and so a question, is expected.
    const std::vector<Case> cases = {
        {"nothing done", [] {}, false},
        {"a kick put in", [&] { click(Qt::LeftButton, 4, 6); }, true},
        {"a kick put in and undone",
         [&] {
             click(Qt::LeftButton, 4, 6);
             undo();
         },
         false},
        {"a loop count typed", [&] { typeInto(loopBox(), "3"); }, true},
        {"a pattern saved (the play list entry it adds names the saved file)",
         [&] { savePattern("Verse"); }, false},
        {"a pattern saved, then changed",
         [&] {
             savePattern("Verse");
             click(Qt::LeftButton, 4, 6);
         },
         true},
        {"a changed pattern loaded back from its file",
         [&] {
             savePattern("Verse");
             click(Qt::LeftButton, 4, 6);
             load(0);
         },
         false},
        {"an unsaved play list, then one of its patterns loaded",
         [&] {
             savePattern("Verse");
             seq->MusicLib->SetItemIndex(indexOf(seq->MusicLib, "Verse"));
             QTest::mouseClick(seq->BitBtn1, Qt::LeftButton);
             // The two "Verse" entries on the play list are in no song file, so loading a pattern
             // still leaves something unsaved.
             load(1);
         },
         true},
        {"a song title typed", [&] { typeInto(seq->Edit3, "Night"); }, true},
        {"a song saved while the grid holds an unsaved kick",
         [&] {
             savePattern("Verse");
             click(Qt::LeftButton, 4, 6);
             // Save Song settles the list and the title, but not the grid's kick.
             saveSong();
         },
         true},
        {"a song saved, emptied by New Song, opened again and played",
         [&] {
             savePattern("Verse");
             saveSong();
             seq->New_Song->trigger();
             dialogs.files.push_back(song);
             QTest::mouseClick(seq->BitBtn8, Qt::LeftButton);
             playSong();
         },
         false},
        {"an unsaved kick, then Play Song loading saved patterns over it",
         [&] {
             savePattern("Verse");
             click(Qt::LeftButton, 4, 6);
             // Play Song loads saved patterns into the grid over the kick, so nothing unsaved is
             // left.
             playSong();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        c.act();
        ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
        dialogs.shown.clear();
        seq->close();  // the scripted answer is No
        // With No, the window stays open exactly when the question was asked.
        EXPECT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(seq->isVisible(), c.asks);
        history().FlushRecovery();
        EXPECT_EQ(fs::fileExists(dir->path() / "temp" / "recovery.dat"), c.asks)
            << "a copy is kept of unsaved work only";
    }
}

// A logout ends the program without asking the user: the work stays in the recovery copy, and
// the next start offers it back.
TEST_F(History, AnEndTheDesktopForcesKeepsTheCopyForTheNextStart) {
    // Each way ends the program without the quit question being asked.
    struct Way {
        const char* name;
        std::function<void()> end;
    };
    const std::vector<Way> ways = {
        {"the session ends, then the window closes",
         [&] {
             history().SessionEnds();  // what the session manager's commit request runs
             EXPECT_TRUE(fs::fileExists(history().RecoveryPath())) << "written at once";
             seq->close();
             EXPECT_FALSE(seq->isVisible());
         }},
        {"the application quits without closing the window",
         [&] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        restart();
        click(Qt::LeftButton, 4, 6);  // not yet in the copy: its timer has not run
        dialogs.shown.clear();
        way.end();
        EXPECT_TRUE(dialogs.shown.empty()) << "nobody is asked";
        ASSERT_TRUE(fs::fileExists(dir->path() / "temp" / "recovery.dat"));
        // The copy holds the kick clicked just before the end, so the end itself wrote it.
        EXPECT_EQ(song::readRecoveryFile(dir->path() / "temp" / "recovery.dat").cell(4, 6), kKick);

        dialogs.answers = {true};
        // Yes to the start-up offer.
        restart();
        EXPECT_EQ(seq->Grid.cell(4, 6), kKick) << "offered back and restored";
    }
}

// A copy left by an earlier run that did not end cleanly.
class Recovery : public History {
  protected:
    // The program is not started at set-up, so a test can leave a copy first. SetUp skips
    // History::SetUp, which needs the started window.
    bool startAtSetUp() const override { return false; }
    void SetUp() override { WindowsFixture::SetUp(); }
    void leaveCopy(const std::string& text) { dir->write("temp/recovery.dat", text); }
    void startAndOffer() {
        start();
        QCoreApplication::processEvents();
    }
    // A work state unlike a fresh start in every part: cells, tempo, loop count, a play list with
    // its second entry marked, the title and the caption.
    static WorkState earlierWork() {
        GridTable grid;
        grid.setRowCount(10);
        grid.setCell(0, 0, "Left");
        grid.setCell(2, 0, "8");
        grid.setCell(4, 0, "4");
        grid.setCell(3, 5, "Snare     [7]");
        grid.setCell(6, 9, "Kick      [ ]");
        WorkState w;
        song::takeGrid(grid, w);
        w.patternName = "Left";
        w.tempo = 90;
        w.savedGlobalTempo = 90;
        w.loopCount = 3;
        w.playList = {{"Left", false}, {"Intro", true}, {"Left", false}};
        w.songTitle = "Tune";
        w.caption = "Valdorin Pro v4.0 - Tune";
        return w;
    }
    // The first yes/no question shown, or nullptr if there was none.
    const testing::ScriptedDialogs::Shown* question() {
        for (const auto& s : dialogs.shown)
            if (s.kind == "yesno")
                return &s;
        return nullptr;
    }
};

// Yes restores the work as one undoable step. The copy stays because the work is still unsaved.
TEST_F(Recovery, YesBringsTheWorkBackAsOneStep) {
    leaveCopy(song::recoveryText(earlierWork()));
    dialogs.answers.push_back(true);
    startAndOffer();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->caption, "Question");
    EXPECT_EQ(question()->text, "Restore the work that was not saved when Valdorin last ended?");
    EXPECT_EQ(work(), earlierWork());
    EXPECT_EQ(seq->Label6->text(), "80");
    EXPECT_EQ(seq->StepInterval, 180);
    EXPECT_EQ(seq->windowTitle(), "Valdorin Pro v4.0 - Tune");
    EXPECT_TRUE(seq->SongList->Checked(1));
    EXPECT_EQ(undoText(), "Undo Restore Unsaved Work");
    EXPECT_TRUE(fs::fileExists(history().RecoveryPath())) << "still unsaved";
    // Undoing the restore brings back the fresh start's empty cell and title.
    undo();
    EXPECT_EQ(seq->Grid.cell(3, 5), "");
    EXPECT_EQ(seq->windowTitle(), "Valdorin Pro v5.0");
}

// No deletes the copy. The grid, tempo 60, the empty play list and the empty history are as at any
// start.
TEST_F(Recovery, NoDiscardsTheCopyAndLeavesTheStartAlone) {
    leaveCopy(song::recoveryText(earlierWork()));
    startAndOffer();  // the scripted answer is No
    ASSERT_NE(question(), nullptr);
    EXPECT_FALSE(fs::fileExists(dir->path() / "temp" / "recovery.dat"));
    EXPECT_EQ(seq->Grid.cell(3, 5), "");
    EXPECT_EQ(seq->Delay->Position(), 60);
    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_FALSE(seq->Undo1->isEnabled());
}

TEST_F(Recovery, ADamagedCopyIsDiscardedWithANotice) {
    std::string text = song::recoveryText(earlierWork());
    // Cutting the text in half gives a copy that cannot be read: a notice, no question, and the
    // copy is deleted.
    leaveCopy(text.substr(0, text.size() / 2));
    startAndOffer();
    EXPECT_EQ(question(), nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "notice");
    EXPECT_EQ(dialogs.shown[0].text, WorkHistory::kDamagedNotice);
    EXPECT_FALSE(fs::fileExists(dir->path() / "temp" / "recovery.dat"));
    EXPECT_EQ(seq->Grid.cell(3, 5), "");
}

TEST_F(Recovery, AMissingTempDirectoryIsCreatedAndKeepsTheCopy) {
    // With temp gone, the first flush has to create it.
    std::filesystem::remove_all(dir->path() / "temp");
    startAndOffer();
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    history().FlushRecovery();
    EXPECT_TRUE(fs::fileExists(dir->path() / "temp" / "recovery.dat"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsSaidOnceInTheStatusLineAndANotice) {
    // A directory where the copy belongs: no save can put a file there.
    std::filesystem::create_directories(dir->path() / "temp" / "recovery.dat" / "in the way");
    startAndOffer();
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    // Two flushes fail, but the notice is shown for the first one only.
    history().FlushRecovery();
    click(Qt::LeftButton, 4, 7);
    history().FlushRecovery();
    EXPECT_NE(seq->statusBar()->currentMessage().indexOf("recovery copy cannot be written"), -1);
    ASSERT_EQ(dialogs.shown.size(), 1u) << "said once, however often it fails";
    EXPECT_EQ(dialogs.shown[0].kind, "notice");
    EXPECT_NE(dialogs.shown[0].text.find(WorkHistory::kCopyNotWritten), std::string::npos);
}

// Another Valdorin in the same program directory holds the lock and keeps its live work in the
// copy: this window neither offers that work back nor deletes or overwrites it.
TEST_F(Recovery, ASecondWindowInTheDirectoryLeavesTheFirstOnesCopyAlone) {
    const std::string theirs = song::recoveryText(earlierWork());
    leaveCopy(theirs);
    // The lock is held, as another running window would hold it, until the test ends.
    const auto lock = fs::FileLock::tryLock(dir->path() / "temp" / "recovery.lock");
    ASSERT_TRUE(lock);
    // A queued yes, to show that no question is there to use it.
    dialogs.answers.push_back(true);
    startAndOffer();
    EXPECT_EQ(question(), nullptr) << "the other window's work is not ours to restore";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, WorkHistory::kDirectoryInUse);
    EXPECT_FALSE(history().KeepsCopy());
    choose(kKick);
    click(Qt::LeftButton, 4, 6);
    history().FlushRecovery();
    // Even a clean end leaves the other window's copy byte for byte.
    history().EndCleanly();
    EXPECT_EQ(dir->read("temp/recovery.dat"), theirs);
    EXPECT_EQ(dialogs.shown.size(), 1u) << "said once";
}

// ---- The sample slots in the recovered work ----

// The windows on the offline capture output: a slot sounds only when the test renders.
class SlotRecovery : public testing::SlotWindowsFixture {
  protected:
    bool startAtSetUp() const override { return false; }
    // form is the importer window and picker the sample picker, both taken after the start.
    void startAndOffer() {
        start();
        QCoreApplication::processEvents();  // the start-up offer has run
        form = windows().MainForm;
        picker = windows().Samples;
    }
    fs::Path copy() const { return dir->path() / "temp" / "recovery.dat"; }
    // Peak of each channel over a tenth of a second of the output.
    std::pair<float, float> peaks() {
        const std::vector<float> block = audio::renderCapture(kOutputRate / 10);
        float left = 0;
        float right = 0;
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            left = std::max(left, std::abs(block[i]));
            right = std::max(right, std::abs(block[i + 1]));
        }
        return {left, right};
    }
};

// Slot 1 holds a generated sine with set values; slot 2 names a file that was never written.
TEST_F(SlotRecovery, YesBringsTheSlotsBackWithTheirSoundAndNamesAGoneFileOnce) {
    const std::string tone = sine("Tone.wav", 44100, 0.5);
    const std::string gone = (*dir / "samples" / "Gone.wav").string();
    GridTable grid;
    grid.setCell(2, 0, "16");
    grid.setCell(1, 2, "Sample1");
    grid.setCell(2, 2, "Sample2");
    WorkState work;
    song::takeGrid(grid, work);
    work.caption = TSequence::kCaption;
    // Fields in the order the checks below read them: file, frequency, pan, volume, base pitch,
    // semitone offset.
    work.sampleSlots.assign(32, kits::SlotState{"Blank.wav", 44100, 0, 0, 0, 0});
    work.sampleSlots[0] = {tone, 22050, -1500, -700, 44100, -1200};
    work.sampleSlots[1] = {gone, 44100, 0, 0, 44100, 0};
    dir->write("temp/recovery.dat", song::recoveryText(work));
    dialogs.answers = {true};
    startAndOffer();

    EXPECT_EQ(seq->Grid.cell(1, 2), "Sample1");
    // The form numbers slots from 1, so slot 1 is sampleSlots[0].
    EXPECT_EQ(form->fileName(1), tone);
    EXPECT_EQ(form->frequency(1), 22050);
    EXPECT_EQ(form->pan(1), -1500);
    EXPECT_EQ(form->volume(1), -700);
    EXPECT_EQ(form->Bank.BasePitch(1), 44100);
    EXPECT_EQ(form->Bank.SemitoneOffset(1), -1200);
    EXPECT_EQ(picker->Buttons[0]->text().toStdString(), "Tone");
    EXPECT_TRUE(form->PlayButton->isEnabled());
    // The gone file, once, by name; its slot is left as a failed Open leaves it.
    ASSERT_EQ(dialogs.errors().size(), 1u);
    const std::string error = dialogs.errors()[0];
    // rfind at position 0 checks a prefix: the message begins with kMissingSamples.
    EXPECT_EQ(error.rfind(WorkHistory::kMissingSamples, 0), 0u) << error;
    EXPECT_NE(error.find("Sample2: "), std::string::npos) << error;
    EXPECT_NE(error.find(gone), std::string::npos) << error;
    EXPECT_EQ(error.find("Sample1"), std::string::npos) << error;
    // The missing file's picker button keeps its default caption.
    EXPECT_EQ(picker->Buttons[1]->text().toStdString(), "Sample 2");

    // The cell plays the slot again: its sine, turned down and to the left.
    seq->CellTrigger(1, "Sample1");
    // The pan of -1500 puts the sound left, so the right peak stays under half the left one.
    const auto [left, right] = peaks();
    EXPECT_GT(left, 0.15f);
    EXPECT_LT(right, left / 2);
    // The semitone steps go on from the recovered base pitch and offset.
    select(1);
    form->Image2Click();
    // Image2Click steps up one semitone: the offset goes from -1200 to -1100 on the base pitch of
    // 44100.
    EXPECT_EQ(form->frequency(1), kits::semitoneFrequency(44100, -1100));
    EXPECT_EQ(dialogs.errors().size(), 1u);
}

TEST_F(SlotRecovery, ASampleOpenedInTheImporterReachesTheCopyAndIsAskedForUntilSaved) {
    startAndOffer();
    const std::string tone = sine("Tone.wav", 22050);
    select(3);
    open(tone);
    // Five Left key presses on the pan track bar take slot 3's pan to -500.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(form->PanTrackBar, Qt::Key_Left);
    // No command of the main window ran: the copy follows the importer by itself.
    const bool copied = testing::runUntil([&] {
        if (!fs::fileExists(copy()))
            return false;
        const WorkState kept = song::readRecoveryFile(copy());
        // Index 2 is slot 3, the one the importer opened.
        return kept.sampleSlots.size() == 32 && kept.sampleSlots[2].fileName == tone &&
               kept.sampleSlots[2].pan == -500;
    });
    EXPECT_TRUE(copied);

    dialogs.shown.clear();
    seq->close();  // the scripted answer is No
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, WorkHistory::kQuitQuestion);
    EXPECT_TRUE(seq->isVisible());

    // A pattern file holds every slot: saved, nothing is left to ask about or to keep.
    seq->Edit2->setText("Tone");
    // BitBtn6 saves the pattern under the name "Tone".
    QTest::mouseClick(seq->BitBtn6, Qt::LeftButton);
    seq->History->FlushRecovery();
    EXPECT_FALSE(fs::fileExists(copy()));
    dialogs.shown.clear();
    seq->close();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(seq->isVisible());
}

}  // namespace
}  // namespace valdorin
