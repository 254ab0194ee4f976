/*
 * Pure helpers for editing pattern cells: toggling the chosen instrument into a cell, stepping or
 * typing its volume digit, moving the cursor by the cell jump and clearing a rectangle. Apart from
 * clearCells they take cell text and return new text or a row, and the caller writes the result
 * into the grid.
 */
#include "song/CellEditing.h"

#include <algorithm>
#include <climits>

#include "base/Text.h"
#include "core/InstrumentList.h"

namespace valdorin::song {

std::string toggledCell(const std::string& cell, const std::string& chosen) {
    // Clicking the same text again clears the cell; an empty cell or one holding another
    // instrument is replaced by the chosen text.
    return cell == chosen ? std::string() : chosen;
}

std::optional<std::string> steppedVolumeDigit(const std::string& cell) {
    if (cell.size() <= kVolumeDigitIndex)
        return std::nullopt;
    const char digit = cell[kVolumeDigitIndex];
    // A blank digit counts as 1, so the first step gives '2'; steps run up to 9 and then wrap to
    // 1, e.g. '9' becomes '1'.
    int step = digit == ' ' ? 1 : strToInt(std::string(1, digit));
    step += 1;
    if (step > 9)
        step = 1;
    std::string text = cell;
    text[kVolumeDigitIndex] = static_cast<char>('0' + step);
    return text;
}

TypedDigit typedVolumeDigit(const std::string& cell, const std::string& chosen, char digit) {
    // An empty cell takes the chosen text first, so one key places the instrument and sets its
    // volume; text too short for the digit slot comes back unchanged and the cursor stays.
    TypedDigit result{cell.empty() ? chosen : cell, false};
    if (result.text.size() > kVolumeDigitIndex) {
        result.text[kVolumeDigitIndex] = digit;
        result.moveCursor = true;
    }
    return result;
}

int cellJumpRow(int row, int jump, int rowCount) {
    // Summed in long long so row + jump cannot overflow; a target past the last row keeps the
    // cursor where it is, e.g. row 10, jump 4, 12 rows stays at 10.
    const long long target = static_cast<long long>(row) + jump;
    return target < rowCount ? static_cast<int>(target) : row;
}

int cellJumpFromText(std::string_view text) {
    const auto value = tryStrToInt(text);
    // Text that does not parse gives 0, and negative jumps are clamped to 0.
    return value ? std::max(*value, 0) : 0;
}

int shownPanInstrument(std::string_view chosen) {
    const int position = positionOf(chosen);
    // Positions outside 0..kKitInstruments fall back to kKitInstruments.
    if (position < 0 || position > kKitInstruments)
        return kKitInstruments;
    return position;
}

void clearCells(GridTable& grid, int left, int top, int right, int bottom) {
    // Both bounds are inclusive.
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col)
            grid.setCell(col, row, std::string());
}

}  // namespace valdorin::song
