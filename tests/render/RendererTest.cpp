// The song renderer's plain side: row timing, the used instruments, the mixer's placements,
// volumes, pans and clipping, interruption, errors, and the temp files of the export.

#include <gtest/gtest.h>

#include <sndfile.h>

#include "RenderOracle.h"
#include "base/Errors.h"
#include "kits/WaveImage.h"
#include "render/RenderFiles.h"
#include "render/Renderer.h"
#include "render/SongTiming.h"
#include "support/SoundFiles.h"

namespace valdorin::render::test {
namespace {

using Row = std::array<std::string, 6>;

// Exercises the renderer through songs built with the CompiledSong helper. songRows and
// usedInstruments are checked directly. mixSong's output is compared with an OracleMix rebuilt
// from the same song, and exportSample, exportKit and removeSampleFiles are checked through the
// temp files they write. The Mixer fixture writes each test sound to the kit-entry or sample-slot
// file that mixSong reads from settings.tempDirectory. It also keeps that sound in a table indexed
// by position: kit entries take 1 to 16 and sample slot k takes 16 + k. Each render saves out.wav,
// and framesOf decodes it for comparison.
const Row kEmptyRow = {"", "", "", "", "", ""};

// Only the first three cells can be filled, so a test row places at most three instruments; the
// other three are always blank.
Row row(std::string c1, std::string c2 = "", std::string c3 = "") {
    return {std::move(c1), std::move(c2), std::move(c3), "", "", ""};
}

// ---- timing ----

std::vector<std::int64_t> rowFrames(const std::vector<std::string>& song) {
    std::vector<std::int64_t> frames;
    for (const SongRow& r : songRows(song))
        frames.push_back(std::llrint(176400.0 * r.start / 4));
    return frames;
}

// At tempo 60 rows are 0.12 s apart, which is 5292 frames, so the onsets are 0, 5292, 10584 and
// 15876.
TEST(SongTiming, RowsStartOneStepApartAtTempoSixty) {
    const auto song = CompiledSong{}.pattern(60, {row("a"), row("b"), row("c"), row("d")}).done();
    EXPECT_EQ(rowFrames(song), (std::vector<std::int64_t>{0, 5292, 10584, 15876}));
}

// The gap between rows is the tempo times 0.002 s: 60 gives 0.12 and 90 gives 0.18. The gap from
// the last row of the first pattern already uses the second pattern's tempo.
TEST(SongTiming, TheTempoLineSetsTheGapIntoTheNextPattern) {
    const auto song =
        CompiledSong{}.pattern(60, {row("a"), row("b")}).pattern(90, {row("c"), row("d")}).done();
    const auto rows = songRows(song);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_DOUBLE_EQ(rows[1].start, 0.12);
    EXPECT_DOUBLE_EQ(rows[2].start - rows[1].start, 0.18);
    EXPECT_DOUBLE_EQ(rows[3].start - rows[2].start, 0.18);
    // Each row carries the tempo of the pattern it belongs to.
    EXPECT_EQ(rows[2].tempo, 90);
    // The cells of the second pattern's first row come after its "//" and tempo line.
    EXPECT_EQ(rows[2].cells[0], 2u + 12u + 2u);
}

TEST(SongTiming, TimesAccumulateOneAdditionPerRow) {
    CompiledSong b;
    b.pattern(7, std::vector<Row>(1000, row("x")));
    const auto rows = songRows(b.done());
    // Adding 0.014 (tempo 7 × 0.002) once per row reproduces songRows' running sum exactly, while
    // i × 0.014 would differ in the last bits somewhere over 1000 rows.
    double t = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        t = t + 0.014;
        ASSERT_EQ(rows[i].start, t) << i;  // bit for bit, not i * 0.014
    }
}

TEST(SongTiming, StopsAtTheEndLineAndRejectsABadTempo) {
    auto song = CompiledSong{}.pattern(60, {row("a")}).done();
    // A row appended after the song's end line is not read, so only the one real row counts.
    song.insert(song.end(), {"x", "", "", "", "", ""});
    EXPECT_EQ(songRows(song).size(), 1u);
    // A hand-built song whose tempo line is not a number. The inner catch checks the message, then
    // rethrows so EXPECT_THROW still sees an Error.
    const std::vector<std::string> bad = {"//", "fast", "", "", "", "", "", "", "%%%"};
    EXPECT_THROW(
        {
            try {
                songRows(bad);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "'fast' is not a valid integer value");
                throw;
            }
        },
        Error);
}

