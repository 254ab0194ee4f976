// The main window's start-up, close and resize, offscreen.

#include "core/Sequencer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <filesystem>

#include "core/InstrumentList.h"
#include "core/StringGrid.h"
#include "core/Windows.h"
#include "kits/Kit_Listing.h"
#include "kits/Main.h"
#include "kits/Sams.h"
#include "platform/Controls.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using testing::ProgramDir;
using testing::WindowsFixture;

// Builds pan file text with each value in decimal followed by CR LF, so {0, -300} gives
// "0\r\n-300\r\n"; tests compare files against it byte for byte.
std::string panFile(const std::vector<int>& pans) {
    std::string text;
    for (int p : pans)
        text += std::to_string(p) + "\r\n";
    return text;
}

class StartUp : public WindowsFixture {};

// cell takes the column first, then the row: rows 0 and 1 are the headers and rows 2 to 17 hold
// the sixteen steps, so row 18 is past the 18 rows.
TEST_F(StartUp, ShowsTheEighteenRowGridLabelsHeadersLibraryLoopAndTempo) {
    // The streamed message is only evaluated when the assertion fails, so front() is read only
    // when the list has an element.
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    const GridTable& g = seq->Grid;
    EXPECT_EQ(g.rowCount(), 18);
    EXPECT_EQ(g.cell(0, 0), "");
    EXPECT_EQ(g.cell(1, 0), "Length:");
    EXPECT_EQ(g.cell(2, 0), "16");
    EXPECT_EQ(g.cell(3, 0), "Time:");
    EXPECT_EQ(g.cell(4, 0), "4");
    EXPECT_EQ(g.cell(0, 2), "1:0*");
    EXPECT_EQ(g.cell(0, 5), "4:3");
    EXPECT_EQ(g.cell(0, 17), "16:3");
    EXPECT_EQ(g.cell(0, 18), "");  // start-up labels the sixteen step rows only
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(g.cell(c, 1), "Channel:" + std::to_string(c));
    // ASSERT rather than EXPECT, so Item(0) is never read from an empty library.
    ASSERT_EQ(seq->MusicLib->Count(), 1);
    EXPECT_EQ(seq->MusicLib->Item(0), "<Blank>");
    EXPECT_EQ(seq->Loop->value(), 1);
    EXPECT_EQ(seq->Label6->text().toStdString(), "120");
    EXPECT_EQ(seq->StepInterval, 120);
    EXPECT_EQ(seq->SavedGlobalTempo, 60);
    EXPECT_EQ(seq->windowTitle().toStdString(), "Valdorin Pro v5.0");
    EXPECT_EQ(seq->ComboBox1->count(), 49);
    EXPECT_EQ(seq->ChooserText(), "");
    EXPECT_EQ(seq->Edit2->text().toStdString(), "Name");
    EXPECT_EQ(seq->ProgramDirectory, std::filesystem::current_path().string());
    EXPECT_EQ(seq->Kit.Count(), 17);
    EXPECT_EQ(seq->OutputSampleRate, 44200);
}

TEST_F(StartUp, CreatesTheWindowsWithTheirCaptionsAndVisibility) {
    const Windows& w = windows();
    EXPECT_TRUE(w.Sequence->isVisible());
    EXPECT_TRUE(w.Kit_List->isVisible());
    EXPECT_TRUE(w.Samples->isVisible());
    EXPECT_FALSE(w.MainForm->isVisible());
    EXPECT_EQ(w.Kit_List->windowTitle().toStdString(), "Kit List");
    EXPECT_EQ(w.Samples->windowTitle().toStdString(), "Samples");
    EXPECT_EQ(w.MainForm->windowTitle().toStdString(), "Sample1");
}

// The template is copied to exactly eight temp slots, sample1 to sample8; the missing sample9
// shows the count stops there.
TEST_F(StartUp, PreparesTheBlankSampleFilesOfTheTempDirectory) {
    const std::string blank = dir->read("Blank.wav");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(dir->read("temp/sample" + std::to_string(i) + ".wav"), blank) << i;
    EXPECT_FALSE(std::filesystem::exists(*dir / "temp/sample9.wav"));
}

