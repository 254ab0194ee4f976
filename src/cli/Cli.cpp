/*
 * Runs the valdorin-cli command line and returns its exit status. run picks a command spec by the
 * first argument, or by the second for the kit and song groups. runCommand then answers --help, or
 * checks the argument count before calling the spec's action with the remaining arguments. The
 * actions read kits, songs and WAV files, write through the kit, render and MIDI modules, and
 * several first clear stale saves from the program directory. A bad command line is thrown as
 * UsageError and ends with status 2 and the command's usage; an Error or other exception ends with
 * status 1 and its message on standard error.
 */
#include "cli/Cli.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "base/Errors.h"
#include "base/Text.h"
#include "cli/RenderCli.h"
#include "core/PanFile.h"
#include "core/ProgramFiles.h"
#include "kits/DefaultKit.h"
#include "kits/HydrogenImport.h"
#include "kits/KitFile.h"
#include "kits/KitMaker.h"
#include "kits/ProgramSeed.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"
#include "playback/ChannelMutes.h"
#include "render/AudioExport.h"
#include "render/MidiExport.h"
#include "song/SongFile.h"

namespace valdorin::cli {

namespace {

using Args = std::vector<std::string>;
using Path = std::filesystem::path;

// A command line that does not fit its command; reported with the command's usage.
struct UsageError {
    // The complaint, printed after "valdorin-cli: " on standard error.
    std::string message;
    // The usage line, printed on the line after the complaint.
    std::string usage;
};

struct Command {
    // Printed after "Usage: " for --help, and with any usage error that runCommand raises.
    const char* usage;
    const char* help;
    // Bounds on the number of arguments after the command name, checked before the action runs.
    // Options and their values count as arguments.
    std::size_t minArgs;
    std::size_t maxArgs;  // SIZE_MAX: any number
    // Receives only the arguments after the command name, with standard output as out.
    void (*action)(const Args& args, std::ostream& out);
};

// Printed for --help or -h as the first argument; group help and command help come from the
// Command tables.
constexpr const char* kToolHelp =
    "Usage: valdorin-cli COMMAND ...\n"
    "\n"
    "Drum kit files (*.dxg), songs and the program directory of Valdorin.\n"
    "\n"
    "Commands:\n"
    "  kit info KIT.dxg                   list the entries of a kit\n"
    "  kit pack OUT.dxg NAME=WAVFILE ...  make a kit from WAV files\n"
    "  kit unpack KIT.dxg DIR             save each entry i as DIR/i.wav\n"
    "  kit default OUT.dxg                write the built-in default kit\n"
    "  kit make OUT.dxg [SLOT=WAVFILE ...] build a kit as the kit maker does\n"
    "  kit import-hydrogen KIT.h2drumkit|DIR OUT.dxg [--pans]\n"
    "                                     make a kit of a Hydrogen drum kit's sounds\n"
    "  seed DIR                           create the missing start-up files in DIR\n"
    "  render SONG.sng OUT.wav [--dir PROGRAM_DIR] [--format wav|flac|ogg] [--stems]\n"
    "         [--mute CHANNELS] [--solo CHANNELS]\n"
    "                                     render a song into one WAV, FLAC or Ogg file,\n"
    "                                     or with --stems one per instrument into OUT\n"
    "  song info SONG.sng [--dir PROGRAM_DIR]\n"
    "                                     list a song's patterns and its length\n"
    "  song midi SONG.sng OUT.mid [--dir PROGRAM_DIR] [--mute CHANNELS] [--solo CHANNELS]\n"
    "                                     export a song as a Standard MIDI File\n"
    "\n"
    "Each command takes --help. Exit status: 0 done, 1 the command failed (its message is\n"
    "written to standard error), 2 the command line is wrong.\n";

// What saves of processes that no longer run left behind in a program directory and its temp
// directory.
void removeStaleSaves(const Path& programDirectory) {
    // Leftovers can sit both in the program directory and in its temp subdirectory, so both are
    // cleared.
    fs::removeStaleTempFiles(programDirectory);
    fs::removeStaleTempFiles(programDirectory / kTempDirName);
}

// Kit names are program text, so they are converted to UTF-8 for the terminal before quoting.
std::string quoted(const std::string& cp1252) {
    return "\"" + toUtf8(cp1252) + "\"";
}

// Each field comes from the entry's format block through TKitWave, so a block too short for a
// field prints 0 for it.
void kitInfo(const Args& a, std::ostream& out) {
    kits::TWaveCollection kit;
    kits::ReadKitFile(kit, Path(a[0]));
    for (int i = 0; i < kit.Count(); ++i) {
        const auto& entry = kit.EntryAt(i);
        const auto& w = entry.Wave;
        out << i << ' ' << quoted(entry.Name());
        if (w.empty()) {
            out << " empty\n";
            continue;
        }
        // sampleRate is the unsigned field cast to int; casting it back prints the stored value
        // even above INT_MAX.
        out << ' ' << w.formatTag() << ' ' << w.channels() << ' '
            << static_cast<std::uint32_t>(w.sampleRate()) << ' ' << w.bitsPerSample() << ' '
            << w.data().size() << '\n';
    }
}

constexpr const char* kPackUsage = "valdorin-cli kit pack OUT.dxg [NAME=WAVFILE ...]";

void kitPack(const Args& a, std::ostream&) {
    // Every argument is checked before any WAV file is read, so a malformed one ends the command
    // as a usage error with nothing written.
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i].find('=') == std::string::npos)
            throw UsageError{"'" + a[i] + "' is not NAME=WAVFILE", kPackUsage};
    kits::TWaveCollection kit;
    for (std::size_t i = 1; i < a.size(); ++i) {
        // The split is at the first '=', so the file path may itself contain '=' but the name may
        // not.
        const std::size_t eq = a[i].find('=');
        auto& entry = kit.AddEntry();
        // Command-line text is UTF-8 while kit names are program text, so the name is converted
        // with fromUtf8.
        kit.SetEntryName(entry, fromUtf8(a[i].substr(0, eq)));
        kits::LoadWaveFile(entry.Wave, Path(a[i].substr(eq + 1)));
    }
    kits::WriteKitFile(kit, Path(a[0]));
}