// ---- used instruments ----

TEST(UsedInstruments, DistinctPositionsInOrderWithTheVolumeDigitSetAside) {
    // Names match without regard to case, and the volume digit is ignored. Kick counts once at
    // position 1, Snare is 3 and Sample2 is 16 + 2 = 18. The result is sorted, not in the order
    // the cells appear.
    const auto song = CompiledSong{}
                          .pattern(60, {row(kitCell("Snare", '3'), "Sample2", kitCell("Kick")),
                                        row(kitCell("KICK", '8'), "sample2", "")})
                          .done();
    EXPECT_EQ(usedInstruments(song), (std::vector<int>{1, 3, 18}));
}

TEST(UsedInstruments, MoreThanTwentyFourAreAllListed) {
    CompiledSong b;
    std::vector<Row> rows;
    for (int k = 1; k <= 32; ++k)
        rows.push_back(row("Sample" + std::to_string(k)));
    rows.push_back(row(kitCell("Tamb")));
    b.pattern(60, rows);
    auto song = b.done();
    // Sample1..Sample32 fill positions 17 to 48 and Tamb is kit position 16, giving 33 entries.
    // The Kick after the end line adds nothing.
    song.push_back(kitCell("Kick"));  // after the end line: not part of the song
    const auto used = usedInstruments(song);
    ASSERT_EQ(used.size(), 33u);
    EXPECT_EQ(used.front(), 16);
    EXPECT_EQ(used.back(), 48);
}

// ---- the mixer ----

class Mixer : public ScratchDir {
  protected:
    // Points settings.tempDirectory at the fresh temp directory, so mixSong reads exactly the
    // files kitSound and slotSound write there.
    void SetUp() override {
        ScratchDir::SetUp();
        temp = dir / "temp";
        std::filesystem::create_directories(temp);
        settings.tempDirectory = temp;
    }

    // Stores the sound at its kit position and writes it under the entry's file name, so
    // expected() and mixSong see the same sound.
    void kitSound(int entry, const TestSound& s) {
        sounds[static_cast<std::size_t>(entry)] = s;
        writeAll(kitEntryFile(temp, entry), s.wav());
    }
    // Slot k sits at position 16 + k. Its SlotSettings set the frequency, volume and pan that
    // mixSong and expected() apply.
    void slotSound(int slot, const TestSound& s, SlotSettings how) {
        sounds[static_cast<std::size_t>(16 + slot)] = s;
        settings.sampleSlots[static_cast<std::size_t>(slot)] = how;
        writeAll(sampleFile(temp, slot), s.wav());
    }

    // Renders the song into dir / "out.wav" as the program does.
    MixResult render(const std::vector<std::string>& song, MixObserver* observer = nullptr) {
        // Stands in when the caller passes no observer.
        MixObserver quiet;
        auto destination = openRenderDestination(dir);
        const MixResult r = mixSong(song, usedInstruments(song), settings, *destination,
                                    observer ? *observer : quiet);
        // The file is saved even after an interrupted mix, which lets the tests read what was
        // mixed up to the stop.
        destination->SaveToFile(dir / "out.wav");
        return r;
    }
    Bytes output() const { return readAll(dir / "out.wav"); }

