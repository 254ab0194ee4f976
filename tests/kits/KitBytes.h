#pragma once
// Byte builders for hand-made kit files and wave images, and the scratch directory fixture.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/Errors.h"
#include "base/KitModel.h"
#include "base/LittleEndian.h"
#include "base/RiffWave.h"
#include "platform/FileSystem.h"
#include "support/Faults.h"
#include "support/RiffBytes.h"
#include "support/ScratchDir.h"

namespace valdorin::kits::testing {

using valdorin::testing::Bytes;

class ByteWriter {
  public:
    ByteWriter& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& u16(std::uint16_t v) {
        le::append16(bytes, v);
        return *this;
    }
    ByteWriter& u32(std::uint32_t v) {
        le::append32(bytes, v);
        return *this;
    }
    ByteWriter& text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& shortString(std::string_view s) { return u8(std::uint8_t(s.size())).text(s); }

    Bytes bytes;
};

// The 31-byte resource header with any name, flags and length field.
inline ByteWriter resourceHeader(std::string_view name = "DELPHIXWAVECOLLECTION",
                                 std::uint16_t flags = 0x1030, std::uint32_t length = 0) {
    ByteWriter w;
    w.u8(0xFF).u16(10).text(name).u8(0).u16(flags).u32(length);
    return w;
}

// A kit file head up to and including the collection marker of "List".
inline ByteWriter kitHead(std::string_view listName = "List") {
    ByteWriter w = resourceHeader();
    w.text("TPF0").shortString("TWaveCollectionComponent").shortString("");
    w.shortString(listName).u8(0x0E);
    return w;
}

// Ends the collection, the holder's properties and its children.
inline Bytes kitTail(ByteWriter w) {
    w.u8(0).u8(0).u8(0);
    return w.bytes;
}

// Wave images of any chunks, and "fmt " bodies.
using valdorin::testing::formatBody;
using valdorin::testing::riff;

// Bytes 0, 1, 2, ... (mod 251) offset by seed: content that shows a misplaced byte.
inline Bytes pattern(std::size_t n, int seed = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t((i + std::size_t(seed) * 7) % 251);
    return b;
}

inline TKitWave wave(Bytes format, Bytes data) {
    TKitWave w;
    w.assign(std::move(format), std::move(data));
    return w;
}

inline std::string errorOf(const std::function<void()>& f) {
    return valdorin::testing::errorOf(f, "(no error)");
}

inline Bytes readBytes(const std::filesystem::path& p) {
    return fs::readFile(p);
}

inline void writeBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

using ScratchDir = valdorin::testing::ScratchDir;

}  // namespace valdorin::kits::testing
