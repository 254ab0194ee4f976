// The mixer in the windows: the save dialog, the Render window and the progress bar, Stop in
// the middle of a render, and what every way of ending leaves behind.

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "RenderOracle.h"
#include "cli/Cli.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/SampleSlots.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "render/RenderFiles.h"
#include "render/Renderer.h"
#include "render/SongTiming.h"
#include "render/Unit1.h"
#include "song/PatternFile.h"
#include "support/EventLoop.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using render::test::CompiledSong;
using render::test::framesOf;
using render::test::kitCell;
using render::test::OracleMix;
using render::test::readAll;
using render::test::testSound;
using render::test::TestSound;
using render::test::writeAll;
using Row = std::array<std::string, 6>;

// `form` is the Render window. The temp folder is created because the mixer reads kit entry and
// slot files from it.
class RenderWindow : public testing::WindowsFixture {
  protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        form = windows().Form1;
        temp = dir->path() / "temp";
        std::filesystem::create_directories(temp);
    }
    // The song as the render command leaves it for the mixer.
    void prepare(const std::vector<std::string>& song) {
        seq->SetPlayButtonsEnabled(false);
        seq->MainPlay = song;
        seq->RenderInstruments = render::usedInstruments(song);
    }
    // The state every way of ending must leave: both play buttons enabled, the compiled song
    // emptied, and the progress bar and Render window hidden.
    void expectIdle() {
        EXPECT_TRUE(seq->BitBtn3->isEnabled());
        EXPECT_TRUE(seq->BitBtn12->isEnabled());
        EXPECT_TRUE(seq->MainPlay.empty());
        EXPECT_FALSE(seq->ProgressBar1->isVisible());
        EXPECT_FALSE(form->isVisible());
    }

    TForm1* form = nullptr;
    std::filesystem::path temp;
};

// No answer is queued in `dialogs.files`, so the save dialog is cancelled.
TEST_F(RenderWindow, CancellingTheDialogWritesNothingAndEndsTheRender) {
    prepare(CompiledSong{}.pattern(60, {Row{kitCell("Kick"), "", "", "", "", ""}}).done());
    form->Button1Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& asked = dialogs.shown[0].request;
    EXPECT_EQ(dialogs.shown[0].kind, "save");
    EXPECT_EQ(asked.title, "Save As One Big Lovely WAV File");
    EXPECT_EQ(asked.defaultExt, ".wav");
    EXPECT_EQ(asked.filter, "Audio files (*.wav)|*.WAV|All files (*.*)|*.*");
    EXPECT_TRUE(asked.overwritePrompt);
    expectIdle();
    // Without a chosen target the render makes no work file; work1.tmp appears only after a
    // completed render.
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "work1.tmp"));
}

TEST_F(RenderWindow, ACompletedRenderWritesTheSongAndHidesTheWindows) {
    const TestSound kick = testSound(3000, 9000, 1);
    writeAll(render::kitEntryFile(temp, 1), kick.wav());
    // Kit entry 1 gets pan -600, which the oracle turns into -600 * 0.0005 = -0.3.
    seq->Kit.EntryAt(1).Pan = -600;
    const auto song = CompiledSong{}
                          .pattern(60, {Row{kitCell("Kick", '2'), "", "", "", "", ""},
                                        Row{"", "", "", "", "", kitCell("Kick")}})
                          .done();
    prepare(song);
    const auto out = dir->path() / "song.wav";
    dialogs.files.push_back(fs::textFromPath(out));
    form->Button1Click();
    expectIdle();
    // The label is left holding the name of the last pass it mixed, padded like a pattern cell.
    EXPECT_EQ(form->Label2->text(), "Kick      [ ]");
    // The work file stays after a completed render.
    EXPECT_TRUE(std::filesystem::exists(dir->path() / "work1.tmp"));
    OracleMix want;
    // Level is (4000 - 500 * digit) * 0.00025: digit 2 gives 3000 * 0.00025 = 0.75. The second
    // row's plain Kick is expected at digit 1, giving 0.875, and starts at 0.12 s.
    want.add(kick, 44100, 0.0, -600 * 0.0005, (4000 - 500 * 2) * 0.00025);
    want.add(kick, 44100, 0.12, -600 * 0.0005, (4000 - 500 * 1) * 0.00025);
    EXPECT_EQ(framesOf(readAll(out)), want.out);
    // 44 header bytes plus 4 bytes per oracle frame, that is two 16-bit channels.
    EXPECT_EQ(readAll(out).size(), 44u + 4u * want.out.size());
}

