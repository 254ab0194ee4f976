// What playback shows and which channels it sounds, in the main window through the capture
// output: the mute and solo toggles over real ticks, and the playhead shown at chosen nominal
// times (the ticks' own), so that the marks follow the sound whenever the ticks come.

#include <QCheckBox>
#include <QStatusBar>
#include <QTest>

#include <cmath>

#include "core/StringGrid.h"
#include "platform/Controls.h"
#include "playback/CaptureFixture.h"
#include "song/PatternFile.h"
#include "song/WorkHistory.h"
#include "support/PatternFiles.h"

namespace valdorin {
namespace {

using audio::Clock;
using std::chrono::milliseconds;
using testing::Onset;

int instrumentOf(const Onset& o) {
    return static_cast<int>(std::lround(o.level * 64));
}

// Kit instrument i at full level.
std::string loud(int instrument) {
    std::string cell = instrumentEntry(instrument);
    cell[11] = '0';
    return cell;
}

class PlaybackView : public testing::CaptureFixture {
  protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        seq->activateWindow();
        // The test shows the playhead at the times it chooses, not the display refresh.
        seq->PlayheadTimer.OnTimer = [] {};
        moveTempo(15);  // 30 milliseconds a step
    }

    // One step: kit instrument c in channel c, for c = 1 to 6.
    void everyChannelOnStepOne() {
        std::vector<std::tuple<int, int, std::string>> cells;
        for (int c = 1; c <= 6; ++c)
            cells.emplace_back(c, 1, loud(c));
        pattern(1, cells);
    }
    // Onsets of overlapping pulses merge; the level of the sum tells the instruments apart as
    // their sum only, so each case plays channels of distinct instruments and compares sums.
    int levelSumHeard() {
        const auto onsets = renderOnsets();
        // Ticks come ahead of their time and the render above runs past the present: the next
        // case starts once the present has caught up, so that its steps fall in frames still to
        // come.
        runUntil([&] { return frameOf(Clock::now()) > rendered; });
        return onsets.empty() ? 0 : instrumentOf(onsets.front());
    }
    void playPatternToItsEnd() {
        QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    }
    void click(QToolButton* toggle) { QTest::mouseClick(toggle, Qt::LeftButton); }

    // "<name>.pat" of `steps` empty steps, looped `loops` times.
    void writePattern(const std::string& name, int steps, int loops) {
        GridTable grid = testing::patternGrid(name, steps);
        grid.setCell(1, 2, loud(1));
        fs::writeLines(
            *dir / (name + ".pat"),
            song::patternFileLines(grid, steps, 15, loops, testing::blankSlotLines(44100)));
    }
};

TEST_F(PlaybackView, MuteAndSoloDecideWhichChannelsSound) {
    everyChannelOnStepOne();
    struct Case {
        std::vector<int> mute, solo;
        int levelSum;  // the sum of the instruments of the channels that sound
    };
    const Case cases[] = {
        {{}, {}, 1 + 2 + 3 + 4 + 5 + 6},
        {{1}, {}, 2 + 3 + 4 + 5 + 6},
        {{2, 5}, {}, 1 + 3 + 4 + 6},
        {{}, {3}, 3},
        {{}, {3, 6}, 3 + 6},
        {{3}, {3, 6}, 6},
        {{1, 2, 3, 4, 5, 6}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.mute) + " " + ::testing::PrintToString(c.solo));
        for (int m : c.mute)
            click(seq->MuteButtons[static_cast<std::size_t>(m - 1)]);
        for (int s : c.solo)
            click(seq->SoloButtons[static_cast<std::size_t>(s - 1)]);
        stamps.clear();
        playPatternToItsEnd();
        EXPECT_EQ(levelSumHeard(), c.levelSum);
        // Back to all off for the next case.
        for (int m : c.mute)
            click(seq->MuteButtons[static_cast<std::size_t>(m - 1)]);
        for (int s : c.solo)
            click(seq->SoloButtons[static_cast<std::size_t>(s - 1)]);
        EXPECT_FALSE(seq->Mutes.silencesAny());
    }
}

TEST_F(PlaybackView, AMutedChannelIsSilentInSongPlaybackToo) {
    writePattern("One", 1, 1);  // kick in channel 1 of its only step
    seq->SongList->Add("One");
    click(seq->MuteButtons[0]);
    QTest::keyClick(seq->StringGrid1, Qt::Key_F5);
    ASSERT_TRUE(runUntil([&] { return !seq->DXTimer1.Enabled() && playButtonsEnabled(); }));
    EXPECT_EQ(stamps.size(), 1u);
    EXPECT_TRUE(renderOnsets().empty());
}

