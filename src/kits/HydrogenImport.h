#pragma once
// Importing a Hydrogen drum kit: an ".h2drumkit" archive (a tar file, gzip-compressed) or a
// kit folder with its "drumkit.xml". The kit's description is read, an instrument chosen for
// each kit maker slot (HydrogenKit.h), and the full-velocity sample of each converted to 16-bit
// PCM at its own rate. Plain code.
//
// Nothing is unpacked to disk: an archive is read twice, once for its description and the
// names it holds, then for the samples chosen, straight into memory. Entries that leave the
// kit's folder ("..", absolute names) or are links are refused, and so is an archive that
// holds more entries or more bytes than any kit needs. Every failure raises valdorin::Error,
// "Cannot import the Hydrogen kit" with the file and the reason on a second line, before
// anything is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/KitModel.h"
#include "kits/HydrogenKit.h"
#include "kits/KitMaker.h"

namespace valdorin::kits {

// What an archive may hold at most. The defaults hold the largest kits Hydrogen's users
// share many times over; tests pass smaller ones.
struct HydrogenLimits {
    std::uint64_t totalBytes = std::uint64_t{4} << 30;  // unpacked, all entries together
    std::uint64_t entries = 20000;
    std::uint64_t sampleBytes = std::uint64_t{256} << 20;  // one sample file
};

struct HydrogenSlot {
    std::optional<HydrogenChoice> choice;
    std::optional<TKitWave> wave;  // 16-bit PCM; nullopt: the blank sound
    int rate = 0;
};

struct HydrogenImport {
    HydrogenKit kit;
    std::array<HydrogenSlot, kMakerSlots> sounds;  // slot n at index n - 1
    // The pans of the sixteen instruments, hundredths of a decibel: the chosen Hydrogen
    // instrument's pan, centre for a slot without one.
    std::array<int, kMakerSlots> pans{};
};

// Reads the kit at path: an archive, a kit folder, or the "drumkit.xml" inside one.
HydrogenImport importHydrogenKit(const std::filesystem::path& path,
                                 const HydrogenLimits& limits = {});

// One line per slot, as the import reports it: "Snare <- Snare Jazz (layer 3 of 4, 44100 Hz)",
// "Tamb <- (blank)" for a slot without a match. UTF-8.
std::vector<std::string> hydrogenMapping(const HydrogenImport& import);

// Fills the kit maker's sixteen slots from the import: each matched slot takes its sound, the
// others the blank sound (with "Blank.wav" as their source). With a temp directory, each
// imported sound is also saved there as "n.wav" and becomes the slot's source, for Play.
void fillMakerFromHydrogen(KitMaker& maker, const HydrogenImport& import, const TKitWave& blank,
                           const std::optional<std::filesystem::path>& tempDirectory);

}  // namespace valdorin::kits
