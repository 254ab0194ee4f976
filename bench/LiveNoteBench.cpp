// How soon a note played in from MIDI is heard. BM_NoteToSound plays notes through the path a
// MIDI note-on takes (playback::playLiveNote: the kick's General MIDI note, the kit instrument
// started at once through the wave list), 40 of them per iteration at uneven moments, and
// measures from the call to the moment the sound's first frame leaves the output: "median_ms"
// and "worst_ms", against "goal_ms", the output's buffer ("buffer_ms") plus 2 ms. On a device,
// "median_wait_ms" and "worst_wait_ms" are the part before the callback that plays the note.
//
// First argument 0: the paced capture output, rendering at real-time pace in blocks of 256
// frames at 48 kHz (as a JACK server at that rate and period asks for them); the first frame is
// found in the captured sound, and is due at its frame's time. 1: the output VALDORIN_AUDIO or
// the settings file choose, through PortAudio; the first frame is the first of the first
// callback that began after the note, and leaves the device when PortAudio says that callback's
// block does (bench/jack_latency.sh runs it on a private JACK server). The second argument 1
// runs two busy processes for the length of the measure.
//
//   ./build/test/bench/valdorin_live_note_bench --benchmark_filter='BM_NoteToSound/0/'
//   bench/jack_latency.sh ./build/test/bench/valdorin_live_note_bench

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "BusyProcesses.h"
#include "base/KitModel.h"
#include "platform/audio/Engine.h"
#include "platform/audio/PortAudioOutput.h"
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
using Mark = audio::detail::PortAudioOutput::DacMark;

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

using bench::BusyProcesses;

void BM_NoteToSound(benchmark::State& state) {
    const bool onDevice = state.range(0) == 1;
    if (onDevice)
        audio::installDefaultOutput();
    else
        audio::installPacedCaptureOutput(kRate, kPeriod);
    auto& engine = audio::detail::Engine::get();
    auto* pa = dynamic_cast<audio::detail::PortAudioOutput*>(engine.output());
    if (onDevice && pa == nullptr) {
        state.SkipWithError("no PortAudio output (VALDORIN_AUDIO names the device)");
        audio::installCaptureOutput(kRate);
        return;
    }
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
    std::vector<double> waits;   // device: from the note to the callback that plays it, in ms
    std::vector<double> device;  // device: from a callback to its block leaving the device
    int missing = 0;
    for (auto _ : state) {
        const BusyProcesses busy(state.range(1) == 1);
        const std::int64_t first = audio::renderedFrames();
        std::vector<std::int64_t> played;  // steady clock, nanoseconds
        std::vector<Mark> marks;
        if (pa != nullptr) {
            Mark m;
            while (pa->nextDacMark(m)) {
            }
            pa->markDac(true);
        }
        for (int k = 0; k < 40; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            played.push_back(audio::detail::nowNs());
            playback::playLiveNote(kKickNote, 127, sounds);
            Mark m;
            while (pa != nullptr && pa->nextDacMark(m))
                marks.push_back(m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pa != nullptr) {
            pa->markDac(false);
            Mark m;
            while (pa->nextDacMark(m))
                marks.push_back(m);
            // A note sounds from the first frame of the first callback that began after it:
            // that frame leaves the device at the callback's mark.
            for (const std::int64_t at : played) {
                const auto it = std::find_if(marks.begin(), marks.end(),
                                             [at](const Mark& m) { return m.callbackNs >= at; });
                if (it == marks.end()) {
                    ++missing;
                    continue;
                }
                latencies.push_back((it->dacNs - at) / 1e6);
                waits.push_back((it->callbackNs - at) / 1e6);
                device.push_back((it->dacNs - it->callbackNs) / 1e6);
            }
        } else {
            const std::vector<float> captured = audio::capturedSoFar();
            std::vector<std::int64_t> onsets;
            for (std::size_t i = 2 * static_cast<std::size_t>(first); i < captured.size(); i += 2)
                if (captured[i] > 0.1f && captured[i - 2] <= 0.1f)
                    onsets.push_back(static_cast<std::int64_t>(i / 2));
            missing += static_cast<int>(played.size()) - static_cast<int>(onsets.size());
            for (std::size_t k = 0; k < std::min(onsets.size(), played.size()); ++k) {
                const auto due = audio::captureTimeForFrame(onsets[k]).time_since_epoch();
                latencies.push_back(
                    (std::chrono::duration_cast<std::chrono::nanoseconds>(due).count() -
                     played[k]) /
                    1e6);
            }
            audio::installPacedCaptureOutput(kRate, kPeriod);  // a fresh capture for the next run
            sound.Initialize();
        }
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
    if (onDevice && !waits.empty()) {
        // The device's own part (its buffer), and the wait for the next callback: the part the
        // program adds, half a period on average and a period at the most.
        std::sort(waits.begin(), waits.end());
        std::sort(device.begin(), device.end());
        state.counters["median_wait_ms"] = waits[waits.size() / 2];
        state.counters["worst_wait_ms"] = waits.back();
        state.counters["buffer_ms"] = device[device.size() / 2];
        state.counters["period_frames"] = audio::outputBlockFrames();
    } else {
        state.counters["buffer_ms"] = kPeriod * 1000.0 / kRate;  // one block
        state.counters["period_frames"] = kPeriod;
    }
    state.counters["goal_ms"] = state.counters["buffer_ms"] + 2;
    state.SetLabel(audio::outputDescription());
    sound.Finalize();
    audio::installCaptureOutput(kRate);
}
BENCHMARK(BM_NoteToSound)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
