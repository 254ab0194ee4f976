#pragma once
// The mixer: one pull call (Mixer::render) fills an output block with the voices of kit waves
// and the streams, each starting at its own frame. Whatever drives it (a sound device, the null
// output, an offline capture) runs it on one thread, the audio thread. Internal to the sound
// platform.

#include <atomic>
#include <cstdint>

#include "platform/audio/Command.h"
#include "platform/audio/SpscRing.h"
#include "platform/audio/StreamReader.h"

namespace valdorin::audio::detail {

constexpr int kMaxVoices = 256;
constexpr int kMaxStreams = 128;
// Starts (voices and stream events) waiting for their frame: about two seconds of the busiest
// pattern at the fastest tempo, far more than the timers' lookahead puts ahead.
constexpr int kMaxQueued = 2048;

// Whether the program is the active application: sounds started with muteWhenInactive are
// silent while it is not. Set by the UI thread, read by the mixer.
extern std::atomic<bool> g_applicationActive;
// Whether any timer is enabled (setTimersRunning). Set by the UI thread.
extern std::atomic<bool> g_timersRunning;

class Mixer {
  public:
    Mixer();
    // Fills `frames` frames of interleaved stereo. Never allocates, locks or blocks, except
    // that an offline mixer waits for stream readers (waitForReader set).
    void render(float* out, int frames);

    std::int64_t frame() const { return frame_; }
    // With no output running: silences everything and releases what the voices hold.
    void reset();
    // At the end: releases everything, the streams included.
    void releaseAll();

    SpscRing<Command> commands{4096};
    SpscRing<Retained*> garbage{8192};
    std::atomic<std::int64_t> rendered{0};
    // Starts waiting in the queue for their frame, after the last block. Any thread.
    std::atomic<int> waiting{0};
    // Offline rendering waits for stream data instead of leaving a gap.
    void (*waitForReader)() = nullptr;
    int rate = 44100;

  private:
    struct Voice {
        const PreparedWave* wave = nullptr;
        Retained* keep = nullptr;  // null: free slot
        std::int64_t pos = 0;
        std::int64_t start = 0;
        float gainLeft = 0;
        float gainRight = 0;
        int device = 0;
        bool muteWhenInactive = false;
        bool done = false;
    };
    struct StreamSlot {
        StreamCore* core = nullptr;
        Retained* keep = nullptr;
    };

    void renderBlock(float* out, int n);
    void take(const Command& c);
    void enqueue(const Command& c);
    void startDue(int n);
    // Drops the queued starts `drop` says so of, as if they had never been made.
    template <typename Drop>
    void dropQueued(Drop drop);
    void apply(const Command& c);
    void release(Retained*& keep);
    void mixVoice(Voice& v, float* out, int n, bool muted);
    void mixStream(StreamCore& s, float* out, int n, bool active);
    void renderStream(StreamCore& s, float* out, int from, int to, bool muted);
    void applyEvent(StreamCore& s, const StreamEvent& e);
    void seek(StreamCore& s, std::int64_t position);
    void fillWindow(StreamCore& s, std::int64_t need);
    void endStream(StreamCore& s);
    void silence(StreamCore& s);

    // Voice starts and stream events in the order they take effect (by frame, then as they
    // came); each leaves the queue in the sub-block where its frame falls. Until then a
    // CancelTimer or StopDevice takes it back.
    Command queued_[kMaxQueued];
    int queuedCount_ = 0;
    Voice voices_[kMaxVoices];
    StreamSlot streams_[kMaxStreams];
    std::int64_t frame_ = 0;
    // Handles the garbage queue had no room for yet; returned on later blocks.
    Retained* pendingGarbage_[kMaxVoices + kMaxStreams + 64] = {};
    int pendingGarbageCount_ = 0;
    // Set while the UI thread itself runs the mixer's housekeeping (no output running): what
    // is released is deleted at once.
    bool onUiThread_ = false;
};

}  // namespace valdorin::audio::detail
