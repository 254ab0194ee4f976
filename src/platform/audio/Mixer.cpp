// The mixer: voices of kit waves (already at the output rate) and streams read from their rings
// through a cubic interpolator at a variable rate. Runs on the audio thread: no allocation, no
// lock, no system call.

#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/Output.h"
#include "platform/audio/WavePrep.h"

namespace valdorin::audio::detail {

std::atomic<bool> g_applicationActive{true};
std::atomic<bool> g_timersRunning{false};

namespace {

// A Catmull-Rom cubic through x1 at t = 0 and x2 at t = 1, with x0 and x3 setting the slopes. At t
// = 1 the three coefficients plus x1 sum to exactly x2.
inline float hermite(float x0, float x1, float x2, float x3, float t) {
    const float c1 = 0.5f * (x2 - x0);
    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x1;
}

}  // namespace

Mixer::Mixer() = default;

// Cuts the request into sub-blocks of at most kSubBlock frames, so parked garbage, commands and
// due starts are handled once per sub-block. With a kSubBlock of 256, 600 frames render as 256,
// 256 and 88.
void Mixer::render(float* out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, kSubBlock);
        renderBlock(out, n);
        out += 2 * n;
        frames -= n;
    }
}

// On the UI thread the handle is deleted directly. On the audio thread it goes back through the
// garbage ring, or is parked in pendingGarbage_ while the ring is full. Nulling the caller's
// pointer is what marks a voice or stream slot free.
void Mixer::release(Retained*& keep) {
    if (keep == nullptr)
        return;
    if (onUiThread_) {
        delete keep;
    } else if (!garbage.push(keep)) {
        // The UI thread has not collected for a long while; keep it for a later block. The
        // list is as long as everything that can hold a handle at once.
        if (pendingGarbageCount_ < static_cast<int>(std::size(pendingGarbage_)))
            pendingGarbage_[pendingGarbageCount_++] = keep;
    }
    keep = nullptr;
}

// Parked garbage is retried first, from the end of the list. Commands are drained and this
// sub-block's due starts applied before anything is mixed, so a start whose frame falls here
// sounds in this block.
void Mixer::renderBlock(float* out, int n) {
    while (pendingGarbageCount_ > 0 && garbage.push(pendingGarbage_[pendingGarbageCount_ - 1]))
        --pendingGarbageCount_;

    Command c;
    while (commands.pop(c))
        take(c);
    startDue(n);

    std::fill(out, out + 2 * n, 0.0f);
    const bool active = g_applicationActive.load(std::memory_order_relaxed);
    for (Voice& v : voices_) {
        if (v.keep == nullptr)
            continue;
        mixVoice(v, out, n, v.muteWhenInactive && !active);
        if (v.done) {
            release(v.keep);
            v = Voice{};
        }
    }
    for (StreamSlot& s : streams_)
        if (s.core != nullptr)
            mixStream(*s.core, out, n, active);

    frame_ += n;
    waiting.store(queuedCount_, std::memory_order_relaxed);
    rendered.store(frame_, std::memory_order_release);
}

// Starts and stream events only join the queue. CancelTimer only prunes the queue, and its apply
// does nothing. StopDevice and RemoveStream prune the queue, then act on what already sounds. A
// CancelTimer frame of -1 drops every queued start of that timer, since enqueue never keeps a
// frame below 0.
void Mixer::take(const Command& c) {
    switch (c.type) {
        case Command::Type::StartVoice:
        case Command::Type::StreamEvent:
            enqueue(c);
            return;
        case Command::Type::CancelTimer:
            dropQueued([&c](const Command& q) { return q.timer == c.timer && q.frame > c.frame; });
            return;
        case Command::Type::StopDevice:
            dropQueued([&c](const Command& q) {
                return q.type == Command::Type::StartVoice ? q.device == c.device
                                                           : q.stream->device == c.device;
            });
            break;
        case Command::Type::RemoveStream:
            dropQueued([&c](const Command& q) {
                return q.type == Command::Type::StreamEvent && q.stream == c.stream;
            });
            break;
        case Command::Type::AddStream:
            break;
    }
    apply(c);
}

