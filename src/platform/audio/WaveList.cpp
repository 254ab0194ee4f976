/*
 * Plays kit entries by turning each entry's wave into a converted PreparedWave and posting a
 * StartVoice command for it to the engine. Impl keeps one cache entry per wave object, keyed by
 * its address, and get reuses an entry only while that wave's generation, data pointer, size,
 * format bytes and the output rate all match. A wave that cannot play is cached as a null result,
 * so it is not converted again until one of those values changes. PlayEntry and Prepare both prune
 * the cache against the kit, so entries for waves that left the kit do not pile up.
 */
#include "platform/audio/WaveList.h"

#include <unordered_map>

#include "base/RiffWave.h"
#include "platform/audio/Engine.h"
#include "platform/audio/Units.h"
#include "platform/audio/WavePrep.h"

namespace valdorin::audio {

using detail::Engine;
using detail::PreparedWave;

// What was decoded from each wave, so that a wave is converted once however often it plays.
// A cached conversion is used again only for the same assignment of the same wave (generation,
// bytes and size) at the same output rate.
struct WaveList::Impl {
    struct Entry {
        std::uint64_t generation = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::vector<std::uint8_t> format;
        int rate = 0;
        std::shared_ptr<const PreparedWave> prepared;  // null: cannot play
    };
    // Keyed by address, so a new wave object could get the address of one that is gone; the
    // generation, pointer and size checks in get keep a stale entry from being used for it.
    std::unordered_map<const kits::TKitWave*, Entry> cache;

    // A changed engine rate also misses: a wave converted at 44100 and played again at 48000 is
    // converted anew, and its entry is replaced.
    std::shared_ptr<const PreparedWave> get(const kits::TKitWave& wave, int rate) {
        auto it = cache.find(&wave);
        if (it != cache.end()) {
            const Entry& e = it->second;
            if (e.generation == wave.generation() && e.data == wave.data().data() &&
                e.size == wave.data().size() && e.format == wave.format() && e.rate == rate)
                return e.prepared;
        }
        Entry e;
        e.generation = wave.generation();
        e.data = wave.data().data();
        e.size = wave.data().size();
        e.format = wave.format();
        e.rate = rate;
        // An empty wave, or one whose "fmt " body is shorter than kFormatBodyBytes, keeps a null
        // prepared value, so PlayEntry sounds nothing for it.
        if (!wave.empty() && wave.format().size() >= riff::kFormatBodyBytes) {
            e.prepared = detail::prepareWave(
                wave.sampleFormat(), wave.channels(), wave.sampleRate(), wave.bitsPerSample(),
                wave.blockAlign(), wave.data().data(), wave.data().size(), rate);
        }
        // Copied before the move, because e is emptied when it goes into the map.
        auto result = e.prepared;
        cache[&wave] = std::move(e);
        return result;
    }

    // Drops what belongs to waves no longer in the kit.
    void prune(kits::TWaveCollection& kit) {
        // Rebuilt from the kit's entries rather than erased in place; a wave reached twice through
        // the kit is kept once, since insert ignores a key already present.
        std::unordered_map<const kits::TKitWave*, Entry> kept;
        for (int i = 0; i < kit.Count(); ++i) {
            auto it = cache.find(&kit.EntryAt(i).Wave);
            if (it != cache.end())
                kept.insert(std::move(*it));
        }
        cache = std::move(kept);
    }
};

WaveList::WaveList(SoundDevice& device, kits::TWaveCollection& kit)
    : device_(&device), kit_(&kit), impl_(std::make_unique<Impl>()) {}

WaveList::~WaveList() = default;
WaveList::WaveList(WaveList&&) noexcept = default;
WaveList& WaveList::operator=(WaveList&&) noexcept = default;

void WaveList::PlayEntry(kits::TWaveCollectionItem& entry) {
    Engine& engine = Engine::get();
    // Prunes only past a bound that grows with the kit: a kit of 10 entries is pruned once more
    // than 36 waves are cached.
    if (impl_->cache.size() > static_cast<std::size_t>(2 * kit_->Count() + 16))
        impl_->prune(*kit_);
    auto wave = impl_->get(entry.Wave, engine.rate());
    if (!wave)
        return;
    const StereoGain g = levelGains(entry.Pan, entry.Volume);
    detail::Command c;
    c.type = detail::Command::Type::StartVoice;
    c.device = static_cast<std::int16_t>(device_->Id());
    // A device without global focus asks for a voice that is muted while the application is
    // inactive.
    c.muteWhenInactive = !device_->GlobalFocus();
    c.frame = engine.startFrame();
    c.timer = engine.tickTimer;
    c.wave = wave.get();
    // The command carries its own reference to the converted wave besides the cache's, so a later
    // prune or reconversion does not free the samples that c.wave points at.
    c.keep = new detail::Retained(std::move(wave));
    c.gainLeft = g.left;
    c.gainRight = g.right;
    engine.post(c);
}

void WaveList::Prepare() {
    const int rate = Engine::get().rate();
    // Pruned first, so entries for waves already gone from the kit are not kept alongside the new
    // ones.
    impl_->prune(*kit_);
    for (int i = 0; i < kit_->Count(); ++i)
        impl_->get(kit_->EntryAt(i).Wave, rate);
}

}  // namespace valdorin::audio
