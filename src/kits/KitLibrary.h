#pragma once
// The drum kit library's rules: what a kit file chooser's answer must be to be imported, and the
// sixteen kit instruments' volumes and pans, which kit files do not store, carried across an
// import by name. Plain code; the main window's Drum Kit Library command runs these steps.

#include <array>
#include <filesystem>
#include <string_view>

#include "base/KitModel.h"

namespace valdorin::kits {

// One kit instrument's run-time settings, in hundredths of a decibel.
struct InstrumentLevels {
    int volume = 0;
    int pan = 0;
};
// Instruments 1 to 16 of the instrument list, at index instrument - 1.
using NotedLevels = std::array<InstrumentLevels, 16>;

// The chooser's answer names a kit file to import: neither empty nor the bare extension
// ".dxg" (the name of no file).
bool isKitFileChoice(std::string_view chosen);

// Notes the volume and the pan of each kit instrument, found by name in instrument list order.
// "Wave '%s' not found" at the first instrument the kit lacks.
NotedLevels noteInstrumentLevels(TWaveCollection& kit);

// Gives each kit instrument, found by name in instrument list order, its noted volume and pan.
// "Wave '%s' not found" at the first instrument the kit lacks: those before it have theirs
// back, it and those after it keep what they had.
void restoreInstrumentLevels(TWaveCollection& kit, const NotedLevels& levels);

// Reads the kit file chosen for import into `imported`, a kit of its own, and gives its sixteen
// instruments the noted volumes and pans there. The kit in use is not touched: a file that
// cannot be read whole, or a kit lacking an instrument, leaves it as it was. "Cannot open file
// %s"; any other failure names the file: "Cannot import the drum kit %s: " and the reason.
void readImportedKit(TWaveCollection& imported, const std::filesystem::path& path,
                     const NotedLevels& levels);

// Puts the entries of `from` into `kit` in place of its own, in their order, with their names,
// sounds, pans and volumes, and leaves `from` empty. The names are given in entry order, as a
// kit file's reader gives them, so lookups by name find what they found in `from`.
void takeEntries(TWaveCollection& kit, TWaveCollection& from);

}  // namespace valdorin::kits