TEST_F(PlaybackView, MuteAndSoloAreUndoneAndRedoneAndAllOffAtStart) {
    const bool unsavedBefore = seq->History->HasUnsavedWork();
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FALSE(seq->MuteButtons[i]->isChecked());
        EXPECT_FALSE(seq->SoloButtons[i]->isChecked());
    }
    click(seq->MuteButtons[1]);
    click(seq->SoloButtons[4]);
    EXPECT_TRUE(seq->MuteButtons[1]->isChecked());
    EXPECT_EQ(seq->Undo1->text(), "Undo Solo");
    seq->Undo1->trigger();
    EXPECT_FALSE(seq->Mutes.solo[4]);
    EXPECT_FALSE(seq->SoloButtons[4]->isChecked());
    EXPECT_TRUE(seq->Mutes.mute[1]);
    seq->Undo1->trigger();
    EXPECT_FALSE(seq->Mutes.mute[1]);
    EXPECT_FALSE(seq->MuteButtons[1]->isChecked());
    seq->Redo1->trigger();
    EXPECT_TRUE(seq->Mutes.mute[1]);
    EXPECT_TRUE(seq->MuteButtons[1]->isChecked());
    // No file holds them: a mute is no unsaved work.
    EXPECT_EQ(seq->History->HasUnsavedWork(), unsavedBefore);
}

TEST_F(PlaybackView, PatternPlayheadMarksTheRowHeardAtEachNominalTimeAndGoesAtTheEnd) {
    pattern(4, {});
    playPatternToItsEnd();
    ASSERT_EQ(stamps.size(), 4u);
    // Every tick has come; what shows depends only on the moment heard.
    EXPECT_EQ(seq->StringGrid1->PlayRow(), -1);
    seq->ShowPlayhead(stamps[0] - milliseconds(1));
    EXPECT_EQ(seq->StringGrid1->PlayRow(), -1) << "nothing heard yet";
    seq->ShowPlayhead(stamps[0]);
    EXPECT_EQ(seq->StringGrid1->PlayRow(), 2);
    seq->ShowPlayhead(stamps[2] - milliseconds(1));
    EXPECT_EQ(seq->StringGrid1->PlayRow(), 3);
    seq->ShowPlayhead(stamps[3]);
    EXPECT_EQ(seq->StringGrid1->PlayRow(), 5);
    // One step after the last one the pattern is over.
    seq->ShowPlayhead(stamps[3] + milliseconds(30));
    EXPECT_EQ(seq->StringGrid1->PlayRow(), -1);
    EXPECT_FALSE(seq->PlayheadTimer.Enabled());
}

TEST_F(PlaybackView, ThePlayheadKeepsTheHeardRowInViewAndStopTakesTheMarkAway) {
    seq->Grid.setRowCount(66);
    pattern(64, {});
    seq->endless->setChecked(true);
    QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 40; }));
    seq->ShowPlayhead(stamps[39]);
    EXPECT_EQ(seq->StringGrid1->PlayRow(), 41);
    const QRect row = seq->StringGrid1->cellRect(1, 41);
    EXPECT_GE(row.top(), 2 * TStringGrid::kRowHeight);
    EXPECT_LE(row.bottom(), seq->StringGrid1->viewport()->height());
    QTest::keyClick(seq->StringGrid1, Qt::Key_F8);
    EXPECT_EQ(seq->StringGrid1->PlayRow(), -1);
    seq->ShowPlayhead(Clock::now() + milliseconds(10000));
    EXPECT_EQ(seq->StringGrid1->PlayRow(), -1) << "nothing left of the stopped playback";
}

TEST_F(PlaybackView, SongPlayheadMarksThePlayListEntryAndSaysLoopAndStep) {
    writePattern("Intro", 2, 2);
    writePattern("Verse", 3, 1);
    seq->SongList->Add("Intro");
    seq->SongList->Add("Verse");
    QTest::keyClick(seq->StringGrid1, Qt::Key_F5);
    ASSERT_TRUE(runUntil([&] { return !seq->DXTimer1.Enabled() && playButtonsEnabled(); }));
    ASSERT_EQ(stamps.size(), 7u);
    struct Case {
        std::size_t tick;
        int entry;
        const char* status;
    };
    const Case cases[] = {
        {0, 0, "Intro: loop 1 of 2, step 1 of 2"}, {1, 0, "Intro: loop 1 of 2, step 2 of 2"},
        {2, 0, "Intro: loop 2 of 2, step 1 of 2"}, {3, 0, "Intro: loop 2 of 2, step 2 of 2"},
        {4, 1, "Verse: loop 1 of 1, step 1 of 3"}, {6, 1, "Verse: loop 1 of 1, step 3 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        seq->ShowPlayhead(stamps[c.tick]);
        EXPECT_EQ(seq->SongList->Marked(), c.entry);
        EXPECT_EQ(seq->statusBar()->currentMessage().toStdString(), c.status);
        EXPECT_EQ(seq->StringGrid1->PlayRow(), -1) << "the grid shows no song step";
    }
    seq->ShowPlayhead(stamps[6] + milliseconds(31));
    EXPECT_EQ(seq->SongList->Marked(), -1);
    EXPECT_EQ(seq->statusBar()->currentMessage(), "");
}

}  // namespace
}  // namespace valdorin
