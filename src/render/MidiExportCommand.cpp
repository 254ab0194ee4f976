// Handlers of the main window (TSequence): File > "Export song to MIDI file...", the play list
// from its selected entry, compiled as the renderer compiles it, saved as a Standard MIDI File.

#include "core/Sequencer.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "render/MidiExport.h"

namespace valdorin {

void TSequence::ExportMidi1Click() {
    // Compiled before the dialog, so a missing pattern is reported before a file is asked for.
    std::vector<std::string> compiled = render::compilePlayList(
        fs::pathFromText(ProgramDirectory), SongList->Items(), SongList->ItemIndex());
    if (compiled.empty())
        return;
    // The channels mute and solo silence have no notes, as they have no sound.
    playback::silenceChannels(compiled, Mutes);
    MidiDialog.title = "Export song to MIDI file";
    MidiDialog.filter = "MIDI files (*.mid)|*.mid;*.MID|All files (*.*)|*.*";
    MidiDialog.defaultExt = ".mid";
    MidiDialog.directory = ProgramDirectory;
    MidiDialog.overwritePrompt = true;
    const auto chosen = platform::dialogs().saveFile(MidiDialog);
    if (!chosen)
        return;
    render::WriteSongMidi(compiled, fs::pathFromText(*chosen));
}

}  // namespace valdorin
