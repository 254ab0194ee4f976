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
// half the buffer would allow (the least step of doubling that holds four times that lateness),
// up to a quarter of a second, and comes back down a step after 30 seconds without either.
//
// While steps play (a timer runs), the buffer is at least 150 ms
// (VALDORIN_AUDIO_STEPS_BUFFER_MS), so that a machine that stalls for a moment breaks up no
// step; it comes back down in silence. The steps keep the latency they started with, since
// they are placed a lookahead ahead; sounds played by hand over them are heard that much later.
//
// A switch of buffer opens the new stream beside the old one; it plays silence until it takes
// over. In silence it takes over at once. While sound plays only a bigger buffer takes over:
// in its first callback the mixer also renders, for the old stream, the frames it plays until
// the new stream's first frame is heard, as the device times tell it, and the old stream is
// closed once it has played them. So no frame is lost and the steps after the switch keep
// their time. A smaller buffer waits for a quarter of a second of silence with no sound queued
// and no timer running.
//
// The callback thread asks for real-time scheduling where the system grants it (rtkit, or
// RLIMIT_RTPRIO), and the report says whether it got it.
//
// A timer tick's sounds start at the tick's nominal time in the mixer, so they leave the
// device the output latency after that time: the tick-to-sound latency is the device's alone.
// A buffer that grows while steps play keeps the latency the steps had until the next silence.
//
// An underflow is more than a click on a desktop sound server: through ALSA's PulseAudio
// plugin, on a null sink, the output recovers from one only after about two seconds of
// silence, the time the sink sleeps while no stream feeds it.
//
// VALDORIN_AUDIO_REPORT=1 prints on standard error a line for each underflow noticed, each
// late callback, each change of buffer, whether the callback runs with real-time priority
// and, when the output closes, the count of underflows and the buffer:
//   valdorin audio: buffer 380 frames, output latency 8.6 ms, 44100 Hz; tick to sound 8.6 ms,
//       lookahead 257 ms   (one line)
//   valdorin audio: audio callback runs with real-time priority
//   valdorin audio: callback 12.0 ms late at 1765400000.123
//   valdorin audio: underflow at 1765400000.123 (total 1)
//   valdorin audio: the new buffer took over at 1765400000.123; the old one played 125.5 ms
//       more   (one line)
//   valdorin audio: buffer 6615 frames, output latency 150.0 ms, 44100 Hz, taken over while
//       sound played; tick to sound 8.6 ms, lookahead 479 ms   (one line)
//   valdorin audio: closed after 2 underflows; buffer 1024 frames, output latency 46.4 ms
// (times in seconds since 1970, to compare with the clock of whoever reads the report).

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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

    // When a stream's frame 0 is heard, in steady-clock nanoseconds, from the device times of
    // its callbacks, which jitter by a fraction of a period: the mean of the first 16, then a
    // running average. Written by the stream's callback.
    struct HeardOrigin {
        std::atomic<std::int64_t> ns{0};  // 0: not known yet
        std::atomic<int> samples{0};
        void reset() {
            ns.store(0, std::memory_order_relaxed);
            samples.store(0, std::memory_order_relaxed);
        }
        void add(std::int64_t origin) {
            const int n = std::min(samples.load(std::memory_order_relaxed) + 1, 16);
            samples.store(n, std::memory_order_relaxed);
            const std::int64_t was = ns.load(std::memory_order_relaxed);
            ns.store(n == 1 ? origin : was + (origin - was) / n, std::memory_order_relaxed);
        }
    };
    // Each stream's callback is given its side. A stream that is to take over runs silent
    // beside the playing one, touching nothing, until it takes the mixer over: so the sound
    // server is never left without a stream (a PulseAudio null sink with none sleeps for two
    // seconds before it hears a new one), and the new stream has settled when it takes over.
    //
    // A side is also what the callback reaches the output through. A JACK stream that cannot be
    // closed is left behind with its side switched off (output null), and the side with it, so
    // that a callback that still comes touches nothing that is gone. busy: callbacks running
    // now.
    struct Side {
        explicit Side(PortAudioOutput* to) : output(to) {}
        std::atomic<PortAudioOutput*> output;
        std::atomic<int> busy{0};
        std::atomic<int> callbacks{0};
        // While silent: the frames it has played, and when its frame 0 is heard.
        std::int64_t played = 0;
        HeardOrigin heard;
        // After another stream took over: it plays what was rendered for it, then silence
        // (drained), until the watcher closes it.
        std::atomic<bool> draining{false};
        std::atomic<bool> drained{false};
    };
    // Lets one callback at a time into the mixer. Held for one block's rendering; a stream
    // taking over never waits for it, and the one it takes over from waits only while that
    // renders.
    class SpinLock {
      public:
        bool tryLock() { return !held_.exchange(true, std::memory_order_acquire); }
        void lock() {
            while (!tryLock())
                while (held_.load(std::memory_order_relaxed)) {
                }
        }
        void unlock() { held_.store(false, std::memory_order_release); }

      private:
        std::atomic<bool> held_{false};
    };

    // A stream for `latency` seconds of buffer on `side`, opened and not started; null if the
    // device refuses.
    PaStream* openStream(double latency, Side& side);
    // Makes an opened stream the output's stream; tookOver when it took the mixer over while
    // sound played.
    void adopt(PaStream* stream, double latency, bool tookOver = false);
    // Replaces the stream by one with another buffer: in silence at once; while sound plays
    // only by a bigger one, so that no frame is lost and the steps keep their time. False when
    // it is to be tried again later (a smaller buffer while sound plays, a stream that did not
    // settle).
    bool switchBuffer(double latency, std::unique_lock<std::mutex>& lock);
    // A quarter of a second of silence, with no sound queued to start and no timer running.
    bool silent() const;
    // The callback of the stream that renders the mixer; takingOver in the first one of a
    // stream that takes over from another while sound plays.
    void play(Side& side, float* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
              PaStreamCallbackFlags flags, bool takingOver);
    // In that first callback: renders for the old stream the frames it plays before this
    // one's first frame is heard, and moves the clock model to this stream.
    void takeOver(Side& side, std::int64_t now, std::int64_t heard);
    // The callback of the stream taken over from.
    void playDrain(Side& side, float* out, unsigned long frames);
    // The buffer the watcher aims at: `ladder` (what late callbacks and underflows asked for),
    // and while steps play at least the steps' buffer.
    double wantedBuffer(double ladder) const;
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
    Side* sides_[2];
    int side_ = 0;  // the side of stream_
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
    // When output (mixer) frame 0 is heard, as the last callbacks' device times put it.
    HeardOrigin heardOrigin_;
    // The side whose stream renders the mixer, and the one that is to take over from it in
    // its next callback (with its stream's output latency).
    std::atomic<Side*> owner_{nullptr};
    std::atomic<Side*> incoming_{nullptr};
    std::atomic<double> incomingLatency_{0};
    SpinLock mixerLock_;
    // What the mixer rendered at a take-over for the old stream to play (stereo frames,
    // allocated at open), how many frames of it, and how far it has played them (its callback
    // only).
    std::vector<float> drain_;
    std::atomic<std::int64_t> drainFrames_{0};
    std::int64_t drainPos_ = 0;
    // What the last take-over had the old stream play on (frames; -1 once reported).
    std::atomic<std::int64_t> takeOverFrames_{-1};
    // The buffer while steps play, in seconds (0: no more than the ladder).
    double stepsBuffer_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopWatching_ = false;
    std::thread watcher_;
};

// The output devices through PortAudio.
DeviceSource& portAudioDevices();

}  // namespace valdorin::audio::detail
