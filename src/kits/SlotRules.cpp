/*
 * Small rules shared by the sample slots: pitch from semitone offsets, the empty-slot test, where
 * a slot's file lies, the picker's button rows and the program's title text.
 */
#include "kits/SlotRules.h"

#include <cmath>
#include <limits>

#include "base/Text.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

int semitoneFrequency(int basePitchHz, int offsetCents) {
    const double hz = basePitchHz * std::pow(2.0, offsetCents / 1200.0);
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    // Comparisons with NaN are false, so NaN also lands here.
    if (!(hz < kMax))
        return std::numeric_limits<int>::max();  // also catches infinity
    if (!(hz > kMin))
        return std::numeric_limits<int>::min();
    return static_cast<int>(nearInt(hz));
}

bool isEmptySlot(std::string_view fileName) {
    // Only the name part counts, and it must match kBlankWav exactly, so that name in any
    // directory is empty but a different letter case is not.
    return fileNamePart(fileName) == kBlankWav;
}

std::filesystem::path slotFilePath(const std::filesystem::path& programDirectory,
                                   std::string_view fileName) {
    if (fileName == kBlankWav) {
        if (auto found = fs::findCaseBlind(programDirectory, kBlankWav))
            return *found;
        return programDirectory / kBlankWav;
    }
    const std::filesystem::path path = fs::pathFromText(fileName);
    return path.is_absolute() ? path : programDirectory / path;
}

int pickerSlotTop(int slot) {
    // Rows are 25 pixels apart, with 6 more after every fourth slot: slot 1 is at 0, slot 4 at 75
    // and slot 5 at 106.
    return (slot - 1) * 25 + (slot - 1) / 4 * 6;
}

namespace {

// Windows-1252 small letter of c, or c itself.
char smallLetter(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char>(c + 0x20);
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return static_cast<char>(c + 0x10);
    if (c == 0x9F)
        return static_cast<char>(0xFF);
    return ch;
}

}  // namespace

std::string applicationTitle(std::string_view programFile) {
    std::string name = fileNamePart(programFile);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    // Starts at 1, so the first letter keeps its case: "MYPROG.EXE" becomes "Myprog".
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = smallLetter(name[i]);
    return name;
}

}  // namespace valdorin::kits
