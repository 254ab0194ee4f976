// Options > Audio Output...: the devices by host API, choosing one (remembered, and played
// through at once), and the notices of a fall back in the main window's status line.

#include "app/AudioOutputWindow.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Settings.h"
#include "platform/audio/OutputDevices.h"
#include "support/AudioCapture.h"
#include "support/ScriptedOutputDevices.h"
#include "support/TempDir.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

// The one-channel "mono speaker" is absent from the listing the first test expects. The latencies
// show there in milliseconds: 0.0087 becomes 8.7 ms.
const std::vector<audio::OutputDevice> kDevices = {
    {"ALSA", "hw:0,0", 2, 0.0087, 44100, false},
    {"ALSA", "mono speaker", 1, 0.01, 8000, false},
    {"ALSA", "default", 32, 0.0116, 44100, true},
    {"JACK Audio Connection Kit", "system", 2, 0.0053, 48000, true},
};
// The key keyOf gives this device, in the form host API, colon, device name.
constexpr const char* kJack = "JACK Audio Connection Kit: system";

class AudioOutputWindowTest : public testing::WindowsFixture {
  protected:
    // Settings are written under the temp directory, and VALDORIN_AUDIO is unset so the window's
    // choice is not overridden. Both happen before the fixture starts the windows.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::unsetenv("VALDORIN_AUDIO");
        WindowsFixture::SetUp();
    }
    // The windows go first; then VALDORIN_AUDIO=null is restored for the other tests.
    void TearDown() override {
        WindowsFixture::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("VALDORIN_AUDIO", "null", 1);
    }
    // Triggers the menu action by its text, as a user would. The result is whatever window that
    // created, which the first test checks is not null.
    TAudioOutput* open() {
        for (QAction* menu : seq->menuBar()->actions())
            if (menu->text() == "&Options")
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == "Audio Output...")
                        a->trigger();
        return seq->AudioOutputWindow;
    }
    // "heading: device, device | heading: ..." as the window lists them.
    static std::string listing(const QTreeWidget& tree) {
        std::string text;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = tree.topLevelItem(i);
            // Top-level headings are separated by " | ", a heading's first child follows ": " and
            // later ones ", ".
            text += (i ? " | " : "") + top->text(0).toStdString();
            for (int j = 0; j < top->childCount(); ++j)
                text += (j ? ", " : ": ") + top->child(j)->text(0).toStdString() + " " +
                        top->child(j)->text(1).toStdString();
        }
        return text;
    }
    static QTreeWidgetItem* find(const QTreeWidget& tree, const std::string& key) {
        // The iterator walks headings and children alike; it takes a non-const tree, hence the
        // const_cast.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
            if (TAudioOutput::keyOf(*it).toStdString() == key)
                return *it;
        return nullptr;
    }
    std::string settingsText() const {
        // Reads the whole settings file so tests can compare its exact text.
        std::ifstream in(platform::settingsFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string status() const { return seq->statusBar()->currentMessage().toStdString(); }

    valdorin::testing::TempDir config;
    // The scripted device list; its opened member records each key the output opens, in order.
    audio::ScriptedOutputDevices devices{kDevices};
};

TEST_F(AudioOutputWindowTest, ListsTheHostApisAndTheirStereoDevicesWithTheDefaultSelected) {
    TAudioOutput* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Audio Output");
    EXPECT_EQ(listing(*w->Devices),
              "Default output | ALSA: hw:0,0 8.7 ms, default 11.6 ms | JACK Audio Connection "
              "Kit: system 5.3 ms");
    // With nothing chosen yet, the "Default output" entry is selected.
    EXPECT_EQ(TAudioOutput::keyOf(w->Devices->currentItem()), audio::kDefaultOutput);
    EXPECT_EQ(w->Current->text().toStdString(), "Playing through: scripted Default, 44100 Hz");
    EXPECT_FALSE(w->Override->isVisible());
    // Selecting a device shows its own latency and rate: 0.0053 s at 48000 Hz.
    w->Devices->setCurrentItem(find(*w->Devices, kJack));
    EXPECT_EQ(w->Latency->text().toStdString(), "Lowest latency 5.3 ms, at 48000 Hz");
}

TEST_F(AudioOutputWindowTest, OkPlaysThroughTheChosenDeviceAtOnceAndRemembersIt) {
    TAudioOutput* w = open();
    w->Devices->setCurrentItem(find(*w->Devices, kJack));
    w->OkButton->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(audio::currentOutputKey(), kJack);
    EXPECT_EQ(audio::outputRate(), 48000);
    // The choice is stored as the only entry of the [audio] group.
    EXPECT_EQ(settingsText(), std::string("[audio]\ndevice=") + kJack + "\n");
    // Shown again, the window selects what was chosen; Cancel changes nothing.
    open();
    EXPECT_EQ(TAudioOutput::keyOf(w->Devices->currentItem()).toStdString(), kJack);
    EXPECT_EQ(w->Current->text().toStdString(),
              "Playing through: scripted " + std::string(kJack) + ", 48000 Hz");
    w->Devices->setCurrentItem(find(*w->Devices, "ALSA: hw:0,0"));
    w->CancelButton->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(audio::currentOutputKey(), kJack);
    // A host API's heading is no device: OK leaves everything as it is.
    open();
    // Item 1 is the ALSA heading, not a device.
    w->Devices->setCurrentItem(w->Devices->topLevelItem(1));
    w->OkButton->click();
    EXPECT_EQ(audio::currentOutputKey(), kJack);
    // Only the start-up default and the chosen device were opened: neither the cancelled choice
    // nor the heading opened anything.
    EXPECT_EQ(devices.opened, (std::vector<std::string>{audio::kDefaultOutput, kJack}));
}

TEST_F(AudioOutputWindowTest, AnOutputThatFallsBackIsReportedInTheStatusLine) {
    TAudioOutput* w = open();
    w->Devices->setCurrentItem(find(*w->Devices, kJack));
    w->OkButton->click();
    // Stopping the chosen device makes the output fall back to the default; the notice's flag is
    // true here.
    audio::ScriptedOutputDevices::stopCurrentDevice();
    seq->ShowOutputNotices();
    EXPECT_EQ(status(), audio::fallbackNotice(kJack, true));
    EXPECT_EQ(audio::currentOutputKey(), audio::kDefaultOutput);
    // The choice stays: at the next start the device is asked for again, and when it is still
    // missing the notice says so.
    devices.devices.pop_back();
    // With JACK popped from the scripted list, the windows and output are torn down and started
    // again, as a new run would be.
    destroyWindows();
    audio::shutdownOutput();
    start();
    seq->ShowOutputNotices();
    EXPECT_EQ(status(), audio::fallbackNotice(kJack, false));
    EXPECT_EQ(audio::currentOutputKey(), audio::kDefaultOutput);
}

TEST_F(AudioOutputWindowTest, SaysWhenTheEnvironmentChoosesInstead) {
    ::setenv("VALDORIN_AUDIO", "null", 1);
    // The output is shut down after VALDORIN_AUDIO is set, so what the window shows next follows
    // the environment's choice.
    audio::shutdownOutput();
    TAudioOutput* w = open();
    EXPECT_TRUE(w->Override->isVisible());
    EXPECT_EQ(w->Override->text().toStdString(),
              "VALDORIN_AUDIO=null chooses the output while it is set.");
    w->Devices->setCurrentItem(find(*w->Devices, kJack));
    w->OkButton->click();
    // The empty key is the null output the environment keeps in place, even after OK.
    EXPECT_EQ(audio::currentOutputKey(), "");                        // still the null output
    EXPECT_EQ(platform::userSetting(audio::kOutputSetting), kJack);  // for later runs
}

}  // namespace
}  // namespace valdorin
