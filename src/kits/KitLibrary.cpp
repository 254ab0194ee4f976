/*
 * Carries the sixteen kit instruments' volumes and pans across a kit import, since kit files do
 * not store them. noteInstrumentLevels reads them from the kit in use. readImportedKit reads the
 * chosen file into a separate kit and gives them back there. takeEntries then moves the imported
 * entries into the kit in use, so a read that fails leaves that kit as it was.
 */
#include "kits/KitLibrary.h"

#include <utility>

#include "base/Errors.h"
#include "core/InstrumentList.h"
#include "kits/KitFile.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {

bool isKitFileChoice(std::string_view chosen) {
    // An empty answer and the bare ".dxg" are both refused; any other text, even one with another
    // extension, counts as a choice.
    return !chosen.empty() && chosen != ".dxg";
}

NotedLevels noteInstrumentLevels(TWaveCollection& kit) {
    NotedLevels levels;
    for (int i = 1; i <= kKitInstruments; ++i) {
        // Each lookup is by name and raises at the first instrument the kit lacks; the partly
        // filled array is then never returned.
        levels[i - 1].volume = kit.FindEntry(instrumentEntry(i)).Volume;
        levels[i - 1].pan = kit.FindEntry(instrumentEntry(i)).Pan;
    }
    return levels;
}

void restoreInstrumentLevels(TWaveCollection& kit, const NotedLevels& levels) {
    for (int i = 1; i <= kKitInstruments; ++i) {
        kit.FindEntry(instrumentEntry(i)).Volume = levels[i - 1].volume;
        kit.FindEntry(instrumentEntry(i)).Pan = levels[i - 1].pan;
    }
}

void readImportedKit(TWaveCollection& imported, const std::filesystem::path& path,
                     const NotedLevels& levels) {
    // Opening names the file by itself.
    const std::vector<std::uint8_t> bytes = fs::readFile(path);
    try {
        ReadKitImage(imported, bytes);
        restoreInstrumentLevels(imported, levels);
    } catch (const Error& e) {
        // Only parse and restore errors gain the file name here; fs::readFile runs outside the
        // try, so its "Cannot open file" message reaches the caller as it is.
        throw Error("Cannot import the drum kit " + fs::textFromPath(path) + ": " + e.what());
    }
}

void takeEntries(TWaveCollection& kit, TWaveCollection& from) {
    kit.ClearEntries();
    for (int i = 0; i < from.Count(); ++i) {
        TWaveCollectionItem& source = from.EntryAt(i);
        TWaveCollectionItem& entry = kit.AddEntry();
        // The name goes through SetEntryName, not a plain field, so the kit's lookup by name finds
        // the entry.
        kit.SetEntryName(entry, source.Name());
        // The wave is moved out of the source entry, and `from` is emptied after the loop.
        entry.Wave = std::move(source.Wave);
        entry.Pan = source.Pan;
        entry.Volume = source.Volume;
    }
    from.ClearEntries();
}

}  // namespace valdorin::kits
