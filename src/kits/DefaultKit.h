#pragma once
// The default kit, synthesized: sixteen drum sounds at 44100 Hz, 16-bit, and the blank sound.
// ProgramSeed.h writes them into a new program directory.

#include <cstdint>
#include <vector>

#include "base/KitModel.h"

namespace valdorin::kits {

// Fills the kit with an unnamed placeholder entry 0 holding silence and entries 1 to 16 named
// as instrument list entries 1 to 16.
void BuildDefaultKit(TWaveCollection& kit);

// A short silent 44100 Hz 16-bit stereo WAV file, the empty-slot sound.
std::vector<std::uint8_t> BlankWavBytes();

}  // namespace valdorin::kits
