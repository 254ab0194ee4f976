// The shared output: sounds placed at a tick's nominal time, the null output, and the fallback
// when PortAudio finds no device.

#include "support/AudioCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/AudioTestSupport.h"
#include "platform/audio/AudioFileStream.h"
#include "platform/audio/WaveList.h"
#include "support/ScratchDir.h"
#include "support/TempDir.h"

namespace valdorin::audio {
namespace {

using namespace testing;
namespace stdfs = std::filesystem;
constexpr int kRate = 48000;

// Rising edges of a click track: the frames at which a sound begins after silence.
std::vector<int> onsets(const std::vector<float>& x) {
    std::vector<int> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.1f && (i == 0 || std::fabs(x[i - 1]) <= 0.1f))
            at.push_back(static_cast<int>(i));
    return at;
}

class TickPlacementTest : public valdorin::testing::ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        installCaptureOutput(kRate);
        device.Initialize();
        auto& e = kit.AddEntry();
        e.Wave = kitWave(std::vector<float>(20, 0.5f), 1, kRate, 16);  // a short click
        click = &e;
    }

    SoundDevice device;
    kits::TWaveCollection kit;
    WaveList list{device, kit};
    kits::TWaveCollectionItem* click = nullptr;
};

// A 16-step pattern whose ticks the UI thread handles at ragged moments: each step is started
// somewhere in the block before it, and still sounds on its exact frame.
TEST_F(TickPlacementTest, SoundsOfATickBeginAtItsNominalFrame) {
    for (const int step : {96, 2880, 5760, 13440}) {  // 2, 60, 120 and 280 ms
        installCaptureOutput(kRate);
        const int first = 1000;
        std::vector<float> out;
        for (int k = 0; k < 16; ++k) {
            const std::int64_t at = first + std::int64_t{k} * step;
            // Render up to somewhere short of the step, as the output would have by the time
            // the UI thread gets round to the tick.
            const int upTo = static_cast<int>(at - (k * 37) % std::min(step, 256));
            const auto part = renderCapture(upTo - static_cast<int>(out.size() / 2));
            out.insert(out.end(), part.begin(), part.end());
            const TickScope scope(captureTimeForFrame(at));
            list.PlayEntry(*click);
        }
        const auto tail = renderCapture(step + 100);
        out.insert(out.end(), tail.begin(), tail.end());
        const auto got = onsets(channel(out, 0));
        ASSERT_EQ(got.size(), 16u) << "step " << step;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(got[k], first + k * step) << "step " << step;
    }
}

TEST_F(TickPlacementTest, AStreamRestartedInATickBeginsAtItsNominalFrame) {
    const auto path = dir / "click.wav";
    writeSoundFile(path, std::vector<float>(30, 0.5f), 1, kRate);
    AudioFileStream stream(device);
    stream.SetFileName(path.string());
    auto out = renderCapture(100);
    {
        const TickScope scope(captureTimeForFrame(777));
        stream.SetPosition(0);
        stream.Play();
    }
    {
        const TickScope scope(captureTimeForFrame(1500));
        stream.SetPosition(0);
        stream.Play();
    }
    const auto rest = renderCapture(2000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(onsets(channel(out, 0)), (std::vector<int>{777, 1500}));
}

TEST_F(TickPlacementTest, ATickWhoseTimeHasPassedSoundsAtOnce) {
    renderCapture(5000);
    {
        const TickScope scope(captureTimeForFrame(1000));
        list.PlayEntry(*click);
    }
    EXPECT_EQ(onsets(channel(renderCapture(1000), 0)), std::vector<int>{0});
}

TEST_F(TickPlacementTest, OutsideATickASoundBeginsWithTheNextBlock) {
    renderCapture(123);
    list.PlayEntry(*click);
    EXPECT_EQ(onsets(channel(renderCapture(1000), 0)), std::vector<int>{0});
    EXPECT_FALSE(currentTickStamp().has_value());
}

TEST_F(TickPlacementTest, TickScopesNest) {
    const auto outer = captureTimeForFrame(100);
    const TickScope a(outer);
    {
        const TickScope b(captureTimeForFrame(200));
        EXPECT_EQ(currentTickStamp(), captureTimeForFrame(200));
    }
    EXPECT_EQ(currentTickStamp(), outer);
}

// Starts queued by ticks wait for their frames until their timer takes them back: a cancel
// outside a tick takes every start of that timer that has not begun, one inside a tick only
// those after the tick's own; another timer's starts are never touched.
TEST_F(TickPlacementTest, ATimerTakesBackItsQueuedStartsOnly) {
    struct Case {
        const char* what;
        std::optional<int> cancelInTickAt;  // the cancelling tick's frame; none: outside a tick
        std::vector<int> heard;
    };
    const std::vector<Case> cases = {
        {"outside a tick", std::nullopt, {1500, 2500}},
        {"inside a tick", 2000, {1000, 1500, 2000, 2500}},
    };
    constexpr std::uint32_t kSong = 11, kPattern = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installCaptureOutput(kRate);
        auto out = renderCapture(500);
        for (const auto& [at, timer] : std::vector<std::pair<int, std::uint32_t>>{
                 {1000, kSong}, {1500, kPattern}, {2000, kSong}, {2500, kPattern}, {3000, kSong}}) {
            const TickScope scope(captureTimeForFrame(at), timer);
            list.PlayEntry(*click);
        }
        if (c.cancelInTickAt) {
            const TickScope scope(captureTimeForFrame(*c.cancelInTickAt), kSong);
            cancelTimerStarts(kSong);
        } else {
            cancelTimerStarts(kSong);
        }
        const auto rest = renderCapture(3500);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(onsets(channel(out, 0)), c.heard);
    }
}

