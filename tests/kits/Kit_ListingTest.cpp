// The Kit List window and the main window's Drum Kit Library import, offscreen, on the offline
// capture output.

#include "kits/Kit_Listing.h"

#include <QTest>

#include "core/Windows.h"
#include "kits/KitWindowsFixture.h"
#include "platform/Controls.h"

namespace valdorin {
namespace {

using testing::KitWindowsFixture;

class KitList : public KitWindowsFixture {
  protected:
    void SetUp() override {
        KitWindowsFixture::SetUp();
        list = windows().Kit_List;
    }
    void click(int tag) { QTest::mouseClick(list->Labels[tag], Qt::LeftButton); }
    int pan(int instrument) { return seq->Kit.FindEntry(instrumentEntry(instrument)).Pan; }
    // The user's way: the instrument in the chooser, then the Panning bar moved.
    void setPan(int instrument, int pan) {
        seq->SetChooserText(instrumentEntry(instrument));
        seq->Panning->setValue(pan);
    }
    // Import > Drum Kit Library with the chooser answering `chosen` (nothing: cancelled).
    void import(std::optional<std::string> chosen) {
        dialogs.files.push_back(std::move(chosen));
        seq->SoundLibrary1->trigger();
    }

    TKit_List* list = nullptr;
};

TEST_F(KitList, StandsOnTopBesideTheMainWindowWithSixteenInstrumentNames) {
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle().toStdString(), "Kit List");
    EXPECT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(list->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(list->pos(), QPoint(708, 0));
    EXPECT_EQ(list->width(), 80);

    const char* captions[] = {"Kick",  "Short Kick", "Snare",   "ClsHiHat", "OpHiHat", "Tom1",
                              "Tom2",  "Cymbol1",    "Cymbol2", "Rimshot",  "Shaker",  "Block",
                              "Congo", "Cowbell",    "Crack",   "Tamb"};
    const int tops[] = {8, 32, 57, 81, 105, 129, 153, 177, 201, 225, 249, 273, 297, 321, 345, 369};
    for (int tag = 0; tag < 16; ++tag) {
        SCOPED_TRACE(tag);
        const platform::TLabel* l = list->Labels[tag];
        EXPECT_EQ(l->text().toStdString(), captions[tag]);
        EXPECT_EQ(l->Tag, tag);
        EXPECT_EQ(l->pos(), QPoint(2, tops[tag]));
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->font().italic(), tag >= 9) << "bold italic from Rimshot on";
        EXPECT_EQ(l->font().pixelSize(), 13);
        EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(list->rect().contains(l->geometry())) << "the whole name shows";
    }
}

TEST_F(KitList, ClosedItComesBackFromTheEditMenu) {
    list->close();
    EXPECT_FALSE(list->isVisible());
    seq->KitList1->trigger();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(seq->KitList1->text().toStdString(), "Kit List");
    EXPECT_EQ(seq->SoundLibrary1->text().toStdString(), "Drum Kit Library");
}

TEST_F(KitList, ANameClickedPutsItsInstrumentIntoTheChooserAndItsPanOnThePanningBar) {
    seq->Kit.FindEntry("Tamb      [ ]").Pan = 700;
    seq->Kit.FindEntry("Kick      [ ]").Pan = -300;
    click(15);
    EXPECT_EQ(seq->ChooserText(), "Tamb      [ ]");
    EXPECT_EQ(seq->Panning->Position(), 700);
    click(0);
    EXPECT_EQ(seq->ChooserText(), "Kick      [ ]");
    EXPECT_EQ(seq->Panning->Position(), -300);
    // Nothing else changes: the pans stay as they were.
    EXPECT_EQ(pan(16), 700);
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
}

// Reported once per click, whether the click changes the chooser's text (its change command
// looks the instrument up too) or finds the name already there.
TEST_F(KitList, ANameTheKitLacksIsReportedOnceAndTheBarKeepsItsPosition) {
    fillKit(seq->Kit, instruments(false, /*lacking=*/16));
    seq->Kit.FindEntry("Kick      [ ]").Pan = -300;
    click(0);
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    click(15);
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"Wave 'Tamb      [ ]' not found"});
    EXPECT_EQ(seq->ChooserText(), "Tamb      [ ]");
    EXPECT_EQ(seq->Panning->Position(), -300);
    click(15);
    EXPECT_EQ(dialogs.errors().size(), 2u);
    // A name the kit has shows its pan whether or not the chooser already held it.
    seq->Kit.FindEntry("Kick      [ ]").Pan = 400;
    click(0);
    EXPECT_EQ(seq->Panning->Position(), 400);
    seq->Kit.FindEntry("Kick      [ ]").Pan = 500;
    click(0);
    EXPECT_EQ(seq->Panning->Position(), 500);
    EXPECT_EQ(dialogs.errors().size(), 2u);
}

