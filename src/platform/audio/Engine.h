#pragma once
// The engine under every sound device: the one mixer (Mixer.h), the output that drives it, the
// command queue from the UI thread (Command.h), the garbage queue back, and the reader thread
// that fills the streams' rings from their files (StreamReader.h). Internal to the sound
// platform.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Command.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Output.h"
#include "platform/audio/StreamReader.h"

namespace valdorin::audio::detail {

constexpr int kMaxDevices = 64;

class Engine {
  public:
    static Engine& get();
    // False once the engine has been destroyed at program exit.
    static bool alive();
    ~Engine();

    // Makes an output for the engine; it may set the mixer's rate and the clock origin, and
    // starts driving the mixer when it is made.
    using OutputFactory = std::function<std::unique_ptr<Output>(Engine&)>;

    // UI thread.
    // Opens the output VALDORIN_AUDIO chooses, if none is open.
    void ensureOutput();
    // Replaces the output, silencing every sound.
    void install(const OutputFactory& make);
    void shutdown();
    void post(const Command& c);
    void collectGarbage();
    // The output frame a sound started now begins at; -1 at once. Sounds started inside a
    // tick begin at its nominal time.
    std::int64_t startFrame();
    int rate();
    int allocateDevice();
    void freeDevice(int id);

    void addReaderStream(const std::shared_ptr<StreamCore>& core);
    void removeReaderStream(const StreamCore* core);
    void wakeReader();

    OutputKind kind() const { return kind_; }
    Output* output() { return output_.get(); }
    Mixer& mixer() { return mixer_; }
    std::int64_t frameForTime(Clock::time_point t) const;
    Clock::time_point timeForFrame(std::int64_t frame) const;
    // Nanoseconds of the steady clock at which output frame 0 stands; outputs keep it current.
    std::atomic<std::int64_t> clockOrigin{0};

    // The tick being delivered: its nominal time and its timer (AudioOutput.h).
    std::optional<Clock::time_point> tickStamp;
    std::uint32_t tickTimer = 0;

  private:
    Engine();
    void startOutput(const OutputFactory& make);
    void stopOutput();
    void readerLoop();

    Mixer mixer_;
    std::unique_ptr<Output> output_;
    OutputKind kind_ = OutputKind::None;
    int rate_ = 44100;
    std::deque<Command> overflow_;
    bool deviceUsed_[kMaxDevices] = {};

    std::mutex readerMutex_;
    std::condition_variable readerWake_;
    std::vector<std::shared_ptr<StreamCore>> readerStreams_;
    bool readerStop_ = false;
    std::thread reader_;
};

}  // namespace valdorin::audio::detail
