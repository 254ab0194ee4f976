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

void TSequence::RendorClick() {
    // The render lets window messages through while it mixes, and the song timer walks the same
    // compiled song a render builds: neither may be under way.
    if (Rendering) {
        platform::dialogs().notice("Render", "A song is being rendered already.");
        return;
    }
    if (DXTimer1.Enabled()) {
        platform::dialogs().notice("Render",
                                   "A song is playing. Stop it before rendering the song.");
        return;
    }
    // A song that has just ended may still have its last steps queued in the sound platform.
    DXTimer1.DropQueuedSounds();
    Rendering = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{Rendering};

    // The line buffer starts empty, as for every command.
    MusicPad.clear();
    WindowRender host(*this, *windows().Form1);
    render::renderSong(WindowRender::job(*this), host);
}

}  // namespace valdorin
