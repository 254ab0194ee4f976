// The render's pass mixers against MixIn placement by placement: the clamped additions, whole
// songs through the mixer (finished, stopped, failed), and the pass mixers with small windows,
// one or two workers and mixes that are not kept; and what a render holds as its song grows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include "MixInRender.h"
#include "RenderOracle.h"
#include "base/Errors.h"
#include "kits/KitFile.h"
#include "render/RenderPass.h"
#include "render/Renderer.h"
#include "render/SongRender.h"

namespace valdorin::render::test {
namespace {

// ---- the clamped addition ----

TEST(AddClamped, EveryLengthAndValueGivesTheScalarRule) {
    std::mt19937 random(7);
    // Values near the limits, far beyond them, and ordinary ones.
    const std::vector<std::int32_t> edges = {0,          1,           -1,     32767, -32767,
                                             -32768,     32768,       -32769, 65535, -65535,
                                             1000000000, -1000000000, 16384,  -16384};
    for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 1001u})
        for (int round = 0; round < 20; ++round) {
            std::vector<std::int16_t> dst(count), dst16(count), want(count), want16(count);
            std::vector<std::int32_t> values(count);
            std::vector<std::int16_t> values16(count);
            for (std::size_t k = 0; k < count; ++k) {
                dst[k] = static_cast<std::int16_t>(
                    random() % 3 == 0 ? (random() % 2 ? 32767 : -32767)
                                      : static_cast<int>(random() % 65535) - 32767);
                values[k] = random() % 4 == 0 ? edges[random() % edges.size()]
                                              : static_cast<std::int32_t>(random() % 80001) - 40000;
                values16[k] = static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
                want[k] = static_cast<std::int16_t>(
                    std::clamp<std::int64_t>(std::int64_t{dst[k]} + values[k], -32767, 32767));
                want16[k] = static_cast<std::int16_t>(
                    std::clamp<std::int64_t>(std::int64_t{dst[k]} + values16[k], -32767, 32767));
            }
            dst16 = dst;
            addClamped(dst.data(), values.data(), count);
            addClamped16(dst16.data(), values16.data(), count);
            ASSERT_EQ(dst, want) << count << " samples, round " << round;
            ASSERT_EQ(dst16, want16) << count << " samples, round " << round;
        }
}

// ---- sounds of every kind ----

// A WAV file of random samples: 8-bit (unsigned bytes) or 16-bit, mono or stereo.
Bytes randomSound(std::mt19937& random, int channels, int bits, int rate, int frames,
                  int amplitude) {
    Bytes data;
    for (int n = 0; n < frames * channels; ++n) {
        if (bits == 8) {
            data.push_back(static_cast<std::uint8_t>(random() % 256));
        } else {
            const int v = static_cast<int>(random() % (2 * amplitude + 1)) - amplitude;
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> 8));
        }
    }
    return riff({chunk("fmt ", formatBody(channels, static_cast<std::uint32_t>(rate), bits)),
                 chunk("data", data)});
}

// Asks Stop at its nth question (1 for the first); 0 never.
struct StopAtQuestion : MixObserver {
    int questions = 0;
    int stopAt = 0;
    int placements = 0;
    bool interrupted() override { return stopAt > 0 && ++questions >= stopAt; }
    void adding(const std::string&) override { ++placements; }
};

