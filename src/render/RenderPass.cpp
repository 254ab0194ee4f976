#include "render/RenderPass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>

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

void addClamped16(int16_t* dst, const int16_t* values, std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    // A saturating 16-bit add holds the sum to -32768..32767; -32768 then becomes -32767.
    const __m128i floor = _mm_set1_epi16(-32767);
    for (; k + 8 <= count; k += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm_max_epi16(_mm_adds_epi16(d, v), floor));
    }
#endif
    for (; k < count; ++k)
        dst[k] = static_cast<int16_t>(clip(dst[k] + values[k]));
}

namespace {

constexpr int kChannels = 2;
constexpr int64_t kFrameBytes = 4;
// Frames of a mix computed at a time where it is not kept.
constexpr int64_t kStreamFrames = 1 << 14;
// Frames of kept mixes computed at a time: their values pass through a worker's scratch space,
// small enough to stay in the cache and on the heap, before they are stored.
constexpr int64_t kKeepFrames = 1 << 12;
// A pass shorter than this many frames is not worth a second worker.
constexpr int64_t kSplitFrames = 1 << 16;

int workerCount(const PassOptions& options) {
    if (options.workers > 0)
        return std::min(options.workers, 2);
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 2 ? 2 : 1;
}

// Runs first on this thread and second on another at the same time; raises what either
// raised once both have ended.
template <class First, class Second>
void sideBySide(First first, Second second) {
    std::exception_ptr failed;
    std::thread other([&] {
        try {
            second();
        } catch (...) {
            failed = std::current_exception();
        }
    });
    try {
        first();
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace

// Leaves new elements uninitialised: a kept mix's pages are first touched by the worker that
// computes its values, not zeroed beforehand.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One distinct mix of a pass: the values of output frames 0 .. frames - 1.
struct Mix {
    double ratio = 1;
    double volume = 0;
    double gains[2] = {0, 0};
    int64_t length = 0;  // output frames of the whole mix
    int64_t frames = 0;  // output frames its landings reach
    // Kept values: in 16 bits when every one fits, else in 32; neither when not kept.
    std::vector<int16_t, UninitialisedAllocator<int16_t>> values16;
    std::vector<int32_t, UninitialisedAllocator<int32_t>> values32;

    bool same(double r, double v, const double* g) const {
        const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
        return bits(r) == bits(ratio) && bits(v) == bits(volume) && bits(g[0]) == bits(gains[0]) &&
               bits(g[1]) == bits(gains[1]);
    }
    bool kept() const { return !values16.empty() || !values32.empty(); }
};

// Where a placement lands: output frames n = first .. end - 1 of its mix go to startFrame + n,
// first and end as TWave::mixSpan finds them (PassPlan::first, PassPlan::end). Sixteen bytes
// a placement, however long the song.
struct Landing {
    int64_t startFrame;
    uint32_t mix;
    uint32_t placement;  // its index among the pass's placements
};

// A worker's scratch space for mixes that are not kept.
struct MixScratch {
    std::vector<int32_t> block;
    std::vector<int32_t> table[2];
    std::vector<std::vector<int32_t>> chunks;  // values of kept mixes on their way
};

// One pass: its distinct mixes and where each placement lands, in placement order.
struct PassPlan {
    std::vector<Mix> mixes;
    std::vector<Landing> landings;
    int64_t lo = 0;  // frames the pass writes: [lo, hi)
    int64_t hi = 0;
    int64_t longest = 0;  // frames of the longest landing
    bool ordered = true;  // landings begin in increasing order
    // The landings of the first count placements.
    std::size_t landingsOf(std::size_t count) const {
        return static_cast<std::size_t>(
            std::lower_bound(landings.begin(), landings.end(), count,
                             [](const Landing& l, std::size_t k) { return l.placement < k; }) -
            landings.begin());
    }

    PassPlan(const TWave& destination, const TWave& source, std::size_t count,
             const std::function<PassPlacement(std::size_t)>& placementAt);

    // Frames before 0 are not written, nor frames past the 32-bit range.
    int64_t first(const Landing& l) const { return std::max<int64_t>(0, -l.startFrame); }
    int64_t end(const Landing& l) const {
        return std::min(mixes[l.mix].length, kLastFrame + 1 - l.startFrame);
    }
    int64_t from(const Landing& l) const { return l.startFrame + first(l); }
    int64_t to(const Landing& l) const { return l.startFrame + end(l); }
    int64_t frames(const Landing& l) const { return end(l) - first(l); }
    // Computes the values of the mixes that fit in budget bytes, which it lessens.
    void keep(TWave& source, std::size_t& budget, int workers);
    static void computeKept(std::span<Mix* const> group, int64_t from, int64_t to,
                            std::span<std::vector<int32_t>* const> wide, TWave& source,
                            MixScratch& scratch, std::vector<long double>& sums);
    // Adds output frames [n0, n0 + count) of mix into dst, two samples per frame.
    static void addMix(int16_t* dst, const Mix& mix, TWave& source, int64_t n0, int64_t count,
                       MixScratch& scratch);
};

// Adds output frames [n0, n0 + count) of mix into dst, two samples per frame.
void PassPlan::addMix(int16_t* dst, const Mix& mix, TWave& source, int64_t n0, int64_t count,
                      MixScratch& scratch) {
    if (!mix.values16.empty()) {
        addClamped16(dst, mix.values16.data() + n0 * kChannels,
                     static_cast<std::size_t>(count * kChannels));
        return;
    }
    if (!mix.values32.empty()) {
        addClamped(dst, mix.values32.data() + n0 * kChannels,
                   static_cast<std::size_t>(count * kChannels));
        return;
    }
    scratch.block.resize(static_cast<std::size_t>(kStreamFrames * kChannels));
    for (int64_t n = n0; n < n0 + count; n += kStreamFrames) {
        const int64_t e = std::min(n + kStreamFrames, n0 + count);
        TWave::mixValues(source, n, e, mix.ratio, mix.volume, mix.gains, kChannels,
                         scratch.block.data(), scratch.table);
        addClamped(dst + (n - n0) * kChannels, scratch.block.data(),
                   static_cast<std::size_t>((e - n) * kChannels));
    }
}

PassPlan::PassPlan(const TWave& destination, const TWave& source, std::size_t count,
                   const std::function<PassPlacement(std::size_t)>& placementAt) {
    landings.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const PassPlacement p = placementAt(k);
        TWave::MixSpan span;
        if (!destination.mixSpan(&source, p.playRate, p.start, span))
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
            mix.length = span.length;
            mixes.push_back(std::move(mix));
        }
        mixes[m].frames = std::max(mixes[m].frames, span.end);
        const Landing l{span.startFrame, static_cast<uint32_t>(m), static_cast<uint32_t>(k)};
        if (!landings.empty() && from(l) < from(landings.back()))
            ordered = false;
        lo = landings.empty() ? from(l) : std::min(lo, from(l));
        hi = std::max(hi, to(l));
        longest = std::max(longest, frames(l));
        landings.push_back(l);
    }
    landings.shrink_to_fit();
}

// Computes output frames [from, to) of mixes of one ratio and length together, a chunk of frames
// at a time, into their values16, which keep has sized. A mix with a value in the range that
// does not fit 16 bits has the range's values in wide[g] instead, all of them in 32 bits.
void PassPlan::computeKept(std::span<Mix* const> group, int64_t from, int64_t to,
                           std::span<std::vector<int32_t>* const> wide, TWave& source,
                           MixScratch& scratch, std::vector<long double>& sums) {
    const double ratio = group.front()->ratio;
    std::vector<std::vector<int32_t>>& chunks = scratch.chunks;
    if (chunks.size() < group.size())
        chunks.resize(group.size());
    std::vector<TWave::SharedMix> targets;
    for (std::size_t g = 0; g < group.size(); ++g) {
        chunks[g].resize(static_cast<std::size_t>(kKeepFrames * kChannels));
        targets.push_back({group[g]->volume, group[g]->gains, chunks[g].data()});
    }
    for (int64_t n = from; n < to; n += kKeepFrames) {
        const int64_t e = std::min(n + kKeepFrames, to);
        TWave::mixValuesShared(source, n, e, ratio, targets, kChannels, scratch.table, sums);
        const auto at = static_cast<std::size_t>(n * kChannels);
        const auto count = static_cast<std::size_t>((e - n) * kChannels);
        for (std::size_t g = 0; g < group.size(); ++g) {
            Mix& mix = *group[g];
            std::vector<int32_t>& own = *wide[g];
            const int32_t* values = chunks[g].data();
            if (own.empty() && !std::all_of(values, values + count,
                                            [](int32_t v) { return v >= -32768 && v <= 32767; })) {
                own.assign(mix.values16.begin() + from * kChannels, mix.values16.begin() + at);
                own.resize(static_cast<std::size_t>((to - from) * kChannels));
            }
            if (own.empty())
                std::copy(values, values + count,
                          mix.values16.begin() + static_cast<std::ptrdiff_t>(at));
            else
                std::copy(values, values + count,
                          own.begin() + static_cast<std::ptrdiff_t>(at - from * kChannels));
        }
    }
}

void PassPlan::keep(TWave& source, std::size_t& budget, int workers) {
    // The mixes that fit at two bytes a sample, in order, are computed; a mix whose values need
    // 32 bits is then kept only if it still fits.
    std::vector<std::size_t> chosen;
    std::size_t reserved = 0;
    for (std::size_t m = 0; m < mixes.size(); ++m) {
        const auto bytes = static_cast<std::size_t>(mixes[m].frames) * kChannels * 2;
        if (reserved + bytes <= budget) {
            chosen.push_back(m);
            reserved += bytes;
        }
    }
    if (chosen.empty())
        return;
    // Mixes of one ratio and length share the interpolation of the source: the volume steps of
    // a kit instrument, mostly.
    std::vector<std::vector<Mix*>> groups;
    for (const std::size_t m : chosen) {
        Mix& mix = mixes[m];
        // Not filled here: each worker's pages are first touched by the worker.
        mix.values16.resize(static_cast<std::size_t>(mix.frames * kChannels));
        auto g = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Mix*>& x) {
            return std::bit_cast<uint64_t>(x.front()->ratio) ==
                       std::bit_cast<uint64_t>(mix.ratio) &&
                   x.front()->frames == mix.frames;
        });
        if (g == groups.end())
            groups.push_back({&mix});
        else
            g->push_back(&mix);
    }
    // Each worker computes its share of the frames of every group, so that even a pass of one
    // mix keeps both busy; the values of a mix that leave 16 bits in a share are held apart.
    const int shares = workers >= 2 ? 2 : 1;
    std::vector<std::vector<int32_t>> wide(mixes.size() * static_cast<std::size_t>(shares));
    const auto widePart = [&](const Mix* mix, int share) {
        return &wide[static_cast<std::size_t>(mix - mixes.data()) *
                         static_cast<std::size_t>(shares) +
                     static_cast<std::size_t>(share)];
    };
    const auto shareFrom = [&](int64_t frames, int share) { return frames * share / shares; };
    const auto compute = [&](int share) {
        MixScratch scratch;
        std::vector<long double> sums;
        std::vector<std::vector<int32_t>*> parts;
        for (const std::vector<Mix*>& group : groups) {
            const int64_t frames = group.front()->frames;
            const int64_t from = shareFrom(frames, share);
            const int64_t to = shareFrom(frames, share + 1);
            if (from >= to)
                continue;
            parts.clear();
            for (const Mix* mix : group)
                parts.push_back(widePart(mix, share));
            computeKept(group, from, to, parts, source, scratch, sums);
        }
    };
    if (shares == 2)
        sideBySide([&] { compute(0); }, [&] { compute(1); });
    else
        compute(0);
    for (const std::size_t m : chosen) {
        Mix& mix = mixes[m];
        bool narrow = true;
        for (int share = 0; share < shares; ++share)
            narrow = narrow && widePart(&mix, share)->empty();
        if (!narrow) {
            mix.values32.resize(mix.values16.size());
            for (int share = 0; share < shares; ++share) {
                const int64_t from = shareFrom(mix.frames, share) * kChannels;
                const int64_t to = shareFrom(mix.frames, share + 1) * kChannels;
                std::vector<int32_t>& part = *widePart(&mix, share);
                if (part.empty())
                    std::copy(mix.values16.begin() + from, mix.values16.begin() + to,
                              mix.values32.begin() + from);
                else
                    std::copy(part.begin(), part.end(), mix.values32.begin() + from);
                part = {};
            }
            mix.values16 = {};
        }
        const std::size_t bytes = mix.values16.empty() ? mix.values32.size() * sizeof(int32_t)
                                                       : mix.values16.size() * sizeof(int16_t);
        if (bytes <= budget) {
            budget -= bytes;
        } else {
            mix.values16 = {};
            mix.values32 = {};
        }
    }
}

