// libFuzzer target: TWave's file reader and its mix, and the render's pass mixers beside it. The
// first eight bytes choose the mix (play rate, start, pan, volume) and how the pass mixers go at
// it (window and stretch lengths, one or two workers, mixes kept or not); the rest is the
// source's WAV file. The source is mixed twice with the same settings into four destinations:
// by MixIn into one held in memory and into one backed by a file with its cache window; by the
// pass mixer, one pass per placement, the second adding into what the first wrote; and by the
// song mixer into an empty work file, both placements in one pass. All four must hold the same
// samples, and the three work files the same bytes. Any valdorin::Error is an accepted outcome;
// a crash, a sanitizer report, another exception, a hang or a difference is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Errors.h"
#include "render/RenderPass.h"
#include "render/wavaudio.h"

namespace {

namespace fs = std::filesystem;
using valdorin::render::PassMixer;
using valdorin::render::PassOptions;
using valdorin::render::PassPlacement;
using valdorin::render::SongMixer;
using valdorin::render::TWave;

// A directory of this process's own, in memory where the system offers one: every input writes
// a source file and three work files.
const fs::path& scratch() {
    static const fs::path dir = [] {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("valdorin-wavemix-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::vector<char> bytesOf(const fs::path& path) {
    std::vector<char> bytes(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// An empty 44100 Hz 16-bit stereo destination backed by the file name in the scratch directory.
void backBy(TWave& destination, const char* name) {
    destination.WaveFormat.sampleRate = 44100;
    destination.BackingFileName = scratch() / name;
    destination.SetFileBacked(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    const PassPlacement placement{
        data[2] / 512.0,                      // start: 0 .. 0.5 s
        4000 + (data[0] | data[1] << 8) * 3,  // play rate: 4000 .. 200605 frames per second
        (data[3] - 128) / 127.0,              // pan
        data[4] / 128.0,                      // volume
    };
    // Windows and stretches from 16 frames to beyond the longest mix (50000 frames, below), so
    // that the mixes cross their edges or fit within one; a power of two and an odd few more.
    const auto frames = [](std::uint8_t b) {
        return (std::int64_t{1} << (4 + (b & 15))) + (b >> 4);
    };
    PassOptions options;
    options.windowFrames = frames(data[5]);
    options.stretchFrames = frames(data[6]);
    options.workers = 1 + (data[7] & 1);
    if ((data[7] & 2) != 0)
        options.keptBytes = 0;

    const fs::path sourcePath = scratch() / "source.wav";
    {
        std::ofstream out(sourcePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 8), static_cast<std::streamsize>(size - 8));
    }
    try {
        TWave source;
        source.LoadFromFile(sourcePath);
        // Keep one input's output bounded: a play rate far below the source's rate stretches it.
        if (source.FrameCount > 0 && source.WaveFormat.sampleRate > 0 &&
            static_cast<double>(source.FrameCount) * source.WaveFormat.sampleRate /
                    placement.playRate >
                5e4)
            return 0;
        const PassPlacement twice[] = {placement, placement};

        TWave inMemory;
        inMemory.WaveFormat.sampleRate = 44100;
        TWave backed;
        backBy(backed, "work.tmp");
        // Mixed twice, so that the second mix adds into samples the first one wrote.
        for (const PassPlacement& p : twice) {
            inMemory.MixIn(&source, p.playRate, p.start, p.pan, p.volume);
            backed.MixIn(&source, p.playRate, p.start, p.pan, p.volume);
        }

        TWave byPass;
        backBy(byPass, "pass.tmp");
        PassMixer passes(byPass, options);
        passes.mix(source, {twice, 1});
        passes.mix(source, {twice + 1, 1});

        TWave bySong;
        backBy(bySong, "song.tmp");
        if (!SongMixer::takes(bySong))
            __builtin_trap();
        {
            SongMixer song(bySong, options);
            song.addPass(source, twice);
            song.finish();
        }

        if (inMemory.FrameCount != backed.FrameCount || byPass.FrameCount != backed.FrameCount ||
            bySong.FrameCount != backed.FrameCount)
            __builtin_trap();
        const std::vector<char> work = bytesOf(backed.BackingFileName);
        if (bytesOf(byPass.BackingFileName) != work || bytesOf(bySong.BackingFileName) != work)
            __builtin_trap();
        // The destination in memory against the work file, sample by sample: 16-bit
        // little-endian, two to a frame; a sample the file does not reach reads as 0.
        for (int frame = 0; frame < inMemory.FrameCount; ++frame)
            for (int channel = 0; channel < 2; ++channel) {
                const std::size_t at = (static_cast<std::size_t>(frame) * 2 + channel) * 2;
                const int stored =
                    at + 1 < work.size()
                        ? static_cast<std::int16_t>(static_cast<std::uint8_t>(work[at]) |
                                                    static_cast<std::uint8_t>(work[at + 1]) << 8)
                        : 0;
                if (inMemory.GetSample(channel, frame) != stored)
                    __builtin_trap();
            }
    } catch (const valdorin::Error&) {
    }
    return 0;
}
