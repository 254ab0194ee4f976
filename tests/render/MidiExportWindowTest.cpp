// File > "Export song to MIDI file..." in the main window: the save dialog it asks, the same
// bytes as valdorin-cli song midi, the play list from its selected entry, and what it leaves
// alone.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolButton>

#include <sstream>

#include "cli/Cli.h"
#include "core/Sequencer.h"
#include "platform/Controls.h"
#include "render/MidiExport.h"
#include "render/SongFiles.h"
#include "render/WavBytes.h"
#include "support/WindowsFixture.h"

namespace valdorin::render::test {
namespace {

// Main-window fixture whose program directory holds the patterns from writeTwoPatterns plus Fill.
// Each test fills the play list, queues a save-dialog answer, triggers the export action, and then
// compares the files and the dialog stub's record.
class MidiExportWindow : public testing::WindowsFixture {
  protected:
    void prepare(testing::ProgramDir& d) override {
        writeTwoPatterns(d.path());
        // Fill is a tempo 45, one-loop pattern of one row with a Crack at digit 2 in its third
        // cell, so a file that included it would differ from the Intro-Verse bytes.
        writePattern(d.path(), "Fill", 45, 1, {{"", "", kitCell("Crack", '2')}});
    }
    void playList(const std::vector<std::string>& entries) {
        for (const auto& e : entries)
            seq->SongList->Add(e);
    }
    // Runs the menu entry with the save dialog answering path (nullopt: cancelled).
    void exportTo(std::optional<std::string> path) {
        // The answer is queued before the trigger and taken only when a save dialog appears, so an
        // answer still left in the queue shows that no dialog was asked.
        dialogs.files.push_back(std::move(path));
        seq->ExportMidi1->trigger();
    }
    // p("") gives the program directory itself, which the tests pass to the command line as --dir.
    std::string p(const std::string& name) const { return (*dir / name).string(); }
};

TEST_F(MidiExportWindow, MenuEntryAsksForAMidiFileInTheProgramDirectory) {
    // The File menu is taken to be the menu bar's first menu.
    const QMenu* file = seq->menuBar()->actions().front()->menu();
    ASSERT_TRUE(file->actions().contains(seq->ExportMidi1));
    EXPECT_EQ(seq->ExportMidi1->text().toStdString(), "Export song to MIDI file...");

    // One entry is needed, because with an empty play list the action shows no dialog at all.
    playList({"Intro"});
    exportTo(std::nullopt);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& request = dialogs.shown[0].request;
    EXPECT_EQ(dialogs.shown[0].kind, "save");
    EXPECT_EQ(request.defaultExt, ".mid");
    EXPECT_EQ(request.directory, seq->ProgramDirectory);
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_NE(request.filter.find("*.mid"), std::string::npos);
    EXPECT_TRUE(fs::listWithExtension(dir->path(), ".mid").empty()) << "cancelled: no file";
}

TEST_F(MidiExportWindow, GivesTheBytesOfTheCommandLine) {
    playList({"Intro", "Verse"});
    exportTo(p("window.mid"));
    EXPECT_TRUE(dialogs.errors().empty());

    // The command line reads the same play list from a song file in the same program directory.
    writeSong(*dir / "song.sng", {"Intro", "Verse"});
    std::ostringstream out, err;
    ASSERT_EQ(cli::run({"song", "midi", p("song.sng"), p("cli.mid"), "--dir", p("")}, out, err), 0)
        << err.str();
    EXPECT_EQ(readAll(*dir / "window.mid"), readAll(*dir / "cli.mid"));
    EXPECT_EQ(readAll(*dir / "window.mid"), SongToMidi(introVerseCompiled()));
}

// The window's toggles leave out what the command line's --mute and --solo leave out.
TEST_F(MidiExportWindow, TheToggledChannelsHaveNoNotesAsOnTheCommandLine) {
    playList({"Intro", "Verse"});
    writeSong(*dir / "song.sng", {"Intro", "Verse"});
    // Buttons count from 0 and command-line channels from 1: mute button 0 is --mute 1, and solo
    // buttons 5 and 1 are --solo 2,6.
    seq->MuteButtons[0]->click();
    seq->SoloButtons[5]->click();
    seq->SoloButtons[1]->click();
    exportTo(p("window.mid"));
    EXPECT_TRUE(dialogs.errors().empty());
    std::ostringstream out, err;
    ASSERT_EQ(cli::run({"song", "midi", p("song.sng"), p("cli.mid"), "--dir", p(""), "--mute", "1",
                        "--solo", "2,6"},
                       out, err),
              0)
        << err.str();
    EXPECT_EQ(readAll(*dir / "window.mid"), readAll(*dir / "cli.mid"));
    // The toggles must change the bytes, or the equality above would prove nothing.
    EXPECT_NE(readAll(*dir / "window.mid"), SongToMidi(introVerseCompiled()));
}

TEST_F(MidiExportWindow, StartsAtTheSelectedEntryAndLeavesTheWindowAsItWas) {
    playList({"Fill", "Intro", "Verse"});
    // Index 1 is Intro, so Fill before it stays out and the bytes equal Intro then Verse.
    seq->SongList->SetItemIndex(1);
    seq->Grid.setCell(3, 4, "Tom1      [5]");
    // These values are set or recorded so that the checks below can show the export leaves each of
    // them as it was.
    seq->MainPlay = {"//", "60", "%%%"};  // a song that is playing
    const int tempo = seq->Delay->Position();
    const int loops = seq->Loop->value();

    exportTo(p("from-intro.mid"));
    EXPECT_EQ(readAll(*dir / "from-intro.mid"), SongToMidi(introVerseCompiled()));
    EXPECT_EQ(seq->SongList->ItemIndex(), 1);
    EXPECT_EQ(seq->Grid.cell(3, 4), "Tom1      [5]");
    EXPECT_EQ(seq->MainPlay, (std::vector<std::string>{"//", "60", "%%%"}));
    EXPECT_EQ(seq->Delay->Position(), tempo);
    EXPECT_EQ(seq->Loop->value(), loops);
}

TEST_F(MidiExportWindow, FailuresGoToTheErrorBox) {
    // A missing pattern is reported before any file is asked for.
    playList({"Intro", "Gone"});
    exportTo(p("never.mid"));
    EXPECT_EQ(dialogs.errors(),
              (std::vector<std::string>{"Cannot open file " + p("Gone.pat") + "\n" + p("Gone.pat") +
                                        ": No such file or directory"}));
    // The queued answer is still there, because the pattern is read before the save dialog.
    EXPECT_EQ(dialogs.files.size(), 1u) << "no save dialog";
    // Both lists are cleared so that the next export's answer is the only one queued and its
    // errors are checked on their own.
    dialogs.files.clear();
    dialogs.shown.clear();

    // Removing Gone leaves only Intro, so the failure now comes from the missing no-dir directory.
    seq->SongList->Delete(1);
    exportTo(p("no-dir/out.mid"));
    EXPECT_EQ(dialogs.errors(),
              (std::vector<std::string>{"Cannot create file " + p("no-dir/out.mid") + "\n" +
                                        p("no-dir/out.mid") + ": No such file or directory"}));
}

TEST_F(MidiExportWindow, EmptyPlayListDoesNothing) {
    exportTo(p("out.mid"));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(*dir / "out.mid"));
}

}  // namespace
}  // namespace valdorin::render::test
