#pragma once
// "Panning.dat": the pans of the sixteen kit instruments, kept across runs.
//
// 17 lines, one decimal number each, CR LF after every line. Line i belongs to instrument list
// entry i: line 0 (the empty entry) is always written as 0 and never read; lines 1 to 16 hold
// the pans in hundredths of a decibel (negative to the left, 0 centre).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProgramFiles.h"

namespace valdorin {

inline constexpr int kPanCount = 16;

using Pans = std::array<int, kPanCount>;  // pans[i - 1] is the pan of instrument list entry i

// The 17 lines written at close.
std::vector<std::string> panFileLines(const Pans& pans);

// The pans of a pan file's lines, and what was wrong with them.
struct PanReading {
    Pans pans{};
    // Empty when lines 1 to 16 all hold whole numbers. Otherwise one text line per bad line,
    // "<file>, line <n>: '<text>' is not a valid integer value", with n counted from 1 as a
    // text editor shows it (line 1 is the one never read).
    std::string problems;
};

// Reads lines 1 to 16, every one of them, with strToInt. A line that is not a whole number (a
// line the file does not have reads as the empty text) leaves only its own instrument centred
// and is named in `problems`; the others keep their values. Line 0 and lines after 16 are not
// read. fileName is the file as the user knows it, for the messages.
PanReading readPanLines(const std::vector<std::string>& lines, std::string_view fileName);

// The pan of instrument list entry i (1 to 16) by the same rule, raising "'%s' is not a valid
// integer value" for a bad or missing line.
int panFromLines(const std::vector<std::string>& lines, int instrument);

}  // namespace valdorin
