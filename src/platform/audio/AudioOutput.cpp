// The hooks of AudioOutput.h: tick placement and the application's activity.

#include "platform/audio/AudioOutput.h"

#include "platform/audio/Engine.h"

namespace valdorin::audio {

namespace detail {

namespace {

// How late a tick may be and still sound at its nominal time; see tickSlack(). A GUI timer
// wakes a few milliseconds late and a busy UI thread (a repaint, a loaded machine) later still;
// the cost is only that a pattern's sounds all come this much after their ticks.
constexpr auto kSlack = std::chrono::milliseconds(30);

}  // namespace

int slackFrames(int rate) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(kSlack).count() *
                            rate / 1000000);
}

}  // namespace detail

using detail::Engine;

TickScope::TickScope(Clock::time_point nominal) {
    Engine& e = Engine::get();
    hadStamp_ = e.tickStamp.has_value();
    if (hadStamp_)
        previous_ = *e.tickStamp;
    e.tickStamp = nominal;
}

TickScope::~TickScope() {
    Engine& e = Engine::get();
    if (hadStamp_)
        e.tickStamp = previous_;
    else
        e.tickStamp.reset();
}

std::optional<Clock::time_point> currentTickStamp() {
    return Engine::get().tickStamp;
}

Clock::time_point heardNow() {
    const Clock::time_point now = Clock::now();
    if (!Engine::alive())
        return now;
    const detail::Output* out = Engine::get().output();
    if (out == nullptr || out->rate <= 0)
        return now;
    // A tick's sounds are placed latencyFrames after its nominal time and are rendered then;
    // the device plays them deviceLatency later.
    const double seconds =
        static_cast<double>(out->latencyFrames.load()) / out->rate + out->deviceLatency.load();
    return now -
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Clock::duration tickSlack() {
    return detail::kSlack;
}

void setApplicationActive(bool active) {
    detail::g_applicationActive.store(active);
}

}  // namespace valdorin::audio
