// The timers' hub: one precise Qt timer wakes the event loop when the next tick of an enabled
// DXTimer comes within the lookahead, and each wake delivers one tick. UI thread only.

#include "platform/Timer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>

#include "platform/Dialogs.h"
#include "platform/audio/AudioOutput.h"

namespace valdorin::platform {

using Clock = std::chrono::steady_clock;

namespace {

std::function<bool()>& activityProbe() {
    static std::function<bool()> probe;
    return probe;
}

// A grid that starts afresh starts this much beyond the least it could: room for the next
// ticks (at the shortest intervals, a few each millisecond) to come in time too.
constexpr auto kAfresh = std::chrono::milliseconds(20);

// While the program is not active, the hub looks again this often.
constexpr auto kInactivePoll = std::chrono::milliseconds(10);

}  // namespace

struct DXTimer::State {
    std::uint64_t id = 0;
    // The nominal time of the last tick, or of the enabling: the next tick is due one interval
    // later.
    Clock::time_point nominal{};
};

class TimerHub {
  public:
    static TimerHub& get() {
        static TimerHub hub;
        return hub;
    }

    std::uint64_t add(DXTimer* t) {
        const std::uint64_t id = ++lastId_;
        timers_[id] = t;
        return id;
    }
    void remove(std::uint64_t id) { timers_.erase(id); }

    // Arms the wake for the earliest tick that comes within the lookahead; nothing when no
    // timer is enabled.
    void schedule() {
        if (QCoreApplication::instance() == nullptr)
            return;
        ensureWake();
        bool any = false;
        Clock::time_point due = Clock::time_point::max();
        for (const auto& [id, t] : timers_)
            if (t->enabled_) {
                any = true;
                due = std::min(due, next(*t));
            }
        audio::setTimersRunning(any);
        if (!any) {
            wake_->stop();
            return;
        }
        const auto wait = due - audio::tickLookahead() - Clock::now();
        const auto ms = wait <= Clock::duration::zero()
                            ? std::chrono::milliseconds(0)
                            : std::chrono::ceil<std::chrono::milliseconds>(wait);
        wake_->start(ms);
    }

  private:
    TimerHub() = default;

    void ensureWake() {
        if (wake_ != nullptr)
            return;
        wake_ = new QTimer(QCoreApplication::instance());
        wake_->setSingleShot(true);
        wake_->setTimerType(Qt::PreciseTimer);
        QObject::connect(wake_, &QObject::destroyed, [this] { wake_ = nullptr; });
        QObject::connect(wake_, &QTimer::timeout, [this] { onWake(); });
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(gui, &QGuiApplication::applicationStateChanged,
                             [] { audio::setApplicationActive(applicationActive()); });
    }

    void onWake() {
        if (delivering_)
            return;  // a tick's handler runs a nested event loop: no nested ticks
        const bool active = applicationActive();
        audio::setApplicationActive(active);
        if (!active) {
            if (wake_ != nullptr)
                wake_->start(kInactivePoll);
            return;
        }
        // The tick with the earliest nominal time among those within the lookahead: the
        // timers' ticks come in the order of their times, one at a time, each wake one.
        const Clock::time_point horizon = Clock::now() + audio::tickLookahead();
        DXTimer* chosen = nullptr;
        for (const auto& [id, t] : timers_)
            if (t->enabled_ && next(*t) <= horizon &&
                (chosen == nullptr || next(*t) < next(*chosen)))
                chosen = t;
        if (chosen != nullptr)
            deliver(*chosen);
        schedule();
    }

    void deliver(DXTimer& t) {
        Clock::time_point nominal = next(t);
        // Too late for its sounds to land at the nominal time (the UI thread was held up for
        // longer than the lookahead): the grid starts afresh from now, instead of catching up
        // with a burst of ticks.
        const Clock::time_point earliest = Clock::now() + audio::tickGuard();
        if (nominal < earliest)
            nominal = earliest + kAfresh;
        t.state_->nominal = nominal;
        if (!t.OnTimer)
            return;
        delivering_ = true;
        {
            const audio::TickScope scope(nominal, static_cast<std::uint32_t>(t.state_->id));
            // The event loop is where a tick's command ends: its error goes to the error box,
            // as any command's does, and the timers go on.
            try {
                t.OnTimer();
            } catch (const std::exception& e) {
                dialogs().error(e.what());
            }
        }
        delivering_ = false;
    }

    static Clock::time_point next(const DXTimer& t) {
        return t.state_->nominal + std::chrono::milliseconds(t.interval_);
    }

    std::map<std::uint64_t, DXTimer*> timers_;
    std::uint64_t lastId_ = 0;
    QTimer* wake_ = nullptr;
    bool delivering_ = false;
};

DXTimer::DXTimer() : state_(new State) {
    state_->id = TimerHub::get().add(this);
}

DXTimer::~DXTimer() {
    if (enabled_)
        audio::cancelTimerStarts(static_cast<std::uint32_t>(state_->id));
    TimerHub::get().remove(state_->id);
    delete state_;
}

void DXTimer::SetInterval(int ms) {
    interval_ = std::max(ms, 0);
    if (enabled_)
        TimerHub::get().schedule();
}

void DXTimer::DropQueuedSounds() {
    audio::cancelTimerStarts(static_cast<std::uint32_t>(state_->id));
}

void DXTimer::SetEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        state_->nominal = Clock::now();
    else
        audio::cancelTimerStarts(static_cast<std::uint32_t>(state_->id));
    TimerHub::get().schedule();
}

void setActivityProbe(std::function<bool()> probe) {
    activityProbe() = std::move(probe);
    audio::setApplicationActive(applicationActive());
}

bool applicationActive() {
    if (const auto& probe = activityProbe())
        return probe();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace valdorin::platform
