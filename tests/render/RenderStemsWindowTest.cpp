// Render stems in the windows: the save step asks for a folder, which takes one WAV file per
// used instrument.

#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

#include "RenderOracle.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "platform/FileSystem.h"
#include "render/RenderFiles.h"
#include "render/Renderer.h"
#include "render/Unit1.h"
#include "support/WindowsFixture.h"

namespace valdorin {
namespace {

using render::test::CompiledSong;
using render::test::framesOf;
using render::test::kitCell;
using render::test::readAll;
using render::test::testSound;
using render::test::writeAll;
using Row = std::array<std::string, 6>;

using RenderStemsWindow = testing::WindowsFixture;

// Only kit entries 1 and 3 are written into temp, the files the mixer reads for Kick and Snare.
TEST_F(RenderStemsWindow, TheSaveStepAsksForAFolderThatTakesOneFilePerInstrument) {
    EXPECT_EQ(seq->RenderStems1->text().toStdString(), "Render stems to a folder...");
    const auto temp = dir->path() / "temp";
    std::filesystem::create_directories(temp);
    writeAll(render::kitEntryFile(temp, 1), testSound(3000, 9000, 1).wav());
    writeAll(render::kitEntryFile(temp, 3), testSound(1000, 7000, 3).wav());
    const auto song = CompiledSong{}
                          .pattern(60, {Row{kitCell("Kick", '2'), "", "", "", "", ""},
                                        Row{"", kitCell("Snare"), "", "", "", ""}})
                          .done();
    // This sets the state the render command leaves for the mixer: play buttons off, the compiled
    // song in MainPlay, and its used instruments.
    seq->SetPlayButtonsEnabled(false);
    seq->MainPlay = song;
    seq->RenderInstruments = render::usedInstruments(song);
    const auto folder = dir->path() / "stems";
    std::filesystem::create_directory(folder);
    // The queued answer to the save step is the folder, which must already exist.
    dialogs.files.push_back(fs::textFromPath(folder));
    WindowRender host(*seq, *windows().Form1, true);
    render::mixRender(WindowRender::job(*seq), host);

    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The single dialog shown must be a folder request, not the file dialog of a plain render.
    EXPECT_TRUE(dialogs.shown[0].request.folder);
    // BitBtn3 is enabled again once the stem render has ended.
    EXPECT_TRUE(seq->BitBtn3->isEnabled());
    const auto kick = readAll(folder / "01-Kick.wav");
    const auto snare = readAll(folder / "03-Snare.wav");
    // Equal sizes: each stem spans the whole song, not just its own notes.
    EXPECT_EQ(kick.size(), snare.size());
    EXPECT_FALSE(framesOf(kick).empty());
    // Exactly two files, one for each used instrument.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

}  // namespace
}  // namespace valdorin
