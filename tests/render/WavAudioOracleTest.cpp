// TWave against LiteralWave, the sample-by-sample transcription: random sequences of every
// operation must leave the same bytes, FrameCount and window; and one stored reference mix.
//
// To chase a failing run: WAV_SEED=n runs that seed alone (WAV_BIG=1 for the window-edge
// runs), WAV_TRACE=1 prints each operation, WAV_CHECKALL=1 compares the saved images after
// every step.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Text.h"
#include "render/LiteralWave.h"
#include "render/WavBytes.h"
#include "render/wavaudio.h"

namespace valdorin::render::test {
namespace {

// The fields go straight into formatBody, so blockAlign need not match channels and bits. The last
// kFormats entry, with zero channels, can only be drawn for the destination, because sources draw
// from all entries but the last.
struct Format {
    std::uint16_t channels, bits, blockAlign;
};

// Regular formats, and ones whose samples overlap (stereo 16-bit in 2 bytes) or leave a gap.
const std::vector<Format> kFormats = {{2, 16, 4}, {1, 16, 2}, {2, 8, 2},  {1, 8, 1}, {4, 16, 8},
                                      {3, 8, 3},  {2, 16, 2}, {2, 16, 6}, {0, 16, 2}};

// The same wave twice: the object under test and the transcription.
struct Twin {
    TWave t;
    LiteralWave l;

    // Writes a one-format, one-data RIFF image and has TWave parse it. The transcription then
    // takes TWave's parsed format and the raw bytes directly, so only the format comes from
    // TWave's reader.
    void load(const std::filesystem::path& path, const Format& f, std::int32_t rate,
              const Bytes& data) {
        writeAll(path, riff({chunk("fmt ", formatBody(f.channels, rate, f.bits, f.blockAlign)),
                             chunk("data", data)}));
        t.LoadFromFile(path);
        // This is copied after LoadFromFile so that both objects hold whatever format TWave ended
        // up with.
        l.WaveFormat = t.WaveFormat;
        l.Data = data;
        // The frame count is rounded to the nearest integer, with halves going to the even
        // neighbour. For example, 14 bytes at block align 4 give near(3.5) = 4, and 10 bytes give
        // near(2.5) = 2.
        l.FrameCount = std::int32_t(nearInt(double(data.size()) / f.blockAlign));
    }
    // The two work files get distinct suffixes so the pair never reads or writes the same backing
    // file.
    void backing(const std::filesystem::path& dir, const std::string& name) {
        t.BackingFileName = dir / (name + ".t");
        l.BackingFileName = dir / (name + ".l");
    }
    void setFileBacked(bool on) {
        t.SetFileBacked(on);
        l.SetFileBacked(on);
    }
};

// dir and file() come from ScratchDir. run() temporarily points dir at a per-seed subdirectory, so
// every file() call inside a run lands there.
class Oracle : public ScratchDir {
  protected:
    // Saves both and compares the images; both write their windows back first.
    void expectSameImage(Twin& w, const std::string& where) {
        // A fresh name each time: replacing a file makes the file system flush it.
        const auto path = file("t" + std::to_string(++saves) + ".wav");
        w.t.SaveToFile(path);
        const Bytes mine = readAll(path);
        // Only the in-memory copy is needed for comparison, so the saved file is removed at once.
        std::filesystem::remove(path);
        const Bytes literal = w.l.SaveImage();
        // The sizes are asserted first, so the byte loop can index both images up to mine.size().
        ASSERT_EQ(mine.size(), literal.size()) << where;
        for (std::size_t i = 0; i < mine.size(); ++i)
            ASSERT_EQ(int(mine[i]), int(literal[i])) << where << ", byte " << i;
        expectSameState(w, where);
    }
    // An ASSERT failure here only leaves this helper. Callers must check HasFatalFailure to stop
    // the run.
    void expectSameState(Twin& w, const std::string& where) {
        ASSERT_EQ(w.t.FrameCount, w.l.FrameCount) << where;
        ASSERT_EQ(w.t.WindowStart(), w.l.WindowStart) << where;
        ASSERT_EQ(w.t.FileBacked(), w.l.FileBacked) << where;
    }

    // This count grows across all seeds of a test, so every saved file gets a name not used
    // before.
    int saves = 0;

    // Each byte is the low eight bits of one generator draw, so a seed yields the same bytes every
    // time.
    Bytes randomBytes(std::mt19937& rng, std::size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = std::uint8_t(rng());
        return b;
    }