// A sound that has begun plays on to its end when its timer is disabled.
TEST_F(TickPlacementTest, ACancelLeavesASoundThatHasBegun) {
    click->Wave = kitWave(std::vector<float>(400, 0.5f), 1, kRate, 16);
    {
        const TickScope scope(captureTimeForFrame(100), 5);
        list.PlayEntry(*click);
    }
    auto out = renderCapture(200);
    cancelTimerStarts(5);
    const auto rest = renderCapture(600);
    out.insert(out.end(), rest.begin(), rest.end());
    const auto left = channel(out, 0);
    EXPECT_EQ(onsets(left), std::vector<int>{100});
    EXPECT_NEAR(left[499], 0.5f, 1e-3f) << "the sound played on to its end";
}

// A slot stream stopped at once while a tick's restart of it waits (Stop) does not restart
// when its timer takes the restart back, and no longer counts as playing.
TEST_F(TickPlacementTest, AStoppedStreamDoesNotRestartFromACancelledStart) {
    const auto path = dir / "slot.wav";
    writeSoundFile(path, std::vector<float>(3000, 0.5f), 1, kRate);
    AudioFileStream stream(device);
    stream.SetFileName(path.string());
    stream.Play();
    auto out = renderCapture(100);
    {
        const TickScope scope(captureTimeForFrame(2000), 9);
        stream.SetPosition(0);
        stream.Play();
    }
    stream.Stop();
    cancelTimerStarts(9);
    const auto rest = renderCapture(4000);
    out.insert(out.end(), rest.begin(), rest.end());
    const auto left = channel(out, 0);
    for (std::size_t i = 100; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << "frame " << i;
    EXPECT_FALSE(stream.Playing());
}

// Finalizing a device silences its queued starts as well as its sounding ones.
TEST_F(TickPlacementTest, FinalizingADeviceDropsItsQueuedStarts) {
    {
        const TickScope scope(captureTimeForFrame(800), 3);
        list.PlayEntry(*click);
    }
    device.Finalize();
    EXPECT_TRUE(onsets(channel(renderCapture(2000), 0)).empty());
}

// More starts than the queue holds still sound, each on its own frame.
TEST_F(TickPlacementTest, AFullQueueStillPlacesEveryStartOnItsFrame) {
    std::vector<int> expected;
    for (int k = 0; k < 2200; ++k) {
        const int at = 1000 + 40 * k;
        expected.push_back(at);
        const TickScope scope(captureTimeForFrame(at), 4);
        list.PlayEntry(*click);
    }
    EXPECT_EQ(onsets(channel(renderCapture(1000 + 40 * 2200 + 100), 0)), expected);
}

// The nominal time being heard lags the present by the output's latency alone.
TEST_F(TickPlacementTest, TheHeardTimeLagsThePresentByTheOutputLatency) {
    const auto before = Clock::now();
    const auto heard = heardNow();
    const auto after = Clock::now();
    const auto lag = std::chrono::duration<double>(deviceLatencySeconds()) +
                     std::chrono::duration<double>(outputLatencyFrames() / double(kRate));
    EXPECT_GE(heard, before - std::chrono::duration_cast<Clock::duration>(lag) -
                         std::chrono::microseconds(1));
    EXPECT_LE(heard, after - std::chrono::duration_cast<Clock::duration>(lag) +
                         std::chrono::microseconds(1));
}

// A tick that comes as late as the timers let it (tickGuard() before its nominal time) still
// sounds on its exact frame at real-time pace, also where the steps are rendered ahead of their
// nominal time, as after a sound card's buffer grew while they played.
TEST(TickGuardTest, ATickAtTheGuardSoundsOnItsFrame) {
    for (const int latency : {0, -kRate / 10, -kRate / 4}) {
        SCOPED_TRACE(latency);
        installPacedCaptureOutput(kRate, 256);
        setOutputLatencyFrames(latency);
        SoundDevice device;
        device.Initialize();
        kits::TWaveCollection kit;
        auto& click = kit.AddEntry();
        click.Wave = kitWave(std::vector<float>(20, 0.5f), 1, kRate, 16);
        WaveList list{device, kit};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Clock::time_point nominal = Clock::now() + tickGuard();
        {
            const TickScope scope(nominal);
            list.PlayEntry(click);
        }
        const double sinceZero =
            std::chrono::duration<double>(nominal - captureTimeForFrame(0)).count();
        const std::int64_t due = std::llround(sinceZero * kRate) + latency;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const auto got = onsets(channel(capturedSoFar(), 0));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], due, 1) << "the click came " << (got[0] - due) << " frames late";
    }
    installCaptureOutput(kRate);
}