TEST_F(KitList, APanKeptAcrossAnImportShowsInTheKitList) {
    useTestKit();
    setPan(1, -1500);
    setPan(3, 900);
    click(15);  // the chooser away from Kick
    const std::string file = writeKit("Other.dxg", instruments(/*reversed=*/true));

    import(file);
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    const auto& request = dialogs.shown.back().request;
    EXPECT_EQ(request.filter, "dxg|*.dxg");
    EXPECT_EQ(request.directory, seq->ProgramDirectory);
    EXPECT_EQ(seq->Kit.EntryAt(1).Name(), "Tamb      [ ]") << "the new kit in use";
    EXPECT_EQ(pan(1), -1500);
    EXPECT_EQ(pan(3), 900);
    click(0);
    EXPECT_EQ(seq->Panning->Position(), -1500);
}

TEST_F(KitList, ACancelledImportChangesNothing) {
    setPan(2, 1200);
    seq->Kit.FindEntry("Snare     [ ]").Volume = -500;
    const auto* kick = &seq->Kit.FindEntry("Kick      [ ]");
    const int count = seq->Kit.Count();
    writeKit(".dxg", instruments());
    for (const auto& answer : std::vector<std::optional<std::string>>{std::nullopt, "", ".dxg"}) {
        import(answer);
        EXPECT_EQ(&seq->Kit.FindEntry("Kick      [ ]"), kick);
        EXPECT_EQ(seq->Kit.Count(), count);
        EXPECT_EQ(pan(2), 1200);
        EXPECT_EQ(seq->Kit.FindEntry("Snare     [ ]").Volume, -500);
    }
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
}

TEST_F(KitList, AKitLackingTambIsRefusedAndTheKitInUseKeepsItsSixteenPans) {
    for (int i = 1; i <= 16; ++i)
        setPan(i, 100 * i);
    const auto* tamb = &seq->Kit.FindEntry("Tamb      [ ]");
    const std::string file = writeKit("NoTamb.dxg", instruments(false, /*lacking=*/16));
    import(file);
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"Cannot import the drum kit " + file +
                                                         ": Wave 'Tamb      [ ]' not found"});
    EXPECT_EQ(seq->Kit.Count(), 17);
    EXPECT_EQ(seq->Kit.TryFindEntry("Tamb      [ ]"), tamb);
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(pan(i), 100 * i) << i;
}

TEST_F(KitList, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
    setPan(1, -800);
    import((*dir / "missing.dxg").string());
    const std::string missing = (*dir / "missing.dxg").string();
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"Cannot open file " + missing + "\n" +
                                                         missing + ": No such file or directory"});
    EXPECT_EQ(pan(1), -800) << "the current kit, unchanged";
}

// A kit file cut short leaves the kit in use, its levels and its pans as they were; the Kit
// List, a later import, the kit maker's template and the pan file written at exit go on
// working with it.
TEST_F(KitList, AKitFileCutShortLeavesTheKitInUseAndEverythingAfterWorks) {
    useTestKit();
    for (int i = 1; i <= 16; ++i)
        setPan(i, 100 * i);
    seq->Kit.FindEntry("Snare     [ ]").Volume = -500;
    std::vector<const kits::TWaveCollectionItem*> entries;
    for (int i = 0; i < seq->Kit.Count(); ++i)
        entries.push_back(&seq->Kit.EntryAt(i));
    writeKit("Cut.dxg", instruments());
    const std::string whole = dir->read("Cut.dxg");
    dir->write("Cut.dxg", whole.substr(0, whole.find("Cymbol1") + 40));
    const std::string cut = (*dir / "Cut.dxg").string();

    import(cut);
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0], "Cannot import the drum kit " + cut +
                                       ": Error reading TWaveCollectionComponent.List: Error "
                                       "reading TWaveCollectionItem.Wave.WAVE: Stream read error");
    ASSERT_EQ(seq->Kit.Count(), 17);
    for (int i = 0; i < seq->Kit.Count(); ++i)
        EXPECT_EQ(&seq->Kit.EntryAt(i), entries[static_cast<std::size_t>(i)]) << i;
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(pan(i), 100 * i) << i;
    EXPECT_EQ(seq->Kit.FindEntry("Snare     [ ]").Volume, -500);

    click(2);
    EXPECT_EQ(seq->Panning->Position(), 300);
    import(writeKit("Good.dxg", instruments(/*reversed=*/true)));
    EXPECT_EQ(seq->Kit.EntryAt(1).Name(), "Tamb      [ ]") << "the good kit in use";
    EXPECT_EQ(pan(5), 500);
    dialogs.answers.push_back(true);  // template the current drum kit
    seq->KitMake->trigger();
    EXPECT_EQ(dialogs.errors().size(), 1u) << dialogs.errors().back();

    EXPECT_TRUE(seq->close());
    std::string pans = "0\r\n";
    for (int i = 1; i <= 16; ++i)
        pans += std::to_string(100 * i) + "\r\n";
    EXPECT_EQ(dir->read("Panning.dat"), pans);
}

// The main window finds its instruments by name: a kit stored in another order sounds each
// instrument's own sound.
TEST_F(KitList, AKitInAnotherOrderPlaysByName) {
    for (int i = 1; i <= 16; ++i)
        seq->Kit.FindEntry(instrumentEntry(i)).Pan = 0;
    import(writeKit("Reversed.dxg", instruments(/*reversed=*/true)));
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    for (int i : {1, 3, 10, 16})
        EXPECT_NEAR(playInstrument(i), level(i), 1e-4) << i;
}

}  // namespace
}  // namespace valdorin