// When the queue is full, the earliest entry is applied early but keeps its own frame, so it still
// takes effect at that frame. Insertion steps back only past strictly later frames, so equal
// frames keep arrival order: into [10, 20, 20, 30] a new 20 goes at index 3.
void Mixer::enqueue(const Command& in) {
    if (queuedCount_ == kMaxQueued) {
        // Full: the earliest start goes to its voice or stream now, still at its own frame.
        apply(queued_[0]);
        std::copy(queued_ + 1, queued_ + queuedCount_, queued_);
        --queuedCount_;
    }
    Command c = in;
    // A start "at once" takes effect at the next frame rendered.
    c.frame = std::max(c.frame, frame_);
    if (c.type == Command::Type::StreamEvent)
        c.event.frame = c.frame;
    int at = queuedCount_;
    while (at > 0 && queued_[at - 1].frame > c.frame)
        --at;
    std::copy_backward(queued_ + at, queued_ + queuedCount_, queued_ + queuedCount_ + 1);
    queued_[at] = c;
    ++queuedCount_;
}

// Everything with a frame before the end of this sub-block leaves the queue. A voice then offsets
// itself inside the block by its start; mixStream splits the block at a stream event.
void Mixer::startDue(int n) {
    int due = 0;
    while (due < queuedCount_ && queued_[due].frame < frame_ + n)
        apply(queued_[due++]);
    if (due == 0)
        return;
    std::copy(queued_ + due, queued_ + queuedCount_, queued_);
    queuedCount_ -= due;
}

template <typename Drop>
void Mixer::dropQueued(Drop drop) {
    int kept = 0;
    for (int i = 0; i < queuedCount_; ++i) {
        Command& q = queued_[i];
        if (!drop(q)) {
            if (kept != i)
                queued_[kept] = q;
            ++kept;
            continue;
        }
        if (q.type == Command::Type::StartVoice) {
            release(q.keep);
        } else if (q.event.type == StreamEvent::Type::Play) {
            // A play that never happens counts as played and ended, so that the UI side does
            // not see the stream playing for ever.
            StreamCore& s = *q.stream;
            s.play.serial = q.event.serial;
            if (!s.play.playing)
                endStream(s);
        }
    }
    queuedCount_ = kept;
}

void Mixer::apply(const Command& c) {
    switch (c.type) {
        case Command::Type::StartVoice: {
            // A free slot is one without a handle. When none is free, the voice with the smallest
            // start is released and reused; on a tie, the first such voice in the array goes.
            Voice* slot = nullptr;
            for (Voice& v : voices_)
                if (v.keep == nullptr) {
                    slot = &v;
                    break;
                }
            if (slot == nullptr) {
                // All voices sound: the one that began first gives way.
                slot = &voices_[0];
                for (Voice& v : voices_)
                    if (v.start < slot->start)
                        slot = &v;
                release(slot->keep);
            }
            slot->wave = c.wave;
            slot->keep = c.keep;
            slot->pos = 0;
            slot->start = std::max(c.frame, frame_);
            slot->gainLeft = c.gainLeft;
            slot->gainRight = c.gainRight;
            slot->device = c.device;
            slot->muteWhenInactive = c.muteWhenInactive;
            slot->done = false;
            break;
        }
        case Command::Type::AddStream: {
            // On success the slot owns the handle. With no free slot, the command's handle is
            // released and the stream is never mixed.
            Retained* keep = c.keep;
            for (StreamSlot& s : streams_)
                if (s.core == nullptr) {
                    s.core = c.stream;
                    s.keep = keep;
                    keep = nullptr;
                    break;
                }
            release(keep);  // no room: the stream stays silent
            break;
        }
        case Command::Type::RemoveStream: {
            // Every slot holding this core is cleared, and the command's own handle is released
            // too.
            for (StreamSlot& s : streams_)
                if (s.core == c.stream) {
                    release(s.keep);
                    s = StreamSlot{};
                }
            Retained* keep = c.keep;
            release(keep);
            break;
        }
        case Command::Type::StreamEvent: {
            StreamCore::Play& p = c.stream->play;
            if (p.eventCount == kStreamEvents) {
                // A full list: the oldest event happens now.
                applyEvent(*c.stream, p.events[p.eventHead]);
                p.eventHead = (p.eventHead + 1) % kStreamEvents;
                --p.eventCount;
            }
            p.events[(p.eventHead + p.eventCount) % kStreamEvents] = c.event;
            ++p.eventCount;
            break;
        }
        // The device's voices are freed at once. Its streams are silenced but keep their slots
        // until a RemoveStream.
        case Command::Type::StopDevice:
            for (Voice& v : voices_)
                if (v.keep != nullptr && v.device == c.device) {
                    release(v.keep);
                    v = Voice{};
                }
            for (StreamSlot& s : streams_)
                if (s.core != nullptr && s.core->device == c.device)
                    silence(*s.core);
            break;
        case Command::Type::CancelTimer:
            break;
    }
}

