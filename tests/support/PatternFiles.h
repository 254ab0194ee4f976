#pragma once
// Pattern files for tests: the grid of a pattern as Save Pattern finds it, for a test to fill
// and write through the program's own pattern file rules, the text of a kit instrument's cell,
// and the reference pattern Groove16.

#include <string>

#include "core/GridTable.h"
#include "song/PatternFile.h"

namespace valdorin::testing {

// Name, "Length:", the length, "Time:" and "4" in row 0, the channel headers in row 1 and the
// step labels of a 4-step beat in column 0; every channel cell empty.
inline GridTable patternGrid(const std::string& name, int length) {
    GridTable grid;
    grid.setCell(0, 0, name);
    grid.setCell(1, 0, "Length:");
    grid.setCell(2, 0, std::to_string(length));
    grid.setCell(3, 0, "Time:");
    grid.setCell(4, 0, "4");
    labelSteps(grid, 4, length + 1);
    writeChannelHeaders(grid);
    return grid;
}

// A kit instrument's cell text: the name padded to 10, "[", the volume digit (' ' for none), "]".
inline std::string kitCell(const std::string& name, char digit = ' ') {
    std::string cell = name;
    cell.resize(10, ' ');
    return cell + "[" + digit + "]";
}

// All 32 slots empty ("Blank.wav") at the given frequency.
inline song::SlotLines blankSlotLines(int hz) {
    song::SlotLines lines;
    for (auto& s : lines)
        s = {"Blank.wav", hz};
    return lines;
}

// The pattern stored in tests/data/patterns/Groove16.pat: 16 steps, beat 4, tempo value 90, loop
// count 2, a cell of every kind the file keeps, and two slots besides the empty ones.
struct Groove16 {
    static constexpr const char* kName = "Groove \xC9";
    static constexpr int kLength = 16;
    static constexpr int kBeat = 4;
    static constexpr int kTempo = 90;
    static constexpr int kLoops = 2;

    // Its cells, into a grid shaped for its 16 steps.
    static void fillCells(GridTable& grid) {
        grid.setCell(1, 2, "Kick      [ ]");
        grid.setCell(1, 10, "Kick      [9]");
        grid.setCell(3, 6, "Snare     [1]");
        grid.setCell(6, 17, "Sample3");
        grid.setCell(2, 4, "Caf\xE9 typed");
        grid.setCell(5, 0, "\xE9t\xE9");
        grid.setCell(4, 18, "Tom1      [5]");  // left in the row after the last step
    }
    // Its slots: "Blank.wav" at 22050 Hz but for slots 3 and 32.
    static song::SlotLines slotLines() {
        song::SlotLines lines = blankSlotLines(22050);
        lines[2] = {"C:\\Samples\\Snare 2.wav", 44100};
        lines[31] = {"/home/me/caf\xE9.wav", 11025};
        return lines;
    }
};

}  // namespace valdorin::testing
