#pragma once
// A song rendered into one WAV file: the render command's steps and the mixer's, in the order
// the program takes them. The Render window (F11), valdorin-cli render and any other exporter
// of the whole song run these two functions; each supplies through a RenderHost only what it
// shows and asks: the save dialog, the Render window's label, the progress bar and the play
// buttons. Plain code. UI thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kits/KitFile.h"
#include "kits/SampleSlots.h"
#include "platform/FileSystem.h"
#include "playback/ChannelMutes.h"
#include "playback/CompileSong.h"
#include "render/Renderer.h"

namespace valdorin::render {

// What a render reads and where it keeps its results. The compiled song and the render
// instrument table belong to the caller: the main window holds them in MainPlay and
// RenderInstruments, where Stop and Clear List reach the song while the mixer runs.
struct RenderJob {
    std::filesystem::path programDirectory;
    const kits::TWaveCollection& kit;
    // The sample slots; nullptr before the sample importer exists, when every slot is empty.
    const kits::SampleSlots* sampleSlots = nullptr;
    // The play list and its selected entry: the render starts there (at the first without one).
    std::vector<std::string> playList;
    int selected = -1;
    std::vector<std::string>& compiled;
    std::vector<int>& instruments;
    // The channels mute and solo silence are rendered as if their cells were empty.
    playback::ChannelMutes mutes{};
};

// How a caller takes part in a render. The MixObserver side follows the mixing: the progress
// bar, the label and Stop.
class RenderHost : public MixObserver {
  public:
    // Render command, step 1: both play buttons are disabled.
    virtual void renderStarted() {}
    // Render command, step 6: Compile song from the start entry, appended to job.compiled. By
    // default through a grid of its own, showing nothing; the main window compiles into its
    // grid and controls as Play Song does.
    virtual void compileSong(const RenderJob& job);
    // Mixer, step 1: the file the render is saved to; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> chooseOutput() = 0;
    // What may stand at the chosen file: the command line's tool may name a pipe or a device.
    virtual fs::SaveTarget outputTarget() const { return fs::SaveTarget::Document; }
    // Stems: chooseOutput names a folder, and each used instrument's pass is saved there alone
    // as a file of its own (stemFileName) instead of the one mixed file.
    virtual bool rendersStems() const { return false; }
    // Mixer, steps 2 to 5: mixing is about to begin over lineCount lines of the compiled song:
    // the Render window and the progress bar show. The mixer has read the compiled song by then
    // and reads it no more: a host that has no other use for it may empty it.
    virtual void mixStarted(int lineCount) {}
    // Interrupted render: the progress bar goes back to 0 and hides before the save.
    virtual void mixInterrupted() {}
    // Mixer, step 9, and every other way a render ends (an empty play list, a cancelled dialog,
    // Stop, an error): the Render window hides, the progress bar goes back to 0 and hides, and
    // both play buttons are enabled again. Must not raise.
    virtual void renderEnded() {}
};

// A render holds the program directory's work files ("work1.tmp" and the temp sound files)
// under a lock for its whole run: a second render in the same directory, from this program
// or another, raises "Another render is using this program directory" before it touches them.
//
// The render command: every sound the song may use goes into the temp directory, the play list
// is compiled, the cells of the silenced channels are emptied, and the mixer makes the output
// file of it. An empty play list ends the render at
// once. Raises the errors of the kit export, the sample export and Compile song (RenderFiles.h,
// playback/CompileSong.h) and those of the mixer; however it ends, the host hears renderEnded
// and the compiled song is left empty.
void renderSong(const RenderJob& job, RenderHost& host);

// The mixer: asks for the output file, mixes the compiled song with the instruments of the
// render instrument table into the work file "work1.tmp" and saves it to the chosen file.
// For stems, each instrument in turn is mixed alone into the emptied work file, with the same
// arithmetic, and saved, silence added to the full render's length; the stems add up to the
// full render wherever it did not clip.
// Raises the lock's error (above), the errors of the work file, the mixing (Renderer.h) and the
// save; however it ends, the host hears renderEnded and the compiled song is left empty.
void mixRender(const RenderJob& job, RenderHost& host);

// The file of an instrument's stem: its instrument list position in two digits and its
// instrument list entry without the volume brackets and blanks: "01-Kick.wav",
// "02-ShortKick.wav", "17-Sample1.wav".
std::string stemFileName(int position);

// What the mixer takes from the kit's pans and the sample slots.
MixSettings mixSettings(const RenderJob& job);

}  // namespace valdorin::render
