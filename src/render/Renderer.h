#pragma once
// The song renderer's mixer: a compiled song becomes one 44100 Hz 16-bit stereo sound.
//
// For each used instrument, in increasing instrument list position, one pass walks the song
// and adds the instrument's temp WAV file (RenderFiles.h) at the start of every row that holds
// it, as TWave::MixIn adds it: a kit instrument at its own rate, its cell's volume step and its
// kit entry's pan; a sample slot at its stream's frequency, volume and pan. The destination
// is the WAV object in file-backed mode on the work file "work1.tmp"; the passes reach it
// through the pass mixers (RenderPass.h), which leave the bytes MixIn leaves. Plain code: the
// Render window and valdorin-cli drive it through a MixObserver. UI thread only (the mixers'
// workers end inside each call).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/InstrumentList.h"
#include "render/wavaudio.h"

namespace valdorin::render {

// What the mixer takes from a sample slot's stream.
struct SlotSettings {
    int frequency = 22050;  // Hz, the play rate
    int pan = 0;            // hundredths of a decibel, negative to the left
    int volume = 0;         // hundredths of a decibel, 0 full level, -4000 quietest
};

struct MixSettings {
    std::filesystem::path tempDirectory;
    // Pans of kit entries 1 to 16 (index 0 unused), hundredths of a decibel.
    std::array<int, kKitInstruments + 1> kitPans{};
    // Slots 1 to 32 (index 0 unused).
    std::array<SlotSettings, kSampleSlots + 1> sampleSlots{};
};

// The instruments a compiled song names, in increasing instrument list position: for every
// cell line up to the end line, its position with the volume digit set aside. Every used
// instrument is listed, however many there are.
std::vector<int> usedInstruments(std::span<const std::string> compiled);

// A compiled song as the mixer reads it, once, before any placement: every instrument's
// placements in song order, each the line of its cell, its row and its volume step, and the
// start of each row. Eight bytes a placement and eight a row: a long song costs the mixer
// little beside its compiled lines, and nothing of those lines is kept, so a command run while
// the song is mixed may empty them.
class SongPlacements {
  public:
    struct Cell {
        std::uint32_t line = 0;        // index in the compiled song
        std::uint32_t rowAndStep = 0;  // row index x 16 + volume step (kit instruments only)
        std::size_t row() const { return rowAndStep >> 4; }
        int volumeStep() const { return static_cast<int>(rowAndStep & 15u); }
    };

    // Reads the song up to its end line. A tempo line that is not a whole number raises
    // "'%s' is not a valid integer value" (SongTiming.h). The first cell line whose volume
    // digit is no decimal digit is noted, for the kit passes to raise when they reach it.
    explicit SongPlacements(std::span<const std::string> compiled);

    // The placements of the instrument at an instrument list position, in song order.
    std::span<const Cell> of(int position) const;
    // Seconds from the beginning of the song to a placement.
    double start(const Cell& cell) const { return rowStarts_[cell.row()]; }
    // Lines a pass reads, the end line included.
    int linesRead() const { return linesRead_; }
    // The first cell line a kit pass cannot decode, and its error.
    const std::optional<std::size_t>& badLine() const { return badLine_; }
    const std::string& badMessage() const { return badMessage_; }

  private:
    std::array<std::vector<Cell>, kInstrumentCount> cells_;
    std::vector<double> rowStarts_;
    int linesRead_ = 0;
    std::optional<std::size_t> badLine_;
    std::string badMessage_;
};

// The volume factor of a kit cell: 1 - volume step / 8. Steps beyond 8 (the digit "9") are
// silent, as 8 is: the factor is held at 0, never made negative.
double kitVolumeFactor(int volumeStep);
// A sample slot's volume as a factor: (volume + 4000) / 4000, a straight line in decibels.
double slotVolumeFactor(int volume);
// A pan in hundredths of a decibel as MixIn's pan: kit pans -2000..2000 become -1..1, slot
// pans -4000..4000 become -2..2.
double mixPan(int pan);

// The text the Render window shows for an instrument: its instrument list entry for a kit
// instrument ("Kick      [ ]"), "Sample %d" for a sample slot.
std::string instrumentLabel(int position);

// How the windows or the command line follow a render and end it early.
class MixObserver {
  public:
    virtual ~MixObserver() = default;
    // A pass over the song's lines begins for the instrument.
    virtual void passStarted(int position, int lineCount) {}
    // Lines of the song read so far in this pass.
    virtual void linesRead(int count) {}
    // Just before a placement of the instrument.
    virtual void adding(const std::string& label) {}
    // Asked before every placement and at the end of each pass; true ends the render there,
    // keeping what was mixed so far. The observer decides how often it looks at the windows.
    virtual bool interrupted() { return false; }
};

enum class MixResult { Completed, Interrupted };

// The render's work file: programDirectory / "work1.tmp".
std::filesystem::path renderWorkFile(const std::filesystem::path& programDirectory);

// A destination ready for mixing: file-backed on programDirectory / "work1.tmp" (created
// empty), 44100 Hz 16-bit stereo. Raises "Cannot create file %s".
std::unique_ptr<TWave> openRenderDestination(const std::filesystem::path& programDirectory);

// The frames a render destination holds once mixSong has mixed the whole song into it: where
// the last-ending placement ends. Reads each used instrument's temp file (with its errors) but
// mixes nothing, so a song is measured before anything is written.
std::int64_t renderFrames(std::span<const std::string> compiled, std::span<const int> instruments,
                          const MixSettings& settings);
std::int64_t renderFrames(const SongPlacements& song, std::span<const int> instruments,
                          const MixSettings& settings);

// Refuses, before anything is written, a render of frames that the WAV format cannot hold
// ("The sample data is too long for a WAV file") or whose work file and output do not fit in
// the free space of their file systems ("There is not enough free disk space for the render:
// ..." with the space needed and free and the directory). An old work file counts as free.
void checkRenderFits(std::int64_t frames, const std::filesystem::path& workFile,
                     const std::filesystem::path& output);

// Mixes the instruments (instrument list positions; each listed one makes one pass) of the
// compiled song into the destination. The song is read before the first placement and not
// touched afterwards, so a command run from the observer may empty it. The observer hears
// every pass, line and placement in order; into an empty render destination the passes are
// mixed together a stretch of the song at a time, kept just ahead of what the observer has
// heard, and when it stops the render the destination holds the placements it heard of and
// no others. A kit cell whose volume
// digit is no decimal digit raises "'%s' is not a valid integer value" when the first kit pass
// reaches it, after what was mixed before it.
MixResult mixSong(std::span<const std::string> compiled, std::span<const int> instruments,
                  const MixSettings& settings, TWave& destination, MixObserver& observer);
// The same for a song already read; song stays untouched and may serve several renders.
MixResult mixSong(const SongPlacements& song, std::span<const int> instruments,
                  const MixSettings& settings, TWave& destination, MixObserver& observer);

}  // namespace valdorin::render