void kitUnpack(const Args& a, std::ostream&) {
    kits::TWaveCollection kit;
    kits::ReadKitFile(kit, Path(a[0]));
    const Path dir(a[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // a failure shows as the first save's error
    for (int i = 0; i < kit.Count(); ++i)
        kits::SaveWaveFile(kit.EntryAt(i).Wave, dir / (std::to_string(i) + ".wav"));
}

void kitDefault(const Args& a, std::ostream&) {
    kits::TWaveCollection kit;
    kits::BuildDefaultKit(kit);
    kits::WriteKitFile(kit, Path(a[0]));
}

constexpr const char* kMakeUsage =
    "valdorin-cli kit make OUT.dxg [--template KIT.dxg] [SLOT=WAVFILE ...]";

// The kit maker's steps, with the current directory as the program directory.
void kitMake(const Args& a, std::ostream&) {
    std::string templateKit;
    std::vector<std::pair<int, std::string>> samples;
    // --template may come anywhere among the slots, and a later one replaces an earlier one.
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--template") {
            if (++i == a.size())
                throw UsageError{"--template needs a kit file", kMakeUsage};
            templateKit = a[i];
            continue;
        }
        const std::size_t eq = a[i].find('=');
        // With no '=' the slot text is empty, which tryStrToInt refuses, so the same usage error
        // covers a missing '=' and a bad slot number.
        const auto slot = tryStrToInt(a[i].substr(0, eq == std::string::npos ? 0 : eq));
        if (eq == std::string::npos || !slot || *slot < 1 || *slot > kits::kMakerSlots)
            throw UsageError{"'" + a[i] + "' is not SLOT=WAVFILE with SLOT 1 to 16", kMakeUsage};
        samples.emplace_back(*slot, a[i].substr(eq + 1));
    }
    // The steps follow the kit maker's order. Stale saves are removed, every slot is filled with
    // the blank sound, the template is copied over it, and then each named sample is loaded in
    // argument order.
    const Path dir = std::filesystem::current_path();
    removeStaleSaves(dir);
    kits::KitMaker maker;
    maker.FillWithBlankSound(dir);
    if (!templateKit.empty()) {
        kits::TWaveCollection kit;
        kits::ReadKitFile(kit, Path(templateKit));
        maker.TemplateFrom(kit, dir / kTempDirName);
    }
    for (const auto& [slot, file] : samples)
        maker.LoadSample(slot, fromUtf8(file));
    maker.CheckInstrumentNames();
    kits::WriteKitFile(maker.Kit, Path(kits::withKitExtension(a[0])));
}

