// Which output the sound goes to: VALDORIN_AUDIO over the remembered choice, a device named by
// key or by its host API, and the default output when the one named cannot play.

#include "platform/audio/OutputChoice.h"

#include <gtest/gtest.h>

namespace valdorin::audio {
namespace {

using Kind = OutputRequest::Kind;

// One row of the precedence table: the VALDORIN_AUDIO value (nullptr meaning unset), the
// remembered choice (nullopt when none is stored), and the request the two should give.
struct RequestCase {
    const char* environment;
    std::optional<std::string> setting;
    OutputRequest expected;
};

// The rows pin the order. "null" or "NULL" in the environment gives the null output, and
// "portaudio" gives the default output whatever is remembered. Any other non-empty value is taken
// as a device name. Only an unset or empty environment lets the setting decide, and there no
// value, an empty one, "Default" or "default" gives the default output.
TEST(OutputRequestTest, TheEnvironmentOverridesTheRememberedChoice) {
    const RequestCase cases[] = {
        {nullptr, std::nullopt, {Kind::Default, ""}},
        {nullptr, "Default", {Kind::Default, ""}},
        {nullptr, "default", {Kind::Default, ""}},
        {nullptr, "", {Kind::Default, ""}},
        {nullptr, "ALSA: hw:0,0", {Kind::Named, "ALSA: hw:0,0"}},
        {"", "ALSA: hw:0,0", {Kind::Named, "ALSA: hw:0,0"}},  // set but empty counts as unset
        {"null", "ALSA: hw:0,0", {Kind::Null, ""}},
        {"NULL", std::nullopt, {Kind::Null, ""}},
        {"portaudio", "JACK Audio Connection Kit: system", {Kind::Default, ""}},
        {"jack", "ALSA: hw:0,0", {Kind::Named, "jack"}},
        {"ALSA: pulse", std::nullopt, {Kind::Named, "ALSA: pulse"}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " / " +
                     c.setting.value_or("(no setting)"));
        EXPECT_EQ(requestedOutput(c.environment, c.setting), c.expected);
    }
}

// The last field marks each host API's default output. A picked device is reported by its index in
// this list, so the order of these rows is part of what the cases below expect.
const std::vector<OutputDevice> kDevices = {
    {"ALSA", "HDA Intel PCH: ALC3246 Analog (hw:0,0)", 2, 0.0087, 44100, false},
    {"ALSA", "hdmi", 8, 0.0087, 48000, false},
    {"ALSA", "mono speaker", 1, 0.01, 8000, false},
    {"ALSA", "default", 32, 0.0087, 44100, true},
    {"JACK Audio Connection Kit", "system", 2, 0.0053, 48000, true},
};

struct PickCase {
    OutputRequest request;
    std::optional<std::size_t> expected;
};

// Names are matched against whole keys and whole host API names, without regard to letter case. A
// host API alone picks its device marked default, "jack" also finds the JACK host API, and a match
// with one channel counts as none. Default and Null requests pick nothing here.
TEST(PickOutputTest, FindsTheDeviceByKeyOrHostApiAndOnlyOneThatPlaysStereo) {
    const PickCase cases[] = {
        {{Kind::Named, "ALSA: hdmi"}, 1},
        {{Kind::Named, "alsa: HDMI"}, 1},  // letter case does not matter
        {{Kind::Named, "ALSA: HDA Intel PCH: ALC3246 Analog (hw:0,0)"}, 0},
        {{Kind::Named, "JACK Audio Connection Kit: system"}, 4},
        {{Kind::Named, "JACK Audio Connection Kit"}, 4},  // the host API: its default output
        {{Kind::Named, "jack"}, 4},
        {{Kind::Named, "ALSA"}, 3},
        {{Kind::Named, "ALSA: mono speaker"}, std::nullopt},  // one channel
        {{Kind::Named, "ALSA: hw:3,0"}, std::nullopt},        // gone
        {{Kind::Named, "OSS"}, std::nullopt},
        {{Kind::Named, "ALSA: hdm"}, std::nullopt},  // no prefix matching
        {{Kind::Default, ""}, std::nullopt},
        {{Kind::Null, ""}, std::nullopt},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.request.name);
        EXPECT_EQ(pickOutput(c.request, kDevices), c.expected);
    }
    EXPECT_EQ(pickOutput({Kind::Named, "jack"}, {}), std::nullopt);
}

// With no device marked default, the first device of that host API with two channels wins:
// /dev/dsp1 is mono, so the result is index 1 rather than 2.
TEST(PickOutputTest, AHostApiWithoutADefaultOutputGivesItsFirstStereoDevice) {
    const std::vector<OutputDevice> devices = {
        {"OSS", "/dev/dsp1", 1, 0.01, 44100, false},
        {"OSS", "/dev/dsp", 2, 0.01, 44100, false},
        {"OSS", "/dev/dsp2", 2, 0.01, 44100, false},
    };
    EXPECT_EQ(pickOutput({Kind::Named, "oss"}, devices), 1u);
}

// The flag chooses the wording: false for a device that never opened, true for one that stopped
// while playing.
TEST(OutputChoiceTest, KeysAndNoticesNameTheDevice) {
    EXPECT_EQ(deviceKey(kDevices[4]), "JACK Audio Connection Kit: system");
    EXPECT_EQ(fallbackNotice("ALSA: hw:3,0", false),
              "The audio output \"ALSA: hw:3,0\" is not available: playing through the default "
              "output");
    EXPECT_EQ(fallbackNotice("JACK Audio Connection Kit: system", true),
              "The audio output \"JACK Audio Connection Kit: system\" stopped: playing through "
              "the default output");
}

}  // namespace
}  // namespace valdorin::audio
