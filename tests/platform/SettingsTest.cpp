/*
 * Tests that user settings are kept in settings.ini inside a valdorin folder under XDG_CONFIG_HOME
 * and are addressed as "section/key". A write replaces a key's value in place, adds a new key at
 * the end of its section and a new section at the end of the file, and keeps every other line as
 * it was written. A missing file reads as no setting; a path that cannot be read as a file also
 * reads as no setting, but a write to it throws.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace valdorin::platform {
namespace {

// Pointing XDG_CONFIG_HOME at a temporary folder keeps each test away from the real configuration.
class UserSettings : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    std::string text() const {
        std::ifstream in(dir.path() / "valdorin" / "settings.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    valdorin::testing::TempDir dir;
};

TEST_F(UserSettings, LiveUnderTheConfigurationFolderAndComeBack) {
    EXPECT_EQ(settingsFile(), dir.path() / "valdorin" / "settings.ini");
    EXPECT_EQ(userSetting("midi/input"), std::nullopt);  // no file yet
    setUserSetting("midi/input", "Pad: Pads 1");
    setUserSetting("audio/device", "ALSA: default");
    setUserSetting("midi/input", "All");
    EXPECT_EQ(userSetting("midi/input"), "All");
    EXPECT_EQ(userSetting("audio/device"), "ALSA: default");
    EXPECT_EQ(userSetting("audio/input"), std::nullopt);
    // "input" was set twice but stays a single line, holding the newer value.
    EXPECT_EQ(text(), "[midi]\ninput=All\n\n[audio]\ndevice=ALSA: default\n");
}

TEST_F(UserSettings, KeepWhatTheyDoNotKnowAndAddToTheRightSection) {
    std::filesystem::create_directories(dir.path() / "valdorin");
    std::ofstream(dir.path() / "valdorin" / "settings.ini")
        << "; written by hand\n[midi]\nthru=false\n\n[other]\nx=1\n";
    setUserSetting("midi/input", "24:0");
    EXPECT_EQ(text(), "; written by hand\n[midi]\nthru=false\ninput=24:0\n\n[other]\nx=1\n");
    EXPECT_EQ(userSetting("other/x"), "1");
}

TEST_F(UserSettings, AnUnreadableFileCountsAsNoSetting) {
    std::filesystem::create_directories(dir.path() / "valdorin" / "settings.ini");  // a folder
    EXPECT_EQ(userSetting("midi/input"), std::nullopt);
    EXPECT_THROW(setUserSetting("midi/input", "All"), std::exception);
}

}  // namespace
}  // namespace valdorin::platform
