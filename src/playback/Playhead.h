#pragma once
// Where playback is as the user hears it. Each step tick records the step it plays with the
// tick's nominal time, the moment its sounds land in the output; ticks may come well before
// that moment, so the display does not show the step of the latest tick but the latest step
// whose nominal time has been heard. Plain code: the window supplies the times, tests choose
// them. UI thread only.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace valdorin::playback {

using PlayClock = std::chrono::steady_clock;

// One step as it is played.
struct PlayPosition {
    PlayClock::time_point nominal{};  // when its sounds are heard (before the output's latency)
    // Playback ends here: the marks go once this moment is heard.
    bool end = false;
    int row = -1;         // the grid row of a pattern step; -1 in song playback
    int entry = -1;       // the play list entry of a song step; -1 in pattern playback
    std::string pattern;  // the song step's pattern name
    int loop = 0;         // 1 to loops
    int loops = 0;
    int step = 0;  // 1 to steps
    int steps = 0;
};

// The steps recorded but not yet shown, oldest first. Bounded: ticks come at most a few
// hundred milliseconds ahead of the sound, and when more than kCapacity are waiting the oldest
// go.
class PlayheadQueue {
  public:
    static constexpr std::size_t kCapacity = 64;

    void record(PlayPosition position);
    void clear();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // The latest recorded step whose nominal time is at or before `heard`, taken from the
    // queue with every older one; nullopt when none is due yet.
    std::optional<PlayPosition> takeHeard(PlayClock::time_point heard);

  private:
    std::array<PlayPosition, kCapacity> ring_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// A compiled song's block as the song timer meets it: the play list entry it came from, the
// pattern's name (the entry's text), its length and loop count, and the index of its first
// cell line in the compiled song.
struct SongBlock {
    int entry = 0;
    std::string pattern;
    int length = 0;
    int loops = 0;
    long long firstCellLine = 0;
};

// The song step that begins at compiled-song line `line` (the first of its six cell lines);
// nullopt for a line no block holds. The nominal time is left to the caller.
std::optional<PlayPosition> songStepAt(const std::vector<SongBlock>& blocks, long long line);

// The status line during song playback: "Verse: loop 2 of 3, step 9 of 16".
std::string songStatusText(const PlayPosition& position);

}  // namespace valdorin::playback
