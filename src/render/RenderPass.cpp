#include "render/RenderPass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/BackingFile.h"
#include "render/WaveDetail.h"

namespace valdorin::render {

using namespace detail;

void addClamped(int16_t* dst, const int32_t* values, std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    // Widen eight samples to 32 bits, add, pack back with saturation to -32768..32767 and
    // raise -32768 to -32767: the same limit as clip() on every sum.
    const __m128i floor = _mm_set1_epi16(-32767);
    for (; k + 8 <= count; k += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i lo =
            _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k)));
        const __m128i hi =
            _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm_max_epi16(_mm_packs_epi32(lo, hi), floor));
    }
#endif
    for (; k < count; ++k)
        dst[k] = static_cast<int16_t>(clip(dst[k] + values[k]));
}

namespace {

constexpr int kChannels = 2;
constexpr int64_t kFrameBytes = 4;
// Frames of a mix computed at a time when it is not kept.
constexpr int64_t kStreamFrames = 1 << 14;
// A pass shorter than this many frames is not worth a second worker.
constexpr int64_t kSplitFrames = 1 << 16;

// One distinct mix of a pass: the values of output frames 0 .. frames - 1.
struct Mix {
    double ratio = 1;
    double volume = 0;
    double gains[2] = {0, 0};
    int64_t frames = 0;
    bool kept = false;
    std::vector<int32_t> values;

    bool same(double r, double v, const double* g) const {
        const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
        return bits(r) == bits(ratio) && bits(v) == bits(volume) && bits(g[0]) == bits(gains[0]) &&
               bits(g[1]) == bits(gains[1]);
    }
};

// Where a placement lands: output frames n = first .. end - 1 of mix go to startFrame + n.
struct Landing {
    int64_t startFrame;
    int64_t first;
    int64_t end;
    std::size_t mix;
};

// A worker's window over frames [lo, hi) of the work file. Frames are read when first added
// to, and written back when the window moves past them or is flushed. Bytes from stored on
// are known to be zero (the file was only grown there) and are not read.
class WorkWindow {
  public:
    WorkWindow(const BackingFile& file, int64_t stored, int64_t lo, int64_t hi, int64_t frames)
        : file_(file),
          stored_(stored),
          hi_(hi),
          size_(std::max<int64_t>(1, std::min(frames, hi - lo))),
          buffer_(static_cast<std::size_t>(size_ * kChannels)) {}

    void add(int64_t frame, const int32_t* values, int64_t count) {
        while (count > 0) {
            if (!open_ || frame < start_ || frame >= start_ + length_) {
                flush();
                moveTo(frame);
            } else if (frame + count > start_ + length_ && frame > start_ &&
                       start_ + length_ < hi_) {
                slideTo(frame);
            }
            const int64_t offset = frame - start_;
            const int64_t n = std::min(count, length_ - offset);
            loadUpTo(offset + n);
            addClamped(buffer_.data() + offset * kChannels, values,
                       static_cast<std::size_t>(n * kChannels));
            touched_ = std::max(touched_, offset + n);
            frame += n;
            values += n * kChannels;
            count -= n;
        }
    }

    void flush() {
        if (touched_ > 0)
            file_.writeInside(start_ * kFrameBytes, bytes(0), touched_ * kFrameBytes);
        touched_ = 0;
    }

  private:
    uint8_t* bytes(int64_t frame) {
        return reinterpret_cast<uint8_t*>(buffer_.data() + frame * kChannels);
    }

    void moveTo(int64_t frame) {
        start_ = frame;
        length_ = std::min(size_, hi_ - frame);
        loaded_ = touched_ = 0;
        open_ = true;
    }

    // The frames before frame are finished with: they go back to the file and the rest moves
    // to the front of the buffer.
    void slideTo(int64_t frame) {
        const int64_t shift = frame - start_;
        if (touched_ > 0)
            file_.writeInside(start_ * kFrameBytes, bytes(0),
                              std::min(touched_, shift) * kFrameBytes);
        const int64_t keep = std::max<int64_t>(0, loaded_ - shift);
        if (keep > 0)
            std::memmove(bytes(0), bytes(shift), static_cast<std::size_t>(keep * kFrameBytes));
        loaded_ = keep;
        touched_ = std::max<int64_t>(0, touched_ - shift);
        start_ = frame;
        length_ = std::min(size_, hi_ - frame);
    }

    void loadUpTo(int64_t frames) {
        if (frames <= loaded_)
            return;
        const int64_t from = (start_ + loaded_) * kFrameBytes;
        const int64_t to = (start_ + frames) * kFrameBytes;
        uint8_t* into = bytes(loaded_);
        int64_t got = 0;
        if (from < stored_)
            got = file_.readAt(from, into, std::min(to, stored_) - from);
        std::memset(into + got, 0, static_cast<std::size_t>(to - from - got));
        loaded_ = frames;
    }

    const BackingFile& file_;
    const int64_t stored_;
    const int64_t hi_;
    const int64_t size_;
    std::vector<int16_t> buffer_;
    bool open_ = false;
    int64_t start_ = 0;    // first frame of the window
    int64_t length_ = 0;   // frames the window covers
    int64_t loaded_ = 0;   // frames read (or known silent) from the window's start
    int64_t touched_ = 0;  // frames from the window's start that may differ from the file
};

}  // namespace

