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
// How long a new stream may take to settle, and to take over, before the switch is given up.
constexpr auto kSettleTime = std::chrono::seconds(2);
// After the old stream has played the last frames rendered for it, it is closed once they have
// left the device: its latency and this much more.
constexpr auto kTailMargin = std::chrono::milliseconds(20);
// The buffer while steps play. The steps are placed a lookahead ahead, so a bigger buffer costs
// them no latency (they keep the latency they started with), and the machine may stall for
// nearly this long without a step breaking up; notes played by hand over playing steps are
// heard this much later. VALDORIN_AUDIO_STEPS_BUFFER_MS sets it (0: as small as the callbacks
// allow).
constexpr double kStepsBuffer = 0.15;
// How long after a switch of buffer an underflow or a late callback in silence is put down to
// the switch itself.
constexpr auto kSwitchGrace = std::chrono::milliseconds(500);
// A switch that did not come about is tried again after this long.
constexpr auto kSwitchRetry = std::chrono::milliseconds(500);
// The most a take-over has the old stream play on.
constexpr double kMaxDrain = 1.0;
// A stream with no callback for this long no longer takes sound: its device is gone.
constexpr auto kDeadStream = std::chrono::seconds(2);

// Whether a stream with `latency` seconds of buffer may have a frame heard `ahead`
// nanoseconds from now: a sound server asleep, or just woken, reports times far off.
bool plausible(std::int64_t ahead, double latency) {
    return ahead >= 0 && ahead <= static_cast<std::int64_t>((2 * latency + 0.02) * 1e9);
}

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
    stepsBuffer_ = kStepsBuffer;
    if (const char* ms = std::getenv("VALDORIN_AUDIO_STEPS_BUFFER_MS"); ms != nullptr && *ms)
        stepsBuffer_ = std::atof(ms) / 1000;
    stepsBuffer_ = std::clamp(stepsBuffer_, 0.0, kMaxLatency);
    drain_.assign(static_cast<std::size_t>(2 * rate * kMaxDrain), 0.0f);
    PaStream* stream = openStream(latency, *sides_[side_]);
    engine_.clockOrigin.store(nowNs());
    if (stream == nullptr)
        return false;
    adopt(stream, latency);
    owner_.store(sides_[side_], std::memory_order_release);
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

