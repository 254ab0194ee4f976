// The hooks of AudioOutput.h: tick placement and the application's activity.

#include "platform/audio/AudioOutput.h"

#include <algorithm>

#include "platform/audio/Engine.h"

namespace valdorin::audio {

namespace {

// How long the UI thread may be held up without moving a step: a tick comes this much before
// it must at the latest (tickGuard). A desktop's UI thread is often busy for tens of
// milliseconds (a repaint, a dialog opening, a list filling), and on a loaded machine for a
// fifth of a second; this costs no latency, only the window runs ahead.
constexpr auto kLookahead = std::chrono::milliseconds(250);
// What a start needs beyond two output blocks to reach the mixer before its frame is rendered.
constexpr auto kPostMargin = std::chrono::milliseconds(3);

}  // namespace

using detail::Engine;

TickScope::TickScope(Clock::time_point nominal, std::uint32_t timer) {
    Engine& e = Engine::get();
    hadStamp_ = e.tickStamp.has_value();
    if (hadStamp_)
        previous_ = *e.tickStamp;
    previousTimer_ = e.tickTimer;
    e.tickStamp = nominal;
    e.tickTimer = timer;
}

TickScope::~TickScope() {
    Engine& e = Engine::get();
    e.tickTimer = previousTimer_;
    if (hadStamp_)
        e.tickStamp = previous_;
    else
        e.tickStamp.reset();
}

std::optional<Clock::time_point> currentTickStamp() {
    return Engine::get().tickStamp;
}

Clock::duration detail::guardFor(int block, int rate, int latencyFrames) {
    // Steps that kept their latency through a growth of the buffer are rendered before their
    // nominal time: by as much more.
    const std::int64_t frames = static_cast<std::int64_t>(2) * block + std::max(0, -latencyFrames);
    const auto ahead = std::chrono::nanoseconds(frames * 1000000000 / std::max(rate, 1));
    return std::chrono::duration_cast<Clock::duration>(ahead + kPostMargin);
}

Clock::duration detail::lookaheadFor(int block, int rate, int latencyFrames) {
    return guardFor(block, rate, latencyFrames) + kLookahead;
}

// Before any output is open, the timers reckon with the null output's.
Clock::duration tickGuard() {
    const detail::Output* out = Engine::get().output();
    return out != nullptr ? detail::guardFor(out->block, out->rate, out->latencyFrames)
                          : detail::guardFor(detail::kSubBlock, 44100, 0);
}

Clock::duration tickLookahead() {
    const detail::Output* out = Engine::get().output();
    return out != nullptr ? detail::lookaheadFor(out->block, out->rate, out->latencyFrames)
                          : detail::lookaheadFor(detail::kSubBlock, 44100, 0);
}

Clock::time_point heardNow() {
    if (!Engine::alive())
        return Clock::now();
    const detail::Output* out = Engine::get().output();
    if (out == nullptr)
        return Clock::now();
    const auto behind =
        std::chrono::nanoseconds(static_cast<std::int64_t>(out->deviceLatency * 1e9) +
                                 static_cast<std::int64_t>(out->latencyFrames) * 1000000000 /
                                     std::max(static_cast<int>(out->rate), 1));
    return Clock::now() - std::chrono::duration_cast<Clock::duration>(behind);
}

void cancelTimerStarts(std::uint32_t timer) {
    if (!Engine::alive() || timer == 0)
        return;
    Engine& e = Engine::get();
    if (e.kind() == OutputKind::None)
        return;  // no output, nothing queued
    detail::Command c;
    c.type = detail::Command::Type::CancelTimer;
    c.timer = timer;
    c.frame = e.tickStamp ? e.startFrame() : -1;
    e.post(c);
}

void setTimersRunning(bool running) {
    detail::g_timersRunning.store(running, std::memory_order_relaxed);
}

void setApplicationActive(bool active) {
    detail::g_applicationActive.store(active);
}

}  // namespace valdorin::audio
