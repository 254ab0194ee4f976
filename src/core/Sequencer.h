#pragma once
// The main window: the pattern grid, the instrument chooser, tempo and time signature, the
// pattern library and the play list, the drum kit and the two playback timers.
//
// Handlers are named after their control and event and read as the program's steps; the rules
// they follow live in plain code (core/, song/, playback/, kits/). The handlers of one area are
// defined in that area's folder: tempo in core/SequencerTempo.cpp, playback in
// playback/PatternPlayback.cpp and playback/SongPlayback.cpp, editing in song/Editing.cpp,
// pattern files in song/PatternLibrary.cpp, the play list and songs in song/SongCommands.cpp,
// drum kits in kits/SequencerKits.cpp. UI thread only.

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GridTable.h"
#include "core/PanFile.h"
#include "kits/KitFile.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/WaveList.h"
#include "playback/ChannelMutes.h"
#include "playback/CompileSong.h"
#include "playback/Playhead.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace valdorin {

namespace platform {
class MidiInput;
struct MidiNote;
class TListBox;
class TTrackBar;
}  // namespace platform
namespace kits {
class SampleSlots;
class SlotView;
}  // namespace kits

class TStringGrid;
class TAudioOutput;
class WorkHistory;

class TSequence : public QMainWindow {
    Q_OBJECT
  public:
    // The main window's caption at start-up and after New Song.
    static constexpr const char* kCaption = "Valdorin Pro v5.0";
    // The caption built from a song title: this prefix, then the title.
    static constexpr const char* kTitledCaption = "Valdorin Pro v4.0 - ";

    explicit TSequence(QWidget* parent = nullptr);
    ~TSequence() override;

    // ---- state (in the order the window holds it) ----
    std::string ScratchName;  // pattern name taken by Save Pattern
    std::string StopRequest;  // "Stop" after Stop or Clear List
    int InitialLength = 16;
    int InitialBeatLength = 4;
    int SavedGlobalTempo = 60;  // the tempo value the user last chose on the bar
    double Tempo = 60;
    int StepInterval = 120;        // milliseconds
    int OutputSampleRate = 44200;  // of the primary format (44200, not 44100)
    int OutputSampleBits = 16;
    int SongPosition = 0;          // index of the next compiled-song line
    int PlayingLength = 0;         // pattern length taken by Play Pattern
    int PatternRow = 0;            // grid row the pattern timer plays next
    int PatternPass = 0;           // passes of the pattern so far, counting from 1
    std::string ProgramDirectory;  // the current directory at start-up (program text)
    bool TemplateFlag = false;
    // The render instrument table: the instrument list positions the compiled song uses, in
    // increasing order, every one of them (not only 24).
    std::vector<int> RenderInstruments;
    int CellJump = 0;  // rows the cursor moves after a typed volume digit
    // The pans read from the pan file at start-up, kept for instruments a later kit lacks.
    Pans StartupPans{};
    // Mute and solo of the six channels: all off at start, kept in the undo history and the
    // recovery copy, never in pattern or song files.
    playback::ChannelMutes Mutes;

    // ---- data behind hidden controls ----
    GridTable Grid;                     // the table behind StringGrid1
    std::vector<std::string> MusicPad;  // the line buffer of file commands
    std::vector<std::string> MainPlay;  // the compiled song
    kits::TWaveCollection Kit;          // the drum kit played by DXWaveList1

    // ---- controls ----
    QLabel* Image1 = nullptr;  // the skin picture behind everything
    QLabel* Image3 = nullptr;
    platform::TListBox* MusicLib = nullptr;
    QToolButton* LibBin = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    platform::TListBox* SongList = nullptr;
    QToolButton* UpDown1Up = nullptr;    // the top arrow of UpDown1
    QToolButton* UpDown1Down = nullptr;  // the bottom arrow of UpDown1
    QToolButton* SongBin = nullptr;
    QCheckBox* Noend = nullptr;
    QToolButton* Rendor = nullptr;
    QToolButton* BitBtn10 = nullptr;
    QToolButton* BitBtn12 = nullptr;
    QToolButton* BitBtn11 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    platform::TTrackBar* Panning = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QPushButton* BitBtn9 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QToolButton* BitBtn4 = nullptr;
    QCheckBox* endless = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* TimeBar = nullptr;
    QLineEdit* Edit4 = nullptr;
    QToolButton* BitBtn13 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QToolButton* BitBtn6 = nullptr;
    QToolButton* BitBtn7 = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    QSpinBox* Loop = nullptr;
    platform::TTrackBar* Delay = nullptr;
    QLabel* Label6 = nullptr;  // the BPM display
    QCheckBox* Global = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The M and S toggles above the grid's channel columns; channel c is element c - 1.
    std::array<QToolButton*, GridTable::kChannels> MuteButtons{};
    std::array<QToolButton*, GridTable::kChannels> SoloButtons{};