// A start inside the block becomes an offset into it, and a start beyond the block mixes nothing
// yet. For example, start = frame_ + 100 with n = 256 mixes at most 156 frames from offset 100. A
// muted voice still advances, so it ends when it would have.
void Mixer::mixVoice(Voice& v, float* out, int n, bool muted) {
    const int offset =
        v.start > frame_ ? static_cast<int>(std::min<std::int64_t>(v.start - frame_, n)) : 0;
    if (offset >= n)
        return;
    const PreparedWave& w = *v.wave;
    const int count = static_cast<int>(std::min<std::int64_t>(n - offset, w.frames - v.pos));
    if (!muted) {
        float* o = out + 2 * offset;
        const float gl = v.gainLeft;
        const float gr = v.gainRight;
        if (w.channels == 1) {
            const float* s = w.samples.data() + v.pos;
            for (int i = 0; i < count; ++i) {
                o[2 * i] += s[i] * gl;
                o[2 * i + 1] += s[i] * gr;
            }
        } else {
            const float* s = w.samples.data() + 2 * v.pos;
            for (int i = 0; i < count; ++i) {
                o[2 * i] += s[2 * i] * gl;
                o[2 * i + 1] += s[2 * i + 1] * gr;
            }
        }
    }
    v.pos += count;
    if (v.pos >= w.frames)
        v.done = true;
}

void Mixer::endStream(StreamCore& s) {
    s.play.playing = false;
    s.endedSerial.store(s.play.serial, std::memory_order_release);
}

void Mixer::silence(StreamCore& s) {
    // Pending plays count as played and ended, so that the UI side sees the stream stopped.
    StreamCore::Play& p = s.play;
    for (int k = 0; k < p.eventCount; ++k) {
        const StreamEvent& e = p.events[(p.eventHead + k) % kStreamEvents];
        if (e.type == StreamEvent::Type::Play)
            p.serial = e.serial;
    }
    p.eventCount = 0;
    endStream(s);
}

// Negative positions clamp to 0. Frames below headFrames come from the head, so the reader is
// asked for frames only from headFrames on. There is no request past the end, or while the frame
// is already in the window, its end edge included. Otherwise a new epoch makes chunks in flight
// stale, and the window restarts empty.
void Mixer::seek(StreamCore& s, std::int64_t position) {
    StreamCore::Play& p = s.play;
    p.pos = static_cast<double>(std::max<std::int64_t>(position, 0));
    const std::int64_t wanted = std::max(static_cast<std::int64_t>(p.pos), s.headFrames);
    if (!s.needsReader() || wanted >= p.endFrame)
        return;
    if (wanted >= p.winStart && wanted <= p.winStart + p.winCount)
        return;  // already here
    ++p.epoch;
    p.winStart = wanted;
    p.winCount = 0;
    p.chunkOffset = 0;
    s.request.store(streamRequest(p.epoch, wanted), std::memory_order_release);
}

// A Play on a stream that is already playing only takes the new serial, and a Play at or past the
// end ends at once. Stop keeps the position, so a later Play resumes there.
void Mixer::applyEvent(StreamCore& s, const StreamEvent& e) {
    StreamCore::Play& p = s.play;
    switch (e.type) {
        case StreamEvent::Type::Play:
            p.serial = e.serial;
            if (!p.playing) {
                p.playing = true;
                if (p.pos >= static_cast<double>(p.endFrame))
                    endStream(s);
            }
            break;
        case StreamEvent::Type::Stop:
            p.playing = false;
            break;
        case StreamEvent::Type::Seek:
            seek(s, e.position);
            break;
    }
}

