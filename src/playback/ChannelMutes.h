#pragma once
// Mute and solo of the six channels: the one rule that decides whether a channel's cells sound.
// Pattern and song playback ask it for each cell they trigger; the render and the MIDI export
// apply it to the compiled song before they read it, by emptying the cells of the silenced
// channels, so that a render with a muted channel is the render of the song without that
// channel's cells. Nothing is silenced by default, and then nothing changes anywhere.
//
// Mute and solo are no part of pattern or song files. Plain code: any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/GridTable.h"

namespace valdorin::playback {

inline constexpr int kMuteChannels = GridTable::kChannels;

struct ChannelMutes {
    // Channel c (1 to 6) is element c - 1.
    std::array<bool, kMuteChannels> mute{};
    std::array<bool, kMuteChannels> solo{};

    // The rule: a muted channel is silent; while any channel is soloed, only soloed channels
    // sound. A channel outside 1..6 sounds.
    bool sounds(int channel) const;
    bool anySolo() const;
    // Some channel is silenced by the rule.
    bool silencesAny() const;
    // The silenced channels, in increasing order.
    std::vector<int> silenced() const;

    friend bool operator==(const ChannelMutes&, const ChannelMutes&) = default;
};

// Empties, in a compiled song, the cell lines of the channels the rule silences. The "//" and
// tempo lines and the end line stay; a song with nothing silenced is left as it is.
void silenceChannels(std::vector<std::string>& compiled, const ChannelMutes& mutes);

// A list of channels as the command line gives it, "1,3": numbers 1 to 6 separated by commas.
// Raises Error("'<text>' is not a list of channels 1 to 6") for anything else.
std::array<bool, kMuteChannels> parseChannelList(std::string_view text);

// What the Render window says of the silenced channels: "Silenced: channel 2" or
// "Silenced: channels 1, 3"; empty when none is.
std::string silencedCaption(const ChannelMutes& mutes);

// Mute and solo as the recovery copy writes them: six characters, "1" for on and "0" for off,
// channel 1 first; and back, false for any other text.
std::string flagsText(const std::array<bool, kMuteChannels>& flags);
bool readFlagsText(std::string_view text, std::array<bool, kMuteChannels>& flags);

}  // namespace valdorin::playback
