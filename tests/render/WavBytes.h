#pragma once
// Building blocks for WAV images in tests (the RIFF form from the shared builder), and the
// scratch directory fixture that writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/LittleEndian.h"
#include "platform/FileSystem.h"
#include "render/wavaudio.h"
#include "support/RiffBytes.h"
#include "support/ScratchDir.h"

namespace valdorin::render::test {

using valdorin::testing::Bytes;

inline void putLe(Bytes& b, std::uint32_t v, int n) {
    if (n == 2)
        le::append16(b, std::uint16_t(v));
    else
        le::append32(b, v);
}

using valdorin::testing::chunk;
using valdorin::testing::formatBody;
using valdorin::testing::riff;

inline Bytes samples16(const std::vector<int>& values) {
    Bytes b;
    for (int v : values)
        putLe(b, std::uint16_t(std::int16_t(v)), 2);
    return b;
}

inline Bytes readAll(const std::filesystem::path& p) {
    return fs::readFile(p);
}

inline void writeAll(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::uint32_t le32At(const Bytes& b, std::size_t at) {
    return le::get32(&b[at]);
}

// The shared scratch directory, with the WAV images of these tests written into it.
class ScratchDir : public valdorin::testing::ScratchDir {
  protected:
    std::filesystem::path file(const std::string& name) const { return dir / name; }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        writeAll(dir / name, bytes);
        return dir / name;
    }
    // A memory-mode wave loaded from a stereo 16-bit image of the values.
    void loadStereo(TWave& w, const std::vector<int>& values, const std::string& name = "in.wav") {
        w.LoadFromFile(write(name, riff({chunk("fmt ", formatBody(2, 44100, 16)),
                                         chunk("data", samples16(values))})));
    }
};

}  // namespace valdorin::render::test
