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
#include "platform/audio/OutputChoice.h"
#include "platform/audio/StreamReader.h"

namespace valdorin::audio::detail {

constexpr int kMaxDevices = 64;

class Engine;

// Where the outputs on devices come from: PortAudio, or a table of devices in tests.
class DeviceSource {
  public:
    virtual ~DeviceSource() = default;
    // The output devices there are now.
    virtual std::vector<OutputDevice> devices() = 0;
    // An output on `device` (one of devices()), or on the system's default output for nullptr;
    // nullptr when it cannot be opened.
    virtual std::unique_ptr<Output> open(Engine& engine, const OutputDevice* device) = 0;
};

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
    // Opens the output VALDORIN_AUDIO or the settings file choose (OutputChoice.h), if none is
    // open.
    void ensureOutput();
    // Opens the output asked for afresh: at once when it is quiet (no timer running, no start
    // waiting, nothing heard for a moment), else at the first pollOutput() that finds it so.
    void reopenOutput();
    // A few times a second: makes a waiting reopen, replaces an output whose device stopped
    // by the default output, and returns the notices for the status line since the last call.
    std::vector<std::string> pollOutput();
    // The devices the output can be chosen among.
    std::vector<OutputDevice> devices();
    // Tests: devices of their own instead of PortAudio's (nullptr: PortAudio's).
    void setDeviceSource(DeviceSource* source) { source_ = source; }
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
    DeviceSource& deviceSource();
    // What VALDORIN_AUDIO and the settings file ask for now.
    static OutputRequest currentRequest();
    // The output for `request`, falling back to the default output and then to the null
    // output; a fall back the user did not ask for leaves a notice.
    std::unique_ptr<Output> openRequested(const OutputRequest& request);
    bool quiet() const;

    Mixer mixer_;
    std::unique_ptr<Output> output_;
    OutputKind kind_ = OutputKind::None;
    int rate_ = 44100;
    std::deque<Command> overflow_;
    bool deviceUsed_[kMaxDevices] = {};
    DeviceSource* source_ = nullptr;
    bool reopenPending_ = false;
    std::vector<std::string> notices_;

    std::mutex readerMutex_;
    std::condition_variable readerWake_;
    std::vector<std::shared_ptr<StreamCore>> readerStreams_;
    bool readerStop_ = false;
    std::thread reader_;
};

}  // namespace valdorin::audio::detail