    // The oracle's output for the song: each used instrument in increasing position, within
    // it the cells in song order.
    OracleMix expected(const std::vector<std::string>& song) const {
        // Positions 1..48 form the outer loop, then rows, then cells, giving one pass per
        // instrument in increasing position. This is the order the mix is built in.
        OracleMix mix;
        const auto rows = songRows(song);
        for (int i = 1; i <= 48; ++i)
            for (const auto& r : rows)
                for (int c = 0; c < r.cellCount; ++c) {
                    const std::string& text = song[r.cells[static_cast<std::size_t>(c)]];
                    const Lookup cell = lookupCell(text);
                    // Checked on the first pass only: every non-empty cell must name an
                    // instrument, so a misspelled cell fails the test instead of silently adding
                    // nothing.
                    if (i == 1 && !text.empty())
                        EXPECT_GT(cell.position, 0) << "no instrument: " << text;
                    if (cell.position != i)
                        continue;
                    const TestSound& s = sounds[static_cast<std::size_t>(i)];
                    // Kit sounds play at their own rate. Digit 0 gives 4000 × 0.00025 = 1.0 and
                    // digit 4 gives 0.5. Digit 8 gives 0, and 9 would give −0.125 but is held at
                    // 0. The blank cell's 0.875 matches step 1.
                    if (i <= 16) {
                        // (4000 - 500 x step) x 0.00025, held at 0 for the digit 9.
                        const double volume =
                            std::max(0.0, (4000 - 500 * cell.volumeStep) * 0.00025);
                        // Pans scale by 0.0005: a kit pan of −1000 becomes −0.5 and 2000 becomes
                        // 1.0.
                        mix.add(s, s.rate, r.start, settings.kitPans[i] * 0.0005, volume);
                    } else {
                        // A slot plays at its own frequency, not the file's rate. Its volume maps
                        // through (volume + 4000) × 0.00025, so 3000 gives 1.75 and −4000 gives 0.
                        const SlotSettings& slot =
                            settings.sampleSlots[static_cast<std::size_t>(i - 16)];
                        mix.add(s, slot.frequency, r.start, slot.pan * 0.0005,
                                (slot.volume + 4000) * 0.00025);
                    }
                }
        return mix;
    }

    std::filesystem::path temp;
    MixSettings settings;
    // 49 entries, so that positions 1 to 48 index directly; entry 0 is never set.
    std::array<TestSound, 49> sounds;
};

// The one-frame click at three rows 5292 frames apart ends at frame 10584 + 1, so the file has
// 10585 frames and every other frame is silent.
TEST_F(Mixer, KicksStartAtEveryRow) {
    TestSound click;
    click.frames = {{1000, -1000}};
    kitSound(1, click);
    const auto song =
        CompiledSong{}.pattern(60, std::vector<Row>(3, row(kitCell("Kick", '0')))).done();
    render(song);
    const auto frames = framesOf(output());
    ASSERT_EQ(frames.size(), 10585u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const bool onset = f == 0 || f == 5292 || f == 10584;
        EXPECT_EQ(frames[f][0], onset ? 1000 : 0) << f;
        EXPECT_EQ(frames[f][1], onset ? -1000 : 0) << f;
    }
}

// Two leading empty rows put the snare at 0.24 s, or 10584 frames. The trailing empty row adds no
// length, because the output ends where the last sound ends.
TEST_F(Mixer, LeadingEmptyRowsAreSilenceAndTrailingOnesAddNothing) {
    kitSound(3, testSound(50, 8000, 1));
    const auto song =
        CompiledSong{}.pattern(60, {kEmptyRow, kEmptyRow, row(kitCell("Snare")), kEmptyRow}).done();
    render(song);
    const auto frames = framesOf(output());
    ASSERT_EQ(frames.size(), 10584u + 50u);  // 0.24 s of silence, then the snare
    for (std::size_t f = 0; f < 10584; ++f)
        ASSERT_EQ(frames[f], (std::array<int, 2>{0, 0})) << f;
    EXPECT_EQ(frames, expected(song).out);
}

// Tempo 50 puts rows 0.1 s apart, so each kick's onset is 4410 frames after the one before.
TEST_F(Mixer, VolumeDigitsPansAndOverlapsFollowTheRules) {
    // Digit 4 is half amplitude, 8 and 9 silent, blank 0.875; the pans move each side.
    kitSound(1, testSound(9000, 12000, 1));
    kitSound(2, testSound(300, 9000, 2));
    kitSound(5, testSound(700, 5000, 3));
    settings.kitPans[2] = -1000;
    settings.kitPans[5] = 2000;
    const auto song = CompiledSong{}
                          .pattern(50, {row(kitCell("Kick", '4'), kitCell("Short Kick")),
                                        row(kitCell("Kick", '0'), kitCell("OpHiat", '9')),
                                        row(kitCell("Kick", '8'), kitCell("ophiat", '2'))})
                          .done();
    render(song);
    const auto want = expected(song);
    EXPECT_EQ(framesOf(output()), want.out);
    // The first kick at half amplitude, alone until the second (0.1 s later) overlaps it.
    const auto frames = framesOf(output());
    EXPECT_EQ(frames[100][0], std::lrint(sounds[1].frames[100][0] * 0.5));
}