constexpr const char* kImportHydrogenUsage =
    "valdorin-cli kit import-hydrogen KIT.h2drumkit|DIR OUT.dxg [--pans]";

// The kit maker's steps on a Hydrogen kit's sounds, with the current directory's "Blank.wav"
// (the program's own blank sound where it has none) for the slots without a match.
void kitImportHydrogen(const Args& a, std::ostream& out) {
    std::vector<std::string> files;
    bool pans = false;
    // The arguments are parsed here because --pans may stand anywhere. runCommand has already
    // bounded the count to 2 or 3, and exactly two file names must remain.
    for (const std::string& arg : a) {
        if (arg == "--pans")
            pans = true;
        else if (arg.starts_with("--"))
            throw UsageError{"unknown option '" + arg + "'", kImportHydrogenUsage};
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        throw UsageError{files.size() < 2 ? "missing arguments" : "too many arguments",
                         kImportHydrogenUsage};
    const kits::HydrogenImport import = kits::importHydrogenKit(Path(files[0]));

    kits::TKitWave blank;
    const Path dir = std::filesystem::current_path();
    // A Blank.wav in the current directory is found whatever its letter case; without one, the
    // built-in blank bytes are read as a wave image.
    if (fs::findCaseBlind(dir, kBlankWav))
        kits::LoadWaveFile(blank, kits::blankSoundFile(dir));
    else
        kits::ReadWaveImage(blank, kits::BlankWavBytes());
    kits::KitMaker maker;
    kits::fillMakerFromHydrogen(maker, import, blank, std::nullopt);
    maker.CheckInstrumentNames();
    const Path kitFile(kits::withKitExtension(files[1]));
    kits::WriteKitFile(maker.Kit, kitFile);
    if (pans) {
        // Value-initialised to zeros before the import's pans are copied in.
        Pans values{};
        std::copy(import.pans.begin(), import.pans.end(), values.begin());
        // The pan file goes into the kit file's folder, which need not be the current directory.
        fs::writeLines(kitFile.parent_path() / kPanFileName, panFileLines(values));
    }
    // The mapping is printed only after the kit and the pans are written, so a failed write leaves
    // standard output empty.
    for (const std::string& line : kits::hydrogenMapping(import))
        out << line << '\n';
}

void seed(const Args& a, std::ostream&) {
    // Leftovers of unfinished saves are removed before the seeding creates any files.
    removeStaleSaves(Path(a[0]));
    kits::SeedProgramDirectory(Path(a[0]));
}

constexpr const char* kRenderUsage =
    "valdorin-cli render SONG.sng OUT.wav|OUT.flac|OUT.ogg|DIR [--dir PROGRAM_DIR] "
    "[--format wav|flac|ogg] [--stems] [--mute CHANNELS] [--solo CHANNELS]";
constexpr const char* kSongInfoUsage = "valdorin-cli song info SONG.sng [--dir PROGRAM_DIR]";
constexpr const char* kSongMidiUsage =
    "valdorin-cli song midi SONG.sng OUT.mid [--dir PROGRAM_DIR] [--mute CHANNELS] "
    "[--solo CHANNELS]";

// The arguments of a song command: the files named, and the program directory of --dir (the
// current directory without it).
struct SongArgs {
    std::vector<std::string> files;
    // Evaluated when the struct is made, so without --dir the directory is the one current while
    // the arguments are parsed.
    Path programDirectory = std::filesystem::current_path();
    std::optional<render::AudioFormat> format;  // --format, where the command takes it
    playback::ChannelMutes mutes;               // --mute and --solo, where the command takes them
    bool stems = false;                         // --stems, where the command takes it
};

// Sets which options a song command accepts besides file names: Dir takes only --dir, DirAndMutes
// adds --mute and --solo, and All adds --format and --stems as well.
enum class Takes { Dir, DirAndMutes, All };

// An option the command does not take falls through to the generic "--" branch and is reported as
// unknown. A repeated --dir or --format keeps the last value, and the number of plain arguments
// must equal files exactly.
SongArgs songArgs(const Args& a, std::size_t files, const char* usage, Takes takes = Takes::Dir) {
    SongArgs parsed;
    const bool takesFormat = takes == Takes::All;
    const bool takesMutes = takes != Takes::Dir;
    const bool takesStems = takes == Takes::All;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] == "--mute" || a[i] == "--solo") && takesMutes) {
            if (i + 1 == a.size())
                throw UsageError{a[i] + " needs a list of channels such as 1,3", usage};
            auto& flags = a[i] == "--mute" ? parsed.mutes.mute : parsed.mutes.solo;
            try {
                const auto listed = playback::parseChannelList(a[++i]);
                // Lists are merged with OR, so "--mute 1 --mute 3" mutes both channels.
                for (std::size_t c = 0; c < flags.size(); ++c)
                    flags[c] = flags[c] || listed[c];
            } catch (const Error& e) {
                // A bad channel list is reported with the command's usage and exit status 2 rather
                // than 1.
                throw UsageError{e.what(), usage};
            }
        } else if (a[i] == "--dir") {
            if (i + 1 == a.size())
                throw UsageError{"--dir needs a directory", usage};
            parsed.programDirectory = Path(a[++i]);
        } else if (a[i] == "--format" && takesFormat) {
            if (i + 1 == a.size())
                throw UsageError{"--format needs wav, flac or ogg", usage};
            parsed.format = render::audioFormatNamed(a[++i]);
            if (!parsed.format)
                throw UsageError{"unknown format '" + a[i] + "'", usage};
        } else if (a[i] == "--stems" && takesStems) {
            parsed.stems = true;
        } else if (a[i].starts_with("--")) {
            throw UsageError{"unknown option '" + a[i] + "'", usage};
        } else {
            parsed.files.push_back(a[i]);
        }
    }
    if (parsed.files.size() != files)
        throw UsageError{parsed.files.size() < files ? "missing arguments" : "too many arguments",
                         usage};
    return parsed;
}

