#include "platform/audio/PortAudioOutput.h"

#include <pa_jack.h>
#include <pa_linux_alsa.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/audio/QuietAudioLibraries.h"

namespace valdorin::audio::detail {

namespace {

// The most the buffer grows to: beyond this the program answers a click too late to play by
// hand.
constexpr double kMaxLatency = 0.25;
constexpr auto kWatchInterval = std::chrono::milliseconds(50);
// A buffer that grew comes back down a step after this long without a late callback or an
// underflow.
constexpr auto kQuietBeforeShrinking = std::chrono::seconds(30);
// The most the clock model moves while starts wait: a 2000th of the time rendered (500 ppm,
// more than any sound card's clock drifts from the system's).
constexpr std::int64_t kDriftDivisor = 2000;
// An error this large means the model no longer describes the device.
constexpr std::int64_t kClockReset = 1000000000;
// A late callback grows the buffer to this many times its lateness.
constexpr double kLateHeadroom = 4;
// The first callbacks fill the buffer in a burst; their timing says nothing.
constexpr int kSettlingCallbacks = 20;
// A bigger buffer takes over while steps play only where the last sound has been heard this
// long, and the next comes after the new buffer and this long for the switch itself.
constexpr std::chrono::nanoseconds kHeardBeforeSwitch = std::chrono::milliseconds(5);
constexpr std::chrono::nanoseconds kSwitchTime = std::chrono::milliseconds(10);
// How long the growth waits for such a gap before it tries again later.
constexpr auto kGapSearch = std::chrono::seconds(1);
constexpr auto kGapRetry = std::chrono::seconds(5);
// A stream with no callback for this long no longer takes sound: its device is gone.
constexpr auto kDeadStream = std::chrono::seconds(2);

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The output devices of an initialized PortAudio.
std::vector<OutputDevice> listDevices() {
    std::vector<OutputDevice> list;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        if (api == nullptr || info->maxOutputChannels < 1 || info->name == nullptr)
            continue;
        OutputDevice d;
        d.hostApi = api->name != nullptr ? api->name : "";
        d.name = info->name;
        d.channels = info->maxOutputChannels;
        d.lowLatency = info->defaultLowOutputLatency;
        d.rate = info->defaultSampleRate;
        d.apiDefault = api->defaultOutputDevice == i;
        list.push_back(std::move(d));
    }
    return list;
}

PaDeviceIndex findDevice(const OutputDevice& wanted) {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        if (api != nullptr && api->name != nullptr && info->name != nullptr &&
            wanted.hostApi == api->name && wanted.name == info->name)
            return i;
    }
    return paNoDevice;
}

void preparePortAudio() {
    quietAudioLibraries();
    // The name the program has among a JACK server's clients; set before PortAudio connects.
    PaJack_SetClientName("Valdorin");
}

class PortAudioDevices final : public DeviceSource {
  public:
    std::vector<OutputDevice> devices() override {
        preparePortAudio();
        if (Pa_Initialize() != paNoError)
            return {};
        std::vector<OutputDevice> list = listDevices();
        Pa_Terminate();
        return list;
    }
    std::unique_ptr<Output> open(Engine& engine, const OutputDevice* device) override {
        auto out = std::make_unique<PortAudioOutput>(engine);
        if (out->open(device))
            return out;
        out->stop();
        return nullptr;
    }
};

}  // namespace

DeviceSource& portAudioDevices() {
    static PortAudioDevices source;
    return source;
}

PortAudioOutput::PortAudioOutput(Engine& engine)
    : engine_(engine), sides_{new Side(this), new Side(this)} {
    const char* env = std::getenv("VALDORIN_AUDIO_REPORT");
    report_ = env != nullptr && *env != '\0' && std::strcmp(env, "0") != 0;
}

PortAudioOutput::~PortAudioOutput() {
    stop();
    for (Side* side : sides_)
        delete side;
}

