/*
 * Builds and edits the kit maker's kit of a placeholder and sixteen slots, each named after its
 * instrument list entry. The slot methods keep Sources in step with each slot's sound, so PlayFile
 * can name a file to play for any slot. One of the Fill methods must run first, because the slot
 * methods reach entries by position through EntryAt. checkSlot lets only 1..16 through, so entry 0
 * is never changed by a slot call.
 */
#include "kits/KitMaker.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "kits/SlotRules.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

std::filesystem::path blankSoundFile(const std::filesystem::path& programDirectory) {
    return slotFilePath(programDirectory, kBlankWav);
}

std::string withKitExtension(std::string_view chosen) {
    // Any dot in the file-name part counts as an extension: "rock" becomes "rock.dxg", while
    // "rock.v2" comes back as it is. An empty file-name part also comes back unchanged.
    const std::string name = fileNamePart(chosen);
    if (name.find('.') != std::string::npos || name.empty())
        return std::string(chosen);
    return std::string(chosen) + kKitExtension;
}

void KitMaker::FillWithBlankSound(const std::filesystem::path& programDirectory) {
    Kit.ClearEntries();
    // The loop starts at 1: Sources[0] is not touched here.
    for (int i = 1; i <= kMakerSlots; ++i)
        Sources[i] = kBlankWav;
    // The path is resolved once, outside the loop, and the file is read once per entry,
    // placeholder included.
    const std::filesystem::path blank = blankSoundFile(programDirectory);
    // Starting at 0 adds the placeholder first, so entry n by position is also instrument list
    // entry n by name.
    for (int i = 0; i <= kMakerSlots; ++i) {
        TWaveCollectionItem& entry = Kit.AddEntry();
        Kit.SetEntryName(entry, instrumentEntry(i));
        LoadWaveFile(entry.Wave, blank);
    }
}

void KitMaker::FillWith(const TKitWave& blank) {
    Kit.ClearEntries();
    for (int i = 1; i <= kMakerSlots; ++i)
        Sources[i] = kBlankWav;
    for (int i = 0; i <= kMakerSlots; ++i) {
        TWaveCollectionItem& entry = Kit.AddEntry();
        Kit.SetEntryName(entry, instrumentEntry(i));
        // Each entry gets its own copy of the format and the data.
        entry.Wave.assign(blank.format(), blank.data());
    }
}

void KitMaker::SetSlotSound(int slot, const TKitWave& wave, const std::string& source) {
    checkSlot(slot);
    Kit.EntryAt(slot).Wave.assign(wave.format(), wave.data());
    // An empty source becomes the bare blank name, which PlayFile resolves to the blank sound in
    // the program directory.
    Sources[slot] = source.empty() ? std::string(kBlankWav) : source;
}

void KitMaker::TemplateFrom(const TWaveCollection& kit,
                            const std::filesystem::path& tempDirectory) {
    for (int i = 1; i <= kMakerSlots; ++i) {
        const std::filesystem::path file = kitEntryFile(tempDirectory, i);
        // The source kit is read by position, entries 1..16, not by name. Each sound is saved to a
        // temp file and read back, so every slot has a real file that PlayFile can name.
        SaveWaveFile(kit.EntryAt(i).Wave, file, fs::SaveTarget::WorkFile);
        LoadWaveFile(Kit.EntryAt(i).Wave, file);
        Sources[i] = fs::textFromPath(file);
    }
}

void KitMaker::LoadSample(int slot, const std::string& path) {
    checkSlot(slot);
    // Both sources are set before loading, so a failed read still leaves them naming the file.
    Sources[0] = path;
    Sources[slot] = path;
    LoadWaveFile(Kit.EntryAt(slot).Wave, fs::pathFromText(path));
}

std::filesystem::path KitMaker::PlayFile(int slot,
                                         const std::filesystem::path& programDirectory) const {
    checkSlot(slot);
    return slotFilePath(programDirectory, Sources[slot]);
}

void KitMaker::CheckInstrumentNames() {
    for (int i = 0; i <= kMakerSlots; ++i)
        Kit.FindEntry(instrumentEntry(i));
}

void KitMaker::checkSlot(int slot) {
    // Entry 0, the placeholder, is out of bounds here as well: slot 0 gives "List index out of
    // bounds (0)", and slot 17 gives "(17)".
    if (slot < 1 || slot > kMakerSlots)
        throw Error("List index out of bounds (" + std::to_string(slot) + ")");
}

}  // namespace valdorin::kits
