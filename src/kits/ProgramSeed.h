#pragma once
// A new program directory: the start-up files the program needs, written when missing.

#include <filesystem>

namespace valdorin::kits {

// Creates in dir whatever of "power.dxg", "Blank.wav", "Panning.dat" and "temp/" is missing;
// never replaces an existing file. "power.dxg" is the default kit and "Blank.wav" the blank
// sound (DefaultKit.h).
void SeedProgramDirectory(const std::filesystem::path& dir);

}  // namespace valdorin::kits