bool PortAudioOutput::open(const OutputDevice* device) {
    preparePortAudio();
    if (Pa_Initialize() != paNoError)
        return false;
    initialized_ = true;
    device_ = device != nullptr ? findDevice(*device) : Pa_GetDefaultOutputDevice();
    if (device_ == paNoDevice)
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    if (info == nullptr || info->maxOutputChannels < 2)
        return false;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    alsa_ = api != nullptr && api->type == paALSA;
    jack_ = api != nullptr && api->type == paJACK;
    rate = static_cast<int>(std::lround(info->defaultSampleRate));
    if (rate <= 0)
        return false;
    engine_.mixer().rate = rate;
    kind = OutputKind::PortAudio;
    description = std::string(info->name ? info->name : "default device") + ", " +
                  std::to_string(rate) + " Hz";
    if (jack_)
        description = "JACK (" + description + ")";
    // The device's lowest latency, or what VALDORIN_AUDIO_LATENCY_MS asks for at the least.
    double latency = info->defaultLowOutputLatency;
    if (const char* ms = std::getenv("VALDORIN_AUDIO_LATENCY_MS"); ms != nullptr && !jack_)
        latency = std::max(latency, std::atof(ms) / 1000);
    latency = std::clamp(latency, 0.001, kMaxLatency);
    lowest_ = latency;
    PaStream* stream = openStream(latency, *sides_[side_]);
    engine_.clockOrigin.store(nowNs());
    if (stream == nullptr)
        return false;
    adopt(stream, latency);
    sides_[side_]->live = true;
    if (Pa_StartStream(stream_) != paNoError)
        return false;
    promoteSoundServerThreads();
    watcher_ = std::thread([this] { watch(); });
    return true;
}

PaStream* PortAudioOutput::openStream(double latency, Side& side) {
    PaStreamParameters params{};
    params.device = device_;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = latency;
    PaStream* stream = nullptr;
    // The device chooses its period for the latency asked; the mixer renders any count.
    if (Pa_OpenStream(&stream, nullptr, &params, rate, paFramesPerBufferUnspecified, paNoFlag,
                      &PortAudioOutput::callback, &side) != paNoError)
        return nullptr;
    if (alsa_)
        PaAlsa_EnableRealtimeScheduling(stream, 1);
    return stream;
}

void PortAudioOutput::adopt(PaStream* stream, double latency) {
    stream_ = stream;
    latency_ = latency;
    const PaStreamInfo* si = Pa_GetStreamInfo(stream_);
    const double device = si != nullptr ? si->outputLatency : latency;
    deviceLatency = device;
    // Until the first callback says otherwise, a period is taken as a quarter of the buffer.
    const int period = std::max(16, static_cast<int>(device * rate / 4));
    block = period;
    callbackFrames_.store(0);
    callbackPolicy_.store(-1);
    callbacks_.store(0);
    lateness_.store(0);
    report(
        "buffer %d frames, output latency %.1f ms, %d Hz; tick to sound %.1f ms, lookahead "
        "%.0f ms",
        static_cast<int>(device * rate), device * 1000, rate,
        device * 1000 + latencyFrames * 1000.0 / rate,
        std::chrono::duration<double, std::milli>(lookaheadFor(block, rate)).count());
}

void PortAudioOutput::promoteSoundServerThreads() {
    // Through ALSA's PulseAudio plugin the sound reaches the server from a thread of the
    // client library ("threaded-ml"), not from the callback: on a loaded machine it must run
    // at real-time priority too, or the server runs dry however promptly the callback fills
    // the buffer. Where the system refuses, it runs as it is.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "threaded-ml")
            continue;
        const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        if (sched_setscheduler(tid, SCHED_FIFO, &param) == 0 && !serverThreadReported_) {
            serverThreadReported_ = true;
            report("sound server client thread runs with real-time priority");
        }
    }
}

