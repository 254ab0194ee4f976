#pragma once
// One instrument pass of the render, added into the work file at the speed of memory.
//
// Every placement of a pass adds the same source, and what it adds depends only on the play
// rate, the volume and the pan, never on where it starts. So each distinct mix is computed
// once, by MixIn's own arithmetic, and added at each of its placements. The work file is
// reached through a window that moves forward with the placements (they come in time order)
// and is written back as it moves, instead of a read and a write around every placement. On a
// machine with two cores two workers take one part of the pass's frames each; every sample
// still gets its additions in placement order, and both finish before the pass returns.
//
// The work file's bytes and the destination's FrameCount end as MixIn, placement after
// placement, leaves them. UI thread only: the workers live inside mix().

#include <cstddef>
#include <cstdint>
#include <span>

#include "render/wavaudio.h"

namespace valdorin::render {

// dst[k] := dst[k] + values[k], limited to -32767..32767, for k < count. The values lie
// within +-1e9, as MixIn's mixed values do.
void addClamped(std::int16_t* dst, const std::int32_t* values, std::size_t count);

// One placement of a pass: MixIn's arguments besides the source.
struct PassPlacement {
    double start = 0;  // seconds
    int playRate = 0;  // frames per second
    double pan = 0;
    double volume = 0;
};

class PassMixer {
  public:
    struct Options {
        // Frames a worker's window holds (four bytes each).
        std::int64_t windowFrames = std::int64_t{1} << 20;
        // Workers of a pass: 0 takes two where the machine has two cores or more, else one.
        int workers = 0;
        // Bytes of mixed values kept for reuse in one pass; a mix beyond them is computed
        // again at each placement, a block at a time.
        std::size_t keptBytes = std::size_t{24} << 20;
    };

    // Whether the destination takes passes: file-backed on an open work file with no window
    // loaded, 16-bit stereo with four bytes per frame.
    static bool takes(const TWave& destination);

    explicit PassMixer(TWave& destination) : PassMixer(destination, Options{}) {}
    PassMixer(TWave& destination, Options options);

    // Adds source at each placement in turn, as destination.MixIn(&source, playRate, start,
    // pan, volume) one placement after another would. Raises the work file's errors. A
    // destination that takes no passes, or a file-backed source, is mixed by MixIn itself.
    void mix(TWave& source, std::span<const PassPlacement> placements);

  private:
    TWave& destination_;
    Options options_;
};

}  // namespace valdorin::render
