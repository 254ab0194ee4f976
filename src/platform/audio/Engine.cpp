// The engine: the one mixer, the output that drives it, the command and garbage queues between
// the UI thread and the mixer, and the clock model that places a tick's sounds.

#include "platform/audio/Engine.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Settings.h"
#include "platform/audio/PacedOutput.h"
#include "platform/audio/PortAudioOutput.h"

namespace valdorin::audio::detail {

namespace {

std::atomic<bool> g_engineAlive{false};

constexpr int kNullRate = 44100;

}  // namespace

// A function-local static: the first call constructs the engine, which also starts its reader
// thread, and it is destroyed at program exit.
Engine& Engine::get() {
    static Engine engine;
    return engine;
}

bool Engine::alive() {
    return g_engineAlive.load();
}

Engine::Engine() {
    g_engineAlive.store(true);
    reader_ = std::thread([this] { readerLoop(); });
}

// The output is stopped first so nothing renders any more, and the reader thread is joined before
// the mixer gives up its handles. The UI thread then deletes what came back through the garbage
// queue, and the handles of commands that never fitted into the command queue.
Engine::~Engine() {
    g_engineAlive.store(false);
    stopOutput();
    {
        std::lock_guard lock(readerMutex_);
        readerStop_ = true;
    }
    readerWake_.notify_all();
    if (reader_.joinable())
        reader_.join();
    mixer_.releaseAll();
    collectGarbage();
    for (Command& c : overflow_)
        delete c.keep;
}

void Engine::stopOutput() {
    if (output_)
        output_->stop();
    output_.reset();
    kind_ = OutputKind::None;
}

// No output drives the mixer at this point, so the reset and garbage collection run on the UI
// thread. waitForReader is cleared before the factory runs, so only an output that sets it again
// waits for stream readers.
void Engine::startOutput(const OutputFactory& make) {
    mixer_.reset();
    collectGarbage();
    mixer_.waitForReader = nullptr;
    output_ = make(*this);
    kind_ = output_->kind;
    rate_ = output_->rate;
}

void Engine::install(const OutputFactory& make) {
    stopOutput();
    startOutput(make);
}

void Engine::ensureOutput() {
    if (kind_ != OutputKind::None)
        return;
    const OutputRequest request = currentRequest();
    startOutput([this, request](Engine&) { return openRequested(request); });
}

// The environment variable wins when it is set and not empty; only otherwise is the settings file
// read.
OutputRequest Engine::currentRequest() {
    const char* env = std::getenv("VALDORIN_AUDIO");
    std::optional<std::string> setting;
    if (env == nullptr || *env == '\0')
        setting = platform::userSetting(kOutputSetting);
    return requestedOutput(env, setting);
}

DeviceSource& Engine::deviceSource() {
    return source_ != nullptr ? *source_ : portAudioDevices();
}

std::vector<OutputDevice> Engine::devices() {
    return deviceSource().devices();
}

// A named request first tries the device pickOutput chooses, and leaves a notice when that fails.
// Any request that is not Null then tries the system default, keyed kDefaultOutput. The null
// output comes last and adds no notice of its own.
std::unique_ptr<Output> Engine::openRequested(const OutputRequest& request) {
    if (request.kind != OutputRequest::Kind::Null) {
        DeviceSource& source = deviceSource();
        std::unique_ptr<Output> out;
        if (request.kind == OutputRequest::Kind::Named) {
            const std::vector<OutputDevice> list = source.devices();
            if (const auto pick = pickOutput(request, list)) {
                out = source.open(*this, &list[*pick]);
                if (out)
                    out->key = deviceKey(list[*pick]);
            }
            if (!out)
                notices_.push_back(fallbackNotice(request.name, false));
        }
        if (!out) {
            out = source.open(*this, nullptr);
            if (out)
                out->key = kDefaultOutput;
        }
        if (out)
            return out;
    }
    // No device, or none wanted: silently the null output, as a machine without a sound card
    // has it.
    auto out = std::make_unique<PacedOutput>(*this, OutputKind::Null, kNullRate, kSubBlock, false);
    out->description = "no sound device";
    return out;
}

// Quiet means no timer is enabled, no start waits in the mixer's queue after its last block, and
// the output, if any, reports itself quiet.
bool Engine::quiet() const {
    return !g_timersRunning.load(std::memory_order_relaxed) &&
           mixer_.waiting.load(std::memory_order_relaxed) == 0 && (!output_ || output_->quiet());
}

void Engine::reopenOutput() {
    reopenPending_ = true;
    if (quiet()) {
        for (std::string& notice : pollOutput())
            notices_.push_back(std::move(notice));
    }
}

// A failed device takes precedence: the default output replaces it at once, quiet or not.
// reopenPending_ is left as it was, so a requested reopen still happens at a later quiet poll. The
// notice names the device by its key, or by its description when it was the default.
std::vector<std::string> Engine::pollOutput() {
    if (output_ && output_->failed.load()) {
        // The device went away under the sound: the default output takes over at once.
        const std::string what =
            output_->key == kDefaultOutput ? output_->description : output_->key;
        notices_.push_back(fallbackNotice(what, true));
        stopOutput();
        startOutput([this](Engine&) { return openRequested({}); });
    } else if (reopenPending_ && quiet()) {
        reopenPending_ = false;
        const OutputRequest request = currentRequest();
        install([this, request](Engine&) { return openRequested(request); });
    }
    return std::exchange(notices_, {});
}

void Engine::shutdown() {
    stopOutput();
    mixer_.reset();
    collectGarbage();
}

void Engine::collectGarbage() {
    Retained* keep = nullptr;
    while (mixer_.garbage.pop(keep))
        delete keep;
}

// Commands left in overflow_ go first, and a new command joins overflow_ while any remain. This
// keeps the mixer seeing commands in the order they were posted even when the ring was full.
void Engine::post(const Command& c) {
    ensureOutput();
    collectGarbage();
    while (!overflow_.empty() && mixer_.commands.push(overflow_.front()))
        overflow_.pop_front();
    if (!overflow_.empty() || !mixer_.commands.push(c))
        overflow_.push_back(c);
}

int Engine::rate() {
    ensureOutput();
    return rate_;
}

// Rounds to the nearest frame in 128-bit arithmetic, and the remainder test turns truncation into
// floor for negative times. At 48000 Hz, 10417 ns gives (500016000 + 500000000) / 1e9 = 1. -30000
// ns gives -940000000, which truncates to 0 and floors to -1.
std::int64_t Engine::frameForTime(Clock::time_point t) const {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() -
        clockOrigin.load(std::memory_order_relaxed);
    const __int128 scaled = static_cast<__int128>(ns) * rate_ + 500000000;
    __int128 q = scaled / 1000000000;
    if (scaled % 1000000000 < 0)
        --q;
    return static_cast<std::int64_t>(q);
}

Clock::time_point Engine::timeForFrame(std::int64_t frame) const {
    const std::int64_t ns =
        static_cast<std::int64_t>(static_cast<__int128>(frame) * 1000000000 / rate_);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(clockOrigin.load() + ns)));
}

// Outside a tick this returns -1. Inside one, a sound lands at the tick's nominal time plus the
// output latency, however late in the tick it is started.
std::int64_t Engine::startFrame() {
    ensureOutput();
    if (!tickStamp)
        return -1;
    return frameForTime(*tickStamp) + output_->latencyFrames;
}

// Id 0 is never handed out from the table; it is the shared id once ids 1 to kMaxDevices - 1 are
// all taken.
int Engine::allocateDevice() {
    for (int i = 1; i < kMaxDevices; ++i)
        if (!deviceUsed_[i]) {
            deviceUsed_[i] = true;
            return i;
        }
    return 0;  // shared by the devices beyond the table
}

void Engine::freeDevice(int id) {
    if (id > 0 && id < kMaxDevices)
        deviceUsed_[id] = false;
}

}  // namespace valdorin::audio::detail
