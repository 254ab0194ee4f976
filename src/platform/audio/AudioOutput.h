#pragma once
// What the program's timers tell the sound platform. UI thread only, unless a function says
// otherwise.
//
// All sound devices share one output, chosen when the first of them starts: VALDORIN_AUDIO=
// portaudio (the default) opens the default PortAudio output, and falls back silently to the
// null output when there is no output device or it cannot be opened; VALDORIN_AUDIO=null takes
// the null output at once. The null output runs the mixer from a thread at real-time pace and
// discards the sound, so sounds start, play and end as they would on a sound card.

#include <chrono>
#include <cstdint>
#include <optional>

namespace valdorin::audio {

using Clock = std::chrono::steady_clock;

// Sounds started while a TickScope lives are placed at the output frame of `nominal` instead of
// at once, and carry `timer` (0: none), so that the timer can take them back while they wait
// (cancelTimerStarts). Set by the timers around their ticks; nests.
class TickScope {
  public:
    explicit TickScope(Clock::time_point nominal, std::uint32_t timer = 0);
    ~TickScope();
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

  private:
    bool hadStamp_;
    Clock::time_point previous_;
    std::uint32_t previousTimer_;
};
// The nominal time of the tick being delivered, if any.
std::optional<Clock::time_point> currentTickStamp();

// How far ahead of its nominal time a timer tick may be delivered: 250 ms more than
// tickGuard(). The sound platform keeps the tick's sounds until their frame, so a UI thread
// that stalls for less than 250 ms moves no sound. What the window shows of a tick runs up to
// this much ahead of what is heard.
Clock::duration tickLookahead();
// How long before its nominal time a tick must be delivered at the latest for its sounds to
// land exactly; a timer later than this starts its grid afresh this far ahead of the present.
Clock::duration tickGuard();
// The nominal time whose sounds the listener hears now: the present less the time from a
// tick's nominal time to its sound leaving the device. Any tick stamped at or before this is
// being heard or has been.
Clock::time_point heardNow();

// Takes back the starts of `timer` that wait for a later frame and have not begun: those
// later than the tick being delivered, when called inside a tick, else all. Stop, Clear List,
// the end of a song and a render's start come here through the timers.
void cancelTimerStarts(std::uint32_t timer);

// Whether any timer is enabled, so that ticks will come. The output changes its buffer only
// while none is. Any thread; set by the timers.
void setTimersRunning(bool running);

// Whether the program is the active application; devices without global focus are muted while
// it is not. Any thread; set by the UI side (the timers keep it up to date).
void setApplicationActive(bool active);

}  // namespace valdorin::audio
