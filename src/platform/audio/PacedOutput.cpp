/*
 * Drives the mixer from its own thread at the pace of real time, with no device, and can keep what
 * it renders for capture. The constructor sets the mixer's rate and the engine's clock origin
 * before starting the thread. stop() joins the thread, and the destructor calls it. captured()
 * copies the frames kept so far.
 */
#include "platform/audio/PacedOutput.h"

namespace valdorin::audio::detail {

PacedOutput::PacedOutput(Engine& engine, OutputKind k, int r, int b, bool keep) : engine_(engine) {
    kind = k;
    rate = r;
    block = b;
    latencyFrames = 0;
    // One block of interleaved stereo, rendered into whenever frames are not kept.
    scratch_.assign(static_cast<std::size_t>(2 * block), 0.0f);
    engine_.mixer().rate = rate;
    if (keep) {
        // Two minutes; later frames are rendered but not kept. Allocated untouched, so the
        // pages cost nothing until written.
        capacity_ = static_cast<std::int64_t>(rate) * 120;
        store_.reset(new float[static_cast<std::size_t>(capacity_) * 2]);
    }
    origin_ = nowNs();
    engine_.clockOrigin.store(origin_);
    thread_ = std::thread([this] { run(); });
}

PacedOutput::~PacedOutput() {
    stop();
}

void PacedOutput::stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

std::vector<float> PacedOutput::captured() const {
    // The acquire load pairs with the release store in run(), so every frame counted in kept_ is
    // fully written.
    const std::int64_t n = kept_.load(std::memory_order_acquire);
    return std::vector<float>(store_.get(), store_.get() + 2 * n);
}

void PacedOutput::run() {
    std::int64_t frame = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        // Each block's due time comes from the frame count, not from summed sleeps, so lateness
        // never piles up; __int128 keeps frame * 1e9 from overflowing. At 44100 Hz, frame 44100 is
        // due one second after origin_. A late block is rendered at once.
        const std::int64_t due =
            origin_ + static_cast<std::int64_t>(static_cast<__int128>(frame) * 1000000000 / rate);
        const std::int64_t now = nowNs();
        if (due > now)
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        float* out = scratch_.data();
        const std::int64_t k = kept_.load(std::memory_order_relaxed);
        // Renders straight into the store while a whole block still fits; after that it renders
        // into scratch_ and kept_ stays put.
        if (store_ && k + block <= capacity_)
            out = store_.get() + 2 * k;
        engine_.mixer().render(out, block);
        if (out != scratch_.data())
            kept_.store(k + block, std::memory_order_release);
        frame += block;
    }
}

}  // namespace valdorin::audio::detail