namespace {

// A worker's window over frames [lo, hi) of the work file. Frames are read when first added
// to, a block at a time, and written back when the window moves past them or is flushed.
// Bytes from stored on are known to be zero (the file was only grown there, and this window
// has not written there) and are not read.
class WorkWindow {
  public:
    WorkWindow(const BackingFile& file, int64_t stored, int64_t lo, int64_t hi, int64_t frames)
        : file_(file),
          stored_(stored),
          hi_(hi),
          size_(std::max<int64_t>(1, std::min(frames, hi - lo))),
          buffer_(static_cast<std::size_t>(size_ * kChannels)) {}

    // Adds output frames [n0, n0 + count) of mix at frame.
    void add(int64_t frame, const Mix& mix, TWave& source, int64_t n0, int64_t count,
             MixScratch& scratch) {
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
            PassPlan::addMix(buffer_.data() + offset * kChannels, mix, source, n0, n, scratch);
            touched_ = std::max(touched_, offset + n);
            frame += n;
            n0 += n;
            count -= n;
        }
    }

    void flush() {
        if (touched_ > 0)
            writeBack(touched_);
        touched_ = 0;
    }

  private:
    uint8_t* bytes(int64_t frame) {
        return reinterpret_cast<uint8_t*>(buffer_.data() + frame * kChannels);
    }

