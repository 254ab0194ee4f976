#pragma once
// Hand-made RIFF images for tests: "fmt " bodies, chunks with any declared size, and a RIFF
// form around chunks as given (no pad bytes), so that a test can build both good and damaged
// WAV files and wave images.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/LittleEndian.h"
#include "base/RiffWave.h"

namespace valdorin::testing {

using Bytes = std::vector<std::uint8_t>;

// A 16-byte "fmt " body. blockAlign 0: channels x bits / 8; bytes per second follow from it.
inline Bytes formatBody(int channels = 2, std::uint32_t rate = 44100, int bits = 16,
                        int blockAlign = 0, int tag = 1) {
    if (blockAlign == 0)
        blockAlign = channels * bits / 8;
    const auto body = riff::formatBody({std::uint16_t(tag), std::uint16_t(channels), rate,
                                        rate * std::uint32_t(blockAlign), std::uint16_t(blockAlign),
                                        std::uint16_t(bits)});
    return Bytes(body.begin(), body.end());
}

// One chunk: id, size (declared, by default the body's length), body.
inline Bytes chunk(std::string_view id, const Bytes& body, std::int64_t declared = -1) {
    Bytes b(id.begin(), id.end());
    le::append32(b, std::uint32_t(declared < 0 ? std::int64_t(body.size()) : declared));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The form's ids and then the chunks' bytes as given. riffSize -1: the length of the form id
// and the chunks.
inline Bytes riff(const std::vector<Bytes>& chunks, std::int64_t riffSize = -1,
                  std::string_view riffId = "RIFF", std::string_view formId = "WAVE") {
    Bytes body;
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b(riffId.begin(), riffId.end());
    le::append32(
        b, std::uint32_t(riffSize < 0 ? std::int64_t(formId.size() + body.size()) : riffSize));
    b.insert(b.end(), formId.begin(), formId.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The same from chunks given as identifier and body, each with its true size.
struct Chunk {
    std::string id;
    Bytes body;
};
inline Bytes riff(const std::vector<Chunk>& chunks, std::string_view riffId = "RIFF",
                  std::string_view formId = "WAVE") {
    std::vector<Bytes> made;
    for (const auto& c : chunks)
        made.push_back(chunk(c.id, c.body));
    return riff(made, -1, riffId, formId);
}

}  // namespace valdorin::testing
