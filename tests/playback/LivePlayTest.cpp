/*
 * Checks live MIDI handling without a window. playLiveNote maps a note to a kit position or a
 * sample slot and sounds it through a SoundRecorder, scaling its velocity to a volume. Positions
 * above 16 stand for slots, slot number plus 16. The same positions feed recordedCellText,
 * liveNoteText and recordNote, which writes a heard note into a grid row. nearestStepRow picks the
 * step a note belongs to from the time elapsed in the current step.
 */
#include "playback/LivePlay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GridTable.h"
#include "core/InstrumentList.h"
#include "core/MidiNotes.h"
#include "playback/SoundRecorder.h"

namespace valdorin::playback {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The MIDI note and velocity, and the recorder calls they must produce.
struct NoteCase {
    int note;
    int velocity;
    std::vector<std::string> calls;
};

class LiveNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(LiveNote, PlaysTheInstrumentOfItsNoteAtItsVelocity) {
    SoundRecorder r;
    playLiveNote(GetParam().note, GetParam().velocity, r);
    EXPECT_EQ(r.calls, GetParam().calls);
}

// Velocity 127 is volume 0, and lower velocities give the volumes listed, down to -8415 at
// velocity 1. Notes 36, 38, 42 and 54 are kit positions 1, 3, 4 and 16. Slot notes skip the volume
// call entirely.
INSTANTIATE_TEST_SUITE_P(
    Notes, LiveNote,
    ::testing::Values(
        // Drum notes by the MIDI export's table; full velocity is full level.
        NoteCase{36, 127, {"volume 1 0", "play 1"}}, NoteCase{38, 95, {"volume 3 -504", "play 3"}},
        NoteCase{54, 10, {"volume 16 -4415", "play 16"}},
        NoteCase{42, 1, {"volume 4 -8415", "play 4"}},
        // Notes 60..91 restart sample slots 1..32, whatever the velocity.
        NoteCase{60, 40, {"restart 1"}}, NoteCase{91, 127, {"restart 32"}},
        // Unmapped notes, and a note-on of velocity 0 (a note-off), sound nothing.
        NoteCase{92, 127, {}}, NoteCase{59, 127, {}}, NoteCase{0, 127, {}}, NoteCase{127, 127, {}},
        NoteCase{36, 0, {}}),
    [](const auto& info) {
        // Builds a distinct test name for each row from its note and velocity.
        return "Note" + std::to_string(info.param.note) + "Velocity" +
               std::to_string(info.param.velocity);
    });

TEST(LiveNote, EveryKitInstrumentHasItsExportNoteAndFailuresAreSilent) {
    // livePosition undoes midiDrumNote for every kit instrument.
    for (int i = 1; i <= kKitInstruments; ++i)
        EXPECT_EQ(livePosition(midiDrumNote(i)), i);
    SoundRecorder r;
    r.missingKit = {1};
    r.silentSlots = {2};
    // The position is returned even when the sound fails. Note 61 is slot 2, which is position 16
    // + 2 = 18.
    EXPECT_EQ(playLiveNote(36, 127, r), 1);
    EXPECT_EQ(playLiveNote(61, 127, r), 18);
    EXPECT_THAT(r.calls, IsEmpty());
}

TEST(LiveNote, EachStepsVelocityRecordsAsThatStep) {
    // midiVelocity(step) must decode back to that step for 0 to 9. Velocity 1 is the quietest
    // step, 9.
    for (int step = 0; step <= 9; ++step)
        EXPECT_EQ(volumeStepOfVelocity(midiVelocity(step)), step) << step;
    EXPECT_EQ(volumeStepOfVelocity(1), 9);
    // The volume digit follows the velocity (127 gives 0, 95 gives 1, 40 gives 4). Position 20 is
    // slot 4 and is written with no digit.
    EXPECT_EQ(recordedCellText(3, 127), "Snare     [0]");
    EXPECT_EQ(recordedCellText(3, 95), "Snare     [1]");
    EXPECT_EQ(recordedCellText(3, 40), "Snare     [4]");
    EXPECT_EQ(recordedCellText(20, 40), "Sample4");
}

TEST(LiveNote, TheStatusLineNamesTheNoteAndWhatItPlayed) {
    // The arguments are the channel, note, velocity and position. The instrument name comes from
    // the position, and position 0 appends ": no instrument".
    EXPECT_EQ(liveNoteText(10, 38, 64, 3), "MIDI in: note 38 (Snare), velocity 64, channel 10");
    EXPECT_EQ(liveNoteText(10, 35, 127, 2),
              "MIDI in: note 35 (Short Kick), velocity 127, channel 10");
    EXPECT_EQ(liveNoteText(1, 63, 9, 20), "MIDI in: note 63 (Sample4), velocity 9, channel 1");
    EXPECT_EQ(liveNoteText(3, 20, 50, 0),
              "MIDI in: note 20, velocity 50, channel 3: no instrument");
}

// row is the current grid row and since is the milliseconds elapsed in that step. length is the
// pattern's step count and repeats says whether it wraps.
struct RowCase {
    int row;
    double since;
    int length;
    bool repeats;
    int expected;
};

class NearestRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(NearestRow, IsTheStepNearestInTime) {
    const RowCase c = GetParam();
    // The step interval is 100 ms in every case.
    EXPECT_EQ(nearestStepRow(c.row, c.since, 100.0, c.length, c.repeats), c.expected);
}

// Before half the interval (49.9 ms) the current row is kept, and from 50 ms the next one is
// taken. For the last row, 17 of 16 steps, a late note wraps to row 2 only when the pattern
// repeats. A one-step pattern always gives row 2.
INSTANTIATE_TEST_SUITE_P(
    Times, NearestRow,
    ::testing::Values(RowCase{2, 0, 16, true, 2}, RowCase{2, 49.9, 16, true, 2},
                      RowCase{2, 50, 16, true, 3}, RowCase{9, 80, 16, false, 10},
                      // Late in the last step: the first one again, or
                      // the last one when the pattern ends there.
                      RowCase{17, 70, 16, true, 2}, RowCase{17, 70, 16, false, 17},
                      RowCase{2, 90, 1, true, 2}),
    [](const auto& info) {
        const RowCase& c = info.param;
        return "Row" + std::to_string(c.row) + "After" +
               std::to_string(static_cast<int>(c.since * 10)) + "Of" + std::to_string(c.length) +
               (c.repeats ? "Repeating" : "");
    });

// recordNote returns the channel it wrote into, or 0 when it wrote nothing. Channels 1 and 3 of
// row 5 are taken, so Snare goes into channel 2.
TEST(RecordNote, WritesIntoTheFirstEmptyChannelOnceAndNeverOverwrites) {
    GridTable grid;
    grid.setCell(1, 5, "Kick      [2]");
    grid.setCell(3, 5, "Sample2");
    EXPECT_EQ(recordNote(grid, 5, 3, 127), 2);
    EXPECT_EQ(grid.cell(2, 5), "Snare     [0]");
    // The same instrument again on that step, at another velocity: still one cell.
    EXPECT_EQ(recordNote(grid, 5, 3, 40), 0);
    // Kick (position 1) and slot 2 (position 18) are already in the row, so neither is written
    // again. Slot 3 takes channel 4, the first empty one.
    EXPECT_EQ(recordNote(grid, 5, 1, 127), 0);
    EXPECT_EQ(recordNote(grid, 5, 18, 127), 0);
    EXPECT_EQ(recordNote(grid, 5, 19, 127), 4);
    EXPECT_EQ(grid.cell(4, 5), "Sample3");
    EXPECT_EQ(recordNote(grid, 5, 4, 127), 5);
    EXPECT_EQ(recordNote(grid, 5, 5, 127), 6);
    // A full row takes nothing more.
    EXPECT_EQ(recordNote(grid, 5, 6, 127), 0);
    EXPECT_EQ(grid.cell(6, 5), "OpHiat    [0]");
}

}  // namespace
}  // namespace valdorin::playback
