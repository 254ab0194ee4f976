#pragma once
// Output devices as a test scripts them, in place of PortAudio's: a table of devices, some of
// which refuse to open, each played by a paced capture output that keeps nothing. While one
// lives, the output opens on what VALDORIN_AUDIO and the settings file ask for among them.
// UI thread only.

#include <set>
#include <string>
#include <vector>

#include "platform/audio/OutputChoice.h"

namespace valdorin::audio {

class ScriptedOutputDevices {
  public:
    explicit ScriptedOutputDevices(std::vector<OutputDevice> devices);
    ~ScriptedOutputDevices();
    ScriptedOutputDevices(const ScriptedOutputDevices&) = delete;
    ScriptedOutputDevices& operator=(const ScriptedOutputDevices&) = delete;

    std::vector<OutputDevice> devices;
    // Keys of devices that fail to open; kDefaultOutput makes the default output fail too.
    std::set<std::string> refusing;
    // The devices opened, in order, by key (kDefaultOutput for the default output).
    std::vector<std::string> opened;

    // The device of the output playing now stops taking sound, as an unplugged one does.
    static void stopCurrentDevice();

  private:
    struct Source;
    Source* source_;
};

}  // namespace valdorin::audio
