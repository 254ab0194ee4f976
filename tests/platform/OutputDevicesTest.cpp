// Choosing the output among devices: the remembered choice, the fall back to the default
// output when the one chosen cannot open or stops, and a reopen that waits for silence.

#include "platform/audio/OutputDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Settings.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundDevice.h"
#include "support/AudioCapture.h"
#include "support/ScriptedOutputDevices.h"
#include "support/TempDir.h"

namespace valdorin::audio {
namespace {

// JACK runs at 48000 and the ALSA devices at 44100, so outputRate tells which device opened.
const std::vector<OutputDevice> kDevices = {
    {"ALSA", "hw:0,0", 2, 0.0087, 44100, false},
    {"ALSA", "default", 32, 0.0087, 44100, true},
    {"JACK Audio Connection Kit", "system", 2, 0.0053, 48000, true},
};
constexpr const char* kJack = "JACK Audio Connection Kit: system";

// Each test writes the remembered choice into a settings file under its own temporary
// configuration folder. VALDORIN_AUDIO is unset so that only the setting decides; TearDown sets it
// to "null" so that code running after the fixture opens no device.
class OutputDevicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::unsetenv("VALDORIN_AUDIO");
    }
    void TearDown() override {
        setTimersRunning(false);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("VALDORIN_AUDIO", "null", 1);
    }
    void remember(const std::string& key) { platform::setUserSetting(kOutputSetting, key); }
    // Opens the output afresh, as a program that starts does.
    std::vector<std::string> start() {
        shutdownOutput();
        // The key returned here is not used; pollOutput's notices are what start() returns, and
        // they are empty when the chosen output opened.
        currentOutputKey();
        return pollOutput();
    }

    valdorin::testing::TempDir config;
    // The scripted devices record the keys opened, in order, and refuse any key placed in
    // refusing.
    ScriptedOutputDevices devices{kDevices};
};

TEST_F(OutputDevicesTest, TheRememberedDeviceOpensAtItsOwnRate) {
    remember(kJack);
    EXPECT_EQ(start(), std::vector<std::string>{});
    EXPECT_EQ(devices.opened, std::vector<std::string>{kJack});
    EXPECT_EQ(currentOutputKey(), kJack);
    EXPECT_EQ(outputRate(), 48000);
    EXPECT_EQ(outputDevices().size(), kDevices.size());
}

TEST_F(OutputDevicesTest, WithoutAChoiceTheDefaultOutputOpens) {
    EXPECT_EQ(start(), std::vector<std::string>{});
    EXPECT_EQ(devices.opened, std::vector<std::string>{kDefaultOutput});
    EXPECT_EQ(outputRate(), 44100);
}

// A device that is gone, a device that refuses and a host API that is not there all give the
// default output and one notice with the "not available" wording.
TEST_F(OutputDevicesTest, AChosenDeviceThatCannotPlayGivesTheDefaultOutputWithANotice) {
    struct Case {
        const char* remembered;
        bool refuses;  // the device is there but will not open
        const char* description;
    };
    const Case cases[] = {
        {"ALSA: hw:3,0", false, "a device that is gone"},
        {"ALSA: hw:0,0", true, "a device that refuses"},
        {"OSS", false, "a host API that is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The fixture's devices persist across the loop, so the refusals and opens of one case are
        // cleared before the next.
        devices.refusing.clear();
        devices.opened.clear();
        if (c.refuses)
            devices.refusing.insert(c.remembered);
        remember(c.remembered);
        EXPECT_EQ(start(), std::vector<std::string>{fallbackNotice(c.remembered, false)});
        EXPECT_EQ(devices.opened, std::vector<std::string>{kDefaultOutput});
        EXPECT_EQ(currentOutputKey(), kDefaultOutput);
        EXPECT_FALSE(SoundDevice::OutputIsNull());
    }
}

// When the default output also refuses, the null output plays, the key is empty and the notice
// about the chosen device still comes. Choosing the default itself adds no notice when it fails.
TEST_F(OutputDevicesTest, WhenNothingOpensTheNullOutputPlaysAndTheNoticeStays) {
    remember("ALSA: hw:0,0");
    devices.refusing = {"ALSA: hw:0,0", kDefaultOutput};
    EXPECT_EQ(start(), std::vector<std::string>{fallbackNotice("ALSA: hw:0,0", false)});
    EXPECT_TRUE(SoundDevice::OutputIsNull());
    EXPECT_EQ(currentOutputKey(), "");
    // A default output that does not open, with nothing chosen, is silent as ever.
    remember(kDefaultOutput);
    EXPECT_EQ(start(), std::vector<std::string>{});
    EXPECT_TRUE(SoundDevice::OutputIsNull());
}

TEST_F(OutputDevicesTest, TheEnvironmentOverridesTheChoice) {
    remember(kJack);
    ::setenv("VALDORIN_AUDIO", "null", 1);
    EXPECT_EQ(start(), std::vector<std::string>{});
    EXPECT_TRUE(devices.opened.empty());
    EXPECT_TRUE(SoundDevice::OutputIsNull());
    ::setenv("VALDORIN_AUDIO", "portaudio", 1);
    start();
    EXPECT_EQ(currentOutputKey(), kDefaultOutput);
    ::setenv("VALDORIN_AUDIO", "jack", 1);
    // "jack" names the JACK host API, and it wins over this remembered ALSA device.
    remember("ALSA: hw:0,0");
    start();
    EXPECT_EQ(currentOutputKey(), kJack);
}

// The stop is seen at the next poll, which reopens the default output at 44100 and gives the
// "stopped" notice only once.
TEST_F(OutputDevicesTest, ADeviceThatStopsIsReplacedByTheDefaultOutputWithANotice) {
    remember(kJack);
    start();
    EXPECT_EQ(pollOutput(), std::vector<std::string>{});  // nothing happened
    ScriptedOutputDevices::stopCurrentDevice();
    EXPECT_EQ(pollOutput(), std::vector<std::string>{fallbackNotice(kJack, true)});
    EXPECT_EQ(currentOutputKey(), kDefaultOutput);
    EXPECT_EQ(outputRate(), 44100);
    EXPECT_EQ(pollOutput(), std::vector<std::string>{});  // said once
    EXPECT_EQ(devices.opened, (std::vector<std::string>{kJack, kDefaultOutput}));
}

// While the timers run, a reopen waits and a poll leaves the old output in place. The first poll
// after the timers stop makes the switch, with no notice.
TEST_F(OutputDevicesTest, ANewChoiceWaitsWhilePlaybackRuns) {
    start();
    remember(kJack);
    setTimersRunning(true);
    reopenOutput();
    EXPECT_EQ(currentOutputKey(), kDefaultOutput);
    pollOutput();
    EXPECT_EQ(currentOutputKey(), kDefaultOutput);
    setTimersRunning(false);
    EXPECT_EQ(pollOutput(), std::vector<std::string>{});
    EXPECT_EQ(currentOutputKey(), kJack);
    // Quiet at once: the choice is made in the call.
    remember("ALSA: hw:0,0");
    reopenOutput();
    EXPECT_EQ(currentOutputKey(), "ALSA: hw:0,0");
    EXPECT_EQ(devices.opened, (std::vector<std::string>{kDefaultOutput, kJack, "ALSA: hw:0,0"}));
}

}  // namespace
}  // namespace valdorin::audio
