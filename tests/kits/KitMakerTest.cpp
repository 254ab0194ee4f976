// The kit maker's kit: blank slots, the template taken by position through the temp directory,
// WAV files loaded into a slot as read, the names checked before saving, and the kit file name.

#include "kits/KitFile.h"
#include "kits/KitMaker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/InstrumentList.h"
#include "core/ProgramFiles.h"
#include "kits/KitBytes.h"
#include "kits/SlotRules.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"

namespace valdorin::kits {
namespace {

using namespace valdorin::kits::testing;

// A format block of any tag and depth; WAVE_FORMAT_EXTENSIBLE when extensible.
Bytes formatBlock(int tag, int channels, std::uint32_t rate, int bits, bool extensible = false) {
    // Builds the 16-byte format block field by field. Block align is channels times bytes per
    // sample: stereo 24-bit gives 2 * 24 / 8 = 6, and at 48000 Hz the byte rate is 48000 * 6 =
    // 288000.
    ByteWriter w;
    const auto align = std::uint16_t(channels * bits / 8);
    w.u16(extensible ? 0xFFFE : std::uint16_t(tag))
        .u16(std::uint16_t(channels))
        .u32(rate)
        .u32(rate * align)
        .u16(align)
        .u16(std::uint16_t(bits));
    // The extension size of 22 equals the bytes written after it: 2 for the valid bits, 4 for the
    // channel mask, 2 for the tag and 14 fixed bytes. That makes the extensible block 40 bytes
    // instead of 16.
    if (extensible) {
        // The channel mask takes one of two values, chosen only by whether there are two channels.
        w.u16(22).u16(std::uint16_t(bits)).u32(channels == 2 ? 3 : 4);
        w.u16(std::uint16_t(tag))
            .raw({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                  0x71});
    }
    return w.bytes;
}

// Gives each test a scratch directory that stands in for the program directory. It holds the blank
// sound and a temp subdirectory for template files.
class MakerKit : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::filesystem::create_directory(dir / "temp");
        // The blank sound is written under the name in kBlankWav. Every blank-slot check below
        // compares against the `blank` member's format and data.
        writeBytes(dir / kBlankWav, riff({{"fmt ", blank.format()}, {"data", blank.data()}}));
    }
    // Writes the bytes and returns the path as text, because LoadSample takes a text path.
    std::string file(const std::string& name, const Bytes& bytes) {
        writeBytes(dir / name, bytes);
        return fs::textFromPath(dir / name);
    }
    void expectBlank(int slot) {
        EXPECT_EQ(maker.Kit.EntryAt(slot).Wave.format(), blank.format()) << slot;
        EXPECT_EQ(maker.Kit.EntryAt(slot).Wave.data(), blank.data()) << slot;
    }

    // A mono 16-bit 44100 Hz sound. Its pattern seed of 99 differs from the seeds used for loaded
    // sounds, so a blank slot can't be mistaken for a loaded one.
    TKitWave blank = wave(formatBody(1, 44100, 16), pattern(200, 99));
    KitMaker maker;
};

TEST_F(MakerKit, StartsAsAPlaceholderAndSixteenNamedSlotsOfTheBlankSound) {
    maker.FillWithBlankSound(dir);
    ASSERT_EQ(maker.Kit.Count(), 17);
    // Counting up to kMakerSlots inclusive covers the placeholder at 0 and all sixteen instrument
    // slots.
    for (int i = 0; i <= kMakerSlots; ++i) {
        EXPECT_EQ(maker.Kit.EntryAt(i).Name(), instrumentEntry(i));
        expectBlank(i);
    }
    for (int i = 1; i <= kMakerSlots; ++i) {
        // Sources keeps the bare file name, while PlayFile resolves it against the given
        // directory.
        EXPECT_EQ(maker.Sources[i], "Blank.wav");
        EXPECT_EQ(maker.PlayFile(i, dir), dir / "Blank.wav");
    }
    EXPECT_NO_THROW(maker.CheckInstrumentNames());

    // Saved at once: seventeen records, the first without a name, all of the blank sound.
    const Bytes image = KitFileImage(maker.Kit);
    // Searching for these bytes right before the property name shows that the first record carries
    // no name of its own.
    const Bytes firstRecord = ByteWriter().u8(0x0E).u8(0x01).shortString("Wave.WAVE").bytes;
    EXPECT_NE(std::search(image.begin(), image.end(), firstRecord.begin(), firstRecord.end()),
              image.end());
    WriteKitFile(maker.Kit, dir / "new.dxg");
    TWaveCollection back;
    ReadKitFile(back, dir / "new.dxg");
    ASSERT_EQ(back.Count(), 17);
    for (int i = 0; i <= kMakerSlots; ++i) {
        EXPECT_EQ(back.EntryAt(i).Name(), instrumentEntry(i));
        EXPECT_EQ(back.EntryAt(i).Wave.data(), blank.data());
    }
}

