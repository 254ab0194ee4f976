/*
 * Decides which of the six channels sound, and applies that decision to playback text. sounds is
 * the single rule; silencesAny and silenced scan channels 1 to kMuteChannels through it,
 * silenceChannels empties the cell lines of the silenced channels in a compiled song, and
 * silencedCaption builds the window's text from silenced. parseChannelList reads a command-line
 * list, and flagsText with readFlagsText write and read the six-character form.
 */
#include "playback/ChannelMutes.h"

#include <algorithm>

#include "base/Errors.h"
#include "core/CompiledSong.h"

namespace valdorin::playback {

bool ChannelMutes::anySolo() const {
    return std::find(solo.begin(), solo.end(), true) != solo.end();
}

// anySolo is found anew on each call. With channel 2 soloed and muted, channel 2 is silent by its
// mute and every other channel by the solo, so nothing sounds.
bool ChannelMutes::sounds(int channel) const {
    if (channel < 1 || channel > kMuteChannels)
        return true;
    const auto i = static_cast<std::size_t>(channel - 1);
    return !mute[i] && (!anySolo() || solo[i]);
}

bool ChannelMutes::silencesAny() const {
    for (int c = 1; c <= kMuteChannels; ++c)
        if (!sounds(c))
            return true;
    return false;
}

std::vector<int> ChannelMutes::silenced() const {
    std::vector<int> out;
    for (int c = 1; c <= kMuteChannels; ++c)
        if (!sounds(c))
            out.push_back(c);
    return out;
}

void silenceChannels(std::vector<std::string>& compiled, const ChannelMutes& mutes) {
    // With nothing silenced the song is left untouched, without a walk over its lines.
    if (!mutes.silencesAny())
        return;
    // Cell lines count from each block's start: its first line is channel 1.
    int cellIndex = 0;
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        // Lines after the end line are never changed.
        if (compiled[i] == kEndLine)
            return;
        if (compiled[i] == kTempoMark) {
            // The tempo line after each "//" is stepped over, so it is neither counted as a cell
            // nor cleared, and the count starts again for the next block.
            ++i;  // the tempo line
            cellIndex = 0;
            continue;
        }
        if (!mutes.sounds(cellIndex % kRowCells + 1))
            compiled[i].clear();
        ++cellIndex;
    }
}

std::array<bool, kMuteChannels> parseChannelList(std::string_view text) {
    std::array<bool, kMuteChannels> flags{};
    auto fail = [&]() -> void {
        throw Error("'" + std::string(text) + "' is not a list of channels 1 to " +
                    std::to_string(kMuteChannels));
    };
    if (text.empty())
        fail();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Each item must be exactly one digit from '1' to the channel count; an empty text, an
        // empty item such as in "1,,3", or a trailing comma all fail.
        if (item.size() != 1 || item[0] < '1' || item[0] > '0' + kMuteChannels)
            fail();
        // "1,3" sets elements 0 and 2; a repeated channel such as "2,2" just sets its element
        // again.
        flags[static_cast<std::size_t>(item[0] - '1')] = true;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return flags;
}

std::string silencedCaption(const ChannelMutes& mutes) {
    const std::vector<int> channels = mutes.silenced();
    if (channels.empty())
        return {};
    std::string text = channels.size() == 1 ? "Silenced: channel " : "Silenced: channels ";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(channels[i]);
    }
    return text;
}

// One character per channel, channel 1 first: mute on channels 1 and 3 gives "101000".
std::string flagsText(const std::array<bool, kMuteChannels>& flags) {
    std::string text;
    for (bool on : flags)
        text += on ? '1' : '0';
    return text;
}

// Returns false for a text of the wrong length or with another character; when it fails partway,
// the elements before that character have already been written.
bool readFlagsText(std::string_view text, std::array<bool, kMuteChannels>& flags) {
    if (text.size() != flags.size())
        return false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (text[i] != '0' && text[i] != '1')
            return false;
        flags[i] = text[i] == '1';
    }
    return true;
}

}  // namespace valdorin::playback