// Stems into the folder out: rendered as WAV files, each encoded in format where that is
// another, through a folder of this process's own in the temp directory.
void renderStems(const SongArgs& args, const Path& out, std::ostream* progress) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);  // a failure shows as the first save's error
    // Without --format, stems are WAV files whatever the output's name.
    const render::AudioFormat format = args.format.value_or(render::AudioFormat::Wav);
    if (format == render::AudioFormat::Wav) {
        renderSongFile(Path(args.files[0]), out, args.programDirectory, progress,
                       fs::SaveTarget::Document, args.mutes, true);
        return;
    }
    // The process id keeps this folder apart from that of another render running in the same
    // program directory.
    const Path wavs = args.programDirectory / "temp" / ("stems" + std::to_string(getpid()));
    struct RemoveAfter {
        Path path;
        // Removes the WAV folder on every exit, including a throw from rendering or converting.
        ~RemoveAfter() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeAfter{wavs};
    // Clears a folder of the same name that was left behind, so only this render's stems are
    // converted.
    std::filesystem::remove_all(wavs, ec);
    std::filesystem::create_directories(wavs, ec);
    renderSongFile(Path(args.files[0]), wavs, args.programDirectory, progress,
                   fs::SaveTarget::Document, args.mutes, true);
    const char* extension = format == render::AudioFormat::Flac ? ".flac" : ".ogg";
    // Every WAV file in the folder is converted, keeping its name with the new extension, so
    // "01-Kick.wav" becomes "01-Kick.flac" or "01-Kick.ogg" in out.
    for (const std::string& name : fs::listWithExtension(wavs, ".wav")) {
        const Path wav = wavs / fs::pathFromText(name);
        Path encoded = out / wav.filename();
        encoded.replace_extension(extension);
        render::ConvertWav(wav, encoded, format, fs::SaveTarget::Document);
    }
}