    // Writes the window's first frames back; what was written is no longer known silent.
    void writeBack(int64_t frames) {
        file_.writeInside(start_ * kFrameBytes, bytes(0), frames * kFrameBytes);
        stored_ = std::max(stored_, (start_ + frames) * kFrameBytes);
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
            writeBack(std::min(touched_, shift));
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
        // Read ahead in large blocks: one read per block rather than one per placement.
        frames = std::min(length_, std::max(frames, loaded_ + kReadAhead));
        const int64_t from = (start_ + loaded_) * kFrameBytes;
        const int64_t to = (start_ + frames) * kFrameBytes;
        uint8_t* into = bytes(loaded_);
        int64_t got = 0;
        if (from < stored_)
            got = file_.readAt(from, into, std::min(to, stored_) - from);
        std::memset(into + got, 0, static_cast<std::size_t>(to - from - got));
        loaded_ = frames;
    }

    static constexpr int64_t kReadAhead = 1 << 16;

    const BackingFile& file_;
    int64_t stored_;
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

// ---- one pass ------------------------------------------------------------------------------

bool PassMixer::takes(const TWave& destination) {
    const WaveFormatRecord& f = destination.WaveFormat;
    return std::endian::native == std::endian::little && destination.fileBacked_ &&
           destination.backing_ && destination.windowStart_ == TWave::NoWindow && f.channels == 2 &&
           f.bitsPerSample == 16 && f.blockAlign == 4;
}

PassMixer::PassMixer(TWave& destination, PassOptions options)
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
    PassPlan plan(d, source, placements.size(), [&](std::size_t k) { return placements[k]; });
    if (plan.landings.empty()) {
        d.FlushWindow();
        return;
    }
    std::size_t budget = options_.keptBytes;
    plan.keep(source, budget, workerCount(options_));