    // ---- menu entries ----
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* New_Song = nullptr;
    QAction* OpenSong1 = nullptr;
    QAction* SaveSong1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Render1 = nullptr;
    QAction* RenderStems1 = nullptr;  // "Render stems to a folder..."
    QAction* ExportMidi1 = nullptr;
    QAction* ClearPattern1 = nullptr;
    QAction* ClearList1 = nullptr;
    QAction* UpdateTime1 = nullptr;
    QAction* Insertinstrument1 = nullptr;
    QAction* KitList1 = nullptr;
    QAction* KitMake = nullptr;
    QAction* SoundLibrary1 = nullptr;
    QAction* CellJump1 = nullptr;
    QAction* PlayPattern1 = nullptr;
    QAction* PlaySong1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* PlayInstrument1 = nullptr;
    QAction* HelpContents1 = nullptr;

    // ---- file dialogs ----
    platform::FileDialogSpec OpenDialog1;  // songs
    platform::FileDialogSpec SaveDialog1;
    platform::FileDialogSpec OpenDialog2;  // kits
    platform::FileDialogSpec MidiDialog;   // MIDI export

    // ---- sound and timers ----
    platform::DXTimer DXTimer1;  // the song timer
    platform::DXTimer DXTimer2;  // the pattern timer
    audio::SoundDevice DXSound1;
    std::unique_ptr<audio::WaveList> DXWaveList1;

    // The sample slots, owned by the sample importer window; set when that window exists.
    kits::SampleSlots* Slots = nullptr;
    // What the slots' windows show of them (picker captions, importer controls); set with Slots.
    kits::SlotView* SlotWindows = nullptr;

    // Undo, redo and the recovery copy of the work (song/WorkHistory.h).
    std::unique_ptr<WorkHistory> History;

    // ---- start-up, close, resize (core/Sequencer.cpp) ----
    void FormCreate();
    // Writes the pan file; false when the close must be abandoned.
    bool FormClose();
    void FormResize();
    void Exit1Click();
    void DXSound1Initialize();
    void HelpContentsClick();

    // ---- tempo and time signature (core/SequencerTempo.cpp) ----
    void TempoRefresh();
    void DelayChange();
    void TimeBarChange();
    void BitBtn13Click();  // Update Time
    void LoopChange();

    // ---- pattern playback (playback/PatternPlayback.cpp) ----
    void BitBtn3Click();  // Play Pattern
    void DXTimer2Timer();
    // Sounds one cell text of a channel (1 to 6): a kit instrument at its volume step, or a
    // sample slot restarted; nothing when mute and solo silence the channel.
    void CellTrigger(int channel, const std::string& text);
    void BitBtn4Click();   // Stop
    void BitBtn10Click();  // Clear List
    void BitBtn11Click();  // Play Instrument
    void SetPlayButtonsEnabled(bool on);
    // An undecodable cell text was reported during this playback; each play command clears it,
    // so that a bad cell is reported once and not at every pass.
    bool CellErrorReported = false;

    // ---- mute, solo and the playhead (playback/PlaybackView.cpp) ----
    void MuteClick(int channel);
    void SoloClick(int channel);
    // The toggles show Mutes.
    void ShowMutes();
    // A tick records the step it plays at its nominal time; the end of a playback records the
    // moment after its last step.
    void RecordStep(playback::PlayPosition position);
    void RecordEnd(int intervalMs);
    // Marks the step heard at `heard`: the grid row in pattern playback, the play list entry
    // and the status line in song playback; the marks go when the end is heard.
    void ShowPlayhead(playback::PlayClock::time_point heard);
    void ClearPlayhead();
    playback::PlayheadQueue PlayheadSteps;
    // The pattern step being heard (its row, pass and nominal time), while a pattern plays.
    std::optional<playback::PlayPosition> HeardStep;
    // The blocks of the compiled song, for the song step a line stands at.
    std::vector<playback::SongBlock> SongBlocks;
    platform::DXTimer PlayheadTimer;  // the display refresh
    static constexpr int kPlayheadRefreshMs = 30;

