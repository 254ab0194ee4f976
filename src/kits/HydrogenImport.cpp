/*
 * Imports a Hydrogen kit through one of two sources behind KitSource: a folder read file by file,
 * or an archive read in two passes through ArchiveReading. importHydrogenKit asks the source for
 * the description first, parses it, checks every layer's file name, lets chooseHydrogenInstruments
 * pick a layer per slot, then fetches all chosen files in one samples call. ArchiveSource depends
 * on that order, because its description pass records the entry names and the kit's folder prefix
 * that samples uses. Each fetched file is decoded to 16-bit PCM, scaled by its gains and stored
 * with its pan; hydrogenMapping and fillMakerFromHydrogen then read the finished HydrogenImport.
 */
#include "kits/HydrogenImport.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <system_error>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "base/Text.h"
#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"
#include "render/RenderFiles.h"

namespace valdorin::kits {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Path = std::filesystem::path;

constexpr const char* kImportError = "Cannot import the Hydrogen kit";
constexpr const char* kDrumkitXml = "drumkit.xml";

// Every refusal names the file and a UTF-8 reason converted for the message; being noreturn lets
// callers end a branch with it.
[[noreturn]] void refuse(const Path& file, const std::string& reasonUtf8) {
    throwFileError(kImportError, fs::textFromPath(file), fromUtf8(reasonUtf8));
}

std::string quotedName(const std::string& utf8) {
    return "\"" + utf8 + "\"";
}

// Whole megabytes, truncated: 256 << 20 bytes gives "256 MB", while a limit of 1.5 MB would show
// as "1 MB".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

// Where the samples come from: a kit folder or an archive. Names are the layers' file names,
// checked to stay in the kit's folder and normalized.
class KitSource {
  public:
    virtual ~KitSource() = default;
    // The description, and the name it is known by in messages.
    virtual std::string description() = 0;
    virtual Path descriptionName() const = 0;
    // The bytes of each named sample; a missing one is refused.
    virtual std::map<std::string, Bytes> samples(const std::set<std::string>& names) = 0;
    // The file messages about the kit name.
    virtual Path kitFile() const = 0;
};

// The size is checked before reading, so a file above the limit is refused without being loaded
// into memory.
Bytes readBounded(const Path& file, std::uint64_t limit, const std::string& what) {
    const std::uint64_t size = fs::regularFileSize(file);
    if (size > limit)
        refuse(file, what + " is larger than " + megabytes(limit));
    return fs::readFile(file);
}

class FolderSource final : public KitSource {
  public:
    FolderSource(Path folder, const HydrogenLimits& limits)
        : folder_(std::move(folder)), limits_(limits) {}

    std::string description() override {
        const Path file = folder_ / kDrumkitXml;
        // A missing description is refused naming the folder itself.
        if (!fs::fileExists(file))
            refuse(folder_, "no \"drumkit.xml\" in the folder");
        const Bytes bytes = readBounded(file, kMaxDrumkitXmlBytes, "the kit's description");
        return std::string(bytes.begin(), bytes.end());
    }
    Path descriptionName() const override { return folder_ / kDrumkitXml; }
    Path kitFile() const override { return folder_; }

    std::map<std::string, Bytes> samples(const std::set<std::string>& names) override {
        std::error_code ec;
        // The folder's real path, links resolved, is the root that every sample's real path must
        // start with.
        const Path root = std::filesystem::canonical(folder_, ec);
        std::map<std::string, Bytes> out;
        for (const std::string& name : names) {
            const Path file = folder_ / Path(name);
            if (!fs::fileExists(file))
                refuse(folder_, "the sample " + quotedName(name) + " is missing");
            // A link inside the folder may still lead out of it.
            const Path real = std::filesystem::canonical(file, ec);
            // std::mismatch walks the components of both paths; reaching root.end() means every
            // root component matched. Example: root /k with real /k/s/a.wav passes, real
            // /other/a.wav stops at the first component. A failed canonical sets ec and is refused
            // as well.
            const auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
            if (ec || r != root.end())
                refuse(folder_, "the sample " + quotedName(name) + " leaves the kit's folder");
            // Each sample is bounded by sampleBytes on its own.
            out[name] = readBounded(file, limits_.sampleBytes, "the sample " + quotedName(name));
        }
        return out;
    }

