// The drum kit library's rules: the kit file chooser's answer, and the sixteen instruments'
// volumes and pans carried across a kit file read by name.

#include "kits/KitFile.h"
#include "kits/KitLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/InstrumentList.h"
#include "kits/KitBytes.h"

namespace valdorin::kits {
namespace {

using namespace valdorin::kits::testing;

// A kit of a placeholder and the sixteen instruments in the given order of instrument list
// positions; each instrument's wave tells which it is.
void fillKit(TWaveCollection& kit, const std::vector<int>& order) {
    kit.ClearEntries();
    kit.AddEntry().Wave = wave(formatBody(), pattern(8, 0));
    for (int i : order) {
        TWaveCollectionItem& e = kit.AddEntry();
        kit.SetEntryName(e, instrumentEntry(i));
        e.Wave = wave(formatBody(), pattern(8, i));
    }
}

std::vector<int> allInstruments(bool reversed = false, int lacking = 0) {
    std::vector<int> order;
    for (int i = 1; i <= kKitInstruments; ++i)
        if (i != lacking)
            order.push_back(reversed ? kKitInstruments + 1 - i : i);
    return order;
}

class KitImport : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        fillKit(kit, allInstruments());
        for (int i = 1; i <= kKitInstruments; ++i) {
            kit.FindEntry(instrumentEntry(i)).Pan = 100 * i;
            kit.FindEntry(instrumentEntry(i)).Volume = -10 * i;
        }
        kit.FindEntry("Snare     [ ]").Pan = -1500;
    }
    // Writes a kit of the given order and imports it over `kit`.
    std::string import(const std::vector<int>& order) {
        TWaveCollection other;
        fillKit(other, order);
        WriteKitFile(other, dir / "other.dxg");
        return importFile(dir / "other.dxg");
    }
    // The import's steps: levels noted, the file read into a kit of its own, that kit in use.
    std::string importFile(const std::filesystem::path& path) {
        return errorOf([&] {
            const NotedLevels levels = noteInstrumentLevels(kit);
            TWaveCollection imported;
            readImportedKit(imported, path, levels);
            takeEntries(kit, imported);
        });
    }

    TWaveCollection kit;
};

TEST_F(KitImport, EveryInstrumentKeepsItsPanAndVolumeByNameWhateverTheNewKitsOrder) {
    EXPECT_EQ(import(allInstruments(/*reversed=*/true)), "(no error)");
    ASSERT_EQ(kit.Count(), 17);
    // The new kit's entries, in its own order.
    EXPECT_EQ(kit.EntryAt(1).Name(), instrumentEntry(16));
    for (int i = 1; i <= kKitInstruments; ++i) {
        const TWaveCollectionItem& e = kit.FindEntry(instrumentEntry(i));
        EXPECT_EQ(e.Pan, i == 3 ? -1500 : 100 * i) << i;
        EXPECT_EQ(e.Volume, -10 * i) << i;
        EXPECT_EQ(e.Wave.data(), pattern(8, i)) << "the new kit's sound of " << i;
    }
    EXPECT_EQ(kit.EntryAt(0).Pan, 0);
}

