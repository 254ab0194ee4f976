// The mute and solo rule, and the compiled song with silenced channels emptied.

#include "playback/ChannelMutes.h"

#include <gmock/gmock.h>

#include "base/Errors.h"

namespace valdorin::playback {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds a ChannelMutes from two six-character flag texts, one per channel, failing the test if
// either text does not parse.
ChannelMutes mutes(std::string_view mute, std::string_view solo) {
    ChannelMutes m;
    EXPECT_TRUE(readFlagsText(mute, m.mute));
    EXPECT_TRUE(readFlagsText(solo, m.solo));
    return m;
}

// The rule: a muted channel never sounds, and once any channel is soloed only the soloed channels
// that are not muted sound. With mute "000000" and solo "010001", channels 2 and 6 sound and 1, 3,
// 4, 5 are silenced. Adding a mute on 2 leaves only 6.
TEST(ChannelMutesRule, DecidesWhichChannelsSound) {
    struct Case {
        const char* mute;
        const char* solo;
        std::vector<int> silenced;
    };
    const Case cases[] = {
        {"000000", "000000", {}},
        {"100000", "000000", {1}},
        {"101001", "000000", {1, 3, 6}},
        {"000000", "010000", {1, 3, 4, 5, 6}},
        {"000000", "010001", {1, 3, 4, 5}},
        // A muted channel stays silent when it is soloed too.
        {"010000", "010001", {1, 2, 3, 4, 5}},
        {"111111", "000000", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        const ChannelMutes m = mutes(c.mute, c.solo);
        SCOPED_TRACE(std::string(c.mute) + " " + c.solo);
        // silenced() lists the channel numbers in ascending order, and silencesAny() is true
        // exactly when that list is not empty.
        EXPECT_EQ(m.silenced(), c.silenced);
        EXPECT_EQ(m.silencesAny(), !c.silenced.empty());
        // sounds(ch) must agree with the silenced list for each of the six channels.
        for (int ch = 1; ch <= 6; ++ch)
            EXPECT_EQ(m.sounds(ch),
                      std::find(c.silenced.begin(), c.silenced.end(), ch) == c.silenced.end());
    }
}

// Builds a compiled song of 23 lines. A block is a "//" line and its tempo, followed by six lines
// per step. The first block has two steps (cells "a11" to "a26") and the second has one step ("b1"
// to "b6"). The song ends with "%%%".
std::vector<std::string> twoBlockSong() {
    std::vector<std::string> song = {"//", "60"};
    for (int step = 1; step <= 2; ++step)
        for (int c = 1; c <= 6; ++c)
            song.push_back("a" + std::to_string(step) + std::to_string(c));
    song.insert(song.end(), {"//", "90"});
    for (int c = 1; c <= 6; ++c)
        song.push_back("b" + std::to_string(c));
    song.emplace_back("%%%");
    return song;
}

TEST(SilenceChannels, EmptiesTheSilencedChannelsOfEveryBlockAndKeepsTheRest) {
    std::vector<std::string> song = twoBlockSong();
    // Channels 2 and 6 are the 2nd and 6th line of each six-line step, so "a12", "a16", "a22",
    // "a26", "b2" and "b6" become empty. The block headers and the end line are left as they are.
    silenceChannels(song, mutes("010001", "000000"));
    EXPECT_THAT(song,
                ElementsAre("//", "60", "a11", "", "a13", "a14", "a15", "", "a21", "", "a23", "a24",
                            "a25", "", "//", "90", "b1", "", "b3", "b4", "b5", "", "%%%"));
}

TEST(SilenceChannels, WithSoloKeepsOnlyTheSoloChannel) {
    std::vector<std::string> song = twoBlockSong();
    // Solo on channel 3 keeps only the 3rd line of each step.
    silenceChannels(song, mutes("000000", "001000"));
    EXPECT_THAT(song, ElementsAre("//", "60", "", "", "a13", "", "", "", "", "", "a23", "", "", "",
                                  "//", "90", "", "", "b3", "", "", "", "%%%"));
}

TEST(SilenceChannels, NothingSilencedLeavesTheSongAsItIs) {
    std::vector<std::string> song = twoBlockSong();
    // A default-constructed ChannelMutes silences nothing, so the song stays line for line the
    // same.
    silenceChannels(song, ChannelMutes{});
    EXPECT_THAT(song, ElementsAreArray(twoBlockSong()));
}

TEST(ChannelList, ReadsCommaSeparatedChannelsAndRefusesAnythingElse) {
    // Each listed channel sets its flag, and a repeated channel is accepted: "2,2,5" gives
    // "010010".
    EXPECT_EQ(flagsText(parseChannelList("1,3")), "101000");
    EXPECT_EQ(flagsText(parseChannelList("6")), "000001");
    EXPECT_EQ(flagsText(parseChannelList("2,2,5")), "010010");
    // Refused inputs include an empty list, channels outside 1 to 6, a leading or trailing comma,
    // another separator, a number of two digits, a space and a sign. Each message quotes the input
    // as given.
    for (const char* bad : {"", "0", "7", "1,", ",1", "1;3", "12", "a", "1, 3", "-1"}) {
        SCOPED_TRACE(bad);
        try {
            parseChannelList(bad);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(bad) + "' is not a list of channels 1 to 6");
        }
    }
}

TEST(SilencedCaption, NamesTheSilencedChannels) {
    // The caption is empty when nothing is silenced and says "channel" for exactly one channel.
    // Muting 1 while soloing 4 silences 1, 2, 3, 5 and 6.
    EXPECT_EQ(silencedCaption(ChannelMutes{}), "");
    EXPECT_EQ(silencedCaption(mutes("010000", "000000")), "Silenced: channel 2");
    EXPECT_EQ(silencedCaption(mutes("100000", "000100")), "Silenced: channels 1, 2, 3, 5, 6");
}

TEST(FlagsText, RefusesWhatTheCopyCannotHold) {
    std::array<bool, 6> flags{};
    // readFlagsText returns false unless the text has exactly six characters, each '0' or '1'. A
    // trailing space or a wrong length counts as a failure.
    for (const char* bad : {"", "00000", "0000000", "00200a", "11111 "})
        EXPECT_FALSE(readFlagsText(bad, flags)) << bad;
}

}  // namespace
}  // namespace valdorin::playback
