#include "render/Renderer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "base/Errors.h"
#include "base/RiffWave.h"
#include "core/ProgramFiles.h"
#include "platform/FileSystem.h"
#include "render/RenderFiles.h"
#include "render/RenderPass.h"
#include "render/SongTiming.h"

namespace valdorin::render {

namespace {

constexpr int kRenderRate = 44100;
constexpr int kRenderFrameBytes = 4;  // 16-bit stereo
constexpr std::uint64_t kWavHeaderBytes = 44;

std::array<bool, kInstrumentCount> wantedInstruments(std::span<const int> instruments) {
    std::array<bool, kInstrumentCount> wanted{};
    for (int p : instruments)
        if (p > 0 && p < kInstrumentCount)
            wanted[static_cast<std::size_t>(p)] = true;
    return wanted;
}

std::filesystem::path instrumentFile(const MixSettings& settings, int position) {
    return isKitInstrument(position) ? kitEntryFile(settings.tempDirectory, position)
                                     : sampleFile(settings.tempDirectory, slotOf(position));
}

// The play rate of an instrument's sound: a kit sound at its own rate, a sample slot at its
// stream's frequency.
int playRate(const MixSettings& settings, int position, const TWave& source) {
    if (isKitInstrument(position))
        return source.WaveFormat.sampleRate;
    return settings.sampleSlots[static_cast<std::size_t>(slotOf(position))].frequency;
}

// What a placement of instrument i adds, as MixIn's arguments.
PassPlacement placement(const MixSettings& settings, int i, const SongPlacements& song,
                        const SongPlacements::Cell& at, const TWave& source) {
    PassPlacement p{song.start(at), playRate(settings, i, source), 0.0, 0.0};
    if (isKitInstrument(i)) {
        p.volume = kitVolumeFactor(at.volumeStep());
        p.pan = mixPan(settings.kitPans[static_cast<std::size_t>(i)]);
    } else {
        const SlotSettings& slot = settings.sampleSlots[static_cast<std::size_t>(slotOf(i))];
        p.volume = slotVolumeFactor(slot.volume);
        p.pan = mixPan(slot.pan);
    }
    return p;
}

}  // namespace

SongPlacements::SongPlacements(std::span<const std::string> compiled) {
    std::size_t end = 0;
    while (end < compiled.size() && compiled[end] != kEndLine)
        ++end;
    linesRead_ = static_cast<int>(std::min(end + 1, compiled.size()));
    // Lines and rows are counted in 32 bits, rows with four bits left for the volume step:
    // far beyond the longest song Compile song makes.
    if (end > std::uint32_t{0xFFFFFFFF} / 16)
        throw Error("The song is too long to be rendered");
    forEachSongRow(compiled, [&](const SongRow& row) {
        const auto rowIndex = static_cast<std::uint32_t>(rowStarts_.size());
        rowStarts_.push_back(row.start);
        for (int c = 0; c < row.cellCount; ++c) {
            const std::size_t line = row.cells[static_cast<std::size_t>(c)];
            Lookup cell;
            try {
                cell = lookupCell(compiled[line]);
            } catch (const Error& e) {
                if (!badLine_) {
                    badLine_ = line;
                    badMessage_ = e.what();
                }
                continue;
            }
            if (cell.position > 0)
                cells_[static_cast<std::size_t>(cell.position)].push_back(
                    {static_cast<std::uint32_t>(line),
                     rowIndex * 16 + static_cast<std::uint32_t>(cell.volumeStep & 15)});
        }
    });
    // What a long song's vectors grew by and will not use.
    rowStarts_.shrink_to_fit();
    for (std::vector<Cell>& c : cells_)
        c.shrink_to_fit();
}

std::span<const SongPlacements::Cell> SongPlacements::of(int position) const {
    if (position <= 0 || position >= kInstrumentCount)
        return {};
    return cells_[static_cast<std::size_t>(position)];
}

std::vector<int> usedInstruments(std::span<const std::string> compiled) {
    std::array<bool, kInstrumentCount> used{};
    for (std::size_t i = 0; i < compiled.size() && compiled[i] != kEndLine; ++i) {
        std::string copy = compiled[i];
        // The volume digit set aside; a text of 11 characters has none to set aside.
        if (copy.size() > kVolumeDigitIndex)
            copy[kVolumeDigitIndex] = ' ';
        const int p = positionOf(copy);
        if (p > 0)
            used[static_cast<std::size_t>(p)] = true;
    }
    std::vector<int> positions;
    for (int p = 1; p < kInstrumentCount; ++p)
        if (used[static_cast<std::size_t>(p)])
            positions.push_back(p);
    return positions;
}

double kitVolumeFactor(int volumeStep) {
    return std::max(0.0, static_cast<double>(4000 - 500 * volumeStep) * 0.00025);
}

double slotVolumeFactor(int volume) {
    return static_cast<double>(volume + 4000) * 0.00025;
}

double mixPan(int pan) {
    return static_cast<double>(pan) * 0.0005;
}

std::string instrumentLabel(int position) {
    if (isKitInstrument(position))
        return instrumentEntry(position);
    return "Sample " + std::to_string(slotOf(position));
}

std::filesystem::path renderWorkFile(const std::filesystem::path& programDirectory) {
    return programDirectory / kRenderWorkFileName;
}

std::unique_ptr<TWave> openRenderDestination(const std::filesystem::path& programDirectory) {
    auto destination = std::make_unique<TWave>();
    destination->BackingFileName = renderWorkFile(programDirectory);
    destination->SetFileBacked(true);
    destination->WaveFormat.sampleRate = kRenderRate;
    return destination;
}

namespace {

// The song mixed one pass after another into a destination that already holds data: a
// destination that takes passes takes each pass at once, any other placement by placement.
MixResult mixByPass(const SongPlacements& song, const std::array<bool, kInstrumentCount>& wanted,
                    const MixSettings& settings, TWave& destination, MixObserver& observer) {
    const bool byPass = PassMixer::takes(destination);
    PassMixer passes(destination);

    for (int i = 1; i < kInstrumentCount; ++i) {
        if (!wanted[static_cast<std::size_t>(i)])
            continue;
        const bool kit = isKitInstrument(i);
        const std::filesystem::path file = instrumentFile(settings, i);
        const std::string label = instrumentLabel(i);
        observer.passStarted(i, song.linesRead());
        // Every placement of a pass adds the same file: it is read at the first one. Each pass
        // has a source of its own: the 0-byte file of a kit entry without sound, which the WAV
        // object ignores, then adds nothing, as the entry plays nothing, instead of the sound
        // of the instrument before it.
        TWave source;
        bool loaded = false;
        // The placements the observer has seen go before it, in order; they are added together
        // when the pass ends however it ends, so what was reported is what was mixed.
        std::vector<PassPlacement> seen;
        bool stopped = false;
        std::exception_ptr failed;
        try {
            for (const SongPlacements::Cell& at : song.of(i)) {
                if (kit && song.badLine() && at.line > *song.badLine())
                    throw Error(song.badMessage());
                observer.linesRead(static_cast<int>(at.line) + 1);
                if (observer.interrupted()) {
                    stopped = true;
                    break;
                }
                if (!loaded) {
                    source.LoadFromFile(file);
                    loaded = true;
                }
                const PassPlacement p = placement(settings, i, song, at, source);
                observer.adding(label);
                if (byPass)
                    seen.push_back(p);
                else
                    destination.MixIn(&source, p.playRate, p.start, p.pan, p.volume);
            }
        } catch (...) {
            failed = std::current_exception();
        }
        passes.mix(source, seen);
        if (failed)
            std::rethrow_exception(failed);
        if (stopped)
            return MixResult::Interrupted;
        if (kit && song.badLine())
            throw Error(song.badMessage());
        observer.linesRead(song.linesRead());
        if (observer.interrupted())
            return MixResult::Interrupted;
    }
    return MixResult::Completed;
}

// One pass as read before the mixing: its placements up to the first that fails, and where
// and how the pass fails, if it does.
struct PassWork {
    // Where the failure comes: before the placement's line is reported (a bad volume digit),
    // after its check for Stop (a sound file that cannot be read), or at the end of the pass
    // (a bad volume digit after the pass's last placement).
    enum class Fails { BeforeLine, AfterCheck, AtEnd };

