#include "cli/RenderCli.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>

#include "base/Errors.h"
#include "base/Text.h"
#include "core/CompiledSong.h"
#include "core/InstrumentList.h"
#include "core/PanFile.h"
#include "core/ProgramFiles.h"
#include "kits/KitFile.h"
#include "kits/SampleSlots.h"
#include "kits/SlotRules.h"
#include "platform/FileSystem.h"
#include "platform/SoundFile.h"
#include "playback/CompileSong.h"
#include "render/Renderer.h"
#include "render/SongRender.h"
#include "song/PatternFile.h"
#include "song/SongFile.h"

namespace valdorin::cli {

namespace {

using Path = std::filesystem::path;

// The sample slots as the program holds them after start-up and Open Song, without sound: a
// file name, the frequency the importer took from the file or the song, pan and volume.
class FileSlots final : public kits::SampleSlots {
  public:
    explicit FileSlots(Path programDirectory) : programDirectory_(std::move(programDirectory)) {
        for (int k = 1; k <= kSampleSlots; ++k) {
            // Start-up opens every slot on the empty-slot sound; a missing one leaves the name.
            try {
                setFileName(k, kBlankWav);
            } catch (const Error&) {
                at(k).fileName = kBlankWav;
            }
        }
    }

    std::string fileName(int slot) const override { return at(slot).fileName; }
    void setFileName(int slot, const std::string& path) override {
        Slot& s = at(slot);
        s = Slot{};
        s.frequency = fileRate(path);
        s.fileName = path;
    }
    int frequency(int slot) const override { return at(slot).frequency; }
    void setFrequency(int slot, int hz) override { at(slot).frequency = hz; }
    int pan(int slot) const override { return at(slot).pan; }
    void setPan(int slot, int pan) override { at(slot).pan = std::clamp(pan, -10000, 10000); }
    int volume(int slot) const override { return 0; }
    void setBasePitch(int, int) override {}
    void restart(int) override {}
    void stop(int) override {}

  private:
    struct Slot {
        std::string fileName;
        int frequency = 0;
        int pan = 0;
    };
    Slot& at(int slot) { return slots_.at(static_cast<std::size_t>(slot - 1)); }
    const Slot& at(int slot) const { return slots_.at(static_cast<std::size_t>(slot - 1)); }

    // The rate the importer's stream takes from the file; its errors as the importer gives them.
    int fileRate(const std::string& path) const {
        const platform::SoundFile file(
            path, fs::resolveCaseBlind(kits::slotFilePath(programDirectory_, path)));
        return file.info().samplerate;
    }

    Path programDirectory_;
    std::array<Slot, kSampleSlots> slots_;
};

// The command line's part in a render: the output file given, and the progress, when shown,
// on a terminal: the instrument and the share of its pass, on one line.
class TerminalRender final : public render::RenderHost {
  public:
    TerminalRender(Path outFile, std::ostream* progress, fs::SaveTarget target, bool stems,
                   std::vector<std::string>& compiled)
        : outFile_(std::move(outFile)),
          out_(progress),
          target_(target),
          stems_(stems),
          compiled_(compiled) {}
    ~TerminalRender() override {
        if (shown_)
            *out_ << "\n" << std::flush;
    }
    std::optional<Path> chooseOutput() override { return outFile_; }
    fs::SaveTarget outputTarget() const override { return target_; }
    bool rendersStems() const override { return stems_; }
    // The mixer has read the song by now, and nothing else here reads the compiled lines: a
    // long song's lines do not stay beside the mixing.
    void mixStarted(int) override { std::vector<std::string>().swap(compiled_); }
    void passStarted(int position, int lineCount) override {
        label_ = render::instrumentLabel(position);
        lines_ = std::max(lineCount, 1);
        show(0);
    }
    void linesRead(int count) override {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return;
        next_ = now + std::chrono::milliseconds(100);
        show(count);
    }