class MixerAgainstMixIn : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        temp = dir / "temp";
        std::filesystem::create_directories(temp);
        settings.tempDirectory = temp;
        std::mt19937 random(2024);
        // A loud stereo kick, played at two volume steps; a mono snare at 22050 Hz; 8-bit
        // sounds, mono and stereo, at 44100 and 88200 Hz; sample slots resampled between
        // 22050 and 88200 Hz.
        writeAll(kitEntryFile(temp, 1), randomSound(random, 2, 16, 44100, 6000, 30000));
        writeAll(kitEntryFile(temp, 3), randomSound(random, 1, 16, 22050, 3000, 25000));
        writeAll(kitEntryFile(temp, 5), randomSound(random, 1, 8, 44100, 2500, 0));
        writeAll(kitEntryFile(temp, 7), randomSound(random, 2, 8, 88200, 9000, 0));
        settings.kitPans[1] = 0;
        settings.kitPans[3] = -700;
        settings.kitPans[5] = 1300;
        settings.kitPans[7] = -2000;
        writeAll(sampleFile(temp, 1), randomSound(random, 2, 16, 44100, 20000, 20000));
        writeAll(sampleFile(temp, 2), randomSound(random, 1, 8, 22050, 7000, 0));
        writeAll(sampleFile(temp, 3), randomSound(random, 2, 16, 88200, 30000, 32767));
        settings.sampleSlots[1] = {88200, 1500, -300};
        settings.sampleSlots[2] = {22050, -4000, 0};
        settings.sampleSlots[3] = {30000, 0, -1200};

        // Patterns at tempo values 40 and 55, looped, the cells drawn at random: over ten
        // seconds of music, so that the mixing goes in several stretches.
        const std::vector<std::string> cells = {kitCell("Kick", '0'),
                                                kitCell("Kick", '4'),
                                                kitCell("Kick"),
                                                kitCell("Snare", '0'),
                                                kitCell("OpHiat", '2'),
                                                kitCell("Tom2", '0'),
                                                "Sample1",
                                                "Sample2",
                                                "Sample3"};
        CompiledSong built;
        for (int tempo : {40, 55}) {
            std::vector<std::array<std::string, 6>> rows(24);
            for (auto& r : rows)
                for (auto& c : r)
                    if (random() % 3 == 0)
                        c = cells[random() % cells.size()];
            built.pattern(tempo, rows, 4);
        }
        song = built.done();
        ASSERT_EQ(usedInstruments(song), (std::vector<int>{1, 3, 5, 7, 17, 18, 19}));
    }

    struct Result {
        MixResult result;
        Bytes output;
        Bytes work;
        int placements;
    };

    // Renders into a program directory of its own, with the mixer or with MixIn.
    Result render(bool byMixIn, int stopAt) {
        const auto where = dir / (byMixIn ? "mixin" : "mixer");
        std::filesystem::create_directories(where);
        StopAtQuestion observer;
        observer.stopAt = stopAt;
        MixResult result;
        {
            auto destination = openRenderDestination(where);
            result = byMixIn
                         ? mixSongByMixIn(song, settings, *destination, observer)
                         : mixSong(song, usedInstruments(song), settings, *destination, observer);
            destination->SaveToFile(where / "out.wav");
        }
        return {result, readAll(where / "out.wav"), readAll(renderWorkFile(where)),
                observer.placements};
    }

    std::filesystem::path temp;
    MixSettings settings;
    std::vector<std::string> song;
};

TEST_F(MixerAgainstMixIn, AWholeSongGivesTheSameOutputAndWorkFile) {
    const Result mine = render(false, 0);
    const Result old = render(true, 0);
    EXPECT_EQ(mine.result, MixResult::Completed);
    ASSERT_GT(mine.output.size(), 44u + 4u * 400000u);
    ASSERT_EQ(mine.output.size(), old.output.size());
    EXPECT_TRUE(mine.output == old.output);
    EXPECT_TRUE(mine.work == old.work);
    EXPECT_EQ(mine.placements, old.placements);
    // Some samples clipped on the way.
    const auto frames = framesOf(mine.output);
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& f) {
        return f[0] == 32767 || f[0] == -32767 || f[1] == 32767 || f[1] == -32767;
    }));
}

TEST_F(MixerAgainstMixIn, StopKeepsExactlyWhatWasHeardOf) {
    // The first question, one in the first pass, the end of a pass, one deep in the song.
    const int total = render(true, 0).placements + 7;  // a question per placement and pass
    for (int stopAt : {1, 2, 40, total / 2, total - 3, total}) {
        SCOPED_TRACE("stopped at question " + std::to_string(stopAt));
        const Result mine = render(false, stopAt);
        const Result old = render(true, stopAt);
        EXPECT_EQ(mine.result, MixResult::Interrupted);
        EXPECT_EQ(old.result, MixResult::Interrupted);
        EXPECT_EQ(mine.placements, old.placements);
        EXPECT_EQ(mine.output.size(), old.output.size());
        EXPECT_TRUE(mine.output == old.output);
        EXPECT_TRUE(mine.work == old.work);
    }
}

