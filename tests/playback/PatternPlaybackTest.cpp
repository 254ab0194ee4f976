// Pattern playback in the main window, heard through the capture output: the real step timers
// tick in a real event loop, and each step's sounds land in the capture at the tick's nominal
// time, so onsets can be compared with the ticks frame for frame.

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

#include "base/Errors.h"
#include "core/CompiledSong.h"
#include "core/InstrumentList.h"
#include "core/Sequencer.h"
#include "core/StringGrid.h"
#include "kits/SampleSlots.h"
#include "platform/AudioTestSupport.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "playback/CaptureFixture.h"
#include "support/AudioCapture.h"
#include "support/EventLoop.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using audio::Clock;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using testing::kPulseFrames;
using testing::kRate;
using testing::Onset;
using testing::pulseAmplitude;

class PatternPlayback : public testing::CaptureFixture {};

TEST_F(PatternPlayback, SixteenStepsOneIntervalApartThenThePlayButtonsAreEnabled) {
    moveTempo(15);  // 30 milliseconds a step
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 16; ++step)
        cells.emplace_back(1 + step % 6, step, "Kick      [0]");
    pattern(16, cells);

    const auto clicked = Clock::now();
    QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(seq->BitBtn3->isEnabled());
    EXPECT_FALSE(seq->BitBtn12->isEnabled());
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    runFor(milliseconds(100));
    EXPECT_EQ(stamps.size(), 16u) << "no step after the last";
    EXPECT_FALSE(seq->DXTimer2.Enabled());

    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 16u);
    expectOnTheStepGrid(onsets, 30);
    // Nothing at once: the first step comes one interval after the command.
    EXPECT_GE(onsets[0].frame, frameOf(clicked) + framesOf(30) - 1);
    EXPECT_LT(onsets[0].frame, frameOf(clicked) + framesOf(30 + 100));
    for (const Onset& o : onsets)
        EXPECT_NEAR(o.level, pulseAmplitude(1), 1e-3);
}

TEST_F(PatternPlayback, WithRepeatThePatternWrapsWithoutAGapUntilStop) {
    moveTempo(15);
    // The kick on step 1, the snare on steps 2 to 4: the kick after the fourth step shows the
    // wrap.
    pattern(4, {{1, 1, "Kick      [0]"},
                {2, 2, "Snare     [0]"},
                {3, 3, "Snare     [0]"},
                {4, 4, "Snare     [0]"}});
    seq->endless->setChecked(true);
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 10; }));
    std::size_t played = 0;
    const auto onsets = renderAroundStop([&] {
        QTest::mouseClick(seq->BitBtn4, Qt::LeftButton);
        EXPECT_TRUE(playButtonsEnabled());
        played = stamps.size();
        runFor(milliseconds(100));
        EXPECT_EQ(stamps.size(), played) << "Stop ends the steps";
    });
    expectOnTheStepGrid(onsets, 30);
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i].level, pulseAmplitude(i % 4 == 0 ? 1 : 3), 1e-3) << i;
}

// Ticks come ahead of their time, so a UI thread held up for less than the lookahead moves no
// step: every onset lies on its exact nominal frame, on an unbroken grid.
TEST_F(PatternPlayback, AStalledWindowMovesNoStep) {
    moveTempo(15);  // 30 ms
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 24; ++step)
        cells.emplace_back(1, step, "Kick      [0]");
    pattern(24, cells);
    stalls = {{3, milliseconds(20)}, {9, milliseconds(80)}, {16, milliseconds(140)}};
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 24u);
    int afresh = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(onsets[i].frame, frameOf(stamps[i]));
        if (i > 0 && stamps[i] - stamps[i - 1] != milliseconds(30))
            ++afresh;
    }
    // Without ticks ahead, the 80 and 140 ms stalls would each break the grid; a loaded
    // machine may add one more late wake.
    EXPECT_LE(afresh, 1);
}

