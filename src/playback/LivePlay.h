#pragma once
// Notes played in from a MIDI pad or keyboard: what each note sounds, and where a note played
// while a pattern plays is written into the grid. Plain code; the window feeds it the notes
// and the steps being heard.

#include <string>

#include "playback/CellTrigger.h"

namespace valdorin {
class GridTable;
}

namespace valdorin::playback {

inline constexpr int kFirstSlotNote = 60;  // notes 60..91 play sample slots 1..32

// The instrument list position a note plays: a kit instrument (1..16) for its General MIDI
// drum note, on any channel; sample slot n (position 16 + n) for note 59 + n; 0 for any other
// note.
int livePosition(int note);

// A note-on: a kit instrument plays at once at the note's velocity as its volume (the volume
// stays set for its next playback, as after a cell trigger), a sample slot is restarted. An
// unmapped note or velocity 0 (a note-off in disguise) sounds nothing. Returns the position
// played, or 0. Failures of the sound operations are passed over, as for Play Instrument.
int playLiveNote(int note, int velocity, CellSounds& sounds);

// The status line for a note received: "MIDI in: note 38 (Snare), velocity 64, channel 10",
// or "... : no instrument" for a note that plays nothing.
std::string liveNoteText(int channel, int note, int velocity, int position);

// The cell text a note records: a kit instrument's entry with the volume digit of the
// velocity's step ("Snare     [3]"), or the slot's entry ("Sample4").
std::string recordedCellText(int position, int velocity);

// Where in the playing pattern a note lands: the step row nearest to the moment it was played.
// `row` is the step row being heard (2 to length + 1) and `sinceRow` how long ago, in
// milliseconds, its nominal time was; `interval` is the step interval. Past the half of the
// interval the note belongs to the next row, which after the last row is the first one again
// when the pattern repeats and the last one otherwise.
int nearestStepRow(int row, double sinceRow, double interval, int length, bool repeats);

// Writes a recorded note into `row`: into the first empty channel of the row, unless the row
// already holds the instrument (a second hit on one step is one cell) or has no empty channel.
// Returns the channel written (1..6), or 0 when nothing was written.
int recordNote(GridTable& grid, int row, int position, int velocity);

}  // namespace valdorin::playback