TEST_F(MixerAgainstMixIn, ASoundThatCannotBeReadKeepsThePassesBeforeIt) {
    const Result whole = render(true, 0);
    // Slot 2's file is a directory: the pass of slot 2 fails at its first placement.
    std::filesystem::remove(sampleFile(temp, 2));
    std::filesystem::create_directories(sampleFile(temp, 2));
    StopAtQuestion quiet;
    auto destination = openRenderDestination(dir);
    EXPECT_THROW(mixSong(song, usedInstruments(song), settings, *destination, quiet), Error);
    destination->SaveToFile(dir / "out.wav");
    // What stands is the passes before slot 2's, as MixIn leaves them.
    const auto upTo = dir / "upto";
    std::filesystem::create_directories(upTo);
    auto old = openRenderDestination(upTo);
    std::vector<std::string> before;
    for (const auto& line : song)
        before.push_back(line == "Sample2" || line == "Sample3" ? "" : line);
    mixSongByMixIn(before, settings, *old, quiet);
    old->SaveToFile(upTo / "out.wav");
    EXPECT_TRUE(readAll(dir / "out.wav") == readAll(upTo / "out.wav"));
    EXPECT_FALSE(readAll(dir / "out.wav") == whole.output);
}

// ---- the pass mixers on their own ----

struct MixerCase {
    const char* name;
    PassOptions options;
};

const std::vector<MixerCase> kMixerCases = {
    {"one worker, small windows", {1000, 1, std::size_t{32} << 20, 1000}},
    {"two workers, small windows", {777, 2, std::size_t{32} << 20, 777}},
    {"two workers, nothing kept", {4096, 2, 0, 4096}},
    {"one worker, some kept", {1 << 18, 1, 20000, 1 << 18}},
    {"as the render uses it", {}},
};

class PassMixers : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::mt19937 random(99);
        writeAll(file("a.wav"), randomSound(random, 2, 16, 44100, 3000, 32000));
        writeAll(file("b.wav"), randomSound(random, 1, 8, 22050, 1700, 0));
        a.LoadFromFile(file("a.wav"));
        b.LoadFromFile(file("b.wav"));
        // Placements in time order with overlaps, a few at one start, one past the window
        // length, rates and volumes that repeat and some that do not.
        double t = 0;
        for (int k = 0; k < 60; ++k) {
            if (random() % 4 != 0)
                t += (random() % 100) * 0.001;
            const int rates[] = {44100, 22050, 30000, 88200, 11025};
            const double volumes[] = {1.0, 0.875, 0.5, 0.0, 1.0 * (random() % 7)};
            const double pans[] = {0.0, -0.5, 2.0, -1.0, 0.35};
            placements.push_back(
                {t, rates[random() % 5], pans[random() % 5], volumes[random() % 5]});
        }
    }

    // A destination with its work file and, when given, data in it already.
    std::unique_ptr<TWave> destination(const std::string& name, bool withData) {
        const auto where = dir / name;
        std::filesystem::create_directories(where);
        auto d = openRenderDestination(where);
        if (withData)
            for (int f = 0; f < 30000; f += 3)
                d->SetSample(f % 2, f, static_cast<std::int16_t>(f % 2 ? 30000 : -20000 + f));
        d->FlushWindow();
        return d;
    }
    static Bytes work(TWave& d) { return readAll(d.BackingFileName); }

    TWave a, b;
    std::vector<PassPlacement> placements;
};

TEST_F(PassMixers, APassGivesWhatMixInGivesOneByOne) {
    for (const MixerCase& c : kMixerCases) {
        SCOPED_TRACE(c.name);
        auto mine = destination("mine", true);
        auto old = destination("old", true);
        ASSERT_TRUE(PassMixer::takes(*mine));
        PassMixer mixer(*mine, c.options);
        for (TWave* source : {&a, &b}) {
            mixer.mix(*source, placements);
            for (const PassPlacement& p : placements)
                old->MixIn(source, p.playRate, p.start, p.pan, p.volume);
            ASSERT_EQ(mine->FrameCount, old->FrameCount);
            const Bytes got = work(*mine), want = work(*old);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "byte " << i;
        }
    }
}

