#include "core/MidiNotes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/Errors.h"
#include "base/Text.h"
#include "core/InstrumentList.h"

namespace valdorin {

namespace {

constexpr std::array<int, kKitInstruments> kDrumNotes = {
    36,  // Kick
    35,  // Short Kick
    38,  // Snare
    42,  // ClsHiat: closed hi-hat
    46,  // OpHiat: open hi-hat
    48,  // Tom1: hi-mid tom
    45,  // Tom2: low tom
    49,  // Cymbol1: crash cymbal 1
    57,  // Cymbol2: crash cymbal 2
    37,  // Rimshot: side stick
    70,  // Shaker: maracas
    76,  // Block: hi wood block
    63,  // Congo: open hi conga
    56,  // Cowbell
    39,  // Crack: hand clap
    54,  // Tamb: tambourine
};

constexpr int kLoudest = 127;
constexpr int kLastStep = 9;

// Volume steps below full velocity, unrounded: 8 per decade.
double stepsBelowFull(int velocity) {
    return 8.0 * std::log10(static_cast<double>(kLoudest) / std::clamp(velocity, 1, kLoudest));
}

}  // namespace

int midiDrumNote(int kitInstrument) {
    if (!isKitInstrument(kitInstrument))
        throw Error("No drum note for instrument " + std::to_string(kitInstrument));
    return kDrumNotes[static_cast<std::size_t>(kitInstrument - 1)];
}

int midiVelocity(int volumeStep) {
    const long long v = nearInt(kLoudest * std::pow(10.0, -volumeStep / 8.0));
    return static_cast<int>(std::clamp(v, 1LL, static_cast<long long>(kLoudest)));
}

int kitInstrumentOfDrumNote(int note) {
    const auto* it = std::find(kDrumNotes.begin(), kDrumNotes.end(), note);
    return it == kDrumNotes.end() ? 0 : static_cast<int>(it - kDrumNotes.begin()) + 1;
}

int volumeStepOfVelocity(int velocity) {
    // Nearest by the velocities the steps stand for, so that every step's own velocity comes
    // back as that step.
    int best = 0;
    for (int step = 1; step <= kLastStep; ++step)
        if (std::abs(midiVelocity(step) - velocity) < std::abs(midiVelocity(best) - velocity))
            best = step;
    return best;
}

int kitVolumeOfVelocity(int velocity) {
    return static_cast<int>(nearInt(-500.0 * stepsBelowFull(velocity)));
}

}  // namespace valdorin