TEST_F(MakerKit, FillingAgainDiscardsEverythingLoaded) {
    maker.FillWithBlankSound(dir);
    maker.LoadSample(5, file("hat.wav", riff({{"fmt ", formatBody()}, {"data", pattern(64)}})));
    maker.FillWithBlankSound(dir);
    EXPECT_EQ(maker.Kit.Count(), 17);
    expectBlank(5);
    EXPECT_EQ(maker.Sources[5], "Blank.wav");
}

// However the file's name is written on a file system that tells letter case apart, the blank
// sound is the one file of that name in the program directory.
TEST_F(MakerKit, TheBlankSoundIsFoundWhateverTheLetterCaseOfItsFile) {
    for (const char* onDisk : {"blank.wav", "BLANK.WAV", "Blank.WAV"}) {
        SCOPED_TRACE(onDisk);
        std::filesystem::rename(fs::findCaseBlind(dir, "Blank.wav").value(), dir / onDisk);
        EXPECT_EQ(blankSoundFile(dir), dir / onDisk);
        maker.FillWithBlankSound(dir);
        expectBlank(0);
        expectBlank(16);
        EXPECT_EQ(maker.PlayFile(7, dir), dir / onDisk);
    }
    std::filesystem::remove(dir / "Blank.WAV");
    // With no file of any case present, the default spelling is returned, so the fill below fails
    // with an open error on that path.
    EXPECT_EQ(blankSoundFile(dir), dir / "Blank.wav");
    EXPECT_EQ(errorOf([&] { maker.FillWithBlankSound(dir); }),
              "Cannot open file " + fs::textFromPath(dir / "Blank.wav") + "\n" +
                  fs::textFromPath(dir / "Blank.wav") + ": No such file or directory");
}

// The template takes the kit's entries 1..16 by position, whatever their names.
TEST_F(MakerKit, TheTemplateCopiesTheKitsEntriesByPositionThroughTheTempFiles) {
    TWaveCollection kit;
    kit.AddEntry();
    for (int i = 1; i <= kMakerSlots; ++i) {
        TWaveCollectionItem& e = kit.AddEntry();
        // The names are given in reverse order. Slot i still receives pattern(40, i) from position
        // i, which shows that the names play no part in the copy.
        kit.SetEntryName(e, instrumentEntry(kMakerSlots + 1 - i));
        e.Wave = wave(formatBody(), pattern(40, i));
    }
    maker.FillWithBlankSound(dir);
    maker.TemplateFrom(kit, dir / "temp");
    for (int i = 1; i <= kMakerSlots; ++i) {
        const auto f = dir / "temp" / (std::to_string(i) + ".wav");
        EXPECT_EQ(maker.Sources[i], fs::textFromPath(f));
        EXPECT_EQ(maker.PlayFile(i, dir), f);
        EXPECT_EQ(readBytes(f), WaveImage(kit.EntryAt(i).Wave));
        EXPECT_EQ(maker.Kit.EntryAt(i).Wave.data(), pattern(40, i)) << i;
        EXPECT_EQ(maker.Kit.EntryAt(i).Name(), instrumentEntry(i)) << "names stay the maker's";
    }
    expectBlank(0);
}

TEST_F(MakerKit, ATemplateThatFailsLeavesTheSlotsBeforeItTemplated) {
    TWaveCollection small;
    // Only positions 0 to 9 exist. The template reads positions 1 to 16, so it fails at index 10
    // after slots 1 to 9 have already been replaced.
    for (int i = 0; i < 10; ++i)
        small.AddEntry().Wave = wave(formatBody(), pattern(40, i));
    maker.FillWithBlankSound(dir);
    EXPECT_EQ(errorOf([&] { maker.TemplateFrom(small, dir / "temp"); }),
              "List index out of bounds (10)");
    EXPECT_EQ(maker.Kit.EntryAt(9).Wave.data(), pattern(40, 9));
    expectBlank(10);
    EXPECT_EQ(maker.Sources[10], "Blank.wav");

    maker.FillWithBlankSound(dir);
    // Without the temp directory, the very first template file cannot be created, so slot 1 is
    // never touched.
    std::filesystem::remove_all(dir / "temp");
    EXPECT_EQ(errorOf([&] { maker.TemplateFrom(small, dir / "temp"); }),
              "Cannot create file " + fs::textFromPath(dir / "temp" / "1.wav") + "\n" +
                  fs::textFromPath(dir / "temp" / "1.wav") + ": No such file or directory");
    expectBlank(1);
}

