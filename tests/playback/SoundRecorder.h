#pragma once
// The cell trigger's sound operations, recorded in order; fails those it is told to, as a kit
// without the entry or a slot without sound does.

#include <set>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "playback/CellTrigger.h"

namespace valdorin::playback {

class SoundRecorder : public CellSounds {
  public:
    std::vector<std::string> calls;
    std::set<int> missingKit;
    std::set<int> silentSlots;

    void setKitVolume(int instrument, int volume) override {
        if (missingKit.count(instrument))
            throw Error("Wave 'x' not found");
        calls.push_back("volume " + std::to_string(instrument) + " " + std::to_string(volume));
    }
    void playKit(int instrument) override {
        if (missingKit.count(instrument))
            throw Error("Wave 'x' not found");
        calls.push_back("play " + std::to_string(instrument));
    }
    void restartSlot(int slot) override {
        if (silentSlots.count(slot))
            throw Error("WaveStream not set");
        calls.push_back("restart " + std::to_string(slot));
    }
};

}  // namespace valdorin::playback
