/*
 * Turns what is asked for into one device, matching all names without regard to letter case.
 * requestedOutput gives a set, non-empty VALDORIN_AUDIO priority over the remembered setting and
 * yields a Null, Default or Named request. pickOutput resolves a Named request against the device
 * list: an exact key first, else a host API named in full or by its first word. fallbackNotice
 * builds the status line text for either kind of fall back.
 */
#include "platform/audio/OutputChoice.h"

#include <algorithm>
#include <cctype>

namespace valdorin::audio {

namespace {

// Lengths must match first, so "ALSA" equals "alsa" but not "ALS"; the cast to unsigned char keeps
// tolower defined for bytes above 127.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Everything before the first space, or the whole text when there is none: "JACK Audio Connection
// Kit" gives "JACK".
std::string firstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

}  // namespace

std::string deviceKey(const OutputDevice& device) {
    return device.hostApi + ": " + device.name;
}

OutputRequest requestedOutput(const char* environment, const std::optional<std::string>& setting) {
    if (environment != nullptr && *environment != '\0') {
        const std::string value = environment;
        if (sameText(value, "null"))
            return {OutputRequest::Kind::Null, {}};
        if (sameText(value, "portaudio") || sameText(value, kDefaultOutput))
            return {OutputRequest::Kind::Default, {}};
        return {OutputRequest::Kind::Named, value};
    }
    // An empty setting counts as the default output, just like a missing one.
    if (!setting || setting->empty() || sameText(*setting, kDefaultOutput))
        return {OutputRequest::Kind::Default, {}};
    return {OutputRequest::Kind::Named, *setting};
}

std::optional<std::size_t> pickOutput(const OutputRequest& request,
                                      const std::vector<OutputDevice>& devices) {
    if (request.kind != OutputRequest::Kind::Named)
        return std::nullopt;
    const auto plays = [](const OutputDevice& d) { return d.channels >= 2; };
    // An exact key match ends the search: if that device has fewer than two channels the result is
    // nullopt, with no fall back to a host API match.
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (sameText(deviceKey(devices[i]), request.name))
            return plays(devices[i]) ? std::optional(i) : std::nullopt;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const OutputDevice& d = devices[i];
        if (!plays(d) ||
            !(sameText(d.hostApi, request.name) || sameText(firstWord(d.hostApi), request.name)))
            continue;
        // The API's default output wins at once; otherwise the first playable device in list order
        // is kept.
        if (d.apiDefault)
            return i;
        if (!first)
            first = i;
    }
    return first;
}

std::string fallbackNotice(const std::string& what, bool stopped) {
    return "The audio output \"" + what + (stopped ? "\" stopped" : "\" is not available") +
           ": playing through the default output";
}

}  // namespace valdorin::audio