bool PortAudioOutput::gapFits(std::int64_t ahead) const {
    const Mixer& m = engine_.mixer();
    const std::int64_t last = m.lastStart.load(std::memory_order_relaxed);
    const std::int64_t next = m.nextStart.load(std::memory_order_relaxed);
    std::int64_t origin = heardOrigin_.load(std::memory_order_relaxed);
    if (origin == 0)
        origin = engine_.clockOrigin.load() + static_cast<std::int64_t>(deviceLatency * 1e9);
    const auto heard = [&](std::int64_t frame) {
        return origin + static_cast<std::int64_t>(static_cast<__int128>(frame) * 1000000000 / rate);
    };
    // The last sound has been heard from its onset on, and the next one waits beyond the new
    // buffer and the time it takes to stop one stream and start the other.
    const std::int64_t now = nowNs();
    if (last != INT64_MIN && heard(last) > now - kHeardBeforeSwitch.count())
        return false;
    return next == INT64_MAX || heard(next) > now + ahead + kSwitchTime.count();
}

bool PortAudioOutput::silent() const {
    const Mixer& m = engine_.mixer();
    return m.rendered.load() - lastSound_.load() >= rate / 4 &&
           m.waiting.load(std::memory_order_relaxed) == 0 &&
           !g_timersRunning.load(std::memory_order_relaxed);
}

bool PortAudioOutput::switchBuffer(double latency, std::unique_lock<std::mutex>& lock) {
    Side& side = *sides_[1 - side_];
    side.live = false;
    side.callbacks = 0;
    side.frames = 0;
    side.ahead = 0;
    PaStream* next = openStream(latency, side);
    if (next == nullptr || Pa_StartStream(next) != paNoError) {
        if (next != nullptr)
            Pa_CloseStream(next);
        report("the device refused a buffer of %.1f ms", latency * 1000);
        if (latency > latency_)
            latency_ = kMaxLatency;  // no bigger buffer to be had
        else
            lowest_ = latency_;
        return true;
    }
    promoteSoundServerThreads();
    // The new stream fills its buffer with silence and settles beside the old one; then it
    // takes over in silence, or in a gap between sounds. A smaller buffer waits for silence.
    // The new stream's first live frame is heard its own latency after its next callback, which
    // comes within one of its blocks.
    const PaStreamInfo* si = Pa_GetStreamInfo(next);
    const double device = si != nullptr ? si->outputLatency : latency;
    const auto takeOverAhead = [&] {
        const std::int64_t ahead = side.ahead.load();
        return (ahead > 0 ? ahead : static_cast<std::int64_t>(device * 1e9)) +
               static_cast<std::int64_t>(side.frames.load()) * 1000000000 / rate;
    };
    const auto until = Clock::now() + kGapSearch;
    bool quiet = silent();
    while (side.callbacks.load() < kSettlingCallbacks / 2 || (latency < latency_ && !quiet) ||
           (!quiet && !gapFits(takeOverAhead()))) {
        if (wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopWatching_; }) ||
            Clock::now() > until || (latency < latency_ && !quiet)) {
            Pa_AbortStream(next);
            Pa_CloseStream(next);
            return false;
        }
        quiet = silent();
    }
    if (quiet) {
        heardOrigin_.store(0);
    } else if (heardOrigin_.load() == 0) {
        heardOrigin_.store(engine_.clockOrigin.load() +
                           static_cast<std::int64_t>(deviceLatency * 1e9));
    }
    closeStream();
    if (quiet)
        latencyFrames = 0;
    adopt(next, latency);
    takingOver_.store(!quiet);
    side_ = 1 - side_;
    side.live = true;
    if (!quiet)
        report("buffer switched between sounds at %.3f", wallSeconds());
    return true;
}

