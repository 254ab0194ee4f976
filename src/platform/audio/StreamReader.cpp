// The stream reader: a thread of the engine that keeps every playing stream's ring of chunks
// filled from its file, so that the mixer never touches a file.

#include "platform/audio/StreamReader.h"

#include <algorithm>

#include "platform/audio/Engine.h"

namespace valdorin::audio::detail {

StreamCore::StreamCore(SNDFILE* file, int fileChannels, int channels_, int rate,
                       std::int64_t frames, std::vector<float> head_, std::int64_t headFrames_)
    : channels(channels_),
      fileRate(rate),
      fileFrames(frames),
      head(std::move(head_)),
      headFrames(headFrames_),
      file_(file),
      fileChannels_(fileChannels) {
    frequency.store(rate);
    play.endFrame = fileFrames;
    play.winStart = headFrames;
    // Only a file longer than its head gets a window, a read buffer and a first request: epoch 0
    // at frame headFrames, the first frame the head lacks. No 24-bit epoch equals readerEpoch_'s
    // starting ~0u, so the reader's first pass seeks there.
    if (needsReader()) {
        play.window.reset(new float[static_cast<std::size_t>(kWindowFrames) * channels]);
        readBuffer_.resize(static_cast<std::size_t>(kChunkFrames) * fileChannels_);
        request.store(streamRequest(0, headFrames));
    }
}

StreamCore::~StreamCore() {
    if (file_ != nullptr)
        sf_close(file_);
}

void StreamCore::serviceReader() {
    if (file_ == nullptr)
        return;
    // Each pass reads one chunk of up to kChunkFrames frames; the loop ends when the ring is full
    // or the file has ended.
    for (;;) {
        const std::uint64_t req = request.load(std::memory_order_acquire);
        const std::uint32_t epoch = requestEpoch(req);
        // A new epoch means the mixer wants another place. A failed seek is passed on as an empty
        // chunk marked eof.
        if (epoch != readerEpoch_) {
            readerEpoch_ = epoch;
            readerNext_ = requestFrame(req);
            readerEof_ = sf_seek(file_, readerNext_, SEEK_SET) < 0;
            if (readerEof_) {
                if (StreamChunk* c = chunks.reserve()) {
                    c->epoch = epoch;
                    c->start = readerNext_;
                    c->count = 0;
                    c->eof = true;
                    chunks.commit();
                } else {
                    // No 24-bit epoch equals ~0u, so the next pass sees a new epoch again and
                    // retries the seek and the eof chunk.
                    readerEpoch_ = ~0u;  // try again when there is room
                }
            }
        }
        if (readerEof_)
            return;
        StreamChunk* c = chunks.reserve();
        if (c == nullptr)
            return;
        const sf_count_t got = sf_readf_float(file_, readBuffer_.data(), kChunkFrames);
        const int n = static_cast<int>(std::max<sf_count_t>(got, 0));
        // Keeps only the first `channels` channels of each file frame; a stereo file played as
        // mono gives its left channel.
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                c->samples[i * channels + ch] =
                    readBuffer_[static_cast<std::size_t>(i) * fileChannels_ + ch];
        c->epoch = epoch;
        c->start = readerNext_;
        c->count = n;
        // A short read ends the file: 700 frames read instead of 1024 marks the chunk eof.
        c->eof = n < kChunkFrames;
        // A seek that came while reading makes this chunk stale; the mixer drops it.
        chunks.commit();
        readerNext_ += n;
        if (c->eof)
            readerEof_ = true;
    }
}

void Engine::readerLoop() {
    std::vector<std::shared_ptr<StreamCore>> snapshot;
    std::unique_lock lock(readerMutex_);
    while (!readerStop_) {
        // The copy lets addReaderStream and removeReaderStream run during file reads. Its
        // shared_ptrs keep a removed stream alive until the pass ends.
        snapshot = readerStreams_;
        lock.unlock();
        for (const auto& s : snapshot)
            s->serviceReader();
        snapshot.clear();
        lock.lock();
        // Passes come every 3 ms, or sooner when addReaderStream or wakeReader notifies.
        readerWake_.wait_for(lock, std::chrono::milliseconds(3));
    }
}

void Engine::addReaderStream(const std::shared_ptr<StreamCore>& core) {
    {
        std::lock_guard lock(readerMutex_);
        readerStreams_.push_back(core);
    }
    readerWake_.notify_all();
}

void Engine::removeReaderStream(const StreamCore* core) {
    std::lock_guard lock(readerMutex_);
    std::erase_if(readerStreams_, [core](const auto& s) { return s.get() == core; });
}

void Engine::wakeReader() {
    readerWake_.notify_all();
}

}  // namespace valdorin::audio::detail