// The fixture's dialogs record the request instead of opening anything; the manual is looked up by
// its absolute path under the current directory.
TEST_F(StartUp, HelpAsksTheDesktopToOpenTheManual) {
    dir->write("valdorin.html", "<html></html>");
    seq->HelpContents1->trigger();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().kind, "document");
    EXPECT_EQ(dialogs.shown.back().text,
              (std::filesystem::current_path() / "valdorin.html").string());
    EXPECT_TRUE(dialogs.errors().empty());
}

// With no manual in the program directory, one error names it and no document request is made.
TEST_F(StartUp, HelpWithoutAManualSaysSo) {
    seq->HelpContents1->trigger();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_NE(dialogs.errors()[0].find("\"valdorin.html\" was not found"), std::string::npos);
    for (const auto& s : dialogs.shown)
        EXPECT_NE(s.kind, "document");
}

TEST_F(StartUp, HelpWithNothingToShowTheManualSaysSo) {
    dir->write("valdorin.html", "<html></html>");
    // Makes the recorded desktop refuse the document, so the failure path is reported even though
    // the file exists.
    dialogs.documentOpens = false;
    seq->HelpContents1->trigger();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_NE(dialogs.errors()[0].find("valdorin.html"), std::string::npos);
}

// prepare runs before start-up; "x.PAT" checks that the extension is matched regardless of case
// and "notes.txt" that other extensions are left out.
class StartUpWithPatterns : public WindowsFixture {
    void prepare(ProgramDir& d) override {
        d.write("Beat1.pat", "");
        d.write("x.PAT", "");
        d.write("alpha.pat", "");
        d.write("notes.txt", "");
    }
};

TEST_F(StartUpWithPatterns, ListsPatternFilesCaseBlindAndSorted) {
    std::vector<std::string> items;
    for (int i = 0; i < seq->MusicLib->Count(); ++i)
        items.push_back(seq->MusicLib->Item(i));
    // The extension is dropped, "<Blank>" stays first, and the rest sort ignoring case: alpha
    // before Beat1 before x.
    EXPECT_EQ(items, (std::vector<std::string>{"<Blank>", "alpha", "Beat1", "x"}));
}

class StartUpPanFile : public WindowsFixture {
  protected:
    std::string pans;
    void prepare(ProgramDir& d) override { d.write("Panning.dat", pans); }
    // Start-up is deferred, so each test can write its own Panning.dat before calling start().
    bool startAtSetUp() const override { return false; }
};

TEST_F(StartUpPanFile, TakesLinesOneToSixteenAndIgnoresTheRest) {
    std::vector<int> lines(20, 0);
    lines[0] = 999;  // never read
    lines[3] = -300;
    lines[16] = 1500;
    lines[19] = 77;
    dir->write("Panning.dat", panFile(lines));
    start();
    EXPECT_TRUE(dialogs.errors().empty());
    EXPECT_EQ(seq->Kit.FindEntry(instrumentEntry(3)).Pan, -300);
    EXPECT_EQ(seq->Kit.FindEntry(instrumentEntry(16)).Pan, 1500);
    EXPECT_EQ(seq->Kit.FindEntry(instrumentEntry(1)).Pan, 0);
}

// One malformed pan file: the suite name, its text, the exact single error expected, and the 17
// values expected back at close.
struct BadPanFile {
    std::string what;
    std::string file;
    std::string message;
    std::vector<int> pans;  // as written back at close, line 0 first
};

std::vector<BadPanFile> badPanFiles() {
    BadPanFile wordAfter400{"WordAfter400", "0\r\n",
                            "Panning.dat, line 6: 'abc' is not a valid integer value",
                            std::vector<int>(17, 0)};
    for (int i = 1; i <= 16; ++i) {
        wordAfter400.file += (i == 5 ? std::string("abc") : std::to_string(100 * i)) + "\r\n";
        wordAfter400.pans[i] = i == 5 ? 0 : 100 * i;
    }
    // Ten lines of "5" fill indices 0 to 9, so instruments 1 to 9 get 5 and instruments 10 to 16
    // have no line.
    BadPanFile tenLines{"TenLines", panFile(std::vector<int>(10, 5)), "", std::vector<int>(17, 0)};
    for (int i = 1; i <= 9; ++i)
        tenLines.pans[i] = 5;
    for (int line = 11; line <= 17; ++line)
        tenLines.message += (line == 11 ? "" : "\n") + std::string("Panning.dat, line ") +
                            std::to_string(line) + ": '' is not a valid integer value";
    return {wordAfter400, tenLines};
}

