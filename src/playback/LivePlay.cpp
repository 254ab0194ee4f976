/*
 * Handles notes that arrive from MIDI input: livePosition maps a note to an instrument position,
 * playLiveNote sounds it, and liveNoteText describes it for the status line. For recording,
 * nearestStepRow picks the step row that a note falls on, and recordNote writes the instrument
 * into the first free cell of that row. recordedCellText sets a kit instrument's volume digit from
 * the note velocity.
 */
#include "playback/LivePlay.h"

#include "base/Errors.h"
#include "core/GridTable.h"
#include "core/InstrumentList.h"
#include "core/MidiNotes.h"

namespace valdorin::playback {

namespace {
constexpr int kChannels = 6;
constexpr int kFirstStepRow = 2;
}  // namespace

int livePosition(int note) {
    // A note that names a drum of the kit takes priority; only otherwise is it looked up in the
    // run of slot notes.
    if (const int kit = kitInstrumentOfDrumNote(note))
        return kit;
    if (note >= kFirstSlotNote && note < kFirstSlotNote + kSampleSlots)
        return kFirstSlotPosition + (note - kFirstSlotNote);
    return 0;
}

int playLiveNote(int note, int velocity, CellSounds& sounds) {
    const int position = livePosition(note);
    // Velocity 0, which MIDI uses for note-off, plays nothing and returns 0, as an unmapped note
    // does.
    if (position == 0 || velocity <= 0)
        return 0;
    try {
        if (isKitInstrument(position)) {
            sounds.setKitVolume(position, kitVolumeOfVelocity(velocity));
            sounds.playKit(position);
        } else {
            sounds.restartSlot(slotOf(position));
        }
    } catch (const Error&) {
        // An instrument missing from the kit or a slot without sound: silent, as a cell is.
    }
    // The position is returned even when playing threw, so the note is still reported and can be
    // recorded.
    return position;
}

std::string liveNoteText(int channel, int note, int velocity, int position) {
    std::string text = "MIDI in: note " + std::to_string(note);
    if (position > 0) {
        std::string name = instrumentEntry(position);
        if (isKitInstrument(position))
            name = name.substr(0, name.find_last_not_of(' ', kVolumeDigitIndex - 2) + 1);
        text += " (" + name + ")";
    }
    text += ", velocity " + std::to_string(velocity) + ", channel " + std::to_string(channel);
    if (position <= 0)
        text += ": no instrument";
    return text;
}

std::string recordedCellText(int position, int velocity) {
    std::string text = instrumentEntry(position);
    if (isKitInstrument(position))
        text[kVolumeDigitIndex] = static_cast<char>('0' + volumeStepOfVelocity(velocity));
    return text;
}

int nearestStepRow(int row, double sinceRow, double interval, int length, bool repeats) {
    // Less than half an interval after the row started, the note belongs to this row; otherwise to
    // the next. With an interval of 100 and 60 elapsed, 120 is not below 100, so it moves on.
    if (sinceRow * 2 < interval)
        return row;
    const int last = kFirstStepRow + length - 1;
    if (row < last)
        return row + 1;
    // From the last row, the next row wraps to the first step row when the pattern repeats, and
    // stays on the last one when it does not.
    return repeats ? kFirstStepRow : last;
}

// Returns the channel written; 0 when the instrument is already in the row, or when no cell of the
// row is empty.
int recordNote(GridTable& grid, int row, int position, int velocity) {
    const std::string& entry = instrumentEntry(position);
    int empty = 0;
    for (int c = 1; c <= kChannels; ++c) {
        const std::string& text = grid.cell(c, row);
        if (text.empty()) {
            if (empty == 0)
                empty = c;
            continue;
        }
        // The same instrument whatever its volume digit.
        std::string bare = text;
        // A kit cell's volume digit is blanked before the lookup, so a cell with any volume still
        // matches the instrument and is not recorded twice.
        if (bare.size() == entry.size() && isKitInstrument(position))
            bare[kVolumeDigitIndex] = ' ';
        if (positionOf(bare) == position)
            return 0;
    }
    if (empty != 0)
        grid.setCell(empty, row, recordedCellText(position, velocity));
    return empty;
}

}  // namespace valdorin::playback