    // The file grows to the end of the pass with silence, as the single writes would grow it.
    BackingFile& file = *d.backing_;
    const int64_t stored = file.size();
    if (plan.hi * kFrameBytes > stored)
        file.resize(plan.hi * kFrameBytes);

    const auto work = [&](int64_t from, int64_t to) {
        WorkWindow window(file, stored, from, to, options_.windowFrames);
        MixScratch scratch;
        for (const Landing& l : plan.landings) {
            const int64_t a = std::max(plan.from(l), from);
            const int64_t b = std::min(plan.to(l), to);
            if (a < b)
                window.add(a, plan.mixes[l.mix], source, a - l.startFrame, b - a, scratch);
        }
        window.flush();
    };
    if (workerCount(options_) < 2 || plan.hi - plan.lo < kSplitFrames) {
        work(plan.lo, plan.hi);
    } else {
        // The split falls where half of the pass's frames to add lie before it.
        int64_t total = 0;
        for (const Landing& l : plan.landings)
            total += plan.frames(l);
        int64_t before = 0;
        int64_t split = plan.lo + (plan.hi - plan.lo) / 2;
        if (plan.ordered)
            for (const Landing& l : plan.landings) {
                before += plan.frames(l);
                if (2 * before >= total) {
                    split = std::clamp(plan.from(l), plan.lo + 1, plan.hi - 1);
                    break;
                }
            }
        sideBySide([&] { work(plan.lo, split); }, [&] { work(split, plan.hi); });
    }
    // FrameCount from the file's size, as at the end of MixIn.
    d.FlushWindow();
}

// ---- a whole song --------------------------------------------------------------------------

bool SongMixer::takes(const TWave& destination) {
    return PassMixer::takes(destination) && destination.backing_->size() == 0;
}

SongMixer::SongMixer(TWave& destination, PassOptions options)
    : destination_(destination), options_(options), budget_(options.keptBytes) {
    destination_.checkFormat();
    scratch_ = std::make_unique<MixScratch[]>(2);
}

void SongMixer::addPass(TWave& source, std::span<const PassPlacement> placements) {
    addPass(source, placements.size(), [&](std::size_t k) { return placements[k]; });
}

