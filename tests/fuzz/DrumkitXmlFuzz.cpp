// libFuzzer target: the reader of a Hydrogen kit's "drumkit.xml" on arbitrary bytes, and the
// choice of instruments on what it reads. It either reads a kit or raises the program's
// message; whatever it reads stays within the reader's bounds, and every choice names an
// instrument and a layer the kit has. A crash, a sanitizer report, another exception or a hang
// is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Errors.h"
#include "kits/HydrogenKit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace valdorin;
    using namespace valdorin::kits;
    HydrogenKit kit;
    try {
        kit = readDrumkitXml(std::string_view(reinterpret_cast<const char*>(data), size),
                             "drumkit.xml");
    } catch (const Error& e) {
        if (std::string_view(e.what()).rfind("Cannot import the Hydrogen kit\ndrumkit.xml: ", 0) !=
            0)
            __builtin_trap();
        return 0;
    }
    if (kit.instruments.size() > kMaxHydrogenInstruments)
        __builtin_trap();
    for (const HydrogenInstrument& in : kit.instruments) {
        if (in.layers.size() > kMaxHydrogenLayers || in.pan < -1.0 || in.pan > 1.0)
            __builtin_trap();
        if (in.midiNote && (*in.midiNote < 0 || *in.midiNote > 127))
            __builtin_trap();
        for (const HydrogenLayer& layer : in.layers) {
            if (layer.file.empty())
                __builtin_trap();
            staysInKitFolder(layer.file);
        }
    }
    std::vector<bool> taken(kit.instruments.size(), false);
    for (const auto& choice : chooseHydrogenInstruments(kit)) {
        if (!choice)
            continue;
        if (choice->instrument >= kit.instruments.size() || taken[choice->instrument] ||
            choice->layer >= kit.instruments[choice->instrument].layers.size())
            __builtin_trap();
        taken[choice->instrument] = true;
    }
    return 0;
}