void renderCommand(const Args& a, std::ostream&) {
    const SongArgs args = songArgs(a, 2, kRenderUsage, Takes::All);
    // Progress only where someone watches it: not into a log or a pipe.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    std::ostream* progress = terminal ? &std::cerr : nullptr;
    const Path out(args.files[1]);
    removeStaleSaves(args.programDirectory);
    fs::removeStaleTempFiles(out.parent_path(), out.filename().native());
    if (args.stems) {
        renderStems(args, out, progress);
        return;
    }
    // An explicit --format outranks the format that the output's name gives.
    const render::AudioFormat format = args.format.value_or(render::audioFormatOf(out));
    // The output named here may be a pipe or a device such as /dev/null, written straight into.
    constexpr fs::SaveTarget outTarget = fs::SaveTarget::DocumentOrStream;
    if (format == render::AudioFormat::Wav) {
        renderSongFile(Path(args.files[0]), out, args.programDirectory, progress, outTarget,
                       args.mutes);
        return;
    }
    // Rendered as the program renders, then encoded from those very samples. The WAV file is
    // this process's own: another render may finish and encode in the same directory.
    const Path wav =
        args.programDirectory / "temp" / ("export" + std::to_string(getpid()) + ".wav");
    struct RemoveAfter {
        Path path;
        // Deletes the intermediate WAV file on every exit path, including a throw from ConvertWav.
        ~RemoveAfter() { fs::removeFile(path); }
    } removeAfter{wav};
    // The intermediate file is saved as a work file; only the encoded file goes to the output
    // target.
    renderSongFile(Path(args.files[0]), wav, args.programDirectory, progress,
                   fs::SaveTarget::WorkFile, args.mutes);
    render::ConvertWav(wav, out, format, outTarget);
}

// songInfo writes the listed entries to out and each problem as UTF-8 to problems. A failure turns
// the collected problems into one Error.
void songInfoCommand(const Args& a, std::ostream& out) {
    const SongArgs args = songArgs(a, 1, kSongInfoUsage);
    std::ostringstream problems;
    if (!songInfo(Path(args.files[0]), args.programDirectory, out, problems)) {
        std::string text = problems.str();
        // The last newline is dropped because run adds one after every message.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Converted to program text because run converts Error messages back to UTF-8 when it
        // prints them.
        throw Error(fromUtf8(text));
    }
}

