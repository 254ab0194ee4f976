#pragma once
// Hydrogen's drum kits as a source of sounds: the "drumkit.xml" of a Hydrogen kit read into its
// instruments and layers, and the choice of one Hydrogen instrument, and of its layer, for each
// of the sixteen kit instruments. Plain code, no file access.
//
// Texts read from the kit (names, sample file names) are UTF-8, as the kit stores them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kits/KitMaker.h"

namespace valdorin::kits {

// The most of a kit the reader takes in: a larger "drumkit.xml", or more instruments or
// layers, is refused as no kit a person made.
inline constexpr std::size_t kMaxDrumkitXmlBytes = 8 << 20;
inline constexpr std::size_t kMaxHydrogenInstruments = 1000;
inline constexpr std::size_t kMaxHydrogenLayers = 1000;  // of one instrument

struct HydrogenLayer {
    std::string file;  // relative to the kit's folder
    double min = 0.0;  // the velocities it plays, 0..1
    double max = 1.0;
    double gain = 1.0;
};

struct HydrogenInstrument {
    std::string name;
    double gain = 1.0;
    double pan = 0.0;  // -1 full left .. 1 full right
    std::optional<int> midiNote;
    std::vector<HydrogenLayer> layers;  // of every component, in file order
};

struct HydrogenKit {
    std::string name;
    std::vector<HydrogenInstrument> instruments;
};

// Reads a "drumkit.xml" (Hydrogen's kit format, old and new: pan_L/pan_R or pan, layers in
// instrument components or straight in the instrument, or one file name of an instrument).
// fileName names the file in messages. A text that is not a well-formed Hydrogen kit raises
// "Cannot import the Hydrogen kit" naming the file and the reason on a second line.
HydrogenKit readDrumkitXml(std::string_view text, std::string_view fileName);

// Whether a sample's file name stays inside the kit's folder: relative, without "..".
bool staysInKitFolder(std::string_view file);
// The file name with "." parts and doubled separators dropped ("./a//b.wav" is "a/b.wav").
std::string normalKitPath(std::string_view file);

// The layer a hit at full velocity plays: the first whose range holds 1, else the one reaching
// highest. nullopt for an instrument without layers.
std::optional<std::size_t> fullVelocityLayer(const HydrogenInstrument& instrument);

// What one kit instrument takes from the Hydrogen kit.
struct HydrogenChoice {
    std::size_t instrument = 0;  // index in HydrogenKit::instruments
    std::size_t layer = 0;       // index in its layers
};

// For slots 1..16 (index slot - 1): the Hydrogen instrument that fits, by General MIDI note
// where the kit gives real ones, otherwise by name; each Hydrogen instrument serves one slot
// at most. nullopt: no match, the slot keeps the blank sound.
std::array<std::optional<HydrogenChoice>, kMakerSlots> chooseHydrogenInstruments(
    const HydrogenKit& kit);

// The caption a slot has in the kit maker: "Kick", "ShortKick", ... "Tamb".
const char* makerSlotCaption(int slot);

// A Hydrogen pan (-1..1) in hundredths of a decibel, as the Panning track bar holds it.
int panFromHydrogen(double pan);

}  // namespace valdorin::kits