void SongMixer::addPass(TWave& source, std::size_t count,
                        const std::function<PassPlacement(std::size_t)>& placementAt) {
    source.checkFormat();
    sources_.push_back(&source);
    plans_.emplace_back(destination_, source, count, placementAt);
    // What may be kept goes to the mixes in the order of the passes.
    plans_.back().keep(source, budget_, workerCount(options_));
    lastPass_ = plans_.size();
    end_ = std::max(end_, plans_.back().hi);
}

SongMixer::~SongMixer() = default;

void SongMixer::mixStretch(int64_t from, int64_t to, int16_t* buffer, int worker) {
    std::fill(buffer, buffer + (to - from) * kChannels, int16_t{0});
    for (std::size_t p = 0; p < plans_.size() && p <= lastPass_; ++p) {
        const PassPlan& plan = plans_[p];
        const std::size_t count =
            p < lastPass_ ? plan.landings.size() : std::min(lastCount_, plan.landings.size());
        auto l = plan.landings.begin();
        const auto last = plan.landings.begin() + static_cast<std::ptrdiff_t>(count);
        if (plan.ordered)
            // Landings that begin further back than the longest one end before from.
            l = std::lower_bound(l, last, from - plan.longest,
                                 [&](const Landing& x, int64_t f) { return plan.from(x) < f; });
        for (; l != last; ++l) {
            if (plan.ordered && plan.from(*l) >= to)
                break;
            const int64_t a = std::max(plan.from(*l), from);
            const int64_t b = std::min(plan.to(*l), to);
            if (a < b)
                PassPlan::addMix(buffer + (a - from) * kChannels, plan.mixes[l->mix], *sources_[p],
                                 a - l->startFrame, b - a, scratch_[worker]);
        }
    }
    destination_.backing_->writeInside(from * kFrameBytes, reinterpret_cast<uint8_t*>(buffer),
                                       (to - from) * kFrameBytes);
}

std::int64_t SongMixer::placementFrames(std::size_t pass, std::size_t placement) const {
    if (pass >= plans_.size())
        return 0;
    const PassPlan& plan = plans_[pass];
    const std::size_t at = plan.landingsOf(placement);
    if (at >= plan.landings.size() || plan.landings[at].placement != placement)
        return 0;
    return plan.frames(plan.landings[at]);
}

double SongMixer::mixMore() {
    if (!started_) {
        destination_.backing_->resize(end_ * kFrameBytes);
        started_ = true;
    }
    if (next_ < end_) {
        const int64_t stretch = options_.stretchFrames;
        // A stretch's buffer, no longer than the song.
        const auto need = static_cast<std::size_t>(std::min(stretch, end_) * kChannels);
        for (int w = 0; w < workerCount(options_); ++w)
            if (buffers_[w].size() < need)
                buffers_[w].resize(need);
        const int64_t a = next_;
        const int64_t b = std::min(end_, a + stretch);
        const int64_t c = std::min(end_, b + stretch);
        if (b < c && workerCount(options_) >= 2)
            sideBySide([&] { mixStretch(a, b, buffers_[0].data(), 0); },
                       [&] { mixStretch(b, c, buffers_[1].data(), 1); });
        else
            mixStretch(a, b, buffers_[0].data(), 0);
        next_ = b < c && workerCount(options_) >= 2 ? c : b;
    }
    if (next_ >= end_) {
        destination_.FlushWindow();
        return 1.0;
    }
    return static_cast<double>(next_) / static_cast<double>(end_);
}

void SongMixer::cut(std::size_t pass, std::size_t count) {
    // In landings, with a whole pass counted as the start of the next one.
    pass = std::min(pass, plans_.size());
    count = pass < plans_.size() ? plans_[pass].landingsOf(count) : 0;
    while (pass < plans_.size() && count == plans_[pass].landings.size()) {
        ++pass;
        count = 0;
    }
    if (pass == lastPass_ && count == lastCount_)
        return;  // nothing is left out that was mixed
    lastPass_ = pass;
    lastCount_ = count;
    int64_t end = 0;
    for (std::size_t p = 0; p < plans_.size() && p <= pass; ++p) {
        const PassPlan& plan = plans_[p];
        const std::size_t n =
            p < pass ? plan.landings.size() : std::min(count, plan.landings.size());
        for (std::size_t k = 0; k < n; ++k)
            end = std::max(end, plan.to(plan.landings[k]));
    }
    end_ = end;
    next_ = 0;
    destination_.backing_->resize(end_ * kFrameBytes);
    started_ = true;
}

void SongMixer::finish() {
    while (mixMore() < 1.0) {
    }
}

}  // namespace valdorin::render