// Pulls chunks until the window covers `need` or reaches the end, dropping chunks of an older
// epoch. An eof chunk lowers endFrame to where the file stops. A chunk copied only in part stays
// at the front, with chunkOffset marking how far it went.
void Mixer::fillWindow(StreamCore& s, std::int64_t need) {
    StreamCore::Play& p = s.play;
    const int ch = s.channels;
    while (p.winStart + p.winCount <= need && p.winStart + p.winCount < p.endFrame) {
        const StreamChunk* c = s.chunks.front();
        if (c == nullptr)
            return;
        if (!sameEpoch(c->epoch, p.epoch)) {
            s.chunks.drop();
            continue;
        }
        if (c->eof)
            p.endFrame = std::min(p.endFrame, c->start + c->count);
        if (p.winCount == kWindowFrames) {
            // Full: forget the frames the interpolator has passed.
            const std::int64_t keepFrom = static_cast<std::int64_t>(std::floor(p.pos)) - 2;
            const int dropped =
                static_cast<int>(std::clamp<std::int64_t>(keepFrom - p.winStart, 0, p.winCount));
            if (dropped == 0)
                return;
            std::memmove(p.window.get(), p.window.get() + dropped * ch,
                         sizeof(float) * (p.winCount - dropped) * ch);
            p.winStart += dropped;
            p.winCount -= dropped;
        }
        const int take = std::min(c->count - p.chunkOffset, kWindowFrames - p.winCount);
        std::memcpy(p.window.get() + p.winCount * ch, c->samples + p.chunkOffset * ch,
                    sizeof(float) * take * ch);
        p.winCount += take;
        p.chunkOffset += take;
        if (p.chunkOffset >= c->count) {
            s.chunks.drop();
            p.chunkOffset = 0;
        }
    }
}

void Mixer::renderStream(StreamCore& s, float* out, int from, int to, bool muted) {
    StreamCore::Play& p = s.play;
    if (!p.playing || from >= to)
        return;
    const int freq = s.frequency.load(std::memory_order_relaxed);
    // The ratio is source frames per output frame, from the stream's frequency or, when that is 0
    // or less, its file rate. A 22050 Hz file at a 44100 Hz mixer gives 0.5, so 256 frames from
    // pos 100 need frames up to floor(228) + 3 = 231.
    const double ratio = std::clamp((freq > 0 ? freq : s.fileRate) / double(rate), 1e-4, kMaxRatio);
    const std::int64_t need =
        static_cast<std::int64_t>(std::floor(p.pos + (to - from) * ratio)) + 3;

    if (s.needsReader()) {
        fillWindow(s, need);
        // Waits at most 20000 times, and only for frames at or past headFrames, which the head
        // does not cover.
        if (waitForReader != nullptr) {
            // Offline: wait for the reader rather than leave a gap.
            for (int tries = 0; tries < 20000 && p.winStart + p.winCount <= need &&
                                p.winStart + p.winCount < p.endFrame && need >= s.headFrames;
                 ++tries) {
                waitForReader();
                fillWindow(s, need);
            }
        }
    }

    const float gl = muted ? 0.0f : s.gainLeft.load(std::memory_order_relaxed);
    const float gr = muted ? 0.0f : s.gainRight.load(std::memory_order_relaxed);
    const int ch = s.channels;
    const std::int64_t end = p.endFrame;
    const std::int64_t headFrames = s.headFrames;
    const float* head = s.head.data();
    const float* win = p.window.get();
    const std::int64_t winStart = p.winStart;
    const std::int64_t winEnd = p.winStart + p.winCount;
    // Outside [0, end) and in gaps of the window a sample reads as silence. Below headFrames it
    // always comes from the head, whatever the window holds.
    auto sample = [&](std::int64_t i, int c) -> float {
        if (i < 0 || i >= end)
            return 0.0f;
        if (i < headFrames)
            return head[i * ch + c];
        if (i < winStart || i >= winEnd)
            return 0.0f;
        return win[(i - winStart) * ch + c];
    };

    for (int f = from; f < to; ++f) {
        if (p.pos >= static_cast<double>(end)) {
            endStream(s);
            break;
        }
        const std::int64_t i = static_cast<std::int64_t>(p.pos);
        const std::int64_t last = i + 2;
        // The reader has not delivered frame i + 2 yet. The rest of this segment stays silent and
        // pos stays put, so the stream resumes from there on a later block.
        if (last >= headFrames && last < end && last >= winEnd)
            break;  // reader behind: wait
        const float t = static_cast<float>(p.pos - static_cast<double>(i));
        if (ch == 1) {
            const float x =
                hermite(sample(i - 1, 0), sample(i, 0), sample(i + 1, 0), sample(i + 2, 0), t);
            out[2 * f] += x * gl;
            out[2 * f + 1] += x * gr;
        } else {
            out[2 * f] +=
                hermite(sample(i - 1, 0), sample(i, 0), sample(i + 1, 0), sample(i + 2, 0), t) * gl;
            out[2 * f + 1] +=
                hermite(sample(i - 1, 1), sample(i, 1), sample(i + 1, 1), sample(i + 2, 1), t) * gr;
        }
        p.pos += ratio;
    }
    // Catches a position that reached the end on the segment's last frame.
    if (p.playing && p.pos >= static_cast<double>(end))
        endStream(s);
}

