/*
 * Keeps the playhead's bounded ring of recorded steps and maps compiled-song lines to song steps.
 * record appends at the back, takeHeard pops every step due by a moment from the front, and
 * songStepAt finds the block holding a line.
 */
#include "playback/Playhead.h"

#include "core/CompiledSong.h"

namespace valdorin::playback {

void PlayheadQueue::record(PlayPosition position) {
    // When the ring is full, the oldest step is dropped so the new step takes its place at the
    // back.
    if (count_ == kCapacity) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    ring_[(first_ + count_) % kCapacity] = std::move(position);
    ++count_;
}

void PlayheadQueue::clear() {
    first_ = 0;
    count_ = 0;
}

std::optional<PlayPosition> PlayheadQueue::takeHeard(PlayClock::time_point heard) {
    std::optional<PlayPosition> latest;
    // Nominal times only grow while a playback records; a step is due once its time is heard.
    while (count_ > 0 && ring_[first_].nominal <= heard) {
        // Each due step replaces the one before it, so only the newest due step is returned.
        latest = std::move(ring_[first_]);
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    return latest;
}

std::optional<PlayPosition> songStepAt(const std::vector<SongBlock>& blocks, long long line) {
    for (const SongBlock& block : blocks) {
        const long long rowLines = static_cast<long long>(kRowCells) * block.length;
        const long long offset = line - block.firstCellLine;
        // A block with no rows is skipped. For example, with six cell lines per row, a length of
        // 16 and 3 loops, offset 100 gives row 16, which is loop 2, step 1.
        if (rowLines <= 0 || offset < 0 || offset >= rowLines * block.loops)
            continue;
        const long long row = offset / kRowCells;
        PlayPosition p;
        p.entry = block.entry;
        p.pattern = block.pattern;
        p.loops = block.loops;
        p.steps = block.length;
        p.loop = static_cast<int>(row / block.length) + 1;
        p.step = static_cast<int>(row % block.length) + 1;
        return p;
    }
    return std::nullopt;
}

std::string songStatusText(const PlayPosition& p) {
    return p.pattern + ": loop " + std::to_string(p.loop) + " of " + std::to_string(p.loops) +
           ", step " + std::to_string(p.step) + " of " + std::to_string(p.steps);
}

}  // namespace valdorin::playback
