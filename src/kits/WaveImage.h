#pragma once
// The wave image: a kit entry's wave as a RIFF WAVE byte image, the form it takes inside a kit
// file and in a WAV file of its own.
//
// Every failure raises valdorin::Error with the message the user sees.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/KitModel.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

// The wave image: "RIFF", size, "WAVE", "fmt " chunk, "data" chunk, one 0x00 byte;
// nothing at all for an empty wave.
std::vector<std::uint8_t> WaveImage(const TKitWave& wave);
// Reads a wave image into the wave, replacing its contents; an image of no bytes empties it.
void ReadWaveImage(TKitWave& wave, std::span<const std::uint8_t> image);
// "Cannot open file %s" leaves the wave unchanged.
void LoadWaveFile(TKitWave& wave, const std::filesystem::path& path);
// target: SaveTarget::WorkFile for the program's own files in temp/ (fs::SaveTarget).
void SaveWaveFile(const TKitWave& wave, const std::filesystem::path& path,
                  fs::SaveTarget target = fs::SaveTarget::Document);

}  // namespace valdorin::kits
