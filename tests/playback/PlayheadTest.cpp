// Which recorded step is heard at a chosen moment, and where a compiled-song line stands in its
// song.

#include "playback/Playhead.h"

#include <gmock/gmock.h>

namespace valdorin::playback {
namespace {

using std::chrono::milliseconds;

const PlayClock::time_point t0{};

PlayPosition rowAt(int ms, int row) {
    PlayPosition p;
    p.nominal = t0 + milliseconds(ms);
    p.row = row;
    return p;
}

TEST(PlayheadQueue, ShowsTheLatestStepWhoseTimeHasBeenHeard) {
    PlayheadQueue q;
    // Ticks delivered well ahead of their sound: three steps waiting at once.
    q.record(rowAt(0, 2));
    q.record(rowAt(120, 3));
    q.record(rowAt(240, 4));
    struct Case {
        int heardMs;
        int row;  // -1: nothing new to show
    };
    const Case cases[] = {{-1, -1}, {0, 2}, {60, -1}, {119, -1}, {250, 4}, {400, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heardMs);
        const auto shown = q.takeHeard(t0 + milliseconds(c.heardMs));
        EXPECT_EQ(shown ? shown->row : -1, c.row);
    }
    EXPECT_TRUE(q.empty());
}

TEST(PlayheadQueue, KeepsOnlyTheNewestWhenFullAndForgetsAllOnClear) {
    PlayheadQueue q;
    const int recorded = static_cast<int>(PlayheadQueue::kCapacity) + 10;
    for (int i = 0; i < recorded; ++i)
        q.record(rowAt(i * 10, i));
    EXPECT_EQ(q.size(), PlayheadQueue::kCapacity);
    // The oldest ten went: the first step left is step 10.
    const auto first = q.takeHeard(t0 + milliseconds(100));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row, 10);
    q.clear();
    EXPECT_FALSE(q.takeHeard(t0 + milliseconds(100000)));
}

TEST(SongStep, NamesTheEntryLoopAndStepOfACompiledSongLine) {
    // Intro: 2 steps, 2 loops, cells from line 2; Verse: 3 steps, 1 loop, cells from line 28.
    const std::vector<SongBlock> blocks = {{0, "Intro", 2, 2, 2}, {1, "Verse", 3, 1, 28}};
    struct Case {
        long long line;
        int entry, loop, step;
    };
    const Case cases[] = {
        {2, 0, 1, 1},  {8, 0, 1, 2},   {14, 0, 2, 1},  {20, 0, 2, 2}, {28, 1, 1, 1},
        {40, 1, 1, 3}, {26, -1, 0, 0}, {46, -1, 0, 0}, {0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto at = songStepAt(blocks, c.line);
        ASSERT_EQ(at.has_value(), c.entry >= 0);
        if (!at)
            continue;
        EXPECT_EQ(at->entry, c.entry);
        EXPECT_EQ(at->loop, c.loop);
        EXPECT_EQ(at->step, c.step);
    }
    EXPECT_EQ(songStatusText(*songStepAt(blocks, 14)), "Intro: loop 2 of 2, step 1 of 2");
}

}  // namespace
}  // namespace valdorin::playback