// A file that cannot be read whole, or a kit lacking an instrument, is refused with a message
// naming the file and the reason; the kit in use keeps its entries, sounds, pans and volumes.
TEST_F(KitImport, AFailedImportLeavesTheKitInUseAsItWas) {
    TWaveCollection good;
    fillKit(good, allInstruments(/*reversed=*/true));
    const Bytes whole = KitFileImage(good);
    // Cut inside the wave image of the entry of that name.
    const auto cutAfter = [&](std::string_view name) {
        const auto at = std::search(whole.begin(), whole.end(), name.begin(), name.end());
        return Bytes(whole.begin(), at + 40);
    };
    const auto withoutInstrument = [&](int lacking) {
        TWaveCollection other;
        fillKit(other, allInstruments(false, lacking));
        return KitFileImage(other);
    };
    Bytes notAKit = whole;
    notAKit[0] = 0xFE;
    Bytes badWave = whole;
    const std::string_view riffId = "RIFF";
    *std::search(badWave.begin(), badWave.end(), riffId.begin(), riffId.end()) = 'X';

    const std::string list = "Error reading TWaveCollectionComponent.List: ";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"cut short in the sound of Tom1", cutAfter("Tom1"),
         list + "Error reading TWaveCollectionItem.Wave.WAVE: Stream read error"},
        {"cut short in its header", Bytes(whole.begin(), whole.begin() + 20),
         "Invalid stream format"},
        {"not a kit file", notAKit, "Invalid stream format"},
        {"a wave that is no RIFF image", badWave,
         list + "Error reading TWaveCollectionItem.Wave.WAVE: Wave is invalid"},
        {"lacking Tamb", withoutInstrument(16), "Wave 'Tamb      [ ]' not found"},
        {"lacking Snare", withoutInstrument(3), "Wave 'Snare     [ ]' not found"},
    };
    std::vector<const TWaveCollectionItem*> entries;
    for (int i = 0; i < kit.Count(); ++i)
        entries.push_back(&kit.EntryAt(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "Bad Kit.dxg", c.bytes);
        EXPECT_EQ(importFile(dir / "Bad Kit.dxg"),
                  "Cannot import the drum kit " + (dir / "Bad Kit.dxg").string() + ": " + c.reason);
        ASSERT_EQ(kit.Count(), 17);
        for (int i = 0; i < kit.Count(); ++i)
            EXPECT_EQ(&kit.EntryAt(i), entries[static_cast<std::size_t>(i)]) << i;
        for (int i = 1; i <= kKitInstruments; ++i) {
            const TWaveCollectionItem& e = kit.FindEntry(instrumentEntry(i));
            EXPECT_EQ(e.Pan, i == 3 ? -1500 : 100 * i) << i;
            EXPECT_EQ(e.Volume, -10 * i) << i;
            EXPECT_EQ(e.Wave.data(), pattern(8, i)) << i;
        }
    }
    // A good kit is still imported afterwards.
    EXPECT_EQ(import(allInstruments(/*reversed=*/true)), "(no error)");
    EXPECT_EQ(kit.EntryAt(1).Name(), instrumentEntry(16));
    EXPECT_EQ(kit.FindEntry(instrumentEntry(3)).Pan, -1500);
}

TEST_F(KitImport, AFileThatCannotBeOpenedIsNamedByTheOpenError) {
    const std::string missing = (dir / "missing.dxg").string();
    EXPECT_EQ(importFile(dir / "missing.dxg"),
              "Cannot open file " + missing + "\n" + missing + ": No such file or directory");
    EXPECT_EQ(kit.FindEntry(instrumentEntry(3)).Pan, -1500);
}

// Entries taken into use are found by name as they were in the kit read: the later of two
// names differing in letter case, and an unnamed entry by the empty name.
TEST(TakeEntries, LookupsFindWhatTheyFoundInTheKitRead) {
    TWaveCollection read;
    const auto add = [&](const std::string& name, int seed) {
        TWaveCollectionItem& e = read.AddEntry();
        read.SetEntryName(e, name);
        e.Wave = wave(formatBody(), pattern(8, seed));
        e.Pan = seed * 10;
        e.Volume = -seed;
    };
    add("", 1);
    add("Kick", 2);
    add("KICK", 3);
    add("Snare", 4);
    TWaveCollection kit;
    fillKit(kit, allInstruments());
    takeEntries(kit, read);
    EXPECT_EQ(read.Count(), 0);
    ASSERT_EQ(kit.Count(), 4);
    EXPECT_EQ(kit.EntryAt(1).Name(), "Kick");
    EXPECT_EQ(kit.FindEntry("kick").Wave.data(), pattern(8, 3));
    EXPECT_EQ(kit.FindEntry("").Wave.data(), pattern(8, 1));
    EXPECT_EQ(kit.FindEntry("Snare").Pan, 40);
    EXPECT_EQ(kit.FindEntry("Snare").Volume, -4);
    EXPECT_EQ(kit.TryFindEntry(instrumentEntry(1)), nullptr);
}

TEST_F(KitImport, ACurrentKitLackingAnInstrumentIsReportedBeforeAnythingIsRead) {
    kit.SetEntryName(kit.FindEntry("Cowbell   [ ]"), "Bell");
    EXPECT_EQ(errorOf([&] { noteInstrumentLevels(kit); }), "Wave 'Cowbell   [ ]' not found");
}

TEST(KitFileChoice, OnlyANameOfAFileIsImported) {
    struct Case {
        const char* chosen;
        bool imported;
    };
    for (const Case& c : {Case{"", false}, Case{".dxg", false}, Case{"/kits/rock.dxg", true},
                          Case{"rock.dxg", true}, Case{".DXG", true}, Case{"/kits/.dxg", true}})
        EXPECT_EQ(isKitFileChoice(c.chosen), c.imported) << c.chosen;
}

}  // namespace
}  // namespace valdorin::kits