// Two full-volume copies of ±30000 sum to ±60000, and each side is held at 32767 in magnitude, so
// the negative side gives −32767 rather than −32768.
TEST_F(Mixer, LoudSoundsClipAtPlusAndMinus32767) {
    TestSound loud;
    loud.frames = std::vector<std::array<int, 2>>(200, {30000, -30000});
    kitSound(1, loud);
    kitSound(3, loud);
    const auto song =
        CompiledSong{}.pattern(60, {row(kitCell("Kick", '0'), kitCell("Snare", '0'))}).done();
    render(song);
    for (const auto& f : framesOf(output()))
        ASSERT_EQ(f, (std::array<int, 2>{32767, -32767}));
}

// Slot 1 plays at 30000 Hz with gain 1.75 and left pan. Slot 3 plays at 11025 Hz with gain 0, so
// its placements add silence.
TEST_F(Mixer, SampleSlotsPlayAtTheirFrequencyVolumeAndPan) {
    slotSound(1, testSound(400, 20000, 4, 22050), {30000, 3000, -1000});
    slotSound(3, testSound(333, 15000, 5, 44100), {11025, -4000, 0});
    const auto song = CompiledSong{}
                          .pattern(60, {row("Sample1", "SAMPLE3"), row("", "Sample1")})
                          .pattern(66, {row("sample3")}, 3)
                          .done();
    render(song);
    EXPECT_EQ(framesOf(output()), expected(song).out);
}

TEST_F(Mixer, AKitEntryWithoutSoundAddsNothing) {
    kitSound(1, testSound(300, 9000, 1));
    // An empty entry file means the Short Kick cell adds nothing. The output equals the kick alone
    // at digit 0, which is full volume.
    writeAll(kitEntryFile(temp, 2), {});  // as the export writes an empty entry
    const auto song = CompiledSong{}
                          .pattern(60, {row(kitCell("Kick", '0')), row(kitCell("Short Kick", '0'))})
                          .done();
    render(song);
    OracleMix kickOnly;
    kickOnly.add(sounds[1], 44100, 0.0, 0.0, 1.0);
    EXPECT_EQ(framesOf(output()), kickOnly.out);
}

// A file of 44 bytes is only the header: the RIFF size at offset 4 is 44 − 8 = 36, so there are no
// data bytes.
TEST_F(Mixer, AnAllEmptySongGivesAFileOf44Bytes) {
    const auto song = CompiledSong{}.pattern(60, {kEmptyRow, kEmptyRow}, 2).done();
    EXPECT_EQ(render(song), MixResult::Completed);
    EXPECT_EQ(output().size(), 44u);
    EXPECT_EQ(le32At(output(), 4), 36u);
}

// Ends the render at the nth placement.
struct StopAt : MixObserver {
    // Counts the placements seen so far; interrupted() compares it with stopAt.
    int placements = 0;
    int stopAt = 0;
    std::vector<std::string> labels;
    std::vector<int> passes;
    void passStarted(int position, int) override { passes.push_back(position); }
    void adding(const std::string& label) override {
        labels.push_back(label);
        ++placements;
    }
    // A stopAt of 0 never interrupts. Otherwise the mix stops once the placement count reaches
    // stopAt.
    bool interrupted() override { return stopAt > 0 && placements >= stopAt; }
};