TEST_F(RenderWindow, StopDuringARenderKeepsWhatWasMixedAndEndsIt) {
    const TestSound kick = testSound(500, 5000, 1);
    const TestSound sample = testSound(13000, 3000, 2);
    writeAll(render::kitEntryFile(temp, 1), kick.wav());
    writeAll(render::sampleFile(temp, 1), sample.wav());
    // 200 rows make the render long enough for the timer to land inside the sample pass.
    std::vector<Row> rows(200, Row{kitCell("Kick", '0'), "Sample1", "", "", "", ""});
    const auto song = CompiledSong{}.pattern(60, rows).done();
    prepare(song);
    const auto out = dir->path() / "song.wav";
    dialogs.files.push_back(fs::textFromPath(out));

    // Stop once the sample pass is under way, the way a user presses it.
    bool progressShown = false;
    // The 1 ms timer can only fire while Button1Click runs if the render processes events. If it
    // never fires, progressShown stays false and the test fails.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seq->ProgressBar1->isVisible() && form->isVisible() &&
            form->Label2->text() == "Sample 1" && seq->ProgressBar1->value() > 0) {
            progressShown = true;
            // Stop is pressed only once the window shows "Sample 1" with progress above zero, so
            // the kick pass is already complete.
            seq->BitBtn4Click();
        }
    });
    watch.start(1);
    form->Button1Click();
    // The timer is stopped so it cannot press Stop in a later render.
    watch.stop();
    ASSERT_TRUE(progressShown);
    expectIdle();
    // Stop also resets the progress bar.
    EXPECT_EQ(seq->ProgressBar1->value(), 0);

    // The output holds all kicks and the first n sample placements, for some n short of all.
    const auto got = framesOf(readAll(out));
    OracleMix want;
    const auto rowsTimed = render::songRows(song);
    for (const auto& r : rowsTimed)
        want.add(kick, 44100, r.start, 0.0, 1.0);
    std::size_t n = 0;
    // Sample placements are added to the oracle one at a time in row order until it matches the
    // output. `n` ends as the number mixed before Stop, or as the row count if no prefix matches.
    while (want.out != got && n < rowsTimed.size()) {
        // The slot's level is (volume + 4000) * 0.00025, its pan is scaled by 0.0005, and it plays
        // at the slot's own frequency.
        want.add(sample, seq->Slots->frequency(1), rowsTimed[n].start, seq->Slots->pan(1) * 0.0005,
                 (seq->Slots->volume(1) + 4000) * 0.00025);
        ++n;
    }
    EXPECT_EQ(want.out, got);
    // `n` strictly between zero and all rows shows that Stop landed in the middle of the pass and
    // kept the part already mixed.
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, rowsTimed.size());
}

}  // namespace
}  // namespace valdorin

