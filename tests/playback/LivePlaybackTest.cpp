// Notes played in from MIDI, in the main window, heard through the capture output.

#include <QMenu>
#include <QStatusBar>

#include <gmock/gmock.h>

#include <cmath>

#include "core/Sequencer.h"
#include "platform/MidiInput.h"
#include "playback/CaptureFixture.h"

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