void PortAudioOutput::adopt(PaStream* stream, double latency, bool tookOver) {
    stream_ = stream;
    latency_ = latency;
    const PaStreamInfo* si = Pa_GetStreamInfo(stream_);
    const double device = si != nullptr ? si->outputLatency : latency;
    deviceLatency = device;
    // Until the first callback says otherwise, a period is taken as a quarter of the buffer.
    const int period = std::max(16, static_cast<int>(device * rate / 4));
    block = period;
    if (!tookOver) {
        // A stream that took over while sound played has settled, and its callbacks run.
        callbackFrames_.store(0);
        callbackPolicy_.store(-1);
        callbacks_.store(0);
        lateness_.store(0);
    }
    report(
        "buffer %d frames, output latency %.1f ms, %d Hz%s; tick to sound %.1f ms, lookahead "
        "%.0f ms",
        static_cast<int>(device * rate), device * 1000, rate,
        tookOver ? ", taken over while sound played" : "",
        device * 1000 + latencyFrames * 1000.0 / rate,
        std::chrono::duration<double, std::milli>(lookaheadFor(block, rate, latencyFrames))
            .count());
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

bool PortAudioOutput::silent() const {
    const Mixer& m = engine_.mixer();
    return m.rendered.load() - lastSound_.load() >= rate / 4 &&
           m.waiting.load(std::memory_order_relaxed) == 0 &&
           !g_timersRunning.load(std::memory_order_relaxed);
}

bool PortAudioOutput::switchBuffer(double latency, std::unique_lock<std::mutex>& lock) {
    Side& side = *sides_[1 - side_];
    Side& old = *sides_[side_];
    side.callbacks = 0;
    side.played = 0;
    side.heard.reset();
    side.draining = false;
    side.drained = false;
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
    const auto abandon = [&] {
        Pa_AbortStream(next);
        Pa_CloseStream(next);
        return false;
    };
    const auto stopping = [&] {
        return wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopWatching_; });
    };
    // The new stream fills its buffer with silence and settles beside the old one, so that the
    // sound server never goes without a stream. A large buffer is filled in few callbacks: it
    // has settled after a few of them and twice its length.
    const auto started = Clock::now();
    const auto settled = [&] {
        const int calls = side.callbacks.load();
        return calls >= kSettlingCallbacks / 2 ||
               (calls >= 3 && Clock::now() - started > std::chrono::duration<double>(2 * latency));
    };
    while (!settled())
        if (stopping() || Clock::now() > started + kSettleTime)
            return abandon();
    const PaStreamInfo* si = Pa_GetStreamInfo(next);
    const double device = si != nullptr ? si->outputLatency : latency;
    if (silent()) {
        // In silence it takes over at once, and the steps to come start at its own latency.
        closeStream();
        latencyFrames = 0;
        heardOrigin_.reset();  // the old stream's device times say nothing of the new one
        adopt(next, latency);
        side_ = 1 - side_;
        owner_.store(&side, std::memory_order_release);
        return true;
    }
    if (latency < latency_)
        return abandon();  // a smaller buffer waits for silence
    // While sound plays, the new stream takes the mixer over in its next callback, and the old
    // one plays on what the mixer renders for it up to the new stream's first frame.
    if (heardOrigin_.ns.load() == 0)
        heardOrigin_.add(engine_.clockOrigin.load() +
                         static_cast<std::int64_t>(deviceLatency * 1e9));
    const double oldLatency = deviceLatency;
    incomingLatency_.store(device);
    incoming_.store(&side, std::memory_order_release);
    const auto takeOverUntil = Clock::now() + kSettleTime;
    while (owner_.load(std::memory_order_acquire) != &side) {
        if (stopping() || Clock::now() > takeOverUntil) {
            Side* expected = &side;
            if (incoming_.compare_exchange_strong(expected, nullptr))
                return abandon();  // withdrawn before it took over
        }
    }
    // The old stream is closed once it has played what was rendered for it.
    const auto drainUntil = Clock::now() + kSettleTime;
    while (!old.drained.load(std::memory_order_acquire) && Clock::now() < drainUntil &&
           !stopping()) {
    }
    const auto tail = std::chrono::duration<double>(oldLatency) + kTailMargin;
    wake_.wait_for(lock, tail, [this] { return stopWatching_; });
    closeStream();
    old.draining = false;
    adopt(next, latency, true);
    side_ = 1 - side_;
    return true;
}