void PortAudioOutput::takeOver(std::int64_t now, std::int64_t heard) {
    // The frames the switch took are dropped, so that the first frame this stream plays is
    // heard when the old stream would have had it heard; but never a sound's beginning.
    Mixer& m = engine_.mixer();
    const std::int64_t origin = heardOrigin_.load(std::memory_order_relaxed);
    const std::int64_t target =
        static_cast<std::int64_t>(static_cast<__int128>(heard - origin) * rate / 1000000000);
    const std::int64_t skip = std::clamp<std::int64_t>(target - m.frame(), 0, rate);
    const std::int64_t dropped = m.drop(skip);
    takeOverFrames_.store(dropped, std::memory_order_relaxed);
    takeOverShort_.store(skip - dropped, std::memory_order_relaxed);
    // This stream has been running beside the old one: it has settled.
    callbacks_.store(kSettlingCallbacks, std::memory_order_relaxed);
    // The clock model follows this stream from here; a tick's time keeps its frame.
    const std::int64_t before = engine_.clockOrigin.load(std::memory_order_relaxed);
    const std::int64_t after =
        now - static_cast<std::int64_t>(static_cast<__int128>(m.frame()) * 1000000000 / rate);
    engine_.clockOrigin.store(after, std::memory_order_relaxed);
    latencyFrames.store(
        latencyFrames.load(std::memory_order_relaxed) +
            static_cast<int>(static_cast<__int128>(after - before) * rate / 1000000000),
        std::memory_order_relaxed);
}

