#pragma once
// The compiled song's layout and clock, for everything that builds or reads it.
//
// The compiled song (MainPlay) holds, for each played pattern in order, its block: "//", the
// tempo line (the pattern's tempo value in decimal), then the step rows' cells, one line per
// channel, loop count times over; "%%%" ends the song. Compile song builds it
// (playback/CompileSong.h); the song timer, the renderer, the MIDI export and song info read
// it. A row lasts one step length of the tempo in force.

#include <string_view>

#include "core/GridTable.h"

namespace valdorin {

// The first line of a pattern's block; its tempo line follows.
inline constexpr std::string_view kTempoMark = "//";
// The compiled song's last line.
inline constexpr std::string_view kEndLine = "%%%";
// Cell lines in one row: one per channel.
inline constexpr int kRowCells = GridTable::kChannels;

// The step length of a tempo value: 2 x tempo value milliseconds. Every clock of the program
// takes it from here: the pattern and song timers (core/Tempo.h), the render's rows
// (render/SongTiming.h), the MIDI tempo map and song info. Exact in a double for any int.
constexpr double stepLengthMs(double tempo) {
    return 2.0 * tempo;
}
// The same in seconds, as the render's clock counts: (tempo value x 2) x 0.001.
constexpr double stepLengthSeconds(int tempo) {
    return stepLengthMs(tempo) * 0.001;
}

}  // namespace valdorin
