// The song renderer on a busy song, through the same code as `valdorin-cli render`: four
// 64-step patterns at tempo values 50 to 70, about half of all cells filled, all 16 kit
// instruments of the default kit and 8 sample slots of 0.2 to 1 second, loop counts making
// one, five or thirty minutes of music.
//
//   valdorin_render_bench                                  # the benchmarks
//   valdorin_render_bench --write-busy-song DIR [MINUTES]  # a program directory with busy.sng
//   /usr/bin/time -v valdorin-cli render DIR/busy.sng out.wav --dir DIR   # speed and memory
//
// BM_RenderPeakMemory renders 120 and 240-minute songs for their peak memory alone.
//
// Each render runs in a child process of its own; its counters: music_s_per_s, seconds of music
// rendered per second of wall time, music_s_per_cpu_s per second of CPU time (all threads), and
// peak_MB, the child's peak resident memory. The yardstick (below) runs the same way on the
// same song just after, and render_per_yardstick is the ratio of the two wall times.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/Text.h"
#include "cli/RenderCli.h"
#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "kits/KitFile.h"
#include "kits/ProgramSeed.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"
#include "playback/CompileSong.h"
#include "render/RenderPass.h"
#include "render/Renderer.h"
#include "render/SongTiming.h"
#include "render/wavaudio.h"
#include "song/PatternFile.h"

namespace {

using valdorin::GridTable;
namespace fs = std::filesystem;

constexpr int kSteps = 64;
constexpr int kTempos[4] = {50, 57, 63, 70};

// One loop of the four patterns, in seconds.
double loopSeconds() {
    double s = 0;
    for (int t : kTempos)
        s += kSteps * 2 * t * 0.001;
    return s;
}

// Writes a program directory holding busy.sng and everything it needs; returns the song's
// length in seconds.
double writeBusySong(const fs::path& dir, double minutes) {
    fs::create_directories(dir);
    valdorin::kits::SeedProgramDirectory(dir);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };

    // Eight samples of 0.2 to 1 second: decaying noise bursts, 16-bit stereo at 44100 Hz.
    std::vector<std::string> songLines;
    for (int k = 1; k <= 8; ++k) {
        const int frames = static_cast<int>(44100 * (0.2 + 0.8 * (k - 1) / 7.0));
        std::vector<std::uint8_t> data;
        for (int n = 0; n < frames; ++n)
            for (int c = 0; c < 2; ++c) {
                const double decay = std::exp(-3.0 * n / frames);
                const auto v =
                    static_cast<std::int16_t>((static_cast<int>(next() % 20000) - 10000) * decay);
                data.push_back(static_cast<std::uint8_t>(v));
                data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            }
        std::vector<std::uint8_t> format = {1,    0,    2, 0, 0x44, 0xAC, 0,  0,
                                            0x10, 0xB1, 2, 0, 4,    0,    16, 0};
        valdorin::kits::TKitWave wave;
        wave.assign(format, data);
        valdorin::kits::SaveWaveFile(wave, dir / ("busy" + std::to_string(k) + ".wav"));
    }

    const int loops = std::max(1, static_cast<int>(std::lround(minutes * 60 / loopSeconds())));
    for (int p = 0; p < 4; ++p) {
        GridTable grid;
        grid.setRowCount(kSteps + 3);
        const std::string name = "Busy" + std::to_string(p + 1);
        grid.setCell(0, 0, name);
        grid.setCell(1, 0, "Length:");
        grid.setCell(2, 0, std::to_string(kSteps));
        for (int r = 2; r < kSteps + 2; ++r)
            for (int c = 1; c <= 6; ++c) {
                if (next() % 2)
                    continue;
                const int choice = static_cast<int>(next() % 24);
                if (choice < 16) {
                    std::string text = valdorin::instrumentEntry(choice + 1);
                    text[valdorin::kVolumeDigitIndex] = static_cast<char>('0' + next() % 8);
                    grid.setCell(c, r, text);
                } else {
                    grid.setCell(c, r, "Sample" + std::to_string(choice - 15));
                }
            }
        valdorin::song::SlotLines slots;
        for (auto& s : slots)
            s = {"Blank.wav", 22050};
        valdorin::song::writePatternFile(
            dir / (name + ".pat"),
            valdorin::song::patternFileLines(grid, kSteps, kTempos[p], loops, slots));
        songLines.push_back(name);
    }
    for (int k = 1; k <= 8; ++k)
        songLines.insert(songLines.end(),
                         {"<*sam" + std::to_string(k), "busy" + std::to_string(k) + ".wav", "44100",
                          "//", std::to_string((k - 4) * 500)});
    valdorin::fs::writeLines(dir / "busy.sng", songLines);
    return loops * loopSeconds();
}