  private:
    Path folder_;
    HydrogenLimits limits_;
};

// One reading of an archive, start to end.
class ArchiveReading {
  public:
    // All decompression filters are enabled but only the tar format, so a plain or compressed tar
    // opens and other archive formats end in damaged. Readability is checked before opening so an
    // unreadable file gets the open-failure message rather than the damaged one.
    explicit ArchiveReading(const Path& file) : file_(file) {
        a_ = archive_read_new();
        if (a_ == nullptr)
            throw std::bad_alloc();
        archive_read_support_filter_all(a_);
        archive_read_support_format_tar(a_);
        if (!fs::unreadableReason(file).empty())
            throwCannotOpen(fs::textFromPath(file), fs::unreadableReason(file));
        if (archive_read_open_filename(a_, file.c_str(), 1 << 16) != ARCHIVE_OK)
            damaged();
    }
    // The reading owns its libarchive handle, freed here; copying is deleted so the handle is
    // never freed twice.
    ~ArchiveReading() { archive_read_free(a_); }
    ArchiveReading(const ArchiveReading&) = delete;
    ArchiveReading& operator=(const ArchiveReading&) = delete;

    // The next entry, nullptr at the end.
    archive_entry* next() {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a_, &entry);
        if (r == ARCHIVE_EOF)
            return nullptr;
        // Warnings are accepted as success; any other failure ends the import.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            damaged();
        return entry;
    }

    // The current entry's data, refused past limit bytes.
    Bytes data(std::uint64_t limit, const std::string& what) {
        Bytes out;
        // Reads the current entry in 64 KiB blocks until libarchive reports 0, the entry's end.
        std::uint8_t block[1 << 16];
        for (;;) {
            const la_ssize_t got = archive_read_data(a_, block, sizeof block);
            if (got < 0)
                damaged();
            if (got == 0)
                return out;
            // Checked before appending, so out never holds more than limit bytes, whatever size
            // the entry's header declared.
            if (out.size() + static_cast<std::uint64_t>(got) > limit)
                refuse(file_, what + " is larger than " + megabytes(limit));
            out.insert(out.end(), block, block + got);
        }
    }

    [[noreturn]] void damaged() {
        const char* why = archive_error_string(a_);
        // libarchive's own message, when it has one, is added after a colon.
        refuse(file_, std::string("the archive is damaged or no kit archive") +
                          (why != nullptr ? std::string(": ") + why : std::string()));
    }

  private:
    Path file_;
    archive* a_ = nullptr;
};

class ArchiveSource final : public KitSource {
  public:
    ArchiveSource(Path file, const HydrogenLimits& limits)
        : file_(std::move(file)), limits_(limits) {}

    // The first reading: every entry checked, the names kept, the description read.
    std::string description() override {
        ArchiveReading reading(file_);
        // count includes directories, so they too count against the entry limit.
        std::uint64_t count = 0;
        std::uint64_t total = 0;
        std::optional<std::size_t> depth;
        std::string xml;
        while (archive_entry* entry = reading.next()) {
            if (++count > limits_.entries)
                refuse(file_, "the archive holds more than " + std::to_string(limits_.entries) +
                                  " entries, more than any kit");
            const char* raw = archive_entry_pathname(entry);
            const std::string name = raw != nullptr ? raw : "";
            // Names are checked before the type, so even a directory entry that leaves the kit's
            // folder is refused.
            if (!staysInKitFolder(name))
                refuse(file_, "the entry " + quotedName(name) + " leaves the kit's folder");
            const auto type = archive_entry_filetype(entry);
            // Hard and symbolic links are refused whatever file type the entry reports.
            if (archive_entry_symlink(entry) != nullptr ||
                archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK)
                refuse(file_, "the entry " + quotedName(name) + " is a link");
            if (type == AE_IFDIR)
                continue;
            if (type != AE_IFREG)
                refuse(file_, "the entry " + quotedName(name) + " is no regular file");
            // The sizes are those the headers declare, a negative one counted as 0; they are
            // summed before data is read, so an oversized archive is refused early.
            total += static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
            if (total > limits_.totalBytes)
                refuse(file_, "the archive unpacks to more than " + megabytes(limits_.totalBytes) +
                                  ", more than any kit");
            const std::string normal = normalKitPath(name);
            names_.insert(normal);
            const std::size_t slash = normal.rfind('/');
            const std::string base = slash == std::string::npos ? normal : normal.substr(slash + 1);
            // Depth is the number of slashes in the normalized name: "kit/drumkit.xml" has level 1
            // and prefix "kit/", a bare "drumkit.xml" level 0 and prefix "".
            const std::size_t level =
                static_cast<std::size_t>(std::count(normal.begin(), normal.end(), '/'));
            // The shallowest description wins; at equal depth the first one read stays, since the
            // test is strict, and a shallower one found later replaces xml and prefix_. Only the
            // chosen description's data is read; other entries' data is skipped by the next header
            // read.
            if (base == kDrumkitXml && (!depth || level < *depth)) {
                depth = level;
                prefix_ = slash == std::string::npos ? "" : normal.substr(0, slash + 1);
                xml.clear();
                const Bytes bytes = reading.data(kMaxDrumkitXmlBytes, "the kit's description");
                xml.assign(bytes.begin(), bytes.end());
            }
        }
        if (!depth)
            refuse(file_, "no \"drumkit.xml\" in the archive");
        return xml;
    }
    // Used only in messages: the archive file followed by the description's place inside it.
    Path descriptionName() const override { return file_ / Path(prefix_ + kDrumkitXml); }
    Path kitFile() const override { return file_; }