// The 2 to 11 arguments are the two files plus at most --dir, --format, --mute and --solo with
// their values and --stems: 2 + 4 * 2 + 1 = 11.
const Command& renderCommandSpec() {
    static const Command command = {
        kRenderUsage,
        "Renders the song into one WAV file (44100 Hz, 16-bit, stereo), exactly as the\n"
        "program does after starting in PROGRAM_DIR (the current directory without --dir)\n"
        "and opening SONG.sng with Open Song, from the first play list entry: the kit\n"
        "\"power.dxg\" with the pans of \"Panning.dat\", sample slots 1 to 8 from the\n"
        "song file and the others on \"Blank.wav\", the pattern files, the \"temp\"\n"
        "directory and the work file \"work1.tmp\" of PROGRAM_DIR. Relative sample file\n"
        "names are found in PROGRAM_DIR. OUT.wav is replaced only once it is complete; a\n"
        "named pipe or a device (/dev/null) is written straight into.\n"
        "An OUT ending in \".flac\" or \".ogg\" (or --format flac|ogg) gets the same\n"
        "samples as FLAC (lossless) or Ogg Vorbis, through \"temp/export.wav\".\n"
        "--stems renders one file per instrument the song uses into the folder DIR\n"
        "(created if missing), named by the instrument's place and name: \"01-Kick.wav\",\n"
        "\"17-Sample1.wav\". Each is that instrument's pass mixed alone into silence, with\n"
        "the same arithmetic, length and header as the whole render, so the stems add up\n"
        "to it except where the whole render clipped. With --format flac or ogg they are\n"
        "encoded as FLAC or Ogg Vorbis.\n"
        "--mute 1,3 leaves channels 1 and 3 out, as their M toggles do in the program;\n"
        "--solo 2 renders channel 2 alone, as its S toggle does.\n"
        "Progress goes to standard error when that is a terminal.\n",
        2, 11, renderCommand};
    return command;
}

// The compiled song of a song file, from its first play list entry, as the renderer compiles it.
std::vector<std::string> compileSongFile(const Path& songFile, const Path& programDirectory) {
    // The song file is read and parsed, and then the renderer compiles its play list with the
    // pattern files of programDirectory. An empty result is an error that names the song file.
    const song::SongFileContent content = song::readSongLines(fs::readLines(songFile));
    std::vector<std::string> compiled =
        render::compilePlayList(programDirectory, content.entries, -1);
    if (compiled.empty())
        throw Error("The play list of " + fs::textFromPath(songFile) + " is empty");
    return compiled;
}

void songMidi(const Args& a, std::ostream&) {
    const SongArgs args = songArgs(a, 2, kSongMidiUsage, Takes::DirAndMutes);
    removeStaleSaves(args.programDirectory);
    std::vector<std::string> compiled = compileSongFile(Path(args.files[0]), args.programDirectory);
    // Mutes and solos act on the compiled song before it is written as MIDI.
    playback::silenceChannels(compiled, args.mutes);
    render::WriteSongMidi(compiled, Path(args.files[1]));
}

const std::map<std::string, Command>& songCommands() {
    // Built on first use. std::map keeps the names sorted, so the group help lists info before
    // midi. The counts are 1 to 3 for info (a file and --dir with its value) and 2 to 8 for midi
    // (two files and three options, each with its value).
    static const std::map<std::string, Command> commands = {
        {"info",
         {kSongInfoUsage,
          "Lists the song's play list, reading the pattern files from PROGRAM_DIR (the\n"
          "current directory without --dir), one line per entry:\n"
          "  \"NAME\" STEPS TEMPO LOOPS SECONDS\n"
          "with the tempo value and the loop count as they are played, and last\n"
          "  length SECONDS\n"
          "the length of the whole song, the sum of steps x loops x 2 x tempo milliseconds.\n"
          "An entry whose pattern file is missing or damaged is named on standard error with\n"
          "its message; the exit status is then 1 and the length is left out.\n",
          1, 3, songInfoCommand}},
        {"midi",
         {kSongMidiUsage,
          "Compiles the song from its first play list entry, reading the pattern files from\n"
          "PROGRAM_DIR (the current directory without --dir), and writes it as a Standard\n"
          "MIDI File of format 1: track 0 the tempo map, then one track per instrument the\n"
          "song uses. Kit instruments play General MIDI drum notes on channel 10, sample\n"
          "slots note 60 on channel 1; each note lasts one step (a sixteenth note), its\n"
          "velocity follows the cell's volume digit. The notes start when the renderer\n"
          "places the rows. --mute and --solo leave channels out as in render.\n"
          "OUT.mid is replaced only once it is complete.\n",
          2, 8, songMidi}},
    };
    return commands;
}