namespace valdorin {
namespace {

// The render command on a saved song: the same bytes as valdorin-cli render of that song.
class RenderCommand : public testing::WindowsFixture {
  protected:
    // Unlike the stem fixture, the header is built by hand: row 0 holds the name, "Length:" and
    // the length. All slot lines are Blank.wav at 22050.
    void writePattern(const std::string& name, int tempo, int loops, const std::vector<Row>& rows) {
        const int length = static_cast<int>(rows.size());
        GridTable grid;
        grid.setRowCount(length + 3);
        grid.setCell(0, 0, name);
        grid.setCell(1, 0, "Length:");
        grid.setCell(2, 0, std::to_string(length));
        for (int r = 0; r < length; ++r)
            for (int c = 0; c < 6; ++c)
                grid.setCell(c + 1, r + 2, rows[static_cast<std::size_t>(r)][c]);
        song::SlotLines slotLines;
        for (auto& s : slotLines)
            s = {"Blank.wav", 22050};
        song::writePatternFile(dir->path() / (name + ".pat"),
                               song::patternFileLines(grid, length, tempo, loops, slotLines));
    }
    void writeSongFile(const std::string& name, const std::vector<std::string>& entries,
                       const std::vector<std::string>& records = {}) {
        std::vector<std::string> lines = entries;
        lines.insert(lines.end(), records.begin(), records.end());
        fs::writeLines(dir->path() / name, lines);
    }
    // Every call overwrites cli.wav and returns its bytes, so results must be kept before the next
    // call.
    render::test::Bytes cliRender(const std::string& song,
                                  const std::vector<std::string>& options = {}) {
        std::ostringstream out, err;
        const auto target = dir->path() / "cli.wav";
        std::vector<std::string> args = {"render", (dir->path() / song).string(), target.string(),
                                         "--dir", dir->path().string()};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(cli::run(args, out, err), 0) << err.str();
        return readAll(target);
    }
    // F11 into window.wav.
    render::test::Bytes windowRender() {
        const auto target = dir->path() / "window.wav";
        dialogs.files.push_back(fs::textFromPath(target));
        seq->Render1->trigger();
        return readAll(target);
    }
    // Slot 1 is set in the window and written into the song record with the same file, frequency
    // 40000 and pan -700, so the window and the command line render the same slot. The lowercase
    // "sample1" in Fill also names slot 1.
    void setUpSong() {
        writePattern("Verse", 60, 2,
                     {Row{kitCell("Kick", '0'), kitCell("ClsHiat"), "", "", "", ""},
                      Row{"", "Sample1", kitCell("Snare", '4'), "", "", ""},
                      Row{"Sample2", "", "", "", "", kitCell("Cymbol2", '9')}});
        writePattern("Fill", 90, 1,
                     {Row{kitCell("Cymbol1", '0'), kitCell("Tom2", '2'), "", "", "", ""},
                      Row{"", "", "sample1", "", "", ""}});
        // Slot 1 a sample of its own, slot 2 empty ("Blank.wav").
        writeAll(dir->path() / "hit.wav", testSound(3000, 12000, 3, 32000).wav());
        seq->Slots->setFileName(1, fs::textFromPath(dir->path() / "hit.wav"));
        seq->Slots->setFrequency(1, 40000);
        seq->Slots->setPan(1, -700);
        writeSongFile("song.sng", {"Verse", "Fill"},
                      {"<*sam1", fs::textFromPath(dir->path() / "hit.wav"), "40000", "//", "-700"});
        // The play list the window renders from; AFailedRender clears it between cases because
        // each setUpSong adds both entries again.
        seq->SongList->Add("Verse");
        seq->SongList->Add("Fill");
    }
};

TEST_F(RenderCommand, TheWindowAndTheCommandLineWriteTheSameBytes) {
    setUpSong();
    // Global plays no part in a render.
    seq->Global->setChecked(true);
    // Global is checked and a saved tempo set, yet the bytes must still equal the command line's,
    // which has neither.
    seq->SavedGlobalTempo = 100;
    const auto window = windowRender();
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_GT(window.size(), 44u);
    EXPECT_EQ(window, cliRender("song.sng"));
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_TRUE(seq->BitBtn12->isEnabled());
    EXPECT_TRUE(seq->MainPlay.empty());
    // Sorted place numbers: the six kit instruments of the two patterns, and slots 1 and 2 as 17
    // and 18.
    EXPECT_EQ(seq->RenderInstruments, (std::vector<int>{1, 3, 4, 7, 8, 9, 17, 18}));
    // The selection is cleared once the render ends.
    EXPECT_EQ(seq->SongList->ItemIndex(), -1);
    // The temp files of the export stay.
    EXPECT_TRUE(std::filesystem::exists(dir->path() / "temp" / "16.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir->path() / "temp" / "sample32.wav"));
}

TEST_F(RenderCommand, TheToggledChannelsAreLeftOutAndTheRenderWindowSaysWhich) {
    setUpSong();
    const auto whole = windowRender();
    // Mute buttons are indexed from 0, so buttons 0 and 2 are channels 1 and 3, matching `--mute
    // 1,3`.
    QTest::mouseClick(seq->MuteButtons[0], Qt::LeftButton);
    QTest::mouseClick(seq->MuteButtons[2], Qt::LeftButton);
    const auto muted = windowRender();
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_EQ(windows().Form1->Label3->text(), "Silenced: channels 1, 3");
    EXPECT_EQ(muted, cliRender("song.sng", {"--mute", "1,3"}));
    EXPECT_NE(muted, whole);

    // Solo on channel 2, with the mutes still on, leaves only channel 2 playing; the label lists
    // the other five.
    QTest::mouseClick(seq->SoloButtons[1], Qt::LeftButton);
    const auto solo = windowRender();
    EXPECT_EQ(windows().Form1->Label3->text(), "Silenced: channels 1, 3, 4, 5, 6");
    EXPECT_EQ(solo, cliRender("song.sng", {"--solo", "2", "--mute", "1,3"}));
    // The toggles changed nothing of the song the window holds.
    EXPECT_EQ(seq->SongList->Items(), (std::vector<std::string>{"Verse", "Fill"}));
}

// A one-pixel tolerance allows for the rounding of integer centres.
TEST_F(RenderCommand, TheRenderWindowIsCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect form = windows().Form1->frameGeometry();
    EXPECT_LE(std::abs(form.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.center().y() - screen.center().y()), 1);
}

// With Fill selected, the render equals a song of Fill alone, and the selection moves to 0
// afterwards.
TEST_F(RenderCommand, TheRenderStartsAtTheSelectedEntry) {
    setUpSong();
    writeSongFile("fill.sng", {"Fill"},
                  {"<*sam1", fs::textFromPath(dir->path() / "hit.wav"), "40000", "//", "-700"});
    seq->SongList->SetItemIndex(1);
    EXPECT_EQ(windowRender(), cliRender("fill.sng"));
    EXPECT_EQ(seq->SongList->ItemIndex(), 0);
}

// With nothing in the play list, no dialog is shown and no export file is written.
TEST_F(RenderCommand, AnEmptyPlayListRendersNothing) {
    seq->Render1->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_TRUE(seq->BitBtn12->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "temp" / "0.wav"));
}

// An enabled DXTimer1 with a compiled song in MainPlay counts as playing. The timer is turned off
// right after the click so it never ticks later in the test.
TEST_F(RenderCommand, ARenderWhileASongPlaysIsRefusedAndChangesNothing) {
    setUpSong();
    seq->SetPlayButtonsEnabled(false);
    seq->DXTimer1.SetEnabled(true);
    seq->MainPlay = {"//", "60", "", "", "", "", "", "", "%%%"};
    seq->RendorClick();
    seq->DXTimer1.SetEnabled(false);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "notice");
    EXPECT_EQ(dialogs.shown[0].text, "A song is playing. Stop it before rendering the song.");
    // The refusal leaves the compiled song, all nine lines, and the disabled play button as they
    // were.
    EXPECT_EQ(seq->MainPlay.size(), 9u);
    EXPECT_FALSE(seq->BitBtn3->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "temp" / "0.wav"));
}

// A render that fails, before or after the Render window shows, ends as every render ends: the
// message is shown, the Render window and the progress bar are gone, both play buttons work
// and the compiled song is empty, so that the next render starts afresh.
TEST_F(RenderCommand, AFailedRenderLeavesTheWindowsAsAnyEndDoes) {
    // `breakIt` runs after setUpSong to make one failure; `target` is the queued answer to the
    // save dialog.
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::string target;
        std::string message;  // how the error begins
    };
    const auto path = [&](const char* name) { return fs::textFromPath(dir->path() / name); };
    const std::vector<Case> cases = {
        {"the output cannot be written (a full disk)", [] {}, path("gone/song.wav"),
         "Cannot create file"},
        {"a cell the mixer cannot read",
         [&] {
             // Rewrites Fill with 'x' in the volume brackets, which the mixer cannot read as a
             // number.
             writePattern("Fill", 90, 1, {Row{"Kick      [x]", "", "", "", "", ""}});
         },
         path("window.wav"), "'x' is not a valid integer value"},
        {"the kit export finds no temp directory",
         [&] { std::filesystem::remove_all(dir->path() / "temp"); }, path("window.wav"),
         "Cannot create file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUpSong();
        c.breakIt();
        // Clearing the shown dialogs makes the count below cover this case alone.
        dialogs.shown.clear();
        dialogs.files.push_back(c.target);
        seq->Render1->trigger();
        ASSERT_EQ(dialogs.errors().size(), 1u);
        // `rfind(message, 0) == 0` checks that the error starts with the expected text.
        EXPECT_EQ(dialogs.errors()[0].rfind(c.message, 0), 0u) << dialogs.errors()[0];
        EXPECT_FALSE(windows().Form1->isVisible());
        EXPECT_FALSE(seq->ProgressBar1->isVisible());
        EXPECT_EQ(seq->ProgressBar1->value(), 0);
        EXPECT_TRUE(seq->BitBtn3->isEnabled());
        EXPECT_TRUE(seq->BitBtn12->isEnabled());
        EXPECT_TRUE(seq->MainPlay.empty());
        // Between cases, unused answers are dropped, the play list is emptied because setUpSong
        // adds to it, and temp is recreated after the case that removed it.
        dialogs.files.clear();
        seq->SongList->clear();
        std::filesystem::create_directories(dir->path() / "temp");
    }
    // The next render works.
    setUpSong();
    dialogs.shown.clear();
    // A working render after the three failures shows that none of them left state behind.
    EXPECT_GT(windowRender().size(), 44u);
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(RenderCommand, AMissingPatternStopsTheRenderBeforeTheDialog) {
    setUpSong();
    std::filesystem::remove(dir->path() / "Fill.pat");
    seq->Render1->trigger();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].rfind("Cannot open file", 0), 0u) << dialogs.errors()[0];
    // The one dialog shown is the error itself.
    EXPECT_EQ(dialogs.shown.size(), 1u);  // no save dialog
    // The render has ended: both play buttons work again and nothing compiled is left over.
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    EXPECT_TRUE(seq->BitBtn12->isEnabled());
    EXPECT_TRUE(seq->MainPlay.empty());
}

TEST_F(RenderCommand, F11WhileAnotherRenderHoldsTheDirectoryShowsTheMessage) {
    setUpSong();
    // The lock stays held while the render is triggered, so the render finds the program directory
    // taken.
    const auto other = fs::FileLock::tryLock(dir->path() / "temp" / "render.lock");
    ASSERT_TRUE(other);
    seq->Render1->trigger();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0], "Another render is using this program directory");
    EXPECT_EQ(dialogs.shown.size(), 1u);  // no save dialog
    // Neither a kit export file nor the output is written when the lock is held.
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "temp" / "1.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "window.wav"));
}

}  // namespace
}  // namespace valdorin