    // One random run of operations; big puts the data and the writes around the window's end.
    void run(unsigned seed, bool big) {
        // dir is swapped so runOnce's files go into a subdirectory named after the seed. After the
        // run, that subdirectory is deleted and dir is restored, even when runOnce returned early
        // on a failure.
        const auto saved = dir;
        dir = saved / std::to_string(seed);
        std::filesystem::create_directories(dir);
        runOnce(seed, big);
        std::filesystem::remove_all(dir);
        dir = saved;
    }
    void runOnce(unsigned seed, bool big) {
        // Every pick consumes draws in order. Adding, removing or reordering a pick therefore
        // changes all later choices for the same seed, and recorded failing seeds stop
        // reproducing.
        std::mt19937 rng(seed);
        // The result is rng() % n, cast back to n's own type. n must be at least 1.
        auto pick = [&](auto n) { return decltype(n)(rng() % n); };
        const Format f = kFormats[pick(kFormats.size())];
        const std::int32_t rates[] = {44100, 22050, 8000};
        const std::int32_t rate = rates[pick(3)];
        const std::int64_t window = TWave::WindowFrames;
        // Big runs take between window − 40 and window + 39 frames, so the data ends near the
        // first window boundary. Small runs take 0 to 59 frames.
        const std::int64_t frames = big ? window - 40 + pick(80) : pick(60);
        Twin dest;
        dest.backing(dir, "dest");
        dest.load(file("dest.wav"), f, rate,
                  randomBytes(rng, std::size_t(frames * f.blockAlign + pick(3))));
        // The destination starts file-backed two times in three.
        dest.setFileBacked(pick(3) != 0);

        // Sources: memory mode in various formats, one file-backed.
        std::vector<std::unique_ptr<Twin>> sources;
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_unique<Twin>();
            // Each source has 1 to 40 frames, sometimes plus one stray byte. Source 3 is given
            // sample rate 0.
            const Format sf = kFormats[pick(kFormats.size() - 1)];
            const std::int32_t srate = i == 3 ? 0 : rates[pick(3)];
            const std::size_t len = std::size_t((1 + pick(40)) * sf.blockAlign + pick(2));
            s->load(file("src" + std::to_string(i) + ".wav"), sf, srate, randomBytes(rng, len));
            sources.push_back(std::move(s));
        }
        // Only source 0 is file-backed, and it gets its own pair of work files.
        sources[0]->backing(dir, "src0");
        sources[0]->setFileBacked(true);

        // Chooses a frame in one of several regions: anywhere from 0 to 7 past FrameCount, within
        // 3 of FrameCount, or −2 to 17 near the start. In big runs it may also pick within 4 of
        // the window size, or within 3 of the current window's end.
        auto someFrame = [&]() -> int {
            const std::int64_t fc = dest.t.FrameCount;
            switch (pick(big ? 5 : 3)) {
                case 0:
                    return int(pick(fc + 8));
                case 1:
                    return int(fc - 3 + pick(7));
                case 2:
                    return int(pick(20)) - 2;
                case 3:
                    return int(window - 4 + pick(8));
                default:
                    return int(dest.t.WindowStart() + window - 3 + pick(6));
            }
        };