    // The second reading: the samples named, straight into memory.
    std::map<std::string, Bytes> samples(const std::set<std::string>& names) override {
        std::map<std::string, std::string> wanted;  // entry name -> sample name
        for (const std::string& name : names) {
            // Layer names are relative to the kit's folder, so the prefix found by description
            // goes in front. Every name is checked against names_ before the second reading
            // starts.
            const std::string entry = normalKitPath(prefix_ + name);
            if (!names_.contains(entry))
                refuse(file_, "the sample " + quotedName(name) + " is missing");
            wanted[entry] = name;
        }
        std::map<std::string, Bytes> out;
        ArchiveReading reading(file_);
        while (archive_entry* entry = reading.next()) {
            const char* raw = archive_entry_pathname(entry);
            const auto it = wanted.find(normalKitPath(raw != nullptr ? raw : ""));
            // The first entry with a wanted name is taken; a later entry normalizing to the same
            // name is skipped.
            if (it == wanted.end() || out.contains(it->second))
                continue;
            out[it->second] =
                reading.data(limits_.sampleBytes, "the sample " + quotedName(it->second));
        }
        // Every wanted name was present in the first reading, so a shortfall means the two
        // readings saw different entries.
        if (out.size() != wanted.size())
            refuse(file_, "the archive changed while it was read");
        return out;
    }

  private:
    Path file_;
    HydrogenLimits limits_;
    std::set<std::string> names_;  // the regular files it holds, normalized
    std::string prefix_;           // the kit's folder in the archive, with its "/"
};

std::unique_ptr<KitSource> openSource(const Path& path, const HydrogenLimits& limits) {
    std::error_code ec;
    // An existing directory is a kit folder, a path named drumkit.xml stands for its folder ("."
    // for a bare name), and anything else is opened as an archive, where a missing or unreadable
    // path is reported.
    if (std::filesystem::is_directory(path, ec))
        return std::make_unique<FolderSource>(path, limits);
    if (path.filename() == kDrumkitXml)
        return std::make_unique<FolderSource>(
            path.has_parent_path() ? path.parent_path() : Path("."), limits);
    return std::make_unique<ArchiveSource>(path, limits);
}

// The samples' 16-bit values scaled by a gain, rounded and limited.
void applyGain(TKitWave& wave, double gain) {
    // A gain of exactly 1 leaves the sample bytes untouched.
    if (gain == 1.0)
        return;
    Bytes data = wave.data();
    // The data is read as little-endian 16-bit pairs, an odd last byte left as it is. Example:
    // 30000 with gain 1.5 gives 45000, limited to 32767; nearbyint rounds in the current rounding
    // mode, to nearest even by default.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto v = static_cast<std::int16_t>(le::get16(data.data() + i));
        const double scaled = std::nearbyint(v * gain);
        const auto out = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        le::put16(data.data() + i, static_cast<std::uint16_t>(out));
    }
    // The scaled copy replaces the data under the same format.
    wave.assign(wave.format(), std::move(data));
}

}  // namespace