    // ---- editing (song/Editing.cpp) ----
    void StringGrid1MouseUp(Qt::MouseButton button);
    void SampleVolume(int column, int row);
    void FormKeyPress(char key);
    bool StringGrid1KeyDown(int key);
    void Insertinstrument1Click();
    void ComboBox1Change();
    void PanningChange();
    void CellJump1Click();
    void BitBtn7Click();  // Clear Pattern
    void Edit2Change();
    void Edit3Change();

    // ---- pattern files and the library (song/PatternLibrary.cpp) ----
    void BitBtn6Click();  // Save Pattern
    void SongListMouseDown(Qt::MouseButton button);
    void MusicLibDblClick();
    void BitBtn2Click();  // Remove from play list
    void LibBinClick();   // Delete pattern
    // Adds a name to the library in its sorted place.
    void AddToLibrary(const std::string& name);

    // ---- rendering (render/RenderCommand.cpp) ----
    void RendorClick();
    // The render command with the stems choice: the save step asks for a folder, which takes
    // one WAV file per used instrument.
    void RenderStems1Click();
    // True from the render command's start until the mixer ends: the render lets window
    // messages through, and a second render must not start inside it.
    bool Rendering = false;

    // ---- song export (render/MidiExportCommand.cpp) ----
    void ExportMidi1Click();

    // ---- the play list and song files (song/SongCommands.cpp) ----
    void UpDown1Click(bool up);  // true: Move up (the top arrow); false: Move down
    void SongBinClick();         // Delete marked
    void BitBtn8Click();         // Open Song
    void BitBtn9Click();         // Save Song
    void New_SongClick();

    // ---- song playback (playback/SongPlayback.cpp) ----
    void BitBtn12Click();  // Play Song
    void DXTimer1Timer();
    // Compiles the play list from the selected entry into MainPlay, the window following each
    // pattern; then selects the entry before the start, applies Global and resets the song
    // position and the stop request. Raises where a pattern fails, MainPlay keeping its lines.
    playback::CompileResult CompileSong();
    // The song is at its end: again from its first line with the song loop, otherwise over.
    void EndSong();

    // ---- drum kits (kits/SequencerKits.cpp) ----
    void SoundLibrary1Click();  // Import > Drum Kit Library
    void KitList1Click();
    void KitMakeClick();

    // ---- notes from a MIDI pad or keyboard (playback/LivePlayback.cpp) ----
    QCheckBox* Record = nullptr;  // "Record", beside the play buttons
    QMenu* MidiInput1 = nullptr;  // Options > MIDI Input
    std::unique_ptr<platform::MidiInput> Midi;
    std::string MidiUnavailable;  // why there is no MIDI input, for the menu
    // Opens the MIDI input at start-up and listens to the source the user chose last (all of
    // them at first). Without a sequencer the program goes on as before, saying nothing.
    void StartMidiInput();
    // Fills Options > MIDI Input with the sources there are now.
    void MidiInput1Show();
    // Listens to one source, or to all with nullopt, and remembers the choice.
    void MidiSourceClick(const std::optional<std::string>& source);
    // A note-on, on the UI thread: sounds it, shows it in the status line and, while a
    // pattern plays with Record ticked, writes it into the grid.
    void MidiNoteOn(const platform::MidiNote& note);
    // Writes a played instrument into the step row nearest to the moment `heard` (the
    // output's heardNow() when the note came); the notes of one pass of the pattern are one
    // undo step.
    void RecordLiveNote(int position, int velocity, playback::PlayClock::time_point heard);
    // Sounds a note through the kit and the sample slots as a cell trigger does
    // (playback/PatternPlayback.cpp); the position played, or 0.
    int PlayNote(int note, int velocity);

    // ---- the sound output (app/AudioOutputWindow.cpp) ----
    QAction* AudioOutput1 = nullptr;            // Options > Audio Output...
    TAudioOutput* AudioOutputWindow = nullptr;  // made when first opened
    void AudioOutput1Click();
    // From the window's creation on, the notices of the sound output (a chosen device that is
    // not there, one that stopped) come into the status line.
    void WatchAudioOutput();
    void ShowOutputNotices();

    // Text of the instrument chooser as program text.
    std::string ChooserText() const;
    void SetChooserText(const std::string& text);

  signals:
    // The main window has closed: the program ends.
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void createControls();
    void createMenu();
};

}  // namespace valdorin
