#pragma once
// The render's instrument passes, added into the work file at the speed of memory.
//
// Every placement of a pass adds the same source, and what it adds depends only on the play
// rate, the volume and the pan, never on where it starts. So each distinct mix is computed
// once, by MixIn's own arithmetic, and added at each of its placements with the same limit to
// -32767..32767 after every addition. Every sample gets its additions in MixIn's order:
// passes one after another, within a pass the placements in turn.
//
// SongMixer mixes a whole song into an empty work file a stretch of time at a time, every pass
// within each stretch, and writes each stretch once. PassMixer adds one pass into a work file
// that already holds data, through a window that moves forward with the placements. Both use
// two workers on a machine with two cores, each on frames of its own. The work file's bytes and
// the destination's FrameCount end as MixIn, placement after placement, leaves them.
//
// UI thread only: the workers live and end inside each call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "render/wavaudio.h"

namespace valdorin::render {

// dst[k] := dst[k] + values[k], limited to -32767..32767, for k < count. The values lie
// within +-1e9, as MixIn's mixed values do.
void addClamped(std::int16_t* dst, const std::int32_t* values, std::size_t count);
// The same for values that fit 16 bits.
void addClamped16(std::int16_t* dst, const std::int16_t* values, std::size_t count);

// One placement of a pass: MixIn's arguments besides the source.
struct PassPlacement {
    double start = 0;  // seconds
    int playRate = 0;  // frames per second
    double pan = 0;
    double volume = 0;
};

struct PassOptions {
    // Frames a worker's window holds in the pass mixer (two bytes per sample).
    std::int64_t windowFrames = std::int64_t{1} << 18;
    // Workers: 0 takes two where the machine has two cores or more, else one.
    int workers = 0;
    // Bytes of mixed values kept for reuse; a mix beyond them is computed again wherever it
    // is added, a block at a time.
    std::size_t keptBytes = std::size_t{32} << 20;
    // Frames of the song mixed at a time by a worker of the song mixer (two bytes per sample):
    // the observer is heard between stretches.
    std::int64_t stretchFrames = std::int64_t{1} << 16;
};

struct PassPlan;
struct MixScratch;

class PassMixer {
  public:
    // Whether the destination takes passes: file-backed on an open work file with no window
    // loaded, 16-bit stereo with four bytes per frame.
    static bool takes(const TWave& destination);

    explicit PassMixer(TWave& destination, PassOptions options = {});

    // Adds source at each placement in turn, as destination.MixIn(&source, playRate, start,
    // pan, volume) one placement after another would. Raises the work file's errors. A
    // destination that takes no passes, or a file-backed source, is mixed by MixIn itself.
    void mix(TWave& source, std::span<const PassPlacement> placements);

  private:
    TWave& destination_;
    PassOptions options_;
};

class SongMixer {
  public:
    // Whether the destination takes a whole song: it takes passes (PassMixer) and its work
    // file is empty.
    static bool takes(const TWave& destination);

    explicit SongMixer(TWave& destination, PassOptions options = {});
    ~SongMixer();
    SongMixer(const SongMixer&) = delete;
    SongMixer& operator=(const SongMixer&) = delete;

    // Adds the next pass, before any mixing: plans where its placements land and computes the
    // mixes that are kept. The source (memory mode) must stay until the mixer goes.
    void addPass(TWave& source, std::span<const PassPlacement> placements);
    // The same for count placements handed over one at a time by placementAt(k), k = 0, 1, ...
    // in order: a long pass is not held as placements first.
    void addPass(TWave& source, std::size_t count,
                 const std::function<PassPlacement(std::size_t)>& placementAt);
    // The frames that placement k of pass p adds; 0 past the pass's placements.
    std::int64_t placementFrames(std::size_t pass, std::size_t placement) const;
    // Mixes the next stretch of the song and returns the share of it mixed so far, 1 when all
    // of it is. Raises the work file's errors.
    double mixMore();
    // From now on only the passes before pass and the first count placements of pass are
    // mixed; what was mixed already is mixed again without the rest.
    void cut(std::size_t pass, std::size_t count);
    // Mixes what is left. The destination's FrameCount follows the work file.
    void finish();

  private:
    void mixStretch(std::int64_t from, std::int64_t to, std::int16_t* buffer, int worker);

    TWave& destination_;
    PassOptions options_;
    std::vector<TWave*> sources_;
    std::vector<PassPlan> plans_;
    std::size_t lastPass_ = 0;   // passes before it are mixed whole
    std::size_t lastCount_ = 0;  // placements of pass lastPass_ that are mixed
    std::int64_t next_ = 0;      // the first frame not mixed yet
    std::int64_t end_ = 0;       // the frame after the last one mixed
    std::size_t budget_ = 0;     // bytes that mixes may still keep
    bool started_ = false;       // the work file has its final size
    std::vector<std::int16_t> buffers_[2];
    std::unique_ptr<MixScratch[]> scratch_;
};

}  // namespace valdorin::render