void PortAudioOutput::takeOver(Side& side, std::int64_t now, std::int64_t heard) {
    // The old stream plays on until the frame this stream's first block is heard at, as the
    // device times tell it: the mixer renders those frames for it now, so that no frame is
    // lost and the steps keep their time.
    Mixer& m = engine_.mixer();
    Side& old = *sides_[side_];
    // When the old stream has the next frame heard.
    const std::int64_t origin = heardOrigin_.ns.load(std::memory_order_relaxed);
    std::int64_t next =
        origin + static_cast<std::int64_t>(static_cast<__int128>(m.frame()) * 1000000000 / rate);
    if (origin == 0 || !plausible(next - now, deviceLatency))
        next = now + static_cast<std::int64_t>(deviceLatency * 1e9);
    const std::int64_t ahead =
        std::clamp<std::int64_t>(static_cast<__int128>(heard - next) * rate / 1000000000, 0,
                                 static_cast<std::int64_t>(drain_.size() / 2));
    if (ahead > 0) {
        m.render(drain_.data(), static_cast<int>(ahead));
        if (std::any_of(drain_.begin(), drain_.begin() + 2 * ahead,
                        [](float v) { return v != 0.0f; }))
            lastSound_.store(m.rendered.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    drainPos_ = 0;
    drainFrames_.store(ahead, std::memory_order_relaxed);
    takeOverFrames_.store(ahead, std::memory_order_relaxed);
    old.drained.store(false, std::memory_order_relaxed);
    old.draining.store(true, std::memory_order_relaxed);
    owner_.store(&side, std::memory_order_release);
    // This stream has been running beside the old one: it has settled.
    callbacks_.store(kSettlingCallbacks, std::memory_order_relaxed);
    lateness_.store(0, std::memory_order_relaxed);
    callbackPolicy_.store(-1, std::memory_order_relaxed);
    deviceLatency.store(incomingLatency_.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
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

void PortAudioOutput::playDrain(Side& side, float* out, unsigned long frames) {
    const std::int64_t total = drainFrames_.load(std::memory_order_relaxed);
    const std::int64_t n =
        std::clamp<std::int64_t>(total - drainPos_, 0, static_cast<std::int64_t>(frames));
    std::copy_n(drain_.data() + 2 * drainPos_, 2 * n, out);
    std::fill(out + 2 * n, out + 2 * frames, 0.0f);
    drainPos_ += n;
    if (drainPos_ >= total)
        side.drained.store(true, std::memory_order_release);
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

double PortAudioOutput::wantedBuffer(double ladder) const {
    if (jack_)
        return latency_;  // a JACK server's buffer is its own
    if (g_timersRunning.load(std::memory_order_relaxed))
        return std::max(ladder, stepsBuffer_);
    return ladder;
}

void PortAudioOutput::watch() {
    int seen = 0;
    // The buffer late callbacks and underflows call for, in seconds; while steps play the
    // buffer is at least the steps' buffer, and comes back down to this in silence.
    double ladder = latency_;
    // An underflow or a callback late by half the buffer playing now: it grows while steps
    // play too.
    bool urgent = false;
    auto lastTrouble = Clock::now();
    auto retryAt = Clock::now();  // when a switch that did not come about may be tried again
    auto switchedAt = Clock::now() - kSwitchGrace;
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
        if (const std::int64_t played = takeOverFrames_.exchange(-1); played >= 0)
            report("the new buffer took over at %.3f; the old one played %.1f ms more",
                   wallSeconds(), played * 1000.0 / rate);
        // Closing a stream holds up the other's callbacks for a moment: in silence, what the
        // callbacks suffer just after a switch says nothing of the machine.
        if (Clock::now() < switchedAt + kSwitchGrace && silent() &&
            (underflows() != seen ||
             lateness_.load(std::memory_order_relaxed) / 1e9 > ladder / 2)) {
            report(
                "an underflow or a late callback just after a switch of buffer, in silence, "
                "passed over at %.3f",
                wallSeconds());
            seen = underflows();
            lateness_.store(0, std::memory_order_relaxed);
        }
        const int now = underflows();
        if (now != seen) {
            report("underflow at %.3f (total %d)", wallSeconds(), now);
            ladder = std::max(ladder, stepAbove(latency_));
            urgent = true;
            seen = now;
            lastTrouble = Clock::now();
        }
        const double late = lateness_.load(std::memory_order_relaxed) / 1e9;
        if (late > ladder / 2) {
            report("callback %.1f ms late at %.3f", late * 1000, wallSeconds());
            lateness_.store(0, std::memory_order_relaxed);
            // The least step up whose buffer would have absorbed this callback with room to
            // spare: one late callback comes with later ones on a loaded machine.
            double step = stepAbove(ladder);
            while (step < kMaxLatency && step < kLateHeadroom * late)
                step = stepAbove(step);
            ladder = step;
            urgent = urgent || late > deviceLatency / 2;
            lastTrouble = Clock::now();
        }
        double wanted = wantedBuffer(ladder);
        // While steps play, a buffer that holds the steps' buffer grows further only when it is
        // too small itself: a switch while sound plays places the steps after it by the device
        // times, which are not exact to the frame.
        if (g_timersRunning.load(std::memory_order_relaxed) && latency_ >= stepsBuffer_ && !urgent)
            wanted = std::min(wanted, latency_);
        if (wanted > latency_ && latency_ < kMaxLatency) {
            // A bigger buffer takes over at once, while sound plays too.
            if (Clock::now() >= retryAt) {
                if (switchBuffer(std::min(wanted, kMaxLatency), lock)) {
                    seen = underflows();
                    urgent = false;
                    switchedAt = Clock::now();
                } else {
                    retryAt = Clock::now() + kSwitchRetry;
                }
            }
        } else if (latencyFrames.load() != 0 && silent()) {
            // The steps that kept their time through a switch have ended: the ones to come
            // start at the device's own latency.
            latencyFrames = 0;
        } else if (wanted < latency_ && silent()) {
            // In silence, back down to what the ladder calls for.
            if (Clock::now() >= retryAt) {
                if (switchBuffer(wanted, lock)) {
                    seen = underflows();
                    urgent = false;
                    switchedAt = Clock::now();
                } else {
                    retryAt = Clock::now() + kSwitchRetry;
                }
            }
        } else if (ladder > lowest_ && silent() &&
                   Clock::now() - lastTrouble > kQuietBeforeShrinking) {
            // A long quiet stretch: the ladder one step down.
            ladder = stepBelow(ladder);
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
    auto* out = static_cast<float*>(output);
    PortAudioOutput* self = side->output.load();
    if (self == nullptr) {
        std::fill_n(out, 2 * frames, 0.0f);  // a stream left behind
        return paContinue;
    }
    // One stream at a time renders the mixer: the one playing, or the one taking over from it.
    // A stream taking over tries once a callback; the one playing waits while it takes over.
    if (self->incoming_.load(std::memory_order_acquire) == side && self->mixerLock_.tryLock()) {
        Side* expected = side;
        const bool takeOver = self->incoming_.compare_exchange_strong(expected, nullptr);
        if (takeOver)
            self->play(*side, out, frames, time, flags, true);
        self->mixerLock_.unlock();
        if (takeOver)
            return paContinue;
    }
    if (self->owner_.load(std::memory_order_acquire) == side) {
        self->mixerLock_.lock();
        const bool owner = self->owner_.load(std::memory_order_relaxed) == side;
        if (owner)
            self->play(*side, out, frames, time, flags, false);
        self->mixerLock_.unlock();
        if (owner)
            return paContinue;
    }
    if (side->draining.load(std::memory_order_acquire)) {
        self->playDrain(*side, out, frames);
        return paContinue;
    }
    // A stream waiting to take over plays silence and notes its timing.
    std::fill_n(out, 2 * frames, 0.0f);
    if (time != nullptr && time->outputBufferDacTime > 0) {
        const auto ahead =
            static_cast<std::int64_t>((time->outputBufferDacTime - time->currentTime) * 1e9);
        side->heard.add(nowNs() + ahead -
                        static_cast<std::int64_t>(static_cast<__int128>(side->played) * 1000000000 /
                                                  self->rate));
    }
    side->played += static_cast<std::int64_t>(frames);
    side->callbacks.fetch_add(1, std::memory_order_relaxed);
    return paContinue;
}

void PortAudioOutput::play(Side& side, float* out, unsigned long frames,
                           const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                           bool takingOver) {
    if (callbackPolicy_.load(std::memory_order_relaxed) < 0) {
        // Once per stream: whether the system granted the callback real-time scheduling.
        int policy = SCHED_OTHER;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        callbackPolicy_.store(policy, std::memory_order_relaxed);
    }
    if ((flags & paOutputUnderflow) != 0)
        underflows_.fetch_add(1, std::memory_order_relaxed);
    callbackFrames_.store(static_cast<int>(frames), std::memory_order_relaxed);
    Mixer& m = engine_.mixer();
    // Keep the clock model (steady clock time of output frame 0) following the callbacks. Once
    // the buffer is full, a callback comes when the device has room: mostly at the time the
    // model gives it, often after (the system ran it late), and now and then before (the sound
    // server asked for a larger piece at once). In silence the model follows a callback that
    // comes early at once, and one that comes late only as fast as the device's clock could
    // drift from the system's. While steps are to come it moves only at that pace either way:
    // starts wait in the mixer's queue at frames the model gave them, and a model that jumped
    // would take the steps placed after the jump along, while the ones before stay. An
    // underflow shifts the device's time: the model starts afresh from it.
    const std::int64_t now = nowNs();
    // When this block's first frame is heard, as the device tells it.
    const bool dac = time != nullptr && time->outputBufferDacTime > 0;
    std::int64_t heard =
        dac ? now + static_cast<std::int64_t>((time->outputBufferDacTime - time->currentTime) * 1e9)
            : now + static_cast<std::int64_t>(deviceLatency * 1e9);
    if (takingOver) {
        // Where its device times while it played silence put this block, rather than one
        // callback's times; but a sound server that has only just woken up tells nonsense.
        const double latency = incomingLatency_.load(std::memory_order_relaxed);
        const std::int64_t origin = side.heard.ns.load(std::memory_order_relaxed);
        const std::int64_t smoothed =
            origin +
            static_cast<std::int64_t>(static_cast<__int128>(side.played) * 1000000000 / rate);
        if (origin != 0 && plausible(smoothed - now, latency))
            heard = smoothed;
        else if (!plausible(heard - now, latency))
            heard = now + static_cast<std::int64_t>(latency * 1e9);
        takeOver(side, now, heard);
    }
    const std::int64_t frameNs =
        static_cast<std::int64_t>(static_cast<__int128>(m.frame()) * 1000000000 / rate);
    if ((flags & paOutputUnderflow) != 0)
        heardOrigin_.reset();  // the device's time moved
    if (dac)
        heardOrigin_.add(heard - frameNs);
    const std::int64_t seen = now - frameNs;
    std::int64_t origin = engine_.clockOrigin.load(std::memory_order_relaxed);
    const std::int64_t error = seen - origin;
    const bool settled = callbacks_.fetch_add(1, std::memory_order_relaxed) >= kSettlingCallbacks;
    if (settled && error > lateness_.load(std::memory_order_relaxed))
        lateness_.store(error, std::memory_order_relaxed);
    const bool idle = m.waiting.load(std::memory_order_relaxed) == 0 &&
                      !g_timersRunning.load(std::memory_order_relaxed);
    const bool reset =
        (flags & paOutputUnderflow) != 0 || error > kClockReset || error < -kClockReset;
    if (reset)
        callbacks_.store(0, std::memory_order_relaxed);  // the device's time moved
    const std::int64_t drift = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(frames) * 1000000000 / rate / kDriftDivisor);
    if (!settled || reset) {
        // A stream that is starting, or came back from an underflow: the model follows the
        // callbacks until they settle.
        origin = seen;
    } else if (idle) {
        origin = error < 0 ? seen : origin + std::min(error / 64, drift);
    } else {
        origin += std::clamp(error / 64, -drift, drift);
    }
    engine_.clockOrigin.store(origin, std::memory_order_relaxed);
    if (markDac_.load(std::memory_order_relaxed) && dac)
        dacMarks_.push({m.frame(), heard, now});
    m.render(out, static_cast<int>(frames));
    if (std::any_of(out, out + 2 * frames, [](float v) { return v != 0.0f; }))
        lastSound_.store(m.rendered.load(std::memory_order_relaxed), std::memory_order_relaxed);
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
