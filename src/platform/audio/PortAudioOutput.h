#pragma once
// The output on a sound card: a PortAudio output device (the default one unless the user chose
// another, OutputChoice.h), whose callback runs the mixer.
//
// Through PortAudio's JACK host API the program is the JACK client "Valdorin" with two output
// ports, which PortAudio connects to the chosen device's ports (the system's playback ports).
// The mixer then runs at the server's rate and in its periods; the kit waves are converted to
// that rate as to any device's, and the buffer is the server's, never switched.
//
// A stream that stops taking sound (its device gone, its JACK server stopped: no callback for
// two seconds, or PortAudio says it is no longer active) marks the output failed, and the
// engine replaces it by the default output.
//
// The device buffer starts at the lowest latency the device reports (or at
// VALDORIN_AUDIO_LATENCY_MS milliseconds, when that is more). It grows when the callback is
// told that the device ran dry (an underflow: one step, twice the buffer) or comes later than
// half the buffer would allow (the least step of doubling that would have absorbed it), up to
// a quarter of a second, and comes back down a step after 30 seconds without either. A switch
// of buffer waits for a quarter of a second of silence, so a playing pattern is not broken up;
// a program that has just started is silent, so on a loaded machine the buffer grows in its
// first seconds. The callback thread asks for real-time scheduling where the system grants it
// (rtkit, or RLIMIT_RTPRIO), and the report says whether it got it.
//
// A timer tick's sounds start at the tick's nominal time in the mixer, so they leave the
// device the output latency after that time: the tick-to-sound latency is the device's alone.
//
// An underflow is more than a click on a desktop sound server: through ALSA's PulseAudio
// plugin the output recovers from one only after about two seconds of silence.
//
// VALDORIN_AUDIO_REPORT=1 prints on standard error a line for each underflow noticed, each
// late callback, each change of buffer, whether the callback runs with real-time priority
// and, when the output closes, the count of underflows and the buffer:
//   valdorin audio: buffer 380 frames, output latency 8.6 ms, 44100 Hz; tick to sound 8.6 ms,
//       lookahead 257 ms   (one line)
//   valdorin audio: audio callback runs with real-time priority
//   valdorin audio: callback 12.0 ms late at 1765400000.123
//   valdorin audio: underflow at 1765400000.123 (total 1)
//   valdorin audio: closed after 2 underflows; buffer 1024 frames, output latency 46.4 ms
// (times in seconds since 1970, to compare with the clock of whoever reads the report).

#include <portaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/audio/Engine.h"
#include "platform/audio/SpscRing.h"

namespace valdorin::audio::detail {

class PortAudioOutput final : public Output {
  public:
    explicit PortAudioOutput(Engine& engine);
    ~PortAudioOutput() override;

    // Opens `device` (nullptr: the default output device). False when it is not there or
    // cannot play; stop() then releases what was taken.
    bool open(const OutputDevice* device);
    void stop() override;
    bool quiet() const override;

    // Underflows the callback was told of since open(). Any thread.
    int underflows() const { return underflows_.load(std::memory_order_relaxed); }

    // For measuring: when the first frame of each callback's block leaves the device, as the
    // device reports it, while marking is on. One reader.
    struct DacMark {
        std::int64_t frame = 0;       // the mixer frame the block begins with
        std::int64_t dacNs = 0;       // steady clock, nanoseconds
        std::int64_t callbackNs = 0;  // when the callback began, before it took any command
    };
    void markDac(bool on) { markDac_.store(on, std::memory_order_relaxed); }
    bool nextDacMark(DacMark& mark) { return dacMarks_.pop(mark); }

  private:
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                        void* user);
    // A stream for `latency` seconds of buffer, opened and not started; null if the device
    // refuses.
    PaStream* openStream(double latency);
    // Starts an opened stream as the output's stream.
    bool start(PaStream* stream, double latency);
    // Replaces the stream by one with another buffer.
    void switchBuffer(double latency);
    void closeStream();
    // Gives the sound server's client thread real-time priority where the system allows.
    void promoteSoundServerThreads();
    // The buffers the ladder steps to, in seconds.
    double stepAbove(double latency) const;
    double stepBelow(double latency) const;
    // The watcher thread: notices underflows and grows the buffer.
    void watch();
    void report(const char* format, ...) const;

    Engine& engine_;
    PaStream* stream_ = nullptr;
    bool initialized_ = false;
    PaDeviceIndex device_ = paNoDevice;
    bool alsa_ = false;
    bool jack_ = false;   // the buffer is the JACK server's
    double latency_ = 0;  // asked of the device, in seconds
    double lowest_ = 0;   // where the buffer started, and the lowest it comes back to
    bool report_ = false;

    std::atomic<int> underflows_{0};
    std::atomic<bool> markDac_{false};
    SpscRing<DacMark> dacMarks_{4096};
    std::atomic<int> callbackFrames_{0};
    // The scheduling policy the callback thread runs with; -1 until its first callback.
    std::atomic<int> callbackPolicy_{-1};
    bool priorityReported_ = false;
    bool serverThreadReported_ = false;
    // Callback thread only, but read by the watcher: callbacks since the stream started, and the
    // most any of them came after the time the clock model expected, in nanoseconds.
    std::atomic<int> callbacks_{0};
    std::atomic<std::int64_t> lateness_{0};
    // The mixer frame after the last callback that rendered any sound.
    std::atomic<std::int64_t> lastSound_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopWatching_ = false;
    std::thread watcher_;

    // What the callback reaches the output through. A JACK stream that cannot be closed is
    // left behind with its link switched off (output null), and the link with it, so that a
    // callback that still comes touches nothing that is gone. busy: callbacks running now.
    struct CallbackLink {
        std::atomic<PortAudioOutput*> output;
        std::atomic<int> busy{0};
    };
    CallbackLink* link_;
};

// The output devices through PortAudio.
DeviceSource& portAudioDevices();

}  // namespace valdorin::audio::detail