class StartUpBadPanFile : public StartUpPanFile,
                          public ::testing::WithParamInterface<BadPanFile> {};

// A bad line, or a line the file lacks, leaves only its own instrument centred and is named;
// the start-up goes on, and the close writes the other pans back as they were read.
TEST_P(StartUpBadPanFile, CentresOnlyThatInstrumentAndTheOthersAreWrittenBack) {
    dir->write("Panning.dat", GetParam().file);
    start();
    // All problems arrive in a single dialog, so the error list has exactly one entry.
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{GetParam().message});
    EXPECT_TRUE(seq->isVisible());
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(seq->Kit.FindEntry(instrumentEntry(i)).Pan, GetParam().pans[i]) << i;
    // The steps after the pans were done.
    EXPECT_TRUE(std::filesystem::exists(*dir / "temp/sample1.wav"));
    EXPECT_TRUE(seq->close());
    EXPECT_EQ(dir->read("Panning.dat"), panFile(GetParam().pans));
}

// The test name suffix is the case's what field, e.g.
// Files/StartUpBadPanFile.CentresOnlyThatInstrumentAndTheOthersAreWrittenBack/TenLines.
INSTANTIATE_TEST_SUITE_P(Files, StartUpBadPanFile, ::testing::ValuesIn(badPanFiles()),
                         [](const auto& info) { return info.param.what; });

TEST_F(StartUpPanFile, AMissingFileGivesTheFileOpenError) {
    std::filesystem::remove(*dir / "Panning.dat");
    start();
    EXPECT_EQ(dialogs.errors(),
              std::vector<std::string>{
                  "Cannot open file Panning.dat\nPanning.dat: No such file or directory"});
    // Step labels already exist, showing the pan file is read after the grid is set up.
    EXPECT_EQ(seq->Grid.cell(0, 17), "16:3");  // the earlier steps were done
}

class StartUpWithoutKit : public WindowsFixture {
    // Removes the kit file before start-up, so the kit load fails.
    void prepare(ProgramDir& d) override { std::filesystem::remove(d / "power.dxg"); }
};

// A failed kit load still shows the window, but leaves the grid headers and ProgramDirectory
// empty.
TEST_F(StartUpWithoutKit, ReportsTheKitAndLeavesTheGridWithoutHeaders) {
    EXPECT_EQ(dialogs.errors(),
              std::vector<std::string>{
                  "Cannot open file power.dxg\npower.dxg: No such file or directory"});
    EXPECT_TRUE(seq->isVisible());
    EXPECT_EQ(seq->Grid.cell(1, 0), "");
    EXPECT_EQ(seq->Grid.cell(0, 2), "");
    EXPECT_EQ(seq->ProgramDirectory, "");
}

// With no kit loaded, close leaves Panning.dat byte for byte as it was.
TEST_F(StartUpWithoutKit, ClosesWithoutTouchingThePanFile) {
    const std::string before = dir->read("Panning.dat");
    EXPECT_TRUE(seq->close());
    EXPECT_EQ(dir->read("Panning.dat"), before);
}

class Close : public WindowsFixture {};

TEST_F(Close, WritesTheSeventeenPansWithCrLf) {
    seq->Kit.FindEntry(instrumentEntry(3)).Pan = -300;
    seq->Kit.FindEntry(instrumentEntry(16)).Pan = 2000;
    EXPECT_TRUE(seq->close());
    std::vector<int> expected(17, 0);
    expected[3] = -300;
    expected[16] = 2000;
    EXPECT_EQ(dir->read("Panning.dat"), panFile(expected));
}