// Without a sound card the program behaves as with one: sounds start, play and end in real
// time, and nothing raises.
class NoSoundCardTest : public ::testing::TestWithParam<const char*> {
  protected:
    void TearDown() override { ::setenv("VALDORIN_AUDIO", "null", 1); }
};

TEST_P(NoSoundCardTest, SoundsPlayAndEndWithoutADevice) {
    ::setenv("VALDORIN_AUDIO", GetParam(), 1);
    installDefaultOutput();
    const OutputKind kind = outputKind();
    if (std::string(GetParam()) == "null") {
        EXPECT_EQ(kind, OutputKind::Null);
    } else {
        EXPECT_TRUE(kind == OutputKind::PortAudio || kind == OutputKind::Null);
    }
    EXPECT_EQ(SoundDevice::OutputIsNull(), kind == OutputKind::Null);
    if (kind == OutputKind::Null) {
        EXPECT_EQ(SoundDevice::OutputDescription(), "no sound device");
    }
    EXPECT_GT(outputRate(), 0);

    SoundDevice device;
    device.Initialize();
    kits::TWaveCollection kit;
    auto& e = kit.AddEntry();
    e.Wave = kitWave(sine(441, 22050, 441), 1, 22050, 8);
    WaveList list(device, kit);
    list.Prepare();
    list.PlayEntry(e);

    const valdorin::testing::TempDir scratch("valdorin-null");
    const auto path = scratch / "null.wav";
    writeSoundFile(path, sine(441, 44100, 2205), 1, 44100);
    AudioFileStream stream(device);
    stream.SetFileName(path.string());
    stream.Play();
    EXPECT_TRUE(stream.Playing());
    // A twentieth of a second of sound ends by itself; give it far longer than it needs.
    for (int i = 0; i < 1000 && stream.Playing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(stream.Playing());
    EXPECT_GE(renderedFrames(), 2205);
    device.Finalize();
}

INSTANTIATE_TEST_SUITE_P(Outputs, NoSoundCardTest, ::testing::Values("null", "portaudio"));

}  // namespace
}  // namespace valdorin::audio