// A stall longer than the lookahead cannot be made up: the grid starts afresh ahead of the
// present, every step still on its own nominal frame, and no burst of ticks catches up.
TEST_F(PatternPlayback, AStallLongerThanTheLookaheadStartsTheGridAfresh) {
    moveTempo(15);  // 30 ms
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 16; ++step)
        cells.emplace_back(1, step, "Kick      [0]");
    pattern(16, cells);
    const auto stall =
        std::chrono::duration_cast<milliseconds>(audio::tickLookahead()) + milliseconds(150);
    stalls = {{4, stall}};
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 16u);
    bool brokeOff = false;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(onsets[i].frame, frameOf(stamps[i]));
        if (i == 0)
            continue;
        EXPECT_GE(stamps[i] - stamps[i - 1], milliseconds(30)) << "no burst";
        if (stamps[i] - stamps[i - 1] > stall - audio::tickLookahead())
            brokeOff = true;
    }
    EXPECT_TRUE(brokeOff) << "the grid started afresh after the stall";
}

// Stop takes back every step queued ahead: nothing sounds after Stop that had not begun.
TEST_F(PatternPlayback, NothingSoundsAfterStopThatHadNotBegun) {
    moveTempo(15);  // 30 ms
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 8; ++step)
        cells.emplace_back(1 + step % 6, step, "Kick      [0]");
    pattern(8, cells);
    seq->endless->setChecked(true);
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 12; }));
    const auto onsets = renderAroundStop([&] { QTest::mouseClick(seq->BitBtn4, Qt::LeftButton); });
    EXPECT_GT(takenBack, 0u) << "steps were queued ahead when Stop came";
    ASSERT_EQ(onsets.size(), stamps.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_EQ(onsets[i].frame, frameOf(stamps[i])) << i;
        EXPECT_LT(onsets[i].frame, stoppedAt) << i;
    }
}

TEST_F(PatternPlayback, AKickAtVolumeNineSoundsAtMinus45DecibelsAndSoDoesItsNextPreview) {
    moveTempo(10);
    pattern(1, {{1, 1, "Kick      [9]"}});
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    EXPECT_EQ(seq->Kit.FindEntry("Kick      [ ]").Volume, -4500);
    const float minus45 = pulseAmplitude(1) * std::pow(10.0f, -4500 / 2000.0f);
    const auto fromPattern = renderOnsets();
    ASSERT_EQ(fromPattern.size(), 1u);
    EXPECT_NEAR(fromPattern[0].level, minus45, 2e-5);

    seq->SetChooserText("Kick      [ ]");
    QTest::mouseClick(seq->BitBtn11, Qt::LeftButton);
    const auto fromPreview = renderOnsets();
    ASSERT_EQ(fromPreview.size(), 1u);
    EXPECT_NEAR(fromPreview[0].level, minus45, 2e-5);
    EXPECT_EQ(seq->Kit.FindEntry("Kick      [ ]").Volume, -4500);
}

TEST_F(PatternPlayback, AMadeUpChooserTextPreviewsTheTambourine) {
    seq->SetChooserText("Bongo");
    seq->BitBtn11Click();
    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_NEAR(onsets[0].level, pulseAmplitude(16), 1e-3);
}