const std::map<std::string, Command>& kitCommands() {
    // The group help lists these in name order: default, import-hydrogen, info, make, pack,
    // unpack.
    static const std::map<std::string, Command> commands = {
        {"info",
         {"valdorin-cli kit info KIT.dxg",
          "Lists the entries of the kit in kit order, one line each:\n"
          "  INDEX \"NAME\" TAG CHANNELS RATE BITS DATABYTES\n"
          "with the format tag, channels, samples per second and bits per sample of the\n"
          "entry's format block and the size of its sample data in bytes, or\n"
          "  INDEX \"NAME\" empty\n"
          "for an entry without sound.\n",
          1, 1, kitInfo}},
        {"pack",
         {kPackUsage,
          "Writes a kit with one entry per argument, in that order, named NAME and holding\n"
          "the sound of WAVFILE. \"=WAVFILE\" gives an entry with the empty name; with no\n"
          "entries the kit is empty. The kit file is replaced only once it is complete.\n",
          1, SIZE_MAX, kitPack}},
        {"unpack",
         {"valdorin-cli kit unpack KIT.dxg DIR",
          "Saves entry i of the kit as DIR/i.wav (0.wav, 1.wav, ...), creating DIR if\n"
          "needed. An entry without sound gives a file of 0 bytes.\n",
          2, 2, kitUnpack}},
        {"default",
         {"valdorin-cli kit default OUT.dxg",
          "Writes the built-in default kit: an unnamed silent entry 0, then the sixteen\n"
          "drum sounds (44100 Hz, 16-bit) named as the kit instruments.\n",
          1, 1, kitDefault}},
        {"make",
         {kMakeUsage,
          "Builds a kit as the kit maker window does, with the current directory as the\n"
          "program directory: the unnamed placeholder and the sixteen instruments start with\n"
          "the sound of its \"Blank.wav\"; --template copies entries 1 to 16 of KIT.dxg, by\n"
          "position, through temp/1.wav .. temp/16.wav; each SLOT=WAVFILE loads a WAV file,\n"
          "kept as it is (any sample depth), into instrument SLOT (1 Kick .. 16 Tamb, in the\n"
          "instrument chooser's order). \".dxg\" is added to an OUT without extension.\n",
          1, SIZE_MAX, kitMake}},
        {"import-hydrogen",
         {kImportHydrogenUsage,
          "Makes a kit of a Hydrogen drum kit, an \".h2drumkit\" archive or a kit folder\n"
          "(or its \"drumkit.xml\"), as the kit maker's \"Import Hydrogen Kit...\" does:\n"
          "each of the sixteen instruments takes the Hydrogen instrument that fits, by\n"
          "General MIDI note where the kit gives real ones, otherwise by name, and the\n"
          "sample a hit at full velocity plays, as 16-bit PCM at its own rate with the\n"
          "instrument's and the layer's gain. An instrument without a match keeps the blank\n"
          "sound (\"Blank.wav\" of the current directory, or the program's own). Prints one\n"
          "line per instrument:\n"
          "  Snare <- Snare Jazz (layer 3 of 4, 44100 Hz)\n"
          "--pans also writes the Hydrogen instruments' pans as \"Panning.dat\" beside\n"
          "OUT.dxg. The archive is read in memory, never unpacked; a kit whose entries or\n"
          "samples leave its folder, that is damaged, or that unpacks to more than any kit\n"
          "is refused and nothing is written. \".dxg\" is added to an OUT without extension.\n",
          2, 3, kitImportHydrogen}},
    };
    return commands;
}