TEST_F(Mixer, AnInterruptedRenderKeepsWhatWasMixedSoFar) {
    kitSound(1, testSound(100, 9000, 1));
    slotSound(2, testSound(100, 9000, 2), {44100, 0, 0});
    const auto song =
        CompiledSong{}.pattern(60, {row(kitCell("Kick"), "Sample2"), row(kitCell("Kick"))}).done();
    StopAt stop;
    // The first pass is Kick at position 1 with two placements, and the second is Sample2 at 16 +
    // 2 = 18. Kit labels carry a bracketed field after the padded name; sample labels do not.
    stop.stopAt = 3;  // both kicks and the first sample placement
    EXPECT_EQ(render(song, &stop), MixResult::Interrupted);
    EXPECT_EQ(stop.labels,
              (std::vector<std::string>{"Kick      [ ]", "Kick      [ ]", "Sample 2"}));
    EXPECT_EQ(stop.passes, (std::vector<int>{1, 18}));
    // All of it was mixed: the stop came after the last placement.
    EXPECT_EQ(framesOf(output()), expected(song).out);

    // A fresh observer. Stopping at the first placement leaves only the first kick, at the blank
    // cell's 0.875.
    stop = StopAt{};
    stop.stopAt = 1;
    EXPECT_EQ(render(song, &stop), MixResult::Interrupted);
    OracleMix first;
    first.add(sounds[1], 44100, 0.0, 0.0, 0.875);
    EXPECT_EQ(framesOf(output()), first.out);
}