TEST_F(PatternPlayback, PreviewOfASampleSlotRestartsIt) {
    seq->SetChooserText("Sample20");
    seq->BitBtn11Click();
    fakeSlots.withoutSound = {4};
    seq->SetChooserText("Sample4");
    seq->BitBtn11Click();  // a slot without sound: nothing, and no message
    EXPECT_THAT(fakeSlots.restarted, ElementsAre(20));
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(PatternPlayback, StopSilencesSlotsOneToSixteenAndLetsTheRestRing) {
    // A long kick that is still sounding when Stop comes.
    auto& kick = seq->Kit.FindEntry("Kick      [ ]");
    kick.Wave = audio::testing::kitWave(std::vector<float>(8000, 0.25f), 1, kRate, 16);
    seq->DXWaveList1->Prepare();
    seq->SetChooserText("Kick      [ ]");
    seq->BitBtn11Click();
    audio::renderCapture(1000);
    seq->MainPlay = {"//", "60", "%%%"};
    seq->BitBtn3Click();
    seq->DXTimer1.SetEnabled(true);

    QTest::keyClick(seq->StringGrid1, Qt::Key_F8);

    std::vector<int> first16(16);
    for (int i = 0; i < 16; ++i)
        first16[i] = i + 1;
    EXPECT_EQ(fakeSlots.stopped, first16) << "fakeSlots 17 to 32 play on";
    const auto rest = audio::testing::channel(audio::renderCapture(8000), 0);
    EXPECT_EQ(audio::testing::lastSound(rest), 8000 - 1000 - 1) << "the kit voice plays on";
    EXPECT_EQ(seq->StopRequest, "Stop");
    EXPECT_TRUE(playButtonsEnabled());
    EXPECT_FALSE(seq->DXTimer1.Enabled());
    EXPECT_FALSE(seq->DXTimer2.Enabled());
    EXPECT_TRUE(seq->MainPlay.empty());
}

TEST_F(PatternPlayback, CellsNameSampleSlotsAndMissingSoundsAreSilent) {
    moveTempo(10);
    // Snare renamed away: its cell finds no entry.
    seq->Kit.SetEntryName(seq->Kit.FindEntry("Snare     [ ]"), "Gone");
    fakeSlots.withoutSound = {5};
    pattern(2, {{1, 1, "Sample3"},
                {2, 1, "Sample5"},
                {3, 1, "Snare     [0]"},
                {1, 2, "Sample3"},
                {2, 2, "Sample3"},  // restarted twice in one step: one sound, restarted
                {6, 2, "Tamb      [0]"}});
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    EXPECT_THAT(fakeSlots.restarted, ElementsAre(3, 3, 3));
    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 1u) << "only the tambourine of step 2 is a kit sound";
    EXPECT_NEAR(onsets[0].level, pulseAmplitude(16), 1e-3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(PatternPlayback, WithoutTheImporterSlotCellsSoundNothing) {
    seq->Slots = nullptr;
    moveTempo(10);
    pattern(1, {{1, 1, "Sample3"}, {2, 1, "Kick      [0]"}});
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    EXPECT_EQ(renderOnsets().size(), 1u);
    seq->SetChooserText("Sample3");
    EXPECT_NO_THROW(seq->BitBtn11Click());
}

TEST_F(PatternPlayback, AnUndecodableCellIsReportedOncePerPlaybackAndSkipped) {
    moveTempo(10);
    pattern(2, {{1, 1, "Kick      [x]"}, {2, 1, "Tamb      [0]"}, {2, 2, "Tamb      [0]"}});
    seq->endless->setChecked(true);
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 8; }));
    const auto onsets = renderAroundStop([&] {
        seq->BitBtn4Click();
        QCoreApplication::processEvents();
    });
    EXPECT_THAT(dialogs.errors(), ElementsAre("'x' is not a valid integer value"));
    EXPECT_EQ(onsets.size(), stamps.size()) << "the other cells of its step still sound";

    // The next playback reports it again.
    seq->endless->setChecked(false);
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.errors().size(), 2u);
}

TEST_F(PatternPlayback, ATempoMoveDuringPlaybackChangesTheIntervalFromTheNextStep) {
    moveTempo(15);  // 30 ms
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 10; ++step)
        cells.emplace_back(1, step, "Kick      [0]");
    pattern(10, cells);
    seq->Global->setChecked(false);  // whatever Global says
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 3; }));
    const std::size_t playedAtMove = stamps.size();
    moveTempo(25);  // 50 ms
    EXPECT_EQ(seq->Label6->text().toStdString(), "288");
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));

    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 10u);
    int reanchored = 0;
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        // The step that was already due comes at the old interval and sets the new one.
        const int interval = i <= playedAtMove ? 30 : 50;
        if (stamps[i] - stamps[i - 1] > milliseconds(interval)) {
            ++reanchored;
            continue;
        }
        EXPECT_NEAR(onsets[i].frame - onsets[i - 1].frame, framesOf(interval), 1) << i;
    }
    EXPECT_LE(reanchored, 2);
    EXPECT_EQ(seq->StepInterval, 50);
}

TEST_F(PatternPlayback, NoStepsWhileTheProgramIsInactive) {
    moveTempo(5);  // 10 ms
    std::vector<std::tuple<int, int, std::string>> cells;
    for (int step = 1; step <= 16; ++step)
        cells.emplace_back(1, step, "Kick      [0]");
    pattern(16, cells);
    seq->BitBtn3Click();
    active = false;
    runFor(milliseconds(300));
    EXPECT_TRUE(stamps.empty());
    EXPECT_EQ(seq->PatternRow, 2);
    EXPECT_TRUE(renderOnsets(0).empty());

    active = true;
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }));
    EXPECT_EQ(renderOnsets().size(), 16u) << "playback carries on when the user comes back";
}