const Command& seedCommand() {
    static const Command command = {
        "valdorin-cli seed DIR",
        "Creates in DIR (and DIR itself) whatever is missing of \"power.dxg\" (the default\n"
        "kit), \"Blank.wav\", \"Panning.dat\" and the \"temp\" directory. Existing files\n"
        "are never replaced.\n",
        1, 1, seed};
    return command;
}

bool isHelp(const std::string& s) {
    return s == "--help" || s == "-h";
}

// Runs a command with the arguments after its name.
void runCommand(const Command& c, const Args& args, std::ostream& out) {
    // A help flag anywhere among the arguments wins, so "render -h" prints help even without
    // files. As a result, an argument spelt -h or --help never reaches an action as a file name.
    for (const auto& a : args)
        if (isHelp(a)) {
            out << "Usage: " << c.usage << "\n\n" << c.help;
            return;
        }
    // The counts are checked only after the help scan and before the action runs.
    if (args.size() < c.minArgs)
        throw UsageError{"missing arguments", c.usage};
    if (args.size() > c.maxArgs)
        throw UsageError{"too many arguments", c.usage};
    c.action(args, out);
}

}  // namespace

// Every outcome becomes a status: 0 when done or when help was shown, 1 for an Error or other
// exception, and 2 for a UsageError.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty())
            throw UsageError{"no command", "valdorin-cli COMMAND ... (see --help)"};
        // Help is recognised here only as the first argument; later help flags are handled by the
        // group branches and runCommand.
        if (isHelp(args[0])) {
            out << kToolHelp;
            return 0;
        }
        const Args rest(args.begin() + 1, args.end());
        if (args[0] == "seed") {
            runCommand(seedCommand(), rest, out);
        } else if (args[0] == "kit") {
            const std::string kitUsage =
                "valdorin-cli kit info|pack|unpack|default|make|import-hydrogen ...";
            if (rest.empty())
                throw UsageError{"missing kit command", kitUsage};
            // Group help prints the usage line of each command in the group's table.
            if (isHelp(rest[0])) {
                out << "Usage: " << kitUsage << "\n\n";
                for (const auto& [name, c] : kitCommands())
                    out << "  " << c.usage << "\n";
                out << "\nEach takes --help.\n";
                return 0;
            }
            const auto it = kitCommands().find(rest[0]);
            if (it == kitCommands().end())
                throw UsageError{"unknown kit command '" + rest[0] + "'", kitUsage};
            runCommand(it->second, Args(rest.begin() + 1, rest.end()), out);
        } else if (args[0] == "render") {
            runCommand(renderCommandSpec(), rest, out);
        } else if (args[0] == "song") {
            const std::string songUsage = "valdorin-cli song info|midi ...";
            if (rest.empty())
                throw UsageError{"missing song command", songUsage};
            if (isHelp(rest[0])) {
                out << "Usage: " << songUsage << "\n\n";
                for (const auto& [name, c] : songCommands())
                    out << "  " << c.usage << "\n";
                out << "\nEach takes --help.\n";
                return 0;
            }
            const auto it = songCommands().find(rest[0]);
            if (it == songCommands().end())
                throw UsageError{"unknown song command '" + rest[0] + "'", songUsage};
            runCommand(it->second, Args(rest.begin() + 1, rest.end()), out);
        } else {
            throw UsageError{"unknown command '" + args[0] + "'",
                             "valdorin-cli COMMAND ... (see --help)"};
        }
        // A command that worked but whose output could not be written, for instance to a full
        // disk, still ends with status 1.
        out.flush();
        if (!out) {
            err << "Stream write error\n";
            return 1;
        }
        return 0;
    } catch (const UsageError& e) {
        err << "valdorin-cli: " << e.message << "\nUsage: " << e.usage << "\n";
        return 2;
    } catch (const Error& e) {
        // Error messages are program text, so they are converted to UTF-8; other exceptions are
        // printed as they are.
        err << toUtf8(e.what()) << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace valdorin::cli