// What a measured run in a child process gives: the timed part's wall and CPU seconds (all
// threads), and the child's peak resident memory.
struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs prepare and then timed in a child of its own, so that the peak memory is the work's
// alone; the child sends the timed part's seconds back through a pipe.
template <class Prepare, class Timed>
Run inChild(Prepare prepare, Timed timed) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double times[2] = {-1, -1};
        try {
            auto prepared = prepare();
            const double cpu0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            timed(prepared);
            times[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            times[1] = cpuSeconds() - cpu0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        (void)!write(fds[1], times, sizeof times);
        _exit(0);
    }
    close(fds[1]);
    double times[2] = {-1, -1};
    (void)!read(fds[0], times, sizeof times);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {times[0], times[1], static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The yardstick: the render's placements, each adding a mix computed beforehand, added in
// memory in the render's order with the same limit to -32767..32767, then the WAV file
// written and flushed to the disk. The mixes are those of the kit sounds and samples the render
// wrote into the temp directory, at each cell's volume (pans aside: they do not change the
// work). What the machine can do at best for the song.
struct Yardstick {
    std::int64_t frames = 0;
    std::vector<std::vector<std::int32_t>> mixes;
    // Per pass, in order: (start frame, mix).
    std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> passes;
};

Yardstick prepareYardstick(const fs::path& dir) {
    namespace r = valdorin::render;
    GridTable grid;
    std::vector<std::string> compiled;
    valdorin::playback::compileSong({dir, {"Busy1", "Busy2", "Busy3", "Busy4"}, 0}, grid, compiled);
    const std::vector<r::SongRow> rows = r::songRows(compiled);
    Yardstick y;
    for (int i = 1; i < valdorin::kInstrumentCount; ++i) {
        const bool kit = valdorin::isKitInstrument(i);
        r::TWave source;
        bool loaded = false;
        std::map<int, std::size_t> byStep;
        std::vector<std::pair<std::int64_t, std::size_t>> pass;
        for (const r::SongRow& row : rows)
            for (int c = 0; c < row.cellCount; ++c) {
                const valdorin::Lookup cell =
                    valdorin::lookupCell(compiled[row.cells[static_cast<std::size_t>(c)]]);
                if (cell.position != i)
                    continue;
                if (!loaded) {
                    source.LoadFromFile(kit ? valdorin::kitEntryFile(dir / "temp", i)
                                            : valdorin::sampleFile(dir / "temp", i - 16));
                    loaded = true;
                }
                auto [at, fresh] = byStep.try_emplace(kit ? cell.volumeStep : 0, y.mixes.size());
                if (fresh) {
                    r::TWave mix;
                    mix.MixIn(&source, source.WaveFormat.sampleRate, 0.0, 0.0,
                              kit ? r::kitVolumeFactor(cell.volumeStep) : 1.0);
                    std::vector<std::int32_t> values;
                    for (int f = 0; f < mix.FrameCount; ++f)
                        for (int ch = 0; ch < 2; ++ch)
                            values.push_back(mix.GetSample(ch, f));
                    y.mixes.push_back(std::move(values));
                }
                const std::int64_t start = std::llrint(row.start * 44100);
                pass.emplace_back(start, at->second);
                y.frames = std::max<std::int64_t>(
                    y.frames, start + static_cast<std::int64_t>(y.mixes[at->second].size() / 2));
            }
        if (!pass.empty())
            y.passes.push_back(std::move(pass));
    }
    return y;
}

void runYardstick(const Yardstick& y, const fs::path& out) {
    std::vector<std::int16_t> data(static_cast<std::size_t>(y.frames * 2));
    for (const auto& pass : y.passes)
        for (const auto& [start, mix] : pass)
            valdorin::render::addClamped(data.data() + start * 2, y.mixes[mix].data(),
                                         y.mixes[mix].size());
    const std::uint32_t bytes = static_cast<std::uint32_t>(data.size() * 2);
    std::vector<std::uint8_t> header = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                        'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                        2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                        0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    for (int k = 0; k < 4; ++k) {
        header[4 + k] = static_cast<std::uint8_t>((bytes + 36) >> (8 * k));
        header[40 + k] = static_cast<std::uint8_t>(bytes >> (8 * k));
    }
    FILE* f = std::fopen(out.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(data.data(), 1, bytes, f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
}

// The render of the busy song as valdorin-cli renders it, and the yardstick on the same song,
// one after the other in the same run.
void BM_RenderBusySong(benchmark::State& state) {
    const double minutes = static_cast<double>(state.range(0));
    const fs::path dir = fs::temp_directory_path() /
                         ("valdorin-render-bench-" + std::to_string(static_cast<int>(minutes)));
    fs::remove_all(dir);
    const double seconds = writeBusySong(dir, minutes);
    Run render, yard;
    for (auto _ : state) {
        render = inChild([] { return 0; },
                         [&](int) {
                             valdorin::cli::renderSongFile(dir / "busy.sng", dir / "out.wav", dir,
                                                           nullptr);
                         });
        yard = inChild([&] { return prepareYardstick(dir); },
                       [&](const Yardstick& y) { runYardstick(y, dir / "yardstick.wav"); });
        state.SetIterationTime(render.wall);
    }
    state.counters["music_s_per_s"] = seconds / render.wall;
    state.counters["music_s_per_cpu_s"] = seconds / render.cpu;
    state.counters["peak_MB"] = render.peakMB;
    state.counters["yardstick_s"] = yard.wall;
    state.counters["yardstick_music_s_per_s"] = seconds / yard.wall;
    state.counters["yardstick_music_s_per_cpu_s"] = seconds / yard.cpu;
    state.counters["yardstick_peak_MB"] = yard.peakMB;
    state.counters["render_per_yardstick"] = render.wall / yard.wall;
    fs::remove_all(dir);
}
BENCHMARK(BM_RenderBusySong)
    ->Arg(1)
    ->Arg(5)
    ->Arg(30)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

// The render's peak memory on long busy songs: what the render holds beside the compiled song
// stays small however long the song is. The output goes to /dev/null (the work file is still
// written whole); peak_MB is the child's peak resident memory.
void BM_RenderPeakMemory(benchmark::State& state) {
    const double minutes = static_cast<double>(state.range(0));
    const fs::path dir = fs::temp_directory_path() /
                         ("valdorin-render-memory-" + std::to_string(static_cast<int>(minutes)));
    fs::remove_all(dir);
    const double seconds = writeBusySong(dir, minutes);
    Run render;
    for (auto _ : state) {
        render =
            inChild([] { return 0; },
                    [&](int) {
                        valdorin::cli::renderSongFile(dir / "busy.sng", "/dev/null", dir, nullptr,
                                                      valdorin::fs::SaveTarget::DocumentOrStream);
                    });
        state.SetIterationTime(render.wall);
    }
    state.counters["music_s_per_s"] = seconds / render.wall;
    state.counters["peak_MB"] = render.peakMB;
    fs::remove_all(dir);
}
BENCHMARK(BM_RenderPeakMemory)
    ->Arg(120)
    ->Arg(240)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--write-busy-song") == 0) {
        const double minutes = argc >= 4 ? std::atof(argv[3]) : 5.0;
        const double seconds = writeBusySong(argv[2], minutes);
        std::printf("%s: %.2f seconds of music\n", (fs::path(argv[2]) / "busy.sng").c_str(),
                    seconds);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
