#pragma once
// The user's work in the main window as one value: the grid with its row count, the pattern
// name, the tempo, the loop count, the play list and the song title, and with them the 32
// sample slots the grid's cells play. Undo and redo go back and forth between such values
// (without the slots, which belong to the sample importer), and the recovery copy keeps the
// latest one on disk so that work survives a crash.
//
// The recovery copy is program text (Windows-1252), one value per line, CR LF after every
// line; texts are escaped ("\\" for a backslash, "\r" and "\n" for line breaks) so that any
// text keeps to its line:
//   "Valdorin recovery 2"
//   the grid's row count, then S, the number of grid rows kept, then 7 x S cell texts, row
//   after row, each row from column 0 to column 6
//   the pattern name box, the tempo value, the saved global tempo, the loop count, the song
//   title, the main window's caption
//   P, the number of play list entries, then P lines: "+" (marked) or "-", then the name
//   N, the number of sample slots kept (0 or 32), then for each slot from slot 1 six lines:
//   its file name, frequency, pan, volume, base pitch and semitone offset
//   "end"
// A copy headed "Valdorin recovery 1", written before the slots were kept, has no slot lines
// and reads as a work without slots. While some channel's mute or solo toggle is on, the copy
// is headed "Valdorin recovery 3" and holds two more lines before "end": the mute and the solo
// toggles, six characters each, "1" on and "0" off, channel 1 first. With every toggle off the
// copy is the same as before there were toggles.
//
// Plain code: runs on whichever thread calls it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/GridTable.h"
#include "kits/SampleSlots.h"
#include "platform/FileSystem.h"
#include "playback/ChannelMutes.h"

namespace valdorin::song {

struct PlayListEntry {
    std::string name;
    bool marked = false;
    friend bool operator==(const PlayListEntry&, const PlayListEntry&) = default;
};

struct WorkState {
    // Grid texts, 7 per row from row 0, rows hidden beyond the row count included; trailing
    // rows that are wholly empty are left out.
    std::vector<std::string> cells;
    int rowCount = 18;
    std::string patternName;  // the pattern name box (the name cell is in cells)
    int tempo = 60;           // the tempo track bar's position
    int savedGlobalTempo = 60;
    int loopCount = 1;
    std::vector<PlayListEntry> playList;
    std::string songTitle;
    std::string caption;  // the main window's caption, which the title and New Song set
    // The sample slots, slot 1 first: all 32 in the recovery copy's work, none in the undo
    // history's values and in copies written before the slots were kept.
    std::vector<kits::SlotState> sampleSlots;
    // Mute and solo of the channels; no file holds them, so they are on neither side.
    playback::ChannelMutes mutes;

    int keptRows() const { return static_cast<int>(cells.size()) / GridTable::kColumns; }
    const std::string& cell(int column, int row) const;

    friend bool operator==(const WorkState&, const WorkState&) = default;
};

// What the files hold of the work, in two sides: a pattern file the grid (with its row count
// and name cell), the tempo and the loop count; a song file the names on the play list and the
// song title. The rest of a state (the name box, the saved global tempo, the play list's marks,
// the caption) follows from these or is no file's business.
enum class WorkSide { Pattern, Song };
bool sameSide(WorkSide side, const WorkState& a, const WorkState& b);
// Sets that side of `to` to what `from` holds, leaving the other side alone.
void copySide(WorkSide side, const WorkState& from, WorkState& to);

// The grid's texts and row count into a state, and back. putGrid empties every cell the state
// does not hold, so the grid ends exactly as it was when taken.
void takeGrid(const GridTable& grid, WorkState& state);
void putGrid(const WorkState& state, GridTable& grid);

// The slots of a bank, and back. putSlots puts each kept slot as it was: a slot whose file
// differs opens it (the importer's stream), then takes the frequency, pan, volume, base pitch
// and semitone offset; a sample's short name goes on its picker button. A slot kept without
// sound (its file name empty) is left alone. A file that cannot be opened leaves its slot as a
// failed Open does and the rest go on; the result holds one line for each such slot,
// "Sample<s>: " and the error, which names the file.
std::vector<kits::SlotState> takeSlots(const kits::SampleSlots& bank);
std::vector<std::string> putSlots(const std::vector<kits::SlotState>& kept, kits::SampleSlots& bank,
                                  kits::SlotView* view);

// A recovery copy larger than this is no copy the program wrote (a 64-step grid with a long
// play list takes a few kilobytes); it is treated as damaged and never read into memory.
inline constexpr std::size_t kMaxRecoveryBytes = 32u << 20;

std::string recoveryText(const WorkState& state);
// Raises Error("The recovery copy is damaged") for anything the program could not have
// written: a wrong first line, a missing or extra line, a number that is not a whole number or
// lies outside its range, a count larger than the lines that follow, a bad escape, a number of
// slots other than 0 or 32.
WorkState readRecoveryText(std::string_view text);
// The file's size is checked before anything is read: a missing file raises "Cannot open file
// %s", one larger than kMaxRecoveryBytes the damaged-copy error.
WorkState readRecoveryFile(const fs::Path& path);

}  // namespace valdorin::song
