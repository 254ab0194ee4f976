// Handlers of the main window (TSequence): the render command. Every sound the song may use
// goes into the temp directory, the play list is compiled as Play Song compiles it, and the
// mixer of the Render window makes one WAV file of it, all through the render's steps in
// render/SongRender.h. UI thread only.

#include "core/Sequencer.h"
#include "core/Windows.h"
#include "platform/Dialogs.h"
#include "render/SongRender.h"
#include "render/Unit1.h"

namespace valdorin {

namespace {

// The render command, for one file or for stems.
void renderCommand(TSequence& seq, bool stems) {
    // The render lets window messages through while it mixes, and the song timer walks the same
    // compiled song a render builds: neither may be under way.
    if (seq.Rendering) {
        platform::dialogs().notice("Render", "A song is being rendered already.");
        return;
    }
    if (seq.DXTimer1.Enabled()) {
        platform::dialogs().notice("Render",
                                   "A song is playing. Stop it before rendering the song.");
        return;
    }
    // A song that has just ended may still have its last steps queued in the sound platform.
    seq.DXTimer1.DropQueuedSounds();
    seq.Rendering = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{seq.Rendering};

    // The line buffer starts empty, as for every command.
    seq.MusicPad.clear();
    WindowRender host(seq, *windows().Form1, stems);
    render::renderSong(WindowRender::job(seq), host);
}

}  // namespace

void TSequence::RendorClick() {
    renderCommand(*this, false);
}

void TSequence::RenderStems1Click() {
    renderCommand(*this, true);
}

}  // namespace valdorin