        const bool trace = std::getenv("WAV_TRACE") != nullptr;
        if (trace)
            std::printf("format ch %d bits %d ba %d rate %d frames %lld backed %d FC %d\n",
                        f.channels, f.bits, f.blockAlign, rate, (long long)frames,
                        dest.t.FileBacked(), dest.t.FrameCount);
        const int steps = big ? 40 : 80;
        for (int step = 0; step < steps; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Out of 12 draws: one toggles the mode, three call SetSample, one calls FlushWindow,
            // one calls LoadWindow, one may save, and the remaining five mix.
            switch (pick(12)) {
                case 0:
                    dest.setFileBacked(pick(2) == 1);
                    break;
                case 1:
                case 2:
                case 3: {
                    // The channel ranges from −1 to channels + 1. This covers negative channels,
                    // the channel count itself (which addresses the next frame) and channels
                    // beyond it.
                    const int c = int(pick(f.channels + 3)) - 1;
                    const int frame = someFrame();
                    const auto value = std::int16_t(rng());
                    if (trace)
                        std::printf("%d SetSample %d %d %d\n", step, c, frame, value);
                    dest.t.SetSample(c, frame, value);
                    dest.l.SetSample(c, frame, value);
                    break;
                }
                case 4:
                    dest.t.FlushWindow();
                    dest.l.FlushWindow();
                    break;
                case 5:
                    dest.t.LoadWindow();
                    dest.l.LoadWindow();
                    break;
                case 6:
                    // Saving costs an fsync: now and then.
                    if (pick(4) == 0)
                        expectSameImage(dest, where);
                    break;
                default: {
                    // Indices below sources.size() pick a source, sources.size() mixes the
                    // destination into itself, and sources.size() + 1 leaves the pointers null. A
                    // self-mix refused for size also leaves them null.
                    const int which = int(pick(sources.size() + 2));
                    TWave* ts = nullptr;
                    LiteralWave* ls = nullptr;
                    if (which < int(sources.size())) {
                        ts = &sources[which]->t;
                        ls = &sources[which]->l;
                    } else if (which == int(sources.size()) && dest.t.FrameCount < 1000) {
                        // Into itself only while small: each such mix can multiply the length.
                        ts = &dest.t;
                        ls = &dest.l;
                    }
                    // 44100 appears twice, so it is drawn twice as often. The list also includes a
                    // zero rate.
                    const int playRates[] = {44100, 22050, 48000, 11025, 88200, 0, 7000, 44100};
                    const int playRate = playRates[pick(8)];
                    // The start is in seconds. A destination rate of 0 is divided as 1. One time
                    // in four, 1e-5 s is added, which at 44100 is 0.441 of a frame, so the start
                    // falls between frames.
                    const double start =
                        double(someFrame()) / (rate ? rate : 1) + (pick(4) == 0 ? 1e-5 : 0);
                    // Pans outside −1..1 and volumes of 0 and above 1 are included among the
                    // choices.
                    const double pans[] = {-2, -1, -0.5, 0, 0.3, 1, 2, 0.75};
                    const double volumes[] = {0, 0.5, 1, 1.7, 3, 0.333, 1, 1};
                    const double pan = pans[pick(8)], volume = volumes[pick(8)];
                    if (trace)
                        std::printf("%d MixIn src %d rate %d start %.9g pan %g vol %g\n", step,
                                    which, playRate, start, pan, volume);
                    dest.t.MixIn(ts, playRate, start, pan, volume);
                    dest.l.MixIn(ls, playRate, start, pan, volume);
                }
            }
            if (trace)
                std::printf("   -> FC %d WS %d backed %d size %lld\n", dest.t.FrameCount,
                            dest.t.WindowStart(), dest.t.FileBacked(),
                            (long long)dest.t.DataSize());
            // State is compared after every step. Full images are compared only on case 6, with
            // WAV_CHECKALL, or at the end.
            expectSameState(dest, where);
            if (std::getenv("WAV_CHECKALL"))
                expectSameImage(dest, where + " (check)");
            // This stops the run at the first fatal assertion, including one raised inside a
            // helper.
            if (HasFatalFailure())
                return;
            // Small data: every sample, with the channels and frames just outside.
            if (!big && dest.t.FrameCount < 400) {
                // Reads every frame from −1 to FrameCount + 1 and every channel from −1 to
                // channels + 1, so the out-of-range reads must agree too.
                for (int frame = -1; frame <= dest.t.FrameCount + 1; ++frame)
                    for (int c = -1; c <= f.channels + 1; ++c)
                        ASSERT_EQ(dest.t.GetSample(c, frame), dest.l.GetSample(c, frame))
                            << where << " channel " << c << " frame " << frame;
            }
            // Twelve random probes per step also cover big runs, which skip the full sweep above.
            for (int probe = 0; probe < 12; ++probe) {
                const int c = int(pick(f.channels + 3)) - 1;
                const int frame = someFrame();
                ASSERT_EQ(dest.t.GetSample(c, frame), dest.l.GetSample(c, frame))
                    << where << " channel " << c << " frame " << frame;
            }
        }
        expectSameImage(dest, "seed " + std::to_string(seed) + " end");
    }
};

// WAV_SEED replays a single seed, in big mode if WAV_BIG is set. Otherwise seeds 1 to 150 run
// until the first fatal failure.
TEST_F(Oracle, RandomOperationSequencesGiveTheSameBytes) {
    if (const char* one = std::getenv("WAV_SEED"))
        return run(unsigned(std::atoi(one)), std::getenv("WAV_BIG") != nullptr);
    for (unsigned seed = 1; seed <= 150 && !HasFatalFailure(); ++seed)
        run(seed, false);
}

// Eight big runs with seeds 1001 to 1008, kept apart from the small seeds.
TEST_F(Oracle, RandomOperationsAroundTheWindowEdge) {
    for (unsigned seed = 1001; seed <= 1008 && !HasFatalFailure(); ++seed)
        run(seed, true);
}

// A stereo hit with a window boundary and the data's end inside it, into both modes.
TEST_F(Oracle, MixAcrossTheWindowBoundary) {
    for (bool backed : {true, false}) {
        Twin dest;
        dest.backing(dir, "dest");
        // The generator is seeded inside the loop, so both modes receive identical destination and
        // source bytes.
        std::mt19937 rng(5);
        // The destination has WindowFrames + 300 stereo frames at 4 bytes each, so its data runs
        // past one window.
        dest.load(file("dest.wav"), {2, 16, 4}, 44100,
                  randomBytes(rng, std::size_t(TWave::WindowFrames + 300) * 4));
        dest.setFileBacked(backed);
        Twin src;
        // The 40000 bytes make 10000 stereo frames. Played at 40000 into 44100, each hit spans
        // about 11025 destination frames.
        src.load(file("src.wav"), {2, 16, 4}, 44100, randomBytes(rng, 40000));
        // Starts are in seconds at 44100; for example, 11.3 s is destination frame 498330. The
        // hits accumulate, each one mixing onto the previous ones.
        for (double start : {0.0, 11.3, 11.33, 11.5}) {
            dest.t.MixIn(&src.t, 40000, start, 0.2, 0.9);
            dest.l.MixIn(&src.l, 40000, start, 0.2, 0.9);
            expectSameState(dest, "start " + std::to_string(start));
        }
        expectSameImage(dest, backed ? "file-backed" : "memory");
    }
}

// ---- the reference mix ---------------------------------------------------------------------

const std::filesystem::path kReference =
    std::filesystem::path(VALDORIN_TEST_DATA) / "render" / "reference_mix.wav";

// 0.2 s of stereo: a triangle wave on the left, pseudo-random noise on the right.
Bytes referenceSource() {
    // 8820 frames at 44100 make 0.2 s. The left channel rises from −30000 at phase 0 to 30000 at
    // phase 100 and falls back, repeating every 200 frames. The right channel is a linear
    // congruential sequence; bits 16 to 30 minus 16384 give values from −16384 to 16383.
    std::vector<int> values;
    std::uint32_t noise = 12345;
    for (int f = 0; f < 8820; ++f) {
        const int phase = f % 200;
        values.push_back((phase < 100 ? phase : 200 - phase) * 600 - 30000);
        noise = noise * 1103515245u + 12345u;
        values.push_back(int((noise >> 16) & 0x7FFF) - 16384);
    }
    return samples16(values);
}

// One MixIn call's arguments other than the source.
struct Placement {
    int playRate;
    double start, pan, volume;
};
// Three overlapping hits at different rates and pans. The volumes of 1.5 and 2.5 push the sums
// toward the clipping limits.
const Placement kPlacements[] = {
    {44100, 0.0, 0.0, 0.8}, {30000, 0.05, -0.6, 1.5}, {61000, 0.12, 0.4, 2.5}};

// A template, so the same placements drive TWave in the check and LiteralWave in the writer.
template <typename Wave>
void mixReference(Wave& dest, Wave& source) {
    for (const auto& p : kPlacements)
        dest.MixIn(&source, p.playRate, p.start, p.pan, p.volume);
}

// TWave mixes into a file-backed destination and saves. The result must match the file that
// DISABLED_WriteReferenceMix produced with the transcription.
TEST_F(Oracle, ReferenceMixMatchesTheStoredFile) {
    writeAll(file("src.wav"),
             riff({chunk("fmt ", formatBody(2, 44100, 16)), chunk("data", referenceSource())}));
    TWave source;
    source.LoadFromFile(file("src.wav"));
    TWave dest;
    dest.BackingFileName = file("work.tmp");
    dest.SetFileBacked(true);
    mixReference(dest, source);
    dest.SaveToFile(file("mix.wav"));

    const Bytes mine = readAll(file("mix.wav"));
    const Bytes reference = readAll(kReference);
    // A stored file of 44 bytes or fewer would hold no samples to compare.
    ASSERT_GT(reference.size(), 44u) << kReference;
    ASSERT_EQ(mine.size(), reference.size());
    // The 44-byte header is compared byte for byte. The rest is compared as signed little-endian
    // 16-bit values so a mismatch reports its frame and channel.
    EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + 44, reference.begin()));
    for (std::size_t i = 44; i + 1 < mine.size(); i += 2) {
        const int a = std::int16_t(mine[i] | (mine[i + 1] << 8));
        const int b = std::int16_t(reference[i] | (reference[i + 1] << 8));
        // For example, i = 50 reports frame (50 − 44) / 4 = 1 and channel (6 / 2) % 2 = 1.
        ASSERT_EQ(a, b) << "frame " << (i - 44) / 4 << " channel " << (i - 44) / 2 % 2;
    }
}

// Writes tests/data/render/reference_mix.wav with the transcription. Run once by hand:
//   valdorin_render_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteReferenceMix'
TEST_F(Oracle, DISABLED_WriteReferenceMix) {
    LiteralWave source;
    // Set directly rather than loaded from a file. FrameCount is the byte count divided by 4, one
    // stereo 16-bit frame per 4 bytes.
    source.Data = referenceSource();
    source.FrameCount = std::int32_t(source.Data.size() / 4);
    LiteralWave dest;
    dest.BackingFileName = file("work.tmp");
    dest.SetFileBacked(true);
    mixReference(dest, source);
    std::filesystem::create_directories(kReference.parent_path());
    // Written into the source tree's test data, which ReferenceMixMatchesTheStoredFile then reads.
    writeAll(kReference, dest.SaveImage());
}

}  // namespace
}  // namespace valdorin::render::test