TEST_F(PatternPlayback, APatternLengthThatIsNoNumberStopsPlayPatternWithTheButtonsGreyed) {
    seq->Grid.setCell(2, 0, "abc");
    QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
    EXPECT_THAT(dialogs.errors(), ElementsAre("'abc' is not a valid integer value"));
    EXPECT_FALSE(seq->BitBtn3->isEnabled());
    EXPECT_FALSE(seq->DXTimer2.Enabled());
    seq->BitBtn4Click();
    EXPECT_TRUE(playButtonsEnabled());
}

TEST_F(PatternPlayback, ALengthOfZeroEndsAfterOneStep) {
    moveTempo(5);
    pattern(0, {});
    seq->BitBtn3Click();
    ASSERT_TRUE(runUntil([&] { return playButtonsEnabled(); }, milliseconds(3000)));
    EXPECT_EQ(stamps.size(), 1u);
}

TEST_F(PatternPlayback, ClearListStopsTheSongAndLetsThePatternPlayOn) {
    seq->SongList->Add("A");
    seq->SongList->Add("B");
    seq->Edit3->setText("My song");
    seq->MainPlay = {"//", "60", "%%%"};
    pattern(16, {});
    seq->endless->setChecked(true);
    seq->BitBtn3Click();
    seq->DXTimer1.SetEnabled(true);

    QTest::mouseClick(seq->BitBtn10, Qt::LeftButton);

    EXPECT_EQ(seq->SongList->Count(), 0);
    EXPECT_EQ(seq->Edit3->text().toStdString(), "");
    EXPECT_TRUE(seq->MainPlay.empty());
    EXPECT_EQ(seq->StopRequest, "Stop");
    EXPECT_TRUE(playButtonsEnabled());
    EXPECT_FALSE(seq->DXTimer1.Enabled());
    EXPECT_TRUE(seq->DXTimer2.Enabled());
    EXPECT_TRUE(fakeSlots.stopped.empty()) << "no sample stream is stopped";
}

// Clear List takes back the song's steps queued ahead and leaves those of the pattern, which
// plays on. The snare of the song is panned away from the left channel, where only the
// pattern's kicks are heard.
TEST_F(PatternPlayback, ClearListLeavesThePatternsQueuedSteps) {
    moveTempo(15);
    auto& snare = seq->Kit.FindEntry(instrumentEntry(3));
    snare.Pan = 10000;
    pattern(4, {{1, 1, "Kick      [0]"},
                {1, 2, "Kick      [0]"},
                {1, 3, "Kick      [0]"},
                {1, 4, "Kick      [0]"}});
    seq->endless->setChecked(true);
    seq->Global->setChecked(false);
    seq->MainPlay = {"//", "15"};
    for (int row = 0; row < 60; ++row)
        for (int c = 0; c < 6; ++c)
            seq->MainPlay.push_back(c == 0 ? "Snare     [0]" : "");
    seq->MainPlay.push_back(std::string(kEndLine));
    seq->BitBtn3Click();
    seq->DXTimer1.SetInterval(30);
    seq->DXTimer1.SetEnabled(true);
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 16; }));
    auto onsets =
        renderAroundStop([&] { QTest::mouseClick(seq->BitBtn10, Qt::LeftButton); }, &seq->DXTimer1);
    EXPECT_GT(takenBack, 0u) << "song steps were queued ahead";
    // No tick comes while the test holds the UI thread: the pattern's steps delivered so far
    // all lie within the lookahead.
    const auto rest = renderOnsets(static_cast<int>(framesOf(400)));
    onsets.insert(onsets.end(), rest.begin(), rest.end());
    std::vector<Clock::time_point> kicks;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        if (timers[i] == &seq->DXTimer2)
            kicks.push_back(stamps[i]);
    ASSERT_TRUE(std::any_of(kicks.begin(), kicks.end(), [&](Clock::time_point t) {
        return frameOf(t) >= stoppedAt;
    })) << "pattern steps were queued ahead";
    ASSERT_EQ(onsets.size(), kicks.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        EXPECT_EQ(onsets[i].frame, frameOf(kicks[i])) << i;
        EXPECT_NEAR(onsets[i].level, pulseAmplitude(1), 1e-3) << i;
    }
}

}  // namespace
}  // namespace valdorin