    int position = 0;
    std::string label;
    std::span<const SongPlacements::Cell> placements;
    std::size_t reached = 0;  // placements the pass reaches
    std::unique_ptr<TWave> source = std::make_unique<TWave>();
    std::exception_ptr failure;
    Fails fails = Fails::AtEnd;
};

// Every pass's placements and source, read before anything is mixed, up to the first failure;
// each pass goes to the mixer as it is read, its placements one at a time.
std::vector<PassWork> readPasses(const SongPlacements& song,
                                 const std::array<bool, kInstrumentCount>& wanted,
                                 const MixSettings& settings, SongMixer& mixer) {
    std::vector<PassWork> passes;
    for (int i = 1; i < kInstrumentCount; ++i) {
        if (!wanted[static_cast<std::size_t>(i)])
            continue;
        const bool kit = isKitInstrument(i);
        PassWork w;
        w.position = i;
        w.label = instrumentLabel(i);
        w.placements = song.of(i);
        w.reached = w.placements.size();
        if (kit && song.badLine()) {
            // The pass stops before the first placement past the bad line, or at its end.
            const auto past = std::find_if(
                w.placements.begin(), w.placements.end(),
                [&](const SongPlacements::Cell& at) { return at.line > *song.badLine(); });
            w.reached = static_cast<std::size_t>(past - w.placements.begin());
            w.failure = std::make_exception_ptr(Error(song.badMessage()));
            w.fails =
                past != w.placements.end() ? PassWork::Fails::BeforeLine : PassWork::Fails::AtEnd;
        }
        if (w.reached > 0) {
            // Read at the first placement: a file that cannot be read fails the pass there.
            try {
                w.source->LoadFromFile(instrumentFile(settings, i));
            } catch (...) {
                w.failure = std::current_exception();
                w.fails = PassWork::Fails::AfterCheck;
                w.reached = 0;
            }
        }
        const TWave& source = *w.source;
        mixer.addPass(*w.source, w.reached, [&](std::size_t k) {
            return placement(settings, i, song, w.placements[k], source);
        });
        const bool last = w.failure != nullptr;
        passes.push_back(std::move(w));
        if (last)
            break;
    }
    return passes;
}

}  // namespace

MixResult mixSong(std::span<const std::string> compiled, std::span<const int> instruments,
                  const MixSettings& settings, TWave& destination, MixObserver& observer) {
    return mixSong(SongPlacements(compiled), instruments, settings, destination, observer);
}

MixResult mixSong(const SongPlacements& song, std::span<const int> instruments,
                  const MixSettings& settings, TWave& destination, MixObserver& observer) {
    const std::array<bool, kInstrumentCount> wanted = wantedInstruments(instruments);
    if (!SongMixer::takes(destination))
        return mixByPass(song, wanted, settings, destination, observer);

    // The passes are read first and mixed together, a stretch of the song at a time; the
    // observer hears each pass's lines and placements as before, as far as the mixing has got,
    // and Stop keeps exactly the placements it has heard of.
    SongMixer mixer(destination);
    const std::vector<PassWork> passes = readPasses(song, wanted, settings, mixer);
    // Each placement weighs the frames it adds, and the end of a pass one frame: the observer
    // hears each pass for about as long as its mixing takes, as when the passes were mixed
    // one after another.
    const auto weight = [&](std::size_t pass, std::size_t placement) {
        return static_cast<double>(mixer.placementFrames(pass, placement) + 1);
    };
    double total = 0;
    for (std::size_t p = 0; p < passes.size(); ++p)
        for (std::size_t k = 0; k <= passes[p].reached; ++k)
            total += weight(p, k);

    double done = 0;
    double heard = 0;
    // The mixing keeps ahead of what the observer hears.
    const auto pace = [&](double w) {
        heard += w;
        while (done < 1 && done * total < heard)
            done = mixer.mixMore();
    };
    // What the render holds when it ends here: the passes before p and k placements of p.
    const auto endAt = [&](std::size_t p, std::size_t k) {
        mixer.cut(p, k);
        mixer.finish();
    };
    std::size_t p = 0;
    std::size_t k = 0;
    bool planned = false;  // the failure the passes were read up to: the mixer holds it all
    try {
        for (p = 0; p < passes.size(); ++p) {
            const PassWork& w = passes[p];
            k = 0;
            observer.passStarted(w.position, song.linesRead());
            for (k = 0; k < w.reached; ++k) {
                pace(weight(p, k));
                observer.linesRead(static_cast<int>(w.placements[k].line) + 1);
                if (observer.interrupted()) {
                    endAt(p, k);
                    return MixResult::Interrupted;
                }
                observer.adding(w.label);
            }
            pace(weight(p, w.reached));
            if (w.failure) {
                if (w.fails == PassWork::Fails::AfterCheck) {
                    observer.linesRead(static_cast<int>(w.placements[k].line) + 1);
                    if (observer.interrupted()) {
                        endAt(p, k);
                        return MixResult::Interrupted;
                    }
                }
                mixer.finish();
                planned = true;
                std::rethrow_exception(w.failure);
            }
            observer.linesRead(song.linesRead());
            if (observer.interrupted()) {
                endAt(p + 1, 0);
                return MixResult::Interrupted;
            }
        }
    } catch (...) {
        // Whatever else failed, the render holds what was heard of; the first error is the
        // one raised.
        if (!planned) {
            try {
                endAt(p, k);
            } catch (...) {
            }
        }
        throw;
    }
    mixer.finish();
    return MixResult::Completed;
}

std::int64_t renderFrames(std::span<const std::string> compiled, std::span<const int> instruments,
                          const MixSettings& settings) {
    return renderFrames(SongPlacements(compiled), instruments, settings);
}

std::int64_t renderFrames(const SongPlacements& song, std::span<const int> instruments,
                          const MixSettings& settings) {
    const std::array<bool, kInstrumentCount> wanted = wantedInstruments(instruments);
    // An empty destination of the render's format, in memory: it only measures.
    TWave destination;
    destination.WaveFormat.sampleRate = kRenderRate;
    std::int64_t frames = 0;
    for (int i = 1; i < kInstrumentCount; ++i) {
        const std::span<const SongPlacements::Cell> placements = song.of(i);
        if (!wanted[static_cast<std::size_t>(i)] || placements.empty())
            continue;
        TWave source;
        source.LoadFromFile(instrumentFile(settings, i));
        const int rate = playRate(settings, i, source);
        for (const SongPlacements::Cell& at : placements)
            frames = std::max(frames, destination.MixEnd(&source, rate, song.start(at)));
    }
    return frames;
}

void checkRenderFits(std::int64_t frames, const std::filesystem::path& workFile,
                     const std::filesystem::path& output) {
    const std::uint64_t data = static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)) *
                               static_cast<std::uint64_t>(kRenderFrameBytes);
    if (riff::riffSize(riff::kFormatBodyBytes, data, riff::Tail::None) > 0xFFFFFFFF)
        throw Error("The sample data is too long for a WAV file");
    // The work file is rewritten from its start; the output is written beside the old one,
    // which stays until the new one is complete.
    struct Need {
        std::filesystem::path dir;
        std::uint64_t bytes;
        std::uint64_t freed;
    };
    const auto dirOf = [](const std::filesystem::path& file) {
        return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    };
    std::vector<Need> needs = {{dirOf(workFile), data, fs::regularFileSize(workFile)}};
    // A device or a pipe named as the output takes the bytes without a disk of its own.
    std::error_code ec;
    const std::filesystem::file_status target = std::filesystem::status(output, ec);
    if (!std::filesystem::exists(target) || std::filesystem::is_regular_file(target))
        needs.push_back({dirOf(output), data + kWavHeaderBytes, 0});
    const std::optional<std::uint64_t> workDevice = fs::fileSystemOf(needs[0].dir);
    if (needs.size() == 2 && workDevice && workDevice == fs::fileSystemOf(needs[1].dir)) {
        needs[0].bytes += needs[1].bytes;
        needs.pop_back();
    }
    for (const Need& need : needs) {
        const std::optional<std::uint64_t> free = fs::freeSpace(need.dir);
        if (free && need.bytes > *free + need.freed)
            throw Error("There is not enough free disk space for the render: it needs " +
                        std::to_string(need.bytes / 1000000 + 1) + " MB in " +
                        fs::textFromPath(need.dir) + ", where " +
                        std::to_string((*free + need.freed) / 1000000) + " MB are free");
    }
}

}  // namespace valdorin::render
