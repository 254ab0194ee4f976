// How soon a note played in from MIDI is heard. BM_NoteToSound plays notes through the path a
// MIDI note-on takes (playback::playLiveNote: the kick's General MIDI note, the kit instrument
// started at once through the wave list) into the paced capture output, which renders at
// real-time pace in blocks of 256 frames at 48 kHz, as a JACK server at that rate and period
// asks its clients for them. Each note's latency runs from the call to the moment its sound's
// first frame is due at the output; the notes come at uneven moments, 40 of them per
// iteration. "median_ms" and "worst_ms" over them, against "goal_ms": the period plus 2 ms.
// The argument 1 runs two busy processes for the length of the measure. A sound card's own
// buffer beyond the period comes on top of all of these figures alike.
//
//   ./build/test/bench/valdorin_live_note_bench

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "base/KitModel.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/WaveList.h"
#include "playback/CellTrigger.h"
#include "playback/LivePlay.h"
#include "support/AudioCapture.h"

namespace {

using namespace valdorin;
using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr int kKickNote = 36;

// Sixteen kit instruments, each a click of 10 frames at full scale: an unmistakable onset.
void addClicks(kits::TWaveCollection& kit) {
    kit.AddEntry();  // the unnamed placeholder
    for (int i = 0; i < 16; ++i) {
        std::vector<std::uint8_t> data(2 * 10);
        for (int f = 0; f < 10; ++f) {
            data[2 * f] = 0xFF;
            data[2 * f + 1] = 0x3F;
        }
        kit.AddEntry().Wave.assign({1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0},
                                   data);
    }
}

// The kit's sounds as the main window plays them for a note.
class KitSounds final : public playback::CellSounds {
  public:
    KitSounds(kits::TWaveCollection& kit, audio::WaveList& list) : kit_(kit), list_(list) {}
    void setKitVolume(int instrument, int volume) override {
        kit_.EntryAt(instrument).Volume = volume;
    }
    void playKit(int instrument) override { list_.PlayEntry(kit_.EntryAt(instrument)); }
    void restartSlot(int) override {}

  private:
    kits::TWaveCollection& kit_;
    audio::WaveList& list_;
};

// Two processes that keep both cores busy while they live.
class BusyProcesses {
  public:
    explicit BusyProcesses(bool on) {
        for (int i = 0; on && i < 2; ++i) {
            char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
            char* argv[] = {sh, c, loop, nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0)
                pids_.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

  private:
    std::vector<pid_t> pids_;
};

void BM_NoteToSound(benchmark::State& state) {
    audio::installPacedCaptureOutput(kRate, kPeriod);
    audio::SoundDevice sound;
    sound.Initialize();
    kits::TWaveCollection kit;
    addClicks(kit);
    audio::WaveList list(sound, kit);
    list.Prepare();
    KitSounds sounds(kit, list);
    std::mt19937 random(27);
    std::uniform_int_distribution<int> pause(40, 90);  // milliseconds between notes

    std::vector<double> latencies;
    int missing = 0;
    for (auto _ : state) {
        const BusyProcesses busy(state.range(0) == 1);
        const std::int64_t first = audio::renderedFrames();
        std::vector<Clock::time_point> played;
        for (int k = 0; k < 40; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            played.push_back(Clock::now());
            playback::playLiveNote(kKickNote, 127, sounds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<float> captured = audio::capturedSoFar();
        std::vector<std::int64_t> onsets;
        for (std::size_t i = 2 * static_cast<std::size_t>(first); i < captured.size(); i += 2)
            if (captured[i] > 0.1f && captured[i - 2] <= 0.1f)
                onsets.push_back(static_cast<std::int64_t>(i / 2));
        missing += static_cast<int>(played.size()) - static_cast<int>(onsets.size());
        for (std::size_t k = 0; k < std::min(onsets.size(), played.size()); ++k)
            latencies.push_back(std::chrono::duration<double, std::milli>(
                                    audio::captureTimeForFrame(onsets[k]) - played[k])
                                    .count());
        audio::installPacedCaptureOutput(kRate, kPeriod);  // a fresh capture for the next run
        sound.Initialize();
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        state.SkipWithError("no note was heard");
    } else {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["worst_ms"] = latencies.back();
        state.counters["notes"] = static_cast<double>(latencies.size());
    }
    state.counters["missing_notes"] = missing;
    state.counters["goal_ms"] = kPeriod * 1000.0 / kRate + 2;
    sound.Finalize();
    audio::installCaptureOutput(kRate);
}
BENCHMARK(BM_NoteToSound)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