TEST_F(Close, AnUnwritablePanFileAsksWhetherToQuitWithoutSaving) {
    // Points the program directory at a folder that does not exist, so creating Panning.dat fails.
    seq->ProgramDirectory = (*dir / "no such folder").string();
    // The queued answer "no" to quitting without saving cancels the close and keeps the window
    // open.
    dialogs.answers = {false};
    EXPECT_FALSE(seq->close());
    EXPECT_TRUE(seq->isVisible());
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].rfind("Cannot create file ", 0), 0u);
    EXPECT_EQ(dialogs.shown.back().kind, "yesno");
    EXPECT_EQ(dialogs.shown.back().caption, "Question");

    // Answering yes lets the close finish even though the file still cannot be written.
    dialogs.answers = {true};
    EXPECT_TRUE(seq->close());
}

class Resize : public WindowsFixture {};

TEST_F(Resize, KeepsTheHeightAtLeast540AndFitsTheGrid) {
    EXPECT_GE(seq->height(), 540);
    // A request below 540 is raised to 540; the grid then takes the height left below its top,
    // less 50.
    seq->resize(594, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(seq->height(), 540);
    const int top = seq->StringGrid1->y();
    EXPECT_EQ(seq->StringGrid1->height(), 540 - top - 50);
    seq->resize(594, 700);
    QCoreApplication::processEvents();
    // E.g. at 700 the grid is 700 - top - 50 high, while its width stays 537.
    EXPECT_EQ(seq->StringGrid1->height(), 700 - top - 50);
    EXPECT_EQ(seq->StringGrid1->width(), 537);
}

// At the smallest height a 16-step pattern shows whole: the two header rows and 16 step rows,
// without scrolling; with the M and S toggles of each channel above its column.
TEST_F(Resize, AtTheSmallestHeightAllSixteenStepsShowAndTheTogglesSitAboveTheirColumns) {
    seq->resize(594, 540);
    QCoreApplication::processEvents();
    ASSERT_EQ(seq->Grid.rowCount(), 18);
    TStringGrid* grid = seq->StringGrid1;
    // The bottom of the last step row, row 17, must lie within the viewport.
    EXPECT_LE(grid->cellRect(0, 17).bottom(), grid->viewport()->height() - 1);
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0) << "nothing to scroll to";
    // Rows are at least one text line high, so labels are not clipped.
    EXPECT_GE(TStringGrid::kRowHeight, grid->fontMetrics().height());
    // The grid ends inside the window, above the status line.
    const QPoint gridBottom = grid->mapTo(seq, QPoint(0, grid->height()));
    EXPECT_LE(gridBottom.y(), seq->statusBar()->mapTo(seq, QPoint(0, 0)).y());

    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        // The left edge of column c in window coordinates, counting column 0 as one kColWidth
        // wide.
        const int left = grid->x() + c * TStringGrid::kColWidth;
        for (QToolButton* toggle : {seq->MuteButtons[c - 1], seq->SoloButtons[c - 1]}) {
            EXPECT_GE(toggle->x(), left);
            EXPECT_LE(toggle->geometry().right(), left + TStringGrid::kColWidth - 1);
            EXPECT_LE(toggle->geometry().bottom(), grid->y() - 1);
            // Each toggle sits between the Edit2 field and the top of the grid, within its own
            // column.
            EXPECT_GE(toggle->y(), seq->Edit2->geometry().bottom() + 1);
            EXPECT_TRUE(toggle->isCheckable());
            EXPECT_FALSE(toggle->isChecked());
        }
        EXPECT_EQ(seq->MuteButtons[c - 1]->text(), "M");
        EXPECT_EQ(seq->SoloButtons[c - 1]->text(), "S");
    }
}

TEST_F(StartUp, TheTimeSignatureListOpensWideEnoughAndSaysWhatItsFiguresAre) {
    int widest = 0;
    for (int i = 0; i < seq->TimeBar->count(); ++i)
        widest = std::max(widest, seq->TimeBar->view()->fontMetrics().horizontalAdvance(
                                      seq->TimeBar->itemText(i)));
    seq->show();
    seq->TimeBar->showPopup();
    QCoreApplication::processEvents();
    // The popup must be wider than the closed box and leave each item's full text visible.
    EXPECT_GT(seq->TimeBar->view()->width(), seq->TimeBar->width());
    EXPECT_GE(seq->TimeBar->view()->viewport()->width(), widest);
    seq->TimeBar->hidePopup();
    EXPECT_EQ(seq->TimeBar->toolTip(), "Steps | steps per beat");
}

}  // namespace
}  // namespace valdorin
