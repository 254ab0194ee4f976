#pragma once
// Which output the sound goes to: the rule that turns VALDORIN_AUDIO, the user's remembered
// choice ("[audio] device=" in the settings file) and the devices there are into one device,
// and the notices of a fall back to the default output. Plain code: PortAudio's device list
// is turned into OutputDevice entries by the sound platform.

#include <optional>
#include <string>
#include <vector>

namespace valdorin::audio {

// The settings key of the chosen output, and its value for the system's default output.
inline constexpr const char* kOutputSetting = "audio/device";
inline constexpr const char* kDefaultOutput = "Default";

struct OutputDevice {
    std::string hostApi;      // "ALSA", "JACK Audio Connection Kit", "OSS"
    std::string name;         // "default", "hw:0,0", "system"
    int channels = 0;         // output channels
    double lowLatency = 0;    // the lowest output latency the device reports, in seconds
    double rate = 0;          // its default rate (a JACK server's own rate), frames per second
    bool apiDefault = false;  // the default output of its host API
};

// How a device is named in the settings file, in VALDORIN_AUDIO and in the window:
// "ALSA: hw:0,0".
std::string deviceKey(const OutputDevice& device);

// What the program is asked to play through.
struct OutputRequest {
    enum class Kind { Null, Default, Named };
    Kind kind = Kind::Default;
    std::string name;  // Named: a device key, or the name of a host API
    bool operator==(const OutputRequest&) const = default;
};

// VALDORIN_AUDIO (nullptr or empty when unset) overrides the remembered choice: "null" is the
// null output, "portaudio" and "default" the default output, any other value a device or host
// API by name. Unset, the setting says: missing or "Default" is the default output, anything
// else a device by name.
OutputRequest requestedOutput(const char* environment, const std::optional<std::string>& setting);

// The device a request names among `devices`: the device whose key it is (letter case
// ignored), or for a host API's name ("JACK Audio Connection Kit", or its first word, "jack")
// that API's default output, else its first device with two channels. A device with fewer
// than two output channels cannot play. nullopt when none fits, or for the default output.
std::optional<std::size_t> pickOutput(const OutputRequest& request,
                                      const std::vector<OutputDevice>& devices);

// The status line's notice when the output asked for cannot be had: "The audio output
// \"ALSA: hw:1,0\" is not available: playing through the default output". `stopped`: it was
// playing and stopped (a JACK server that went away, a device unplugged).
std::string fallbackNotice(const std::string& what, bool stopped);

}  // namespace valdorin::audio