HydrogenImport importHydrogenKit(const Path& path, const HydrogenLimits& limits) {
    const std::unique_ptr<KitSource> source = openSource(path, limits);
    HydrogenImport import;
    // The description comes first; for an archive this pass also records what samples needs later.
    const std::string xml = source->description();
    import.kit = readDrumkitXml(xml, fs::textFromPath(source->descriptionName()));
    // Every layer of every instrument is checked, chosen or not, so a kit naming any file outside
    // its folder is refused before a sample is read.
    for (const HydrogenInstrument& in : import.kit.instruments)
        for (const HydrogenLayer& layer : in.layers)
            if (!staysInKitFolder(layer.file))
                refuse(source->kitFile(),
                       "the sample " + quotedName(layer.file) + " lies outside the kit's folder");

    const auto choices = chooseHydrogenInstruments(import.kit);
    // A set, so a file chosen by two slots is fetched and stored once.
    std::set<std::string> names;
    for (const auto& choice : choices)
        if (choice)
            names.insert(normalKitPath(
                import.kit.instruments[choice->instrument].layers[choice->layer].file));
    const std::map<std::string, Bytes> samples = source->samples(names);

    // Slots without a choice keep no wave, rate 0 and the zero pan that pans was initialised with.
    for (std::size_t s = 0; s < kMakerSlots; ++s) {
        HydrogenSlot& slot = import.sounds[s];
        slot.choice = choices[s];
        if (!slot.choice)
            continue;
        const HydrogenInstrument& in = import.kit.instruments[slot.choice->instrument];
        const HydrogenLayer& layer = in.layers[slot.choice->layer];
        const std::string name = normalKitPath(layer.file);
        std::optional<TKitWave> wave;
        // samples.at finds each name because samples refuses any that is missing; a decoding Error
        // becomes a refusal naming the sample, and nullopt or empty data count as no sound file.
        try {
            wave = render::decodeTo16Bit(samples.at(name));
        } catch (const Error& e) {
            refuse(source->kitFile(), "the sample " + quotedName(name) + ": " + toUtf8(e.what()));
        }
        if (!wave || wave->data().empty())
            refuse(source->kitFile(), "the sample " + quotedName(name) + " is no sound file");
        // Instrument gain times layer gain: 0.8 and 0.5 scale every sample by 0.4.
        applyGain(*wave, in.gain * layer.gain);
        // The rate is read before the wave is moved into the slot.
        slot.rate = wave->sampleRate();
        slot.wave = std::move(wave);
        import.pans[s] = panFromHydrogen(in.pan);
    }
    return import;
}

std::vector<std::string> hydrogenMapping(const HydrogenImport& import) {
    std::vector<std::string> lines;
    // Slots are numbered 1 to kMakerSlots for their captions and stored at n − 1; the layer is
    // shown counting from 1.
    for (int n = 1; n <= kMakerSlots; ++n) {
        const HydrogenSlot& slot = import.sounds[static_cast<std::size_t>(n - 1)];
        std::string line = std::string(makerSlotCaption(n)) + " <- ";
        if (!slot.choice) {
            lines.push_back(line + "(blank)");
            continue;
        }
        const HydrogenInstrument& in = import.kit.instruments[slot.choice->instrument];
        line += in.name + " (layer " + std::to_string(slot.choice->layer + 1) + " of " +
                std::to_string(in.layers.size()) + ", " + std::to_string(slot.rate) + " Hz)";
        lines.push_back(std::move(line));
    }
    return lines;
}

void fillMakerFromHydrogen(KitMaker& maker, const HydrogenImport& import, const TKitWave& blank,
                           const std::optional<Path>& tempDirectory) {
    // Every slot first gets the blank sound, so only matched slots are overwritten below.
    maker.FillWith(blank);
    for (int n = 1; n <= kMakerSlots; ++n) {
        const HydrogenSlot& slot = import.sounds[static_cast<std::size_t>(n - 1)];
        if (!slot.wave)
            continue;
        std::string source;
        // Without a temp directory the source stays empty.
        if (tempDirectory) {
            const Path file = kitEntryFile(*tempDirectory, n);
            // The file is saved before the slot is set, so a save that throws leaves this slot
            // with the blank sound.
            SaveWaveFile(*slot.wave, file, fs::SaveTarget::WorkFile);
            source = fs::textFromPath(file);
        }
        maker.SetSlotSound(n, *slot.wave, source);
    }
}

}  // namespace valdorin::kits