  private:
    void show(int count) {
        if (out_ == nullptr)
            return;
        *out_ << "\rNow Adding: " << label_ << "  " << (100LL * count / lines_) << "%   "
              << std::flush;
        shown_ = true;
    }
    Path outFile_;
    std::ostream* out_;
    fs::SaveTarget target_;
    bool stems_;
    std::vector<std::string>& compiled_;
    std::string label_;
    int lines_ = 1;
    bool shown_ = false;
    std::chrono::steady_clock::time_point next_{};
};

// Milliseconds as seconds with three decimals.
std::string seconds(long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

}  // namespace

void renderSongFile(const Path& songFile, const Path& outFile, const Path& programDirectory,
                    std::ostream* progress, fs::SaveTarget outTarget,
                    const playback::ChannelMutes& mutes, bool stems) {
    // Start-up: the default kit and the pans.
    kits::TWaveCollection kit;
    kits::ReadKitFile(kit, fs::resolveCaseBlind(programDirectory / kKitFileName));
    // A render is not started on a pan file the window would have to report: the user is
    // told which line is wrong instead of hearing a kit with a centred instrument.
    const fs::Path panFile = fs::resolveCaseBlind(programDirectory / kPanFileName);
    const PanReading pans = readPanLines(fs::readLines(panFile), fs::textFromPath(panFile));
    if (!pans.problems.empty())
        throw Error(pans.problems);
    for (int i = 1; i <= kKitInstruments; ++i)
        kit.FindEntry(instrumentEntry(i)).Pan = pans.pans[i - 1];
    FileSlots slots(programDirectory);

    // Open Song.
    const song::SongFileContent content = song::readSongLines(fs::readLines(songFile));
    song::applySongRecords(content.records, slots);
    if (content.entries.empty())
        throw Error("The play list of " + fs::textFromPath(songFile) + " is empty");

    // The render command, from the first entry.
    std::vector<std::string> compiled;
    std::vector<int> instruments;
    TerminalRender host(outFile, progress, outTarget, stems, compiled);
    render::renderSong({.programDirectory = programDirectory,
                        .kit = kit,
                        .sampleSlots = &slots,
                        .playList = content.entries,
                        .selected = -1,
                        .compiled = compiled,
                        .instruments = instruments,
                        .mutes = mutes},
                       host);
}

bool songInfo(const Path& songFile, const Path& programDirectory, std::ostream& out,
              std::ostream& err) {
    const song::SongFileContent content = song::readSongLines(fs::readLines(songFile));
    // What a pattern file says, read once however often the play list names it.
    struct Entry {
        playback::PlayedPattern pattern;
        std::string error;
    };
    std::map<std::string, Entry> read;
    long long totalMs = 0;
    long long songLines = 0;
    bool whole = true;
    for (const std::string& name : content.entries) {
        auto [it, fresh] = read.try_emplace(name);
        Entry& entry = it->second;
        if (fresh) {
            try {
                const std::vector<std::string> lines =
                    song::readEntryPatternFile(programDirectory, name);
                entry.pattern =
                    playback::readPlayedPattern(lines, name + std::string(song::kPatternExtension));
            } catch (const Error& e) {
                entry.error = e.what();
            }
        }
        if (!entry.error.empty()) {
            err << "\"" << toUtf8(name) << "\": " << toUtf8(entry.error) << '\n';
            whole = false;
            continue;
        }
        const playback::PlayedPattern& pattern = entry.pattern;
        // The song as Compile song would build it: past the limit nothing plays or renders.
        const long long blockLines = playback::blockLineCount(pattern.length, pattern.loops);
        try {
            playback::checkSongLength(songLines, blockLines);
        } catch (const Error& e) {
            err << "\"" << toUtf8(name) << "\": " << toUtf8(e.what()) << '\n';
            return false;
        }
        songLines += blockLines;
        // Within the limit: at most a million lines of 280 ms, far inside 64 bits.
        const long long ms = static_cast<long long>(pattern.length) * pattern.loops *
                             static_cast<long long>(stepLengthMs(pattern.tempo));
        totalMs += ms;
        out << "\"" << toUtf8(name) << "\" " << pattern.length << ' ' << pattern.tempo << ' '
            << pattern.loops << ' ' << seconds(ms) << '\n';
    }
    if (whole)
        out << "length " << seconds(totalMs) << '\n';
    return whole;
}

}  // namespace valdorin::cli