// The error arises mid-pass: the first row's kick was already placed when the second row's digit
// 'x' failed to parse. This test calls mixSong directly, so no file is saved.
TEST_F(Mixer, ABadVolumeDigitStopsTheFirstKitPassWhereItStands) {
    kitSound(1, testSound(100, 9000, 1));
    slotSound(1, testSound(100, 9000, 2), {44100, 0, 0});
    const auto song =
        CompiledSong{}
            .pattern(60, {row(kitCell("Kick")), row(kitCell("Kick", 'x')), row(kitCell("Kick"))})
            .done();
    StopAt count;
    auto destination = openRenderDestination(dir);
    try {
        mixSong(song, usedInstruments(song), settings, *destination, count);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_EQ(count.placements, 1);  // the kick before the bad cell was mixed

    // A sample-only song never decodes volume digits.
    const auto samples = CompiledSong{}.pattern(60, {row("Sample1", "Hello world!")}).done();
    // Uses slot 1 as set above; the non-instrument text in the second cell does not stop the
    // sample pass.
    EXPECT_EQ(render(samples), MixResult::Completed);
}

// Sixteen kit entries plus twelve slots give 28 used instruments. Each kit cell takes the first
// ten characters of the entry name. Tempo 1 puts rows 0.002 s apart.
TEST_F(Mixer, EveryOneOfMoreThanTwentyFourInstrumentsRenders) {
    std::vector<Row> rows;
    for (int i = 1; i <= 16; ++i) {
        kitSound(i, testSound(40, 300 * i, i));
        rows.push_back(row(kitCell(std::string(instrumentEntry(i)).substr(0, 10))));
    }
    for (int k = 1; k <= 12; ++k) {
        slotSound(k, testSound(50, 200 * k, k + 20), {44100, 0, -100 * k});
        rows.push_back(row("Sample" + std::to_string(k)));
    }
    const auto song = CompiledSong{}.pattern(1, rows).done();
    ASSERT_EQ(usedInstruments(song).size(), 28u);
    render(song);
    const auto got = framesOf(output());
    const auto want = expected(song).out;
    // The comparison goes frame by frame, so a failure reports the first frame that differs
    // instead of two whole vectors.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t f = 0; f < got.size(); ++f)
        ASSERT_EQ(got[f], want[f]) << f;
}

// ---- the temp files ----

class Export : public ScratchDir {
  protected:
    // Creates only the temp directory, because these tests call the export functions with explicit
    // paths.
    void SetUp() override {
        ScratchDir::SetUp();
        temp = dir / "temp";
        std::filesystem::create_directories(temp);
    }
    std::filesystem::path temp;
};

// A sound file written by libsndfile in any format, from float frames in -1..1 (stereo).
Bytes soundFile(const std::filesystem::path& path, int format, int rate,
                const std::vector<float>& stereo) {
    // clip is set so values at or beyond ±1 are held in range when stored.
    testing::writeSoundFile(path, stereo, 2, rate, format, /*clip=*/true);
    return readAll(path);
}

std::vector<float> ramp(int frames) {
    std::vector<float> v;
    for (int n = 0; n < frames; ++n)
        v.insert(v.end(),
                 {static_cast<float>(n) / frames - 0.5f, 0.25f - static_cast<float>(n % 7) / 10});
    return v;
}

// The 16-bit values a float value of -1..1 becomes.
int as16(double v) {
    // Scales by 32768, rounds to nearest and clamps to 16 bits: −0.5 gives −16384, and 1.0 gives
    // 32768, held at 32767.
    return static_cast<int>(std::clamp(std::nearbyint(v * 32768), -32768.0, 32767.0));
}

TEST_F(Export, SixteenBitSoundsAreWrittenAsReadAndOthersConvertedToSixteenBits) {
    const std::vector<float> frames = ramp(300);
    struct Case {
        const char* name;
        int format;
    };
    for (const Case& c : {Case{"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                          Case{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                          Case{"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                          Case{"sound.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                          Case{"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        SCOPED_TRACE(c.name);
        soundFile(dir / c.name, c.format, 32000, frames);
        // Every case must come back as 16-bit WAV keeping its 32000 Hz rate and 300 frames.
        // Spot-checking every 37th frame allows ±1 for rounding.
        exportSample(c.name, 5, dir, temp);  // a relative name is found in the program directory
        TWave w;
        w.LoadFromFile(sampleFile(temp, 5));
        EXPECT_EQ(w.WaveFormat.bitsPerSample, 16);
        EXPECT_EQ(w.WaveFormat.sampleRate, 32000);
        ASSERT_EQ(w.FrameCount, 300);
        for (int n = 0; n < 300; n += 37)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(w.GetSample(ch, n), as16(frames[static_cast<std::size_t>(2 * n + ch)]),
                            1)
                    << n;
    }

    // 16-bit PCM WAV: the file's own sound, byte for byte as the wave writer gives it.
    const Bytes pcm16 =
        soundFile(dir / "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 32000, frames);
    // An absolute path; 16-bit PCM WAV must equal the wave writer's image of the same data
    // exactly.
    exportSample((dir / "pcm16.wav").string(), 6, dir, temp);
    kits::TKitWave wave;
    kits::ReadWaveImage(wave, pcm16);
    EXPECT_EQ(readAll(sampleFile(temp, 6)), kits::WaveImage(wave));
}

TEST_F(Export, AFloatKitEntryRendersAtItsTrueSound) {
    kits::TWaveCollection kit;
    // exportKit reads entry index 16, which needs 17 entries.
    for (int i = 0; i < 17; ++i)
        kit.AddEntry();
    const Bytes image = soundFile(dir / "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, ramp(64));
    kits::ReadWaveImage(kit.EntryAt(2).Wave, image);
    // An 8-bit mono PCM entry at 22050 Hz, with three data bytes, must be written back as its own
    // image.
    kits::ReadWaveImage(kit.EntryAt(3).Wave, riff({chunk("fmt ", formatBody(1, 22050, 8)),
                                                   chunk("data", {0x00, 0x80, 0xFF})}));
    exportKit(kit, temp);
    // Entry 0 holds no sound and is written as a zero-length file.
    EXPECT_EQ(std::filesystem::file_size(kitEntryFile(temp, 0)), 0u);  // empty entry
    EXPECT_EQ(readAll(kitEntryFile(temp, 3)), kits::WaveImage(kit.EntryAt(3).Wave));
    TWave w;
    w.LoadFromFile(kitEntryFile(temp, 2));
    EXPECT_EQ(w.WaveFormat.bitsPerSample, 16);
    ASSERT_EQ(w.FrameCount, 64);
    EXPECT_EQ(w.GetSample(0, 0), as16(-0.5));
    // Frame 10 has 10 mod 7 = 3, so the right channel is 0.25f − 0.3f, computed in float as ramp
    // computes it.
    EXPECT_EQ(w.GetSample(1, 10), as16(0.25f - 0.3f));
}

// TWave reads 8-bit and 16-bit PCM as stored; an extensible format counts by its sub-format.
TEST_F(Export, EightAndSixteenBitPcmRendersAsStoredByItsSampleFormat) {
    // Returns the format block libsndfile wrote for the given format, so the extensible cases
    // carry a real sub-format.
    auto fileFormat = [&](int format) {
        kits::TKitWave wave;
        kits::ReadWaveImage(wave, soundFile(dir / "x.wav", format, 44100, ramp(8)));
        return wave.format();
    };
    struct Case {
        const char* what;
        Bytes format;
        bool asStored;
    };
    const std::vector<Case> cases = {
        {"8-bit PCM", formatBody(1, 22050, 8), true},
        {"16-bit PCM", formatBody(2, 44100, 16), true},
        {"24-bit PCM", formatBody(2, 44100, 24), false},
        {"32-bit float", formatBody(2, 44100, 32, 0, riff::kFormatFloat), false},
        {"8-bit extensible PCM", fileFormat(SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8), true},
        {"16-bit extensible PCM", fileFormat(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16), true},
        {"24-bit extensible PCM", fileFormat(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24), false},
        {"8-bit extensible A-law", fileFormat(SF_FORMAT_WAVEX | SF_FORMAT_ALAW), false},
        {"extensible without its sub-format", formatBody(2, 44100, 16, 0, riff::kFormatExtensible),
         false},
    };
    for (const Case& c : cases) {
        kits::TKitWave wave;
        // The four zero data bytes are filler; only the format decides rendersAsStored.
        wave.assign(c.format, Bytes{0, 0, 0, 0});
        EXPECT_EQ(rendersAsStored(wave), c.asStored) << c.what;
    }
    // A default wave with no format still counts as stored.
    EXPECT_TRUE(rendersAsStored(kits::TKitWave{}));
}

// An extensible file names its real format in its sub-format: A-law is decoded, not taken for
// 8-bit PCM.
TEST_F(Export, AnExtensibleALawKitEntryRendersAtItsTrueSound) {
    // Built like the float case, with 17 entries, so exportKit reaches index 16.
    kits::TWaveCollection kit;
    for (int i = 0; i < 17; ++i)
        kit.AddEntry();
    const std::vector<float> frames = ramp(64);
    kits::ReadWaveImage(
        kit.EntryAt(4).Wave,
        soundFile(dir / "alaw.wav", SF_FORMAT_WAVEX | SF_FORMAT_ALAW, 44100, frames));
    exportKit(kit, temp);
    TWave w;
    w.LoadFromFile(kitEntryFile(temp, 4));
    EXPECT_EQ(w.WaveFormat.bitsPerSample, 16);
    ASSERT_EQ(w.FrameCount, 64);
    // A-law keeps about five significant bits: within 1/32 of full scale.
    for (int n = 0; n < 64; n += 9)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(w.GetSample(ch, n), as16(frames[static_cast<std::size_t>(2 * n + ch)]),
                        1024)
                << n;
}

// With only 16 entries the export fails at index 16, after entries 0 to 15 were already written.
TEST_F(Export, FailuresNameTheFile) {
    kits::TWaveCollection small;
    for (int i = 0; i < 16; ++i)
        small.AddEntry();
    try {
        exportKit(small, temp);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (16)");
    }
    EXPECT_TRUE(std::filesystem::exists(kitEntryFile(temp, 15)));

    // A text file is not a readable sound: the export throws and leaves no sample file behind.
    write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(exportSample("notes.txt", 1, dir, temp), Error);
    EXPECT_FALSE(std::filesystem::exists(sampleFile(temp, 1)));
    try {
        exportSample((dir / "missing.wav").string(), 2, dir, temp);
        FAIL();
    } catch (const Error& e) {
        // rfind at position 0 is a prefix test: the message must start with "Cannot open file".
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file", 0), 0u) << e.what();
    }
}

// The lookup of "Blank.wav" finds "blank.WAV" on disk, and its image is copied to slot 7
// unchanged.
TEST_F(Export, AnEmptySlotTakesBlankWavFromTheProgramDirectory) {
    const Bytes blank =
        riff({chunk("fmt ", formatBody(2, 22050, 16)), chunk("data", samples16({5, -5}))});
    write("blank.WAV", blank);  // found without regard to letter case
    exportSample("Blank.wav", 7, dir, temp);
    kits::TKitWave wave;
    kits::ReadWaveImage(wave, blank);
    EXPECT_EQ(readAll(sampleFile(temp, 7)), kits::WaveImage(wave));
    // Writes all 32 slot files, so emptiness afterwards shows that removeSampleFiles removed every
    // one.
    for (int k = 1; k <= 32; ++k)
        writeAll(sampleFile(temp, k), {1});
    removeSampleFiles(temp);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
}  // namespace valdorin::render::test