TEST_F(PassMixers, ASongCutAnywhereGivesWhatMixInGivesUpToTheCut) {
    struct Cut {
        std::size_t pass, count;
        double after;  // share of the song mixed before the cut
    };
    const std::vector<Cut> cuts = {{2, 0, 0.0},  {0, 0, 0.5},  {0, 17, 0.3},
                                   {1, 59, 0.9}, {1, 60, 1.0}, {1, 1, 0.0}};
    for (const MixerCase& c : kMixerCases)
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(c.name) + ", cut at pass " + std::to_string(cut.pass) +
                         " placement " + std::to_string(cut.count));
            auto mine = destination("mine", false);
            auto old = destination("old", false);
            ASSERT_TRUE(SongMixer::takes(*mine));
            SongMixer mixer(*mine, c.options);
            mixer.addPass(a, placements);
            mixer.addPass(b, placements);
            double done = 0;
            while (done < cut.after)
                done = mixer.mixMore();
            mixer.cut(cut.pass, cut.count);
            mixer.finish();
            for (std::size_t p = 0; p <= std::min<std::size_t>(cut.pass, 1); ++p) {
                const std::size_t n = p < cut.pass ? placements.size() : cut.count;
                for (std::size_t k = 0; k < n; ++k) {
                    const PassPlacement& q = placements[k];
                    old->MixIn(p == 0 ? &a : &b, q.playRate, q.start, q.pan, q.volume);
                }
            }
            ASSERT_EQ(mine->FrameCount, old->FrameCount);
            ASSERT_TRUE(work(*mine) == work(*old));
        }
}

TEST_F(PassMixers, AMixWhoseValuesLeaveSixteenBitsLateIsKeptWhole) {
    // Quiet for its first 40000 frames, then loud: at volume 3 its values pass 16 bits only
    // well into the mix. Kept or not, by one worker or two, one volume or several at once.
    Bytes data;
    for (int n = 0; n < 50000; ++n)
        for (int c = 0; c < 2; ++c) {
            const int v = n < 40000 ? (n % 200) - 100 : (n % 2 ? 30000 : -29000) + c * 7;
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> 8));
        }
    writeAll(file("late.wav"),
             riff({chunk("fmt ", formatBody(2, 44100, 16)), chunk("data", data)}));
    TWave late;
    late.LoadFromFile(file("late.wav"));
    const std::vector<PassPlacement> loud = {{0.0, 44100, 0.0, 3.0},
                                             {0.1, 44100, 0.3, 0.5},
                                             {0.2, 22050, 0.0, 3.0},
                                             {0.3, 44100, 0.0, 3.0}};
    for (const MixerCase& c : kMixerCases) {
        SCOPED_TRACE(c.name);
        auto mine = destination("mine", false);
        auto old = destination("old", false);
        SongMixer mixer(*mine, c.options);
        mixer.addPass(late, loud);
        mixer.finish();
        for (const PassPlacement& p : loud)
            old->MixIn(&late, p.playRate, p.start, p.pan, p.volume);
        ASSERT_EQ(mine->FrameCount, old->FrameCount);
        ASSERT_TRUE(work(*mine) == work(*old));
    }
}

TEST_F(PassMixers, AMixLoudInAnyPartOfItsFramesGivesWhatMixInGives) {
    // Two workers each compute a share of a kept mix's frames; a share whose values leave 16
    // bits holds them apart until both are done. The loud frames lie in the first share, in the
    // second, across the boundary between them, in its last frame alone or throughout.
    struct Loud {
        const char* name;
        int from, to;  // loud frames of a 50000-frame sound
    };
    const Loud louds[] = {{"early", 0, 9000},
                          {"late", 41000, 50000},
                          {"across the middle", 24000, 26000},
                          {"the last frame", 49999, 50000},
                          {"throughout", 0, 50000}};
    for (const Loud& loud : louds) {
        Bytes data;
        for (int n = 0; n < 50000; ++n)
            for (int c = 0; c < 2; ++c) {
                const bool high = n >= loud.from && n < loud.to;
                const int v = high ? (n % 2 ? 30000 : -29000) + c * 7 : (n % 200) - 100;
                data.push_back(static_cast<std::uint8_t>(v));
                data.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> 8));
            }
        writeAll(file("loud.wav"),
                 riff({chunk("fmt ", formatBody(2, 44100, 16)), chunk("data", data)}));
        TWave sound;
        sound.LoadFromFile(file("loud.wav"));
        const std::vector<PassPlacement> steps = {{0.0, 44100, 0.0, 3.0},
                                                  {0.05, 44100, 0.3, 0.5},
                                                  {0.1, 44100, -0.2, 2.0},
                                                  {0.2, 30000, 0.0, 3.0},
                                                  {0.3, 44100, 0.0, 3.0}};
        for (const MixerCase& c : kMixerCases) {
            SCOPED_TRACE(std::string(loud.name) + ", " + c.name);
            auto mine = destination("mine", false);
            auto old = destination("old", false);
            SongMixer mixer(*mine, c.options);
            mixer.addPass(sound, steps);
            mixer.finish();
            auto again = destination("again", true);
            auto oldAgain = destination("oldAgain", true);
            PassMixer(*again, c.options).mix(sound, steps);
            for (const PassPlacement& p : steps) {
                old->MixIn(&sound, p.playRate, p.start, p.pan, p.volume);
                oldAgain->MixIn(&sound, p.playRate, p.start, p.pan, p.volume);
            }
            ASSERT_EQ(mine->FrameCount, old->FrameCount);
            ASSERT_TRUE(work(*mine) == work(*old));
            ASSERT_EQ(again->FrameCount, oldAgain->FrameCount);
            ASSERT_TRUE(work(*again) == work(*oldAgain));
        }
    }
}

