/*
 * Checks the pure cell-editing helpers of the song grid: toggling an instrument text in a cell,
 * stepping and typing the one-digit volume, clamped cursor jumps and their parsed counts, the
 * instrument the pan control shows for a cell, and clearing a block of cells. The expected strings
 * rely on one fixed-width layout, where the volume digit sits at index 11 between brackets and
 * texts shorter than twelve characters have no digit place. Most cases are built from
 * instrumentEntry texts and withDigit, so each expectation follows from that layout.
 */
#include "song/CellEditing.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/Errors.h"
#include "core/InstrumentList.h"

namespace valdorin::song {
namespace {

// Two different kit entries of the same width, so putting one over the other tests a replacement
// rather than a clear.
const std::string kKick = instrumentEntry(1);   // "Kick      [ ]"
const std::string kSnare = instrumentEntry(3);  // "Snare     [ ]"

// Works on a copy and overwrites only the volume place; the text must be at least
// kVolumeDigitIndex + 1 characters long, because operator[] does no bounds check.
std::string withDigit(std::string text, char digit) {
    text[kVolumeDigitIndex] = digit;
    return text;
}

// toggledCell returns an empty text only when the cell equals the chosen text byte for byte; in
// every other case it returns the chosen text, so an empty choice over a kick also gives an empty
// cell.
TEST(ToggledCell, EmptiesOnlyAnExactMatch) {
    EXPECT_EQ(toggledCell(kKick, kKick), "");
    EXPECT_EQ(toggledCell("", ""), "");
    EXPECT_EQ(toggledCell(kKick, ""), "");
    EXPECT_EQ(toggledCell("", kKick), kKick);
    EXPECT_EQ(toggledCell(kSnare, kKick), kKick);
    // The volume digit counts: a kick at digit 5 is overwritten, resetting the digit.
    EXPECT_EQ(toggledCell(withDigit(kKick, '5'), kKick), kKick);
    // So does letter case.
    EXPECT_EQ(toggledCell("sample3", "Sample3"), "Sample3");
}

// A blank digit place counts as one: starting from the blank kick, ten steps give 2 to 9, then 1,
// then 2. Only the digit changes, because the first eleven characters and the closing bracket are
// checked on every step. A 0 steps to 1.
TEST(SteppedVolumeDigit, CyclesTwoToNineThenOneAndNeverBlankOrZero) {
    std::string text = kKick;
    std::string digits;
    for (int i = 0; i < 10; ++i) {
        text = steppedVolumeDigit(text).value();
        digits += text[kVolumeDigitIndex];
        EXPECT_EQ(text.substr(0, 11), kKick.substr(0, 11));
        EXPECT_EQ(text.substr(12), "]");
    }
    EXPECT_EQ(digits, "2345678912");
    EXPECT_EQ(steppedVolumeDigit(withDigit(kKick, '0')), withDigit(kKick, '1'));
}

// The texts up to eleven characters long, including the ten- and eleven-character digit strings,
// return no value. A twelve-character text whose last character is a space steps like a blank
// place and gets 2.
TEST(SteppedVolumeDigit, LeavesTextsWithoutADigitPlace) {
    for (const std::string text : {"", "Sample3", "Sample32", "Kick", "0123456789", "01234567890"})
        EXPECT_EQ(steppedVolumeDigit(text), std::nullopt) << text;
    // Exactly twelve characters is enough.
    EXPECT_EQ(steppedVolumeDigit("abcdefghijk "), "abcdefghijk2");
}

// Any character at the digit place that is neither a digit nor a space raises the invalid-integer
// Error, quoting that character. A tab is not treated like a space.
TEST(SteppedVolumeDigit, ANonDigitRaisesTheInvalidNumberError) {
    for (char c : {'x', '-', '+', '\t'}) {
        try {
            steppedVolumeDigit(withDigit(kKick, c));
            ADD_FAILURE() << "no error for " << c;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(1, c) + "' is not a valid integer value");
        }
    }
}

// The 0 is excluded, and the characters on either side of the digit range in ASCII, '/' and ':',
// are tested so both bounds are checked.
TEST(TypedVolumeDigit, OnlyOneToNineAreDigitKeys) {
    for (char c = '1'; c <= '9'; ++c)
        EXPECT_TRUE(isVolumeDigitKey(c)) << c;
    for (char c : {'0', ' ', 'a', '\r', '\x7f', '/', ':'})
        EXPECT_FALSE(isVolumeDigitKey(c)) << c;
}

// typedVolumeDigit starts from the cell's text, or from the chosen text when the cell is empty. It
// writes the key into the digit place only when that text has twelve or more characters, and only
// then asks for the cursor to move. So Sample2 in the cell wins over a chosen kick and stays
// unchanged.
TEST(TypedVolumeDigit, FollowsTheCellAndTheChosenText) {
    struct Case {
        std::string cell, chosen;
        std::string text;
        bool moves;
    } cases[] = {
        {"", kSnare, withDigit(kSnare, '7'), true},     // the chosen instrument goes in
        {kSnare, kKick, withDigit(kSnare, '7'), true},  // only the digit changes
        {withDigit(kKick, '3'), kKick, withDigit(kKick, '7'), true},
        {"", "Sample2", "Sample2", false},  // no digit place
        {"Sample2", kKick, "Sample2", false},
        {"", "", "", false},                             // nothing chosen
        {"", "0123456789", "0123456789", false},         // 10 characters: unchanged
        {"", "0123456789A", "0123456789A", false},       // 11 characters: unchanged
        {"", "0123456789AB", "0123456789A7", true},      // 12: the digit is the last
        {"", "Kick      [5]x", "Kick      [7]x", true},  // any longer typed text
    };
    // Both fields are checked for every case, and the cell and choice are streamed so a failure
    // names its row.
    for (const Case& c : cases) {
        const TypedDigit typed = typedVolumeDigit(c.cell, c.chosen, '7');
        EXPECT_EQ(typed.text, c.text) << c.cell << " / " << c.chosen;
        EXPECT_EQ(typed.moveCursor, c.moves) << c.cell << " / " << c.chosen;
    }
}

// cellJumpRow moves to row + jump only when the result stays below the row count: 13 + 4 = 17 < 18
// moves, while 14 + 4 = 18 and 2 + 1 = 3 each reach the count, so the row stays.
TEST(CellJumpRow, MovesOnlyWithinTheRowCount) {
    EXPECT_EQ(cellJumpRow(13, 4, 18), 17);
    EXPECT_EQ(cellJumpRow(14, 4, 18), 14);
    EXPECT_EQ(cellJumpRow(5, 0, 18), 5);
    EXPECT_EQ(cellJumpRow(2, 1, 3), 2);
    EXPECT_EQ(cellJumpRow(17, INT_MAX, 18), 17);  // no overflow into a negative row
}

// Only non-negative numbers that fit an int are accepted; an empty text, a lone minus, a negative
// value or a value beyond INT_MAX all give 0, while INT_MAX itself parses.
TEST(CellJumpFromText, NegativeAndNonNumbersGiveZero) {
    EXPECT_EQ(cellJumpFromText("4"), 4);
    EXPECT_EQ(cellJumpFromText("0"), 0);
    EXPECT_EQ(cellJumpFromText("-3"), 0);
    EXPECT_EQ(cellJumpFromText(""), 0);
    EXPECT_EQ(cellJumpFromText("-"), 0);
    EXPECT_EQ(cellJumpFromText("99999999999"), 0);
    EXPECT_EQ(cellJumpFromText("2147483647"), INT_MAX);
}

// An empty cell gives 0, and a text equal to a kit entry without regard to case gives that entry's
// number. Any other text gives 16, including short names and a kit entry whose digit has been set.
TEST(ShownPanInstrument, FallsBackToTheLastKitInstrument) {
    EXPECT_EQ(shownPanInstrument(""), 0);
    EXPECT_EQ(shownPanInstrument(kKick), 1);
    EXPECT_EQ(shownPanInstrument("SNARE     [ ]"), 3);
    EXPECT_EQ(shownPanInstrument(instrumentEntry(16)), 16);
    EXPECT_EQ(shownPanInstrument("Sample5"), 16);
    EXPECT_EQ(shownPanInstrument("Sample32"), 16);
    EXPECT_EQ(shownPanInstrument("Kick"), 16);
    EXPECT_EQ(shownPanInstrument(withDigit(kKick, '4')), 16);  // a digit makes it another text
}

// Fills 70 rows, although the row count is only 10, to show that clearCells works on stored cells
// whatever the row count is, and that it leaves the row count alone.
TEST(ClearCells, EmptiesTheBlockOnlyAndReachesHiddenRows) {
    GridTable grid;
    grid.setRowCount(10);
    for (int r = 0; r < 70; ++r)
        for (int c = 0; c < GridTable::kColumns; ++c)
            grid.setCell(c, r, "x");
    clearCells(grid, 1, 2, GridTable::kColumns - 1, kLastClearedRow);
    for (int r = 0; r < 70; ++r)
        for (int c = 0; c < GridTable::kColumns; ++c) {
            // The cleared block is inclusive on both ends: columns 1 through the last and rows 2
            // through kLastClearedRow. Column 0, rows 0 and 1, and every row after kLastClearedRow
            // keep their x.
            const bool cleared = c >= 1 && r >= 2 && r <= kLastClearedRow;
            EXPECT_EQ(grid.cell(c, r), cleared ? "" : "x") << c << "," << r;
        }
    EXPECT_EQ(grid.rowCount(), 10);
}

}  // namespace
}  // namespace valdorin::song