bool PassMixer::takes(const TWave& destination) {
    const WaveFormatRecord& f = destination.WaveFormat;
    return std::endian::native == std::endian::little && destination.fileBacked_ &&
           destination.backing_ && destination.windowStart_ == TWave::NoWindow && f.channels == 2 &&
           f.bitsPerSample == 16 && f.blockAlign == 4;
}

PassMixer::PassMixer(TWave& destination, Options options)
    : destination_(destination), options_(options) {}

void PassMixer::mix(TWave& source, std::span<const PassPlacement> placements) {
    TWave& d = destination_;
    if (!takes(d) || &source == &d || source.fileBacked_) {
        for (const PassPlacement& p : placements)
            d.MixIn(&source, p.playRate, p.start, p.pan, p.volume);
        return;
    }
    d.checkFormat();
    source.checkFormat();

    std::vector<Mix> mixes;
    std::vector<Landing> landings;
    int64_t lo = 0;
    int64_t hi = 0;
    for (const PassPlacement& p : placements) {
        TWave::MixSpan span;
        if (!d.mixSpan(&source, p.playRate, p.start, span))
            continue;
        const double gains[2] = {panGain(p.pan, 0), panGain(p.pan, 1)};
        std::size_t m = 0;
        while (m < mixes.size() && !mixes[m].same(span.ratio, p.volume, gains))
            ++m;
        if (m == mixes.size()) {
            Mix mix;
            mix.ratio = span.ratio;
            mix.volume = p.volume;
            mix.gains[0] = gains[0];
            mix.gains[1] = gains[1];
            mixes.push_back(std::move(mix));
        }
        mixes[m].frames = std::max(mixes[m].frames, span.end);
        const int64_t from = span.startFrame + span.first;
        const int64_t to = span.startFrame + span.end;
        lo = landings.empty() ? from : std::min(lo, from);
        hi = std::max(hi, to);
        landings.push_back({span.startFrame, span.first, span.end, m});
    }
    if (landings.empty()) {
        d.FlushWindow();
        return;
    }

    // Each mix that fits what may be kept is computed once.
    std::vector<int32_t> table[2];
    std::size_t kept = 0;
    for (Mix& mix : mixes) {
        const auto bytes = static_cast<std::size_t>(mix.frames) * kChannels * sizeof(int32_t);
        if (kept + bytes > options_.keptBytes)
            continue;
        kept += bytes;
        mix.values.resize(static_cast<std::size_t>(mix.frames * kChannels));
        TWave::mixValues(source, 0, mix.frames, mix.ratio, mix.volume, mix.gains, kChannels,
                         mix.values.data(), table);
        mix.kept = true;
    }

    // The file grows to the end of the pass with silence, as the single writes would grow it.
    BackingFile& file = *d.backing_;
    const int64_t stored = file.size();
    file.extendTo(hi * kFrameBytes);

    const auto work = [&](int64_t from, int64_t to) {
        WorkWindow window(file, stored, from, to, options_.windowFrames);
        std::vector<int32_t> block;
        std::vector<int32_t> scratch[2];
        for (const Landing& l : landings) {
            const int64_t a = std::max(l.startFrame + l.first, from);
            const int64_t b = std::min(l.startFrame + l.end, to);
            if (a >= b)
                continue;
            const Mix& mix = mixes[l.mix];
            if (mix.kept) {
                window.add(a, mix.values.data() + (a - l.startFrame) * kChannels, b - a);
                continue;
            }
            block.resize(static_cast<std::size_t>(kStreamFrames * kChannels));
            for (int64_t f = a; f < b; f += kStreamFrames) {
                const int64_t e = std::min(f + kStreamFrames, b);
                TWave::mixValues(source, f - l.startFrame, e - l.startFrame, mix.ratio, mix.volume,
                                 mix.gains, kChannels, block.data(), scratch);
                window.add(f, block.data(), e - f);
            }
        }
        window.flush();
    };

    int workers = options_.workers;
    if (workers <= 0)
        workers = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    if (workers < 2 || hi - lo < kSplitFrames) {
        work(lo, hi);
    } else {
        // The split falls where half of the pass's frames to add lie before it.
        int64_t total = 0;
        for (const Landing& l : landings)
            total += l.end - l.first;
        int64_t before = 0;
        int64_t split = lo + (hi - lo) / 2;
        for (const Landing& l : landings) {
            before += l.end - l.first;
            if (2 * before >= total) {
                split = std::clamp(l.startFrame + l.first, lo + 1, hi - 1);
                break;
            }
        }
        std::exception_ptr failed;
        std::thread second([&] {
            try {
                work(split, hi);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        try {
            work(lo, split);
        } catch (...) {
            second.join();
            throw;
        }
        second.join();
        if (failed)
            std::rethrow_exception(failed);
    }
    // FrameCount from the file's size, as at the end of MixIn.
    d.FlushWindow();
}

}  // namespace valdorin::render
