// Handlers of the main window (TSequence) for the drum kit: importing a kit file, the Kit List
// and the kit maker.

#include "core/InstrumentList.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/KitLibrary.h"
#include "kits/Kit_Listing.h"
#include "kits/MakeKit.h"
#include "platform/FileSystem.h"

namespace valdorin {

void TSequence::SoundLibrary1Click() {
    // Drum Kit Library import, step 1.
    OpenDialog2.directory = ProgramDirectory;
    const auto chosen = platform::dialogs().openFile(OpenDialog2);
    // Drum Kit Library import, step 2.
    if (!chosen || !kits::isKitFileChoice(*chosen))
        return;
    // Drum Kit Library import, step 3.
    const kits::NotedLevels levels = kits::noteInstrumentLevels(Kit);
    // 4, 5. The file is read into a kit of its own and its instruments take the noted levels
    // there; it replaces the kit in use only when it was read whole and holds all sixteen, so a
    // failed import leaves the kit, its levels and its pans as they were.
    kits::TWaveCollection imported;
    kits::readImportedKit(imported, fs::pathFromText(*chosen), levels);
    kits::takeEntries(Kit, imported);
    DXWaveList1->Prepare();
}

void TSequence::KitList1Click() {
    if (TKit_List* list = windows().Kit_List)
        list->show();
}

void TSequence::KitMakeClick() {
    TMakit* maker = windows().Makit;
    if (!maker)
        return;
    // Kit Maker command, step 1.
    maker->show();
    maker->raise();
    // Kit Maker command, step 2.
    TemplateFlag = true;
    // Kit Maker command, step 3.
    if (!platform::dialogs().askYesNo("Question", "Do you wish to template the current drum kit?"))
        TemplateFlag = false;
    // Kit Maker command, step 4.
    maker->PrepareKit();
}

}  // namespace valdorin
