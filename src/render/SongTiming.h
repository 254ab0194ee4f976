#pragma once
// When each row of a compiled song begins, by the render's clock.
//
// The compiled song's layout is core/CompiledSong.h. Rows are counted as every six cell lines,
// the "//" and tempo lines not counted. The first row begins at 0; each later row begins one
// step length after the one before it, the step length being the one in force when the row's
// first cell line is read: that of the latest tempo line. So a tempo line between two
// patterns already sets the gap into the next pattern's first row. Times are accumulated in
// doubles with one addition per row, so that the renderer and any other exporter place every
// row at exactly the same time.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/CompiledSong.h"

namespace valdorin::render {

struct SongRow {
    double start = 0.0;       // seconds from the beginning of the song
    double stepLength = 0.0;  // seconds; the step length in force for this row
    int tempo = 0;            // the tempo value of the latest tempo line (0 before any)
    // Indexes of the row's cell lines in the compiled song, channel 1 first. The last row of
    // a song whose cell lines are not a multiple of six holds fewer.
    std::array<std::size_t, kRowCells> cells{};
    int cellCount = 0;
};

// The rows of a compiled song, up to its end line (or its last line when it has none). A tempo
// line that is not a whole number raises "'%s' is not a valid integer value". Before the first
// tempo line the step length is 0.
std::vector<SongRow> songRows(std::span<const std::string> compiled);

// The same rows handed to visit(const SongRow&) one at a time, each once it is whole (the last
// one at the end), so that a long song's rows are not all held at once.
template <class Visit>
void forEachSongRow(std::span<const std::string> compiled, Visit visit) {
    SongRow row;
    bool open = false;  // row holds cells not yet handed over
    double time = 0.0;
    double stepLength = 0.0;
    int tempo = 0;
    std::size_t i = 0;
    while (i < compiled.size() && compiled[i] != kEndLine) {
        if (compiled[i] == kTempoMark) {
            // A missing tempo line reads as the empty text, which is no whole number.
            tempo = strToInt(i + 1 < compiled.size() ? std::string_view(compiled[i + 1])
                                                     : std::string_view());
            stepLength = stepLengthSeconds(tempo);
            i += 2;
            continue;
        }
        if (open && row.cellCount == kRowCells) {
            visit(static_cast<const SongRow&>(row));
            time = time + stepLength;
            open = false;
        }
        if (!open) {
            row = SongRow{time, stepLength, tempo, {}, 0};
            open = true;
        }
        row.cells[static_cast<std::size_t>(row.cellCount++)] = i;
        ++i;
    }
    if (open)
        visit(static_cast<const SongRow&>(row));
}

}  // namespace valdorin::render
