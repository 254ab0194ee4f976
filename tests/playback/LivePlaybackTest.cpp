// Notes played in from MIDI, in the main window, heard through the capture output.

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include <gmock/gmock.h>

#include <cmath>

#include "core/Sequencer.h"
#include "platform/MidiInput.h"
#include "playback/CaptureFixture.h"
#include "song/WorkHistory.h"

namespace valdorin {
namespace {

using ::testing::ElementsAre;
using testing::pulseAmplitude;

class LivePlayback : public testing::CaptureFixture {
  protected:
    std::string status() const { return seq->statusBar()->currentMessage().toStdString(); }
};

TEST_F(LivePlayback, ANoteSoundsAtOnceAtItsVelocityAndIsShown) {
    seq->MidiNoteOn({10, 38, 95});
    runFor(std::chrono::milliseconds(100));
    const auto onsets = renderOnsets();
    ASSERT_EQ(onsets.size(), 1u);
    // Velocity 95 is volume step 1 on the export's scale: about 5 dB down.
    EXPECT_NEAR(onsets[0].level, pulseAmplitude(3) * std::pow(10.0, -504 / 2000.0), 1e-3);
    EXPECT_EQ(status(), "MIDI in: note 38 (Snare), velocity 95, channel 10");

    seq->MidiNoteOn({1, 61, 20});
    EXPECT_THAT(fakeSlots.restarted, ElementsAre(2));
    seq->MidiNoteOn({1, 20, 127});
    EXPECT_EQ(status(), "MIDI in: note 20, velocity 127, channel 1: no instrument");
    runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(renderOnsets().empty());
}

TEST_F(LivePlayback, RecordWritesANoteIntoTheStepHeardAndOnePassIsOneUndoStep) {
    moveTempo(50);  // 100 milliseconds a step
    pattern(4, {});
    seq->endless->setChecked(true);
    // Not recording, or recording with no pattern playing: the grid stays as it is.
    seq->MidiNoteOn({10, 38, 127});
    seq->Record->setChecked(true);
    seq->MidiNoteOn({10, 38, 127});
    for (int row = 2; row <= 5; ++row)
        EXPECT_EQ(seq->Grid.cell(1, row), "") << row;

    seq->BitBtn3->click();
    ASSERT_TRUE(runUntil([&] { return stamps.size() >= 2; }));
    active = false;  // no more steps: the last one delivered stays the last
    const auto last = stamps.back();
    const int row = 2 + static_cast<int>(stamps.size() - 1) % 4;
    // Heard just after that step's time: into its row, whatever the display shows.
    seq->RecordLiveNote(3, 127, last + std::chrono::milliseconds(10));
    seq->RecordLiveNote(1, 95, last + std::chrono::milliseconds(20));
    seq->RecordLiveNote(1, 40, last + std::chrono::milliseconds(30));  // that kick again
    EXPECT_EQ(seq->Grid.cell(1, row), "Snare     [0]");
    EXPECT_EQ(seq->Grid.cell(2, row), "Kick      [1]");
    EXPECT_EQ(seq->Grid.cell(3, row), "");
    // Past the half of the step: the next row, in the next pass after the last row.
    seq->RecordLiveNote(16, 127, last + std::chrono::milliseconds(70));
    const int next = row == 5 ? 2 : row + 1;
    EXPECT_EQ(seq->Grid.cell(1, next), "Tamb      [0]");

    seq->Undo1->trigger();
    EXPECT_EQ(seq->Grid.cell(1, next), "");
    if (row != 5) {
        // The same pass: the undo took all three of its notes.
        EXPECT_EQ(seq->Grid.cell(1, row), "");
        EXPECT_EQ(seq->Grid.cell(2, row), "");
    } else {
        EXPECT_EQ(seq->Grid.cell(1, row), "Snare     [0]");
        seq->Undo1->trigger();
        EXPECT_EQ(seq->Grid.cell(1, row), "");
    }
    seq->BitBtn4->click();
}

TEST_F(LivePlayback, WithoutASequencerTheMenuSaysWhy) {
    if (seq->Midi)
        GTEST_SKIP() << "this machine has a MIDI sequencer";
    seq->MidiInput1Show();
    ASSERT_EQ(seq->MidiInput1->actions().size(), 1);
    EXPECT_FALSE(seq->MidiInput1->actions()[0]->isEnabled());
    EXPECT_EQ(seq->MidiInput1->actions()[0]->text().toStdString(),
              "No MIDI input: /dev/snd/seq is missing");
}

}  // namespace
}  // namespace valdorin