// A sound of any common depth is kept in the kit exactly as the file holds it, and saved so.
TEST_F(MakerKit, ALoadedSampleReplacesItsSlotOnlyAndKeepsItsWaveImageAsRead) {
    struct Depth {
        const char* what;
        Bytes format;
    };
    const std::vector<Depth> depths = {
        {"16-bit", formatBlock(1, 2, 44100, 16)},
        {"24-bit", formatBlock(1, 2, 48000, 24)},
        {"24-bit extensible", formatBlock(1, 2, 44100, 24, true)},
        {"32-bit integer", formatBlock(1, 1, 44100, 32)},
        {"32-bit float", formatBlock(3, 2, 96000, 32)},
    };
    maker.FillWithBlankSound(dir);
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.what);
        // 144 bytes is a whole number of frames for every block align in the list (4, 6, 6, 4 and
        // 8). The seed mixes the block size with the low byte of the bits field at offset 14. For
        // example, the 24-bit extensible case gives 40 + 24 = 64.
        const Bytes data = pattern(6 * 24, int(d.format.size()) + d.format[14]);
        const std::string path =
            file("snare.wav", riff({{"fmt ", d.format}, {"fact", {4, 0, 0, 0}}, {"data", data}}));
        maker.LoadSample(3, path);
        EXPECT_EQ(maker.Sources[0], path);
        EXPECT_EQ(maker.Sources[3], path);
        EXPECT_EQ(maker.Kit.EntryAt(3).Wave.format(), d.format);
        EXPECT_EQ(maker.Kit.EntryAt(3).Wave.data(), data);
        for (int i : {0, 1, 2, 4, 16}) {
            expectBlank(i);
            if (i > 0) {
                EXPECT_EQ(maker.Sources[i], "Blank.wav");
            }
        }
        WriteKitFile(maker.Kit, dir / "deep.dxg");
        TWaveCollection back;
        ReadKitFile(back, dir / "deep.dxg");
        // The read-back is looked up by name, and format and data must both survive unchanged,
        // including the fact chunk's neighbours.
        EXPECT_EQ(back.FindEntry("Snare     [ ]").Wave.format(), d.format);
        EXPECT_EQ(back.FindEntry("Snare     [ ]").Wave.data(), data);
    }
}

TEST_F(MakerKit, AFileThatCannotBeLoadedIsStillNamedAsTheSlotsSource) {
    maker.FillWithBlankSound(dir);
    const std::string missing = fs::textFromPath(dir / "missing.wav");
    EXPECT_EQ(errorOf([&] { maker.LoadSample(4, missing); }),
              "Cannot open file " + missing + "\n" + missing + ": No such file or directory");
    EXPECT_EQ(maker.Sources[4], missing);
    // A file that cannot be opened leaves the slot's blank sound in place. The invalid file below,
    // by contrast, leaves slot 6 with an empty wave.
    expectBlank(4);

    const std::string text = file("notes.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'a', 'v',
                                                     'e', ' ', 'f', 'i', 'l', 'e'});
    EXPECT_EQ(errorOf([&] { maker.LoadSample(6, text); }),
              "Wave is invalid\n" + text + ": Not a RIFF WAVE file");
    EXPECT_EQ(maker.Sources[6], text);
    EXPECT_TRUE(maker.Kit.EntryAt(6).Wave.empty());

    EXPECT_EQ(errorOf([&] { maker.LoadSample(17, text); }), "List index out of bounds (17)");
    EXPECT_EQ(maker.Sources[0], text);
}

TEST_F(MakerKit, SavingNeedsThePlaceholderAndEveryInstrumentByName) {
    // Before any fill the kit is empty, so the first name checked, the placeholder's empty name,
    // is the one reported.
    EXPECT_EQ(errorOf([&] { maker.CheckInstrumentNames(); }), "Wave '' not found");
    maker.FillWithBlankSound(dir);
    maker.Kit.SetEntryName(maker.Kit.EntryAt(5), "Hat");
    // The message names the entry that should sit at slot 5, not the name it was given.
    EXPECT_EQ(errorOf([&] { maker.CheckInstrumentNames(); }), "Wave 'OpHiat    [ ]' not found");
}

TEST(KitFileName, ANameTypedWithoutExtensionGetsDxg) {
    struct Case {
        const char* chosen;
        const char* saved;
    };
    // An extension is added only when the file part has none. A dot in a directory name doesn't
    // count, and an empty choice stays empty.
    for (const Case& c : {Case{"/home/me/rock", "/home/me/rock.dxg"},
                          Case{"/home/me/rock.dxg", "/home/me/rock.dxg"},
                          Case{"/home/me/rock.kit", "/home/me/rock.kit"},
                          Case{"/home/my.kits/rock", "/home/my.kits/rock.dxg"},
                          Case{"rock", "rock.dxg"}, Case{"", ""}})
        EXPECT_EQ(withKitExtension(c.chosen), c.saved) << c.chosen;
}

}  // namespace
}  // namespace valdorin::kits
