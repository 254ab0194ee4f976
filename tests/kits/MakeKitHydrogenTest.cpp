// The kit maker's "Import Hydrogen Kit...": the slots filled from a Hydrogen kit folder, the
// choice shown, and a bad kit that leaves the slots as they were.

#include <QPushButton>
#include <QTest>

#include <fstream>

#include "core/Windows.h"
#include "kits/KitWindowsFixture.h"
#include "kits/MakeKit.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"
#include "support/SoundFiles.h"

namespace valdorin {
namespace {

// The kit folder holds a 44100 Hz mono WAV, a 32000 Hz 16-bit FLAC and a drumkit.xml that names
// Kick and Snare. SetUp then opens the kit maker and answers No to the template question.
class KitMakerHydrogen : public testing::KitWindowsFixture {
  protected:
    void SetUp() override {
        KitWindowsFixture::SetUp();
        maker = windows().Makit;
        kitDir = *dir / "Hydro";
        std::filesystem::create_directories(kitDir);
        // libsndfile takes int samples at 32-bit full scale. Shifting by 16 makes the stored
        // 16-bit values 5 and 6.
        valdorin::testing::writeSoundFile(kitDir / "kick.wav", std::vector<int>{5 << 16, 6 << 16},
                                          1, 44100);
        valdorin::testing::writeSoundFile(kitDir / "snare.flac",
                                          std::vector<int>{-9 << 16, 8 << 16}, 1, 32000,
                                          SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        std::ofstream(kitDir / "drumkit.xml")
            << "<drumkit_info><name>Hydro</name><instrumentList>"
               "<instrument><name>Kick</name><filename>kick.wav</filename></instrument>"
               "<instrument><name>Snare</name><filename>snare.flac</filename></instrument>"
               "</instrumentList></drumkit_info>";
        dialogs.answers.push_back(false);
        seq->KitMake->trigger();
    }
    void importKit(const std::filesystem::path& chosen) {
        dialogs.files.push_back(fs::textFromPath(chosen));
        QTest::mouseClick(maker->Import_hydrogen, Qt::LeftButton);
    }
    // The raw sample bytes of the maker kit's entry n, for comparing slots before and after an
    // import.
    std::vector<std::uint8_t> slot(int n) const { return maker->Maker.Kit.EntryAt(n).Wave.data(); }

    TMakit* maker = nullptr;
    std::filesystem::path kitDir;
};

TEST_F(KitMakerHydrogen, ImportFillsTheSlotsShowsTheChoiceAndSavesAsAnyKit) {
    EXPECT_EQ(maker->Import_hydrogen->text().toStdString(), "Import Hydrogen Kit...");
    EXPECT_TRUE(maker->rect().contains(maker->Import_hydrogen->geometry()));
    // Slot 2 (ShortKick) has no match in the Hydrogen kit, so its blank bytes are kept to show the
    // import leaves it alone.
    const std::vector<std::uint8_t> blank = slot(2);
    importKit(kitDir / "drumkit.xml");
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    // shown[0] is the template question from SetUp, so the open dialog is shown[1].
    EXPECT_EQ(dialogs.shown[1].kind, "open");
    EXPECT_EQ(dialogs.shown[1].request.filter,
              "Hydrogen kits (*.h2drumkit, drumkit.xml)|*.h2drumkit;drumkit.xml|All files (*.*)|*");
    ASSERT_EQ(dialogs.shown.back().kind, "notice");
    const std::string& text = dialogs.shown.back().text;
    EXPECT_TRUE(
        text.starts_with("Kick <- Kick (layer 1 of 1, 44100 Hz)\nShortKick <- (blank)\n"
                         "Snare <- Snare (layer 1 of 1, 32000 Hz)\n"))
        << text;

    // The 16-bit samples are little-endian: 5 and 6 give {5,0,6,0}, and -9 is 0xFFF7, stored as F7
    // FF.
    EXPECT_EQ(slot(1), (std::vector<std::uint8_t>{5, 0, 6, 0}));
    EXPECT_EQ(slot(3), (std::vector<std::uint8_t>{0xF7, 0xFF, 8, 0}));
    EXPECT_EQ(slot(2), blank);
    // Play opens the imported sound from the temp directory.
    EXPECT_EQ(maker->Maker.Sources[3], fs::textFromPath(*dir / "temp" / "3.wav"));
    kits::TKitWave written;
    kits::LoadWaveFile(written, *dir / "temp" / "3.wav");
    EXPECT_EQ(written.data(), slot(3));

    // Any slot can still be changed, and the kit is saved as any other.
    dialogs.files.push_back(fs::textFromPath(*dir / "hydro.dxg"));
    // No to using the new kit now, so only the saved file is checked.
    dialogs.answers.push_back(false);
    QTest::mouseClick(maker->Save_library, Qt::LeftButton);
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    kits::TWaveCollection saved;
    kits::ReadKitFile(saved, *dir / "hydro.dxg");
    ASSERT_EQ(saved.Count(), 17);
    EXPECT_EQ(saved.EntryAt(3).Wave.data(), slot(3));
}

TEST_F(KitMakerHydrogen, ABadKitIsReportedAndTheSlotsStayAsTheyWere) {
    std::filesystem::remove(kitDir / "snare.flac");
    const std::vector<std::uint8_t> before = slot(1);
    // Given the folder instead of drumkit.xml, with snare.flac gone. Kick would import, yet slot 1
    // and its temp file stay untouched, because one missing sample refuses the whole kit.
    importKit(kitDir);
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_TRUE(dialogs.errors()[0].starts_with("Cannot import the Hydrogen kit\n"))
        << dialogs.errors()[0];
    EXPECT_NE(dialogs.errors()[0].find("\"snare.flac\" is missing"), std::string::npos);
    EXPECT_EQ(slot(1), before);
    EXPECT_FALSE(std::filesystem::exists(*dir / "temp" / "1.wav"));
}

}  // namespace
}  // namespace valdorin
