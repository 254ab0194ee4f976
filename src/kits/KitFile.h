#pragma once
// The kit file (*.dxg): a resource header and an object image holding the kit's entries, each
// with its name and its wave image.
//
// Every failure raises valdorin::Error with the message the user sees.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/KitModel.h"

namespace valdorin::kits {

// "Cannot open file %s" (the path as passed) leaves the kit unchanged; after that the kit is
// emptied and holds what was read before any later error. A kit of more than 65536 entries,
// more than any kit can use, is refused when the reader reaches entry 65537: "Kit file %s holds
// more than 65536 entries, more than any kit can use" (from bytes: "The kit holds ...").
void ReadKitFile(TWaveCollection& kit, const std::filesystem::path& path);
// Writes beside the file and renames over it: a failed write leaves the old file whole.
void WriteKitFile(const TWaveCollection& kit, const std::filesystem::path& path);
// The kit file's bytes, as WriteKitFile writes them; and reading from bytes in memory.
std::vector<std::uint8_t> KitFileImage(const TWaveCollection& kit);
void ReadKitImage(TWaveCollection& kit, std::span<const std::uint8_t> bytes);

}  // namespace valdorin::kits