void PortAudioOutput::closeStream() {
    if (stream_ != nullptr) {
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
}

void PortAudioOutput::stop() {
    {
        std::lock_guard lock(mutex_);
        stopWatching_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
    if (stream_ != nullptr)
        report("closed after %d underflows; buffer %d frames, output latency %.1f ms", underflows(),
               static_cast<int>(deviceLatency * rate), deviceLatency * 1000);
    if (jack_ && failed.load() && sides_[side_] != nullptr) {
        // PortAudio's JACK host API waits for the server's next cycle to close a stream, and a
        // server that went away has none: the stream and PortAudio's hold on JACK are left as
        // they are, so that the program goes on (the next outputs share PortAudio's device
        // list of this moment). Should the server still call it, the callback finds its link
        // switched off; one running now is let finish.
        Side* side = sides_[side_];
        side->output.store(nullptr);
        for (int i = 0; i < 1000 && side->busy.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sides_[side_] = nullptr;
        stream_ = nullptr;
        initialized_ = false;
    }
    closeStream();
    if (initialized_) {
        Pa_Terminate();
        initialized_ = false;
    }
}

bool PortAudioOutput::quiet() const {
    return engine_.mixer().rendered.load() - lastSound_.load() >= rate / 4;
}

double PortAudioOutput::stepAbove(double latency) const {
    return std::min(latency * 2, kMaxLatency);
}

double PortAudioOutput::stepBelow(double latency) const {
    return std::max(latency / 2, lowest_);
}

void PortAudioOutput::watch() {
    int seen = 0;
    double wanted = 0;  // the buffer the watcher means to switch to, in seconds
    auto lastTrouble = Clock::now();
    auto retryAt = Clock::now();  // when a growth that found no gap may try again
    int lastCalls = -1;
    auto lastCall = Clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kWatchInterval, [this] { return stopWatching_; })) {
        if (failed.load(std::memory_order_relaxed))
            continue;  // the engine replaces the output
        if (const int calls = callbacks_.load(std::memory_order_relaxed); calls != lastCalls) {
            lastCalls = calls;
            lastCall = Clock::now();
        } else if (stream_ == nullptr || Pa_IsStreamActive(stream_) != 1 ||
                   Clock::now() - lastCall > kDeadStream) {
            report("the device stopped taking sound at %.3f (%s)", wallSeconds(),
                   stream_ != nullptr && Pa_IsStreamActive(stream_) == 1
                       ? "no callback for two seconds"
                       : "the stream is no longer active");
            failed.store(true);
            continue;
        }
        // The callback's own period, once it has run.
        if (const int frames = callbackFrames_.load(std::memory_order_relaxed); frames > 0)
            block = frames;
        if (!priorityReported_ && callbacks_.load(std::memory_order_relaxed) > 0) {
            priorityReported_ = true;
            const int policy = callbackPolicy_.load(std::memory_order_relaxed);
            report("audio callback %s", policy == SCHED_FIFO || policy == SCHED_RR
                                            ? "runs with real-time priority"
                                            : "runs without real-time priority (no rtkit or "
                                              "RLIMIT_RTPRIO grant)");
        }
        if (const std::int64_t dropped = takeOverFrames_.exchange(-1); dropped >= 0)
            report(
                "the new buffer took over after %.1f ms of the old; %.1f ms too late for a "
                "sound",
                dropped * 1000.0 / rate, takeOverShort_.load() * 1000.0 / rate);
        const int now = underflows();
        if (now != seen) {
            report("underflow at %.3f (total %d)", wallSeconds(), now);
            wanted = std::max(wanted, stepAbove(latency_));
            seen = now;
            lastTrouble = Clock::now();
        }
        const double late = lateness_.load(std::memory_order_relaxed) / 1e9;
        if (late > deviceLatency / 2) {
            report("callback %.1f ms late at %.3f", late * 1000, wallSeconds());
            lateness_.store(0, std::memory_order_relaxed);
            // The least step up whose buffer would have absorbed this callback with room to
            // spare: one late callback comes with later ones on a loaded machine.
            double step = stepAbove(latency_);
            while (step < kMaxLatency && step < kLateHeadroom * late)
                step = stepAbove(step);
            wanted = std::max(wanted, step);
            lastTrouble = Clock::now();
        }
        // Switching streams while sound plays would break it up, and while steps are to come
        // would move them: a bigger buffer waits for a gap between sounds, a smaller one for a
        // quarter of a second of silence with no sound queued to start and no timer running. A
        // JACK server's buffer is its own.
        if (jack_)
            continue;
        if (wanted > latency_ && latency_ < kMaxLatency) {
            // While steps play, the gaps between sounds may be too short for the buffer
            // wanted: then a step less, down to the least step up; none fitting, it tries again
            // a while later.
            if (Clock::now() >= retryAt) {
                for (double attempt = std::min(wanted, kMaxLatency); attempt > latency_;
                     attempt = attempt / 2 > latency_ ? attempt / 2 : 0) {
                    if (switchBuffer(attempt, lock)) {
                        seen = underflows();
                        wanted = 0;
                        lastTrouble = Clock::now();
                        break;
                    }
                }
                if (wanted > 0)
                    retryAt = Clock::now() + kGapRetry;
            }
        } else if (latencyFrames.load() != 0 && silent()) {
            // The steps that kept their time through a switch have ended: the ones to come
            // start at the device's own latency.
            latencyFrames = 0;
        } else if (latency_ > lowest_ && silent() &&
                   Clock::now() - lastTrouble > kQuietBeforeShrinking) {
            // A long quiet stretch: one step back down.
            switchBuffer(stepBelow(latency_), lock);
            seen = underflows();
            lastTrouble = Clock::now();
        }
    }
}

int PortAudioOutput::callback(const void*, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                              void* user) {
    auto* side = static_cast<Side*>(user);
    side->busy.fetch_add(1);
    struct Leave {
        Side* side;
        ~Leave() { side->busy.fetch_sub(1); }
    } leave{side};
    PortAudioOutput* self = side->output.load();
    if (self == nullptr || !side->live.load(std::memory_order_acquire)) {
        // A stream waiting to take over, or one left behind, plays silence.
        std::fill_n(static_cast<float*>(output), 2 * frames, 0.0f);
        side->frames.store(static_cast<int>(frames), std::memory_order_relaxed);
        if (time != nullptr && time->outputBufferDacTime > 0)
            side->ahead.store(
                static_cast<std::int64_t>((time->outputBufferDacTime - time->currentTime) * 1e9),
                std::memory_order_relaxed);
        side->callbacks.fetch_add(1, std::memory_order_relaxed);
        return paContinue;
    }
    if (self->callbackPolicy_.load(std::memory_order_relaxed) < 0) {
        // Once per stream: whether the system granted the callback real-time scheduling.
        int policy = SCHED_OTHER;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        self->callbackPolicy_.store(policy, std::memory_order_relaxed);
    }
    if ((flags & paOutputUnderflow) != 0)
        self->underflows_.fetch_add(1, std::memory_order_relaxed);
    self->callbackFrames_.store(static_cast<int>(frames), std::memory_order_relaxed);
    Mixer& m = self->engine_.mixer();
    // Keep the clock model (steady clock time of output frame 0) following the callbacks. Once
    // the buffer is full, a callback comes when the device has room: never before the time
    // the model should give it, often after (the system ran it late). So the model follows a
    // callback that comes early at once, and one that comes late only in silence, and only as
    // fast as the device's clock could drift from the system's: starts wait in the mixer's
    // queue at frames the model gave them, and a late callback must not move the steps after
    // it. An underflow shifts the device's time: the model starts afresh from it.
    const std::int64_t now = nowNs();
    // When this block's first frame is heard, as the device tells it.
    const bool dac = time != nullptr && time->outputBufferDacTime > 0;
    const std::int64_t heard =
        dac ? now + static_cast<std::int64_t>((time->outputBufferDacTime - time->currentTime) * 1e9)
            : now + static_cast<std::int64_t>(self->deviceLatency * 1e9);
    if (self->takingOver_.exchange(false, std::memory_order_relaxed))
        self->takeOver(now, heard);
    const std::int64_t frameNs =
        static_cast<std::int64_t>(static_cast<__int128>(m.frame()) * 1000000000 / self->rate);
    if ((flags & paOutputUnderflow) != 0)
        self->heardOrigin_.store(0, std::memory_order_relaxed);  // the device's time moved
    if (dac) {
        // Smoothed: the device's times jitter by a fraction of a period.
        const std::int64_t origin = heard - frameNs;
        const std::int64_t was = self->heardOrigin_.load(std::memory_order_relaxed);
        self->heardOrigin_.store(was == 0 ? origin : was + (origin - was) / 16,
                                 std::memory_order_relaxed);
    }
    const std::int64_t seen = now - frameNs;
    std::int64_t origin = self->engine_.clockOrigin.load(std::memory_order_relaxed);
    const std::int64_t error = seen - origin;
    const bool settled =
        self->callbacks_.fetch_add(1, std::memory_order_relaxed) >= kSettlingCallbacks;
    if (settled && error > self->lateness_.load(std::memory_order_relaxed))
        self->lateness_.store(error, std::memory_order_relaxed);
    const bool idle = m.waiting.load(std::memory_order_relaxed) == 0 &&
                      !g_timersRunning.load(std::memory_order_relaxed);
    const bool reset =
        (flags & paOutputUnderflow) != 0 || error > kClockReset || error < -kClockReset;
    if (reset)
        self->callbacks_.store(0, std::memory_order_relaxed);  // the device's time moved
    if (!settled || reset) {
        // A stream that is starting, or came back from an underflow: the model follows the
        // callbacks until they settle.
        origin = seen;
    } else if (error < 0) {
        origin = seen;
    } else if (idle) {
        // Late callbacks move the model only while no step is to come: on a loaded machine
        // they come late for seconds on end, and a model that followed them would fall back
        // at once with the next callback on time, taking the steps after it along. A device
        // clock slower than the system's is followed between songs.
        const std::int64_t drift = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(frames) * 1000000000 / self->rate / kDriftDivisor);
        origin += std::min(error / 64, drift);
    }
    self->engine_.clockOrigin.store(origin, std::memory_order_relaxed);
    if (self->markDac_.load(std::memory_order_relaxed) && dac)
        self->dacMarks_.push({m.frame(), heard, now});
    auto* out = static_cast<float*>(output);
    m.render(out, static_cast<int>(frames));
    for (unsigned long i = 0; i < 2 * frames; ++i)
        if (out[i] != 0.0f) {
            self->lastSound_.store(m.rendered.load(std::memory_order_relaxed),
                                   std::memory_order_relaxed);
            break;
        }
    return paContinue;
}

void PortAudioOutput::report(const char* format, ...) const {
    if (!report_)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "valdorin audio: %s\n", line);
}

}  // namespace valdorin::audio::detail
