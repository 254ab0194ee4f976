// The main window through a real JACK server: run by tests/app/jack_playback.sh, which starts a
// private server (dummy backend, 48000 Hz, 256-frame periods) and names it here; skipped
// otherwise. Valdorin must be the client "Valdorin" with two ports on the system playback
// ports, run at the server's rate and period, play a pattern whose steps jack_rec finds one
// step interval apart in frames at 48000 Hz, with the kit's 44100 Hz sound converted to that
// rate; and when the server stops, fall back to the default output and say so.

#include <QCheckBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "core/InstrumentList.h"
#include "core/Sequencer.h"
#include "core/StringGrid.h"
#include "platform/AudioTestSupport.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "platform/audio/OutputDevices.h"
#include "support/AudioCapture.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/WindowsFixture.h"

extern char** environ;

namespace valdorin {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
constexpr const char* kJack = "JACK Audio Connection Kit: system";
constexpr int kServerRate = 48000;
constexpr int kPulseFrames = 441;  // 10 ms at the kit's 44100 Hz
constexpr int kStepFrames = 5760;  // 120 ms at the server's rate

std::string commandOutput(const char* command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
    std::array<char, 512> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        text += buffer.data();
    return text;
}

// The left channel of a sound file, in -1..1.
std::vector<float> leftChannel(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels < 1)
        return {};
    std::vector<float> all(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (std::size_t i = 0; i < all.size(); i += info.channels)
        left.push_back(all[i]);
    return left;
}

class JackPlayback : public testing::WindowsFixture {
  protected:
    void SetUp() override {
        const char* pid = std::getenv("VALDORIN_TEST_JACK_SERVER_PID");
        if (pid == nullptr)
            GTEST_SKIP() << "run by tests/app/jack_playback.sh, with a JACK server of its own";
        server = static_cast<pid_t>(std::atoi(pid));
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::unsetenv("VALDORIN_AUDIO");
        std::filesystem::create_directories(config.path() / "valdorin");
        std::ofstream(config.path() / "valdorin" / "settings.ini")
            << "[audio]\ndevice=" << kJack << "\n";
        audio::shutdownOutput();
        platform::setActivityProbe([] { return true; });
        WindowsFixture::SetUp();
    }
    void TearDown() override {
        if (seq != nullptr) {
            seq->DXTimer2.SetEnabled(false);
            WindowsFixture::TearDown();
        }
        platform::setActivityProbe(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("VALDORIN_AUDIO", "null", 1);
        audio::installDefaultOutput();
    }
    std::string status() const { return seq->statusBar()->currentMessage().toStdString(); }

    pid_t server = 0;
    valdorin::testing::TempDir config;
};

TEST_F(JackPlayback, PlaysAtTheServersRateIntoItsPortsAndFallsBackWhenItStops) {
    ASSERT_EQ(audio::currentOutputKey(), kJack) << audio::currentOutputDescription();
    EXPECT_EQ(audio::outputRate(), kServerRate);
    // The period is the server's, once the first callbacks have come.
    EXPECT_TRUE(valdorin::testing::runUntil([] { return audio::outputBlockFrames() == 256; }));
    const std::string ports = commandOutput("jack_lsp -c");
    EXPECT_THAT(ports, HasSubstr("Valdorin:out_0\n   system:playback_1\n")) << ports;
    EXPECT_THAT(ports, HasSubstr("Valdorin:out_1\n   system:playback_2\n")) << ports;

    // Every kit instrument a 10 ms pulse at 44100 Hz; a rimshot on each of 16 steps of 120 ms.
    for (int i = 1; i <= kKitInstruments; ++i) {
        auto& entry = seq->Kit.FindEntry(instrumentEntry(i));
        entry.Wave = audio::testing::kitWave(std::vector<float>(kPulseFrames, 0.5f), 1, 44100, 16);
        entry.Pan = 0;
    }
    seq->DXWaveList1->Prepare();
    seq->Delay->setValue(60);
    seq->Grid.setCell(2, 0, "16");
    for (int step = 1; step <= 16; ++step)
        seq->Grid.setCell(1, step + 1, "Rimshot   [0]");
    seq->endless->setChecked(true);

    const std::string recording = (config.path() / "recording.wav").string();
    std::vector<std::string> args = {
        "jack_rec", "-f", recording, "-d", "8", "-b", "16", "Valdorin:out_0", "Valdorin:out_1"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t recorder = 0;
    ASSERT_EQ(posix_spawnp(&recorder, "jack_rec", nullptr, nullptr, argv.data(), environ), 0);
    valdorin::testing::runFor(milliseconds(500));
    QTest::mouseClick(seq->BitBtn3, Qt::LeftButton);
    // Until jack_rec has ended (reaped here, or by a handler of the process's own).
    EXPECT_TRUE(valdorin::testing::runUntil(
        [&] { return waitpid(recorder, nullptr, WNOHANG) != 0; }, milliseconds(60000)));
    QTest::mouseClick(seq->BitBtn4, Qt::LeftButton);

    // The pulses: where the left channel stays above half its peak. A pulse lasts its 10 ms at
    // 48000 Hz (480 frames), so it was converted, not played at the server's rate as it stood.
    // On a loaded machine a late cycle of the server can break a pulse up; only whole pulses
    // are measured.
    const std::vector<float> left = leftChannel(recording);
    const float half = *std::max_element(left.begin(), left.end()) / 2;
    std::vector<std::int64_t> whole;  // where each whole pulse begins
    int broken = 0;
    for (std::size_t i = 1, start = 0; i < left.size(); ++i) {
        if (left[i] > half && left[i - 1] <= half)
            start = i;
        if (left[i] <= half && left[i - 1] > half && start > 0) {
            if (std::abs(static_cast<long>(i - start) - 480) <= 3)
                whole.push_back(static_cast<std::int64_t>(start));
            else
                ++broken;
        }
    }
    std::printf("%zu whole pulses, %d broken up, in %zu frames\n", whole.size(), broken,
                left.size());
    ASSERT_GE(whole.size(), 30u) << "a pattern of 120 ms steps, recorded for 8 s";
    // Between whole pulses lie whole step intervals in frames at the server's rate, give or
    // take where the converted pulse crosses the threshold. A loaded machine may deliver a
    // tick too late for the lookahead, and its step starts a grid of its own: a few such gaps
    // are let pass.
    int off = 0;
    for (std::size_t k = 1; k < whole.size(); ++k) {
        const std::int64_t gap = whole[k] - whole[k - 1];
        const std::int64_t steps = (gap + kStepFrames / 2) / kStepFrames;
        if (steps < 1 || std::abs(gap - steps * kStepFrames) > 2) {
            ++off;
            std::printf("gap %zu: %lld frames\n", k, static_cast<long long>(gap));
        }
    }
    EXPECT_LE(off, 3) << "of " << whole.size() - 1 << " gaps";

    // The server stops: the default output takes over, and the status line says so.
    ASSERT_EQ(::kill(server, SIGTERM), 0);
    EXPECT_TRUE(valdorin::testing::runUntil([] { return audio::currentOutputKey() != kJack; },
                                            milliseconds(30000)));
    EXPECT_TRUE(valdorin::testing::runUntil(
        [&] { return status() == audio::fallbackNotice(kJack, true); }, milliseconds(2000)));
}

}  // namespace
}  // namespace valdorin
