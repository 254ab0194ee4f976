#pragma once
// The streams' side of the engine: one opened file of an audio file stream (StreamCore), the
// chunks with which the reader thread fills its ring, the play events the mixer applies at their
// frames, and the request word by which the mixer sends the reader to a new place. Internal to
// the sound platform.

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/SpscRing.h"

namespace valdorin::audio::detail {

constexpr int kChunkFrames = 1024;
constexpr int kChunks = 32;
constexpr int kWindowFrames = 8192;
constexpr int kStreamEvents = 64;
// The fastest a stream may read its file, in file frames per output frame.
constexpr double kMaxRatio = 8.0;

// A stream's request word, audio thread to reader: the seek epoch in the top 24 bits and the
// first file frame wanted in the low 40. Each chunk carries the epoch it was read for; the mixer
// keeps only the chunks of its current epoch, compared in those 24 bits.
constexpr int kRequestFrameBits = 40;
constexpr std::uint32_t kEpochMask = 0xFFFFFF;

constexpr std::uint64_t streamRequest(std::uint32_t epoch, std::int64_t frame) {
    return static_cast<std::uint64_t>(epoch & kEpochMask) << kRequestFrameBits |
           (static_cast<std::uint64_t>(frame) & ((std::uint64_t{1} << kRequestFrameBits) - 1));
}
constexpr std::uint32_t requestEpoch(std::uint64_t request) {
    return static_cast<std::uint32_t>(request >> kRequestFrameBits);
}
constexpr std::int64_t requestFrame(std::uint64_t request) {
    return static_cast<std::int64_t>(request & ((std::uint64_t{1} << kRequestFrameBits) - 1));
}
constexpr bool sameEpoch(std::uint32_t a, std::uint32_t b) {
    return (a & kEpochMask) == (b & kEpochMask);
}

struct StreamChunk {
    std::uint32_t epoch = 0;
    std::int32_t count = 0;
    std::int64_t start = 0;  // file frame of the first frame
    bool eof = false;
    float samples[kChunkFrames * 2];
};

struct StreamEvent {
    enum class Type : std::uint8_t { Play, Stop, Seek };
    Type type = Type::Stop;
    std::int64_t frame = -1;  // output frame; -1 at once
    std::int64_t position = 0;
    std::uint32_t serial = 0;
};

// One opened file of an audio file stream. The UI thread makes it (opening the file and
// reading its head), the reader thread then owns the file handle, and the audio thread the
// play state. Replaced as a whole when another file is set.
class StreamCore {
  public:
    StreamCore(SNDFILE* file, int fileChannels, int channels, int rate, std::int64_t frames,
               std::vector<float> head, std::int64_t headFrames);
    ~StreamCore();
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    // Set once.
    const int channels;  // 1 or 2 as played
    const int fileRate;
    const std::int64_t fileFrames;  // as the header says; the reader may find fewer
    const std::vector<float> head;  // the first headFrames frames, kept for instant restarts
    const std::int64_t headFrames;
    int device = 0;

    // UI thread to audio thread; heard at the next sub-block.
    std::atomic<int> frequency{0};
    std::atomic<float> gainLeft{1.0f};
    std::atomic<float> gainRight{1.0f};
    std::atomic<bool> muteWhenInactive{false};

    // Audio thread to UI thread.
    std::atomic<std::uint32_t> endedSerial{0};
    std::atomic<std::int64_t> position{0};

    // Audio thread to reader: streamRequest(epoch, first file frame wanted in the ring).
    std::atomic<std::uint64_t> request{0};
    SpscRing<StreamChunk> chunks{kChunks};

    bool needsReader() const { return fileFrames > headFrames; }
    // Reader thread: fills the ring while it has room.
    void serviceReader();

    // Audio thread only (whoever runs the mixer).
    struct Play {
        bool playing = false;
        double pos = 0;  // file frames
        std::uint32_t serial = 0;
        std::uint32_t epoch = 0;
        std::int64_t endFrame = 0;
        std::int64_t winStart = 0;
        int winCount = 0;
        int chunkOffset = 0;
        std::unique_ptr<float[]> window;
        StreamEvent events[kStreamEvents];
        int eventHead = 0;
        int eventCount = 0;
    } play;

  private:
    SNDFILE* file_;
    const int fileChannels_;
    std::vector<float> readBuffer_;
    std::uint32_t readerEpoch_ = ~0u;
    std::int64_t readerNext_ = 0;
    bool readerEof_ = true;
};

}  // namespace valdorin::audio::detail