// Events due in this block split it into segments: each segment is rendered with the state before
// its event, and the event is applied at its frame. That frame is clamped to the cursor so
// segments never overlap. Events due before this block apply at offset 0.
void Mixer::mixStream(StreamCore& s, float* out, int n, bool active) {
    StreamCore::Play& p = s.play;
    const bool muted = s.muteWhenInactive.load(std::memory_order_relaxed) && !active;
    int cursor = 0;
    while (p.eventCount > 0) {
        const StreamEvent& e = p.events[p.eventHead];
        if (e.frame >= frame_ + n)
            break;
        const int at =
            std::max(cursor, static_cast<int>(std::max<std::int64_t>(e.frame - frame_, 0)));
        renderStream(s, out, cursor, at, muted);
        cursor = at;
        applyEvent(s, e);
        p.eventHead = (p.eventHead + 1) % kStreamEvents;
        --p.eventCount;
    }
    renderStream(s, out, cursor, n, muted);
    if (s.needsReader()) {
        // Throw away what a seek made stale so that the reader has room.
        while (const StreamChunk* c = s.chunks.front()) {
            if (sameEpoch(c->epoch, p.epoch))
                break;
            s.chunks.drop();
        }
    }
    s.position.store(static_cast<std::int64_t>(p.pos), std::memory_order_relaxed);
}

// Runs on the UI thread with no output, so released handles are deleted at once. Queued stream
// additions, removals and device stops are still applied, keeping the slots in step with the UI
// side; any other command only gives back its handle. Queued starts are then dropped, voices freed
// and streams silenced, but their slots stay.
void Mixer::reset() {
    onUiThread_ = true;
    Command c;
    while (commands.pop(c)) {
        if (c.type == Command::Type::AddStream || c.type == Command::Type::RemoveStream ||
            c.type == Command::Type::StopDevice)
            take(c);
        else
            release(c.keep);
    }
    dropQueued([](const Command&) { return true; });
    for (Voice& v : voices_) {
        release(v.keep);
        v = Voice{};
    }
    for (StreamSlot& s : streams_)
        if (s.core != nullptr)
            silence(*s.core);
    frame_ = 0;
    waiting.store(0);
    rendered.store(0);
    onUiThread_ = false;
}

// Unlike reset, this also empties every stream slot and deletes the handles parked for the garbage
// ring.
void Mixer::releaseAll() {
    reset();
    onUiThread_ = true;
    for (StreamSlot& s : streams_) {
        release(s.keep);
        s = StreamSlot{};
    }
    while (pendingGarbageCount_ > 0)
        delete pendingGarbage_[--pendingGarbageCount_];
    onUiThread_ = false;
}

}  // namespace valdorin::audio::detail
