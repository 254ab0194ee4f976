// libFuzzer target: TWave's file reader and its mix. The first eight bytes choose the mix (play
// rate, start, pan, volume); the rest is written to a file and loaded as the source. The source
// is mixed twice with the same settings, into a destination held in memory and into one backed
// by a file with its cache window: both must hold the same samples. Any valdorin::Error is an
// accepted outcome; a crash, a sanitizer report, another exception, a hang or a difference
// between the two destinations is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include <unistd.h>

#include "base/Errors.h"
#include "render/wavaudio.h"

namespace {

namespace fs = std::filesystem;
using valdorin::render::TWave;

const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("valdorin-wavemix-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void mixInto(TWave& destination, const fs::path& sourcePath, int rate, double start, double pan,
             double volume) {
    TWave source;
    source.LoadFromFile(sourcePath);
    // Keep one input's output bounded: a play rate far below the source's rate stretches it.
    if (source.FrameCount > 0 && source.WaveFormat.sampleRate > 0 &&
        static_cast<double>(source.FrameCount) * source.WaveFormat.sampleRate / rate > 5e4)
        return;
    destination.MixIn(&source, rate, start, pan, volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    const int rate = 4000 + (data[0] | data[1] << 8) * 3;  // 4000 .. 200605 frames per second
    const double start = data[2] / 512.0;                  // 0 .. 0.5 s
    const double pan = (data[3] - 128) / 127.0;
    const double volume = data[4] / 128.0;
    const fs::path sourcePath = scratch() / "source.wav";
    {
        std::ofstream out(sourcePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 8), static_cast<std::streamsize>(size - 8));
    }
    try {
        TWave inMemory;
        inMemory.WaveFormat.sampleRate = 44100;
        TWave backed;
        backed.WaveFormat.sampleRate = 44100;
        backed.BackingFileName = scratch() / "work.tmp";
        backed.SetFileBacked(true);
        // Mixed twice, so that the second mix adds into samples the first one wrote.
        for (int pass = 0; pass < 2; ++pass) {
            mixInto(inMemory, sourcePath, rate, start, pan, volume);
            mixInto(backed, sourcePath, rate, start, pan, volume);
        }
        if (inMemory.FrameCount != backed.FrameCount)
            __builtin_trap();
        for (int frame = 0; frame < inMemory.FrameCount; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                if (inMemory.GetSample(channel, frame) != backed.GetSample(channel, frame))
                    __builtin_trap();
    } catch (const valdorin::Error&) {
    }
    return 0;
}
