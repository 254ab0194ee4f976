#pragma once
// What the UI thread hands the mixer through the engine's command queue, and the handle that
// keeps a handed-over buffer alive until the garbage queue brings it back. Internal to the sound
// platform.

#include <cstdint>
#include <memory>

#include "platform/audio/StreamReader.h"

namespace valdorin::audio::detail {

// Keeps a buffer alive while the audio thread uses it. Made and deleted on the UI thread only:
// the audio thread hands it back through the garbage queue.
using Retained = std::shared_ptr<const void>;

struct PreparedWave;

struct Command {
    enum class Type : std::uint8_t {
        StartVoice,
        AddStream,
        RemoveStream,
        StreamEvent,
        StopDevice,
        CancelTimer
    };
    Type type = Type::StartVoice;
    std::int16_t device = 0;
    // The timer whose tick started the sound (0: none). CancelTimer drops the starts of this
    // timer that are queued for a frame after `frame` (-1: all that have not begun).
    std::uint32_t timer = 0;
    bool muteWhenInactive = false;
    std::int64_t frame = -1;  // output frame to begin at; -1 at once
    const PreparedWave* wave = nullptr;
    StreamCore* stream = nullptr;
    Retained* keep = nullptr;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    audio::detail::StreamEvent event;
};

}  // namespace valdorin::audio::detail
