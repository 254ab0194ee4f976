#pragma once
// Periodic timers whose ticks come from the event loop's idle time, on the UI thread, one at a
// time, and only while the program is the active application.
//
// Every enabled timer ticks on its own: two enabled timers (the pattern timer and the song
// timer, started together through the menu shortcuts) both tick, each on its own interval, and
// disabling one never stops the other. A tick is due one interval after the nominal time of
// the previous one (or of the enabling), so the ticks keep to a grid, and the ticks of all
// timers come in the order of their nominal times. A tick whose handler raises shows the error
// in the error box, and the timer goes on.
//
// Ticks run ahead: a tick is delivered as soon as its nominal time comes within
// audio::tickLookahead() of now, and the sounds its handler starts are placed in the output at
// the tick's nominal time, so a pattern's onsets lie on its step grid to the frame whatever the
// UI thread's jitter, and a UI thread held up for less than the lookahead moves no sound. A
// tick that comes too late for that (later than audio::tickGuard() before its nominal time)
// starts the grid afresh, a little more than that ahead of the moment it is delivered,
// with no burst of catch-up ticks. What a handler shows in the window therefore runs up to the
// lookahead ahead of what is heard; audio::heardNow() says which nominal time is being heard.
//
// What runs ahead is taken back: disabling a timer (Stop, Clear List, the end of a song)
// cancels its sounds that are queued and have not begun, except, when it is disabled inside a
// tick, the sounds of that tick and earlier ones. While the program is not active no further
// ticks come; sounds already queued within the lookahead still sound.

#include <functional>

namespace valdorin::platform {

class DXTimer {
  public:
    DXTimer();
    ~DXTimer();
    DXTimer(const DXTimer&) = delete;
    DXTimer& operator=(const DXTimer&) = delete;

    // Milliseconds; negative counts as 0. The next tick's nominal time is that many
    // milliseconds after the previous tick's.
    void SetInterval(int ms);
    int Interval() const { return interval_; }
    // Enabling an enabled timer does nothing; the first tick comes one interval after enabling.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    // Cancels the sounds of this timer's ticks that are queued and have not begun, as
    // disabling it does (a render's start, which leaves a finished song's last ticks queued).
    void DropQueuedSounds();

    std::function<void()> OnTimer;

  private:
    friend class TimerHub;
    int interval_ = 1000;
    bool enabled_ = false;
    struct State;
    State* state_;
};

// Whether the program is the active application. Qt's application state by default; tests
// install their own.
void setActivityProbe(std::function<bool()> probe);
bool applicationActive();

}  // namespace valdorin::platform