// ---- memory over a song's length ----

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator has handed out and not taken back
// (sanitizer/allocator_interface.h, which not every compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the heap holds for the program now.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Renders into its own file and notes the most the heap held beyond what it held at the start,
// looked at whenever the render reports a line.
class HeapWatch : public RenderHost {
  public:
    explicit HeapWatch(std::filesystem::path out) : out_(std::move(out)) {}
    std::optional<std::filesystem::path> chooseOutput() override { return out_; }
    void linesRead(int) override { look(); }
    void adding(const std::string&) override { look(); }
    std::size_t before = heapInUse();
    std::size_t most = 0;

  private:
    void look() { most = std::max(most, heapInUse() - std::min(before, heapInUse())); }
    std::filesystem::path out_;
};

class RenderMemory : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::filesystem::create_directories(dir / "temp");
        std::mt19937 random(5);
        writeAll(kitEntryFile(dir / "temp", 1), randomSound(random, 2, 16, 44100, 60, 9000));
        writeAll(kitEntryFile(dir / "temp", 3), randomSound(random, 1, 16, 22050, 40, 9000));
    }

    // The heap a whole render takes beyond the song it is given: a song of rows rows at tempo
    // value 1, half of its cells sounding.
    std::size_t heapOfRender(int rows) {
        std::vector<std::array<std::string, 6>> pattern(64);
        for (std::size_t r = 0; r < pattern.size(); ++r)
            for (std::size_t c = 0; c < 6; ++c)
                if ((r + c) % 2 == 0)
                    pattern[r][c] = (r + c) % 4 == 0 ? kitCell("Kick", '2') : kitCell("Snare");
        std::vector<std::string> song = CompiledSong{}.pattern(1, pattern, rows / 64).done();
        std::vector<int> instruments;
        const kits::TWaveCollection kit;
        const RenderJob job{dir, kit, nullptr, {"Long"}, -1, song, instruments};
        instruments = usedInstruments(song);
        HeapWatch watch(dir / "out.wav");
        mixRender(job, watch);
        EXPECT_TRUE(song.empty());  // as every render leaves it
        return watch.most;
    }
};

TEST_F(RenderMemory, ALongerSongCostsTheRenderFewBytesPerLineBeyondItsOwn) {
    // Each cell line the longer song adds costs its compiled line (held by the caller) and, in
    // the render, the placement of half of them: far less than a second copy of the line.
    const int shortRows = 2048;
    const int longRows = 4 * shortRows;
    const std::size_t shortHeap = heapOfRender(shortRows);
    const std::size_t longHeap = heapOfRender(longRows);
    const double addedLines = 6.0 * (longRows - shortRows);
    const double perLine =
        (static_cast<double>(longHeap) - static_cast<double>(shortHeap)) / addedLines;
    EXPECT_LT(perLine, 24.0) << shortHeap << " bytes for " << shortRows << " rows, " << longHeap
                             << " bytes for " << longRows << " rows";
}

}  // namespace
}  // namespace valdorin::render::test
