#pragma once
// What the parts of TWave share inside the renderer: the stream errors, the frame count limit,
// the sample encoding and the format check. Not for use outside src/render.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/Errors.h"
#include "base/Text.h"
#include "render/wavaudio.h"

namespace valdorin::render::detail {

// The renderer's files spell the fixed-width integers short.
using std::int16_t;
using std::int32_t;
using std::int64_t;
using std::uint16_t;
using std::uint32_t;
using std::uint8_t;

inline constexpr std::int64_t kCopyBlock = 1 << 20;  // bytes per read or write when copying

// The reason of a "Stream read error" for a file shorter than what it announces.
inline constexpr const char* kEndsEarly = "The file ends before the data it announces";

// The last frame a mix writes: FrameCount stays within 32 bits.
inline constexpr std::int64_t kLastFrame = std::numeric_limits<std::int32_t>::max() - 1;

inline std::int32_t clampFrameCount(std::int64_t frames) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(frames, 0, std::numeric_limits<std::int32_t>::max()));
}

// A sum held to the 16-bit range the mix writes: -32767..32767.
inline int clip(std::int32_t v) {
    return v < -32767 ? -32767 : (v > 32767 ? 32767 : v);
}

// The gain of channel 0 (left) or 1 (right) for a pan: -1 full left, 0 both at 1, +1 full
// right; beyond +-1 one side is silent and the other stays at 1.
inline double panGain(double pan, int channel) {
    if (channel == 0)
        return pan > 1 ? 0.0 : (pan >= 0 ? 1 - pan : 1.0);
    return pan < -1 ? 0.0 : (pan <= 0 ? 1 + pan : 1.0);
}

// The byte an 8-bit sample stores for a 16-bit value.
inline std::uint8_t encode8(int value) {
    return static_cast<std::uint8_t>(std::clamp<long long>(nearInt(value / 255.0) + 128, 0, 255));
}

// Raises a clear error for a format the sample arithmetic cannot handle.
void checkFormatRecord(const WaveFormatRecord& f);

}  // namespace valdorin::render::detail
