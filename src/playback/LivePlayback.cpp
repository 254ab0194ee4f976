// Handlers of the main window (TSequence) for notes played in from a MIDI pad or keyboard:
// the MIDI input, Options > MIDI Input and recording into the playing pattern. UI thread only.

#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QMetaObject>
#include <QStatusBar>

#include <chrono>

#include "core/Sequencer.h"
#include "platform/Controls.h"
#include "platform/MidiInput.h"
#include "platform/Settings.h"
#include "platform/audio/AudioOutput.h"
#include "playback/LivePlay.h"
#include "song/WorkHistory.h"

namespace valdorin {

namespace {
constexpr const char* kMidiSetting = "midi/input";
constexpr const char* kAllSources = "All";
}  // namespace

void TSequence::StartMidiInput() {
    // Notes come on the input's thread; they are handled here, in the order they came. A note
    // still queued when the window goes is dropped with it.
    Midi = platform::MidiInput::open(
        [this](const platform::MidiNote& note) {
            QMetaObject::invokeMethod(
                this, [this, note] { MidiNoteOn(note); }, Qt::QueuedConnection);
        },
        &MidiUnavailable);
    if (!Midi)
        return;
    const std::string chosen = platform::userSetting(kMidiSetting).value_or(kAllSources);
    Midi->listenTo(chosen == kAllSources ? std::nullopt : std::optional(chosen));
}

void TSequence::MidiInput1Show() {
    MidiInput1->clear();
    if (!Midi) {
        MidiInput1->addAction(platform::qtText(MidiUnavailable))->setEnabled(false);
        return;
    }
    const std::string chosen = platform::userSetting(kMidiSetting).value_or(kAllSources);
    auto* group = new QActionGroup(MidiInput1);
    const auto add = [&](const std::string& caption, const std::optional<std::string>& source) {
        QAction* a = MidiInput1->addAction(platform::qtText(caption));
        a->setCheckable(true);
        a->setChecked(source.value_or(kAllSources) == chosen);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, source] { MidiSourceClick(source); });
    };
    add("All sources", std::nullopt);
    MidiInput1->addSeparator();
    const std::vector<platform::MidiSource> sources = Midi->sources();
    for (const platform::MidiSource& s : sources)
        add(s.name + "  (" + s.address + ")", s.name);
    if (sources.empty())
        MidiInput1->addAction("No MIDI sources are connected")->setEnabled(false);
    MidiInput1->addSeparator();
    MidiInput1
        ->addAction(platform::qtText("This program's port: Valdorin (" + Midi->address() + ")"))
        ->setEnabled(false);
}

void TSequence::MidiSourceClick(const std::optional<std::string>& source) {
    if (!Midi)
        return;
    if (!Midi->listenTo(source)) {
        platform::dialogs().error("The MIDI source " + source.value_or("") + " is gone");
        return;
    }
    try {
        platform::setUserSetting(kMidiSetting, source.value_or(kAllSources));
    } catch (const std::exception& e) {
        statusBar()->showMessage(
            platform::qtText("The MIDI input is not remembered: " + std::string(e.what())));
    }
}

void TSequence::MidiNoteOn(const platform::MidiNote& note) {
    const int position = PlayNote(note.note, note.velocity);
    statusBar()->showMessage(
        platform::qtText(playback::liveNoteText(note.channel, note.note, note.velocity, position)));
    if (position > 0 && Record->isChecked() && DXTimer2.Enabled())
        RecordLiveNote(position, note.velocity, audio::heardNow());
}

void TSequence::RecordLiveNote(int position, int velocity, playback::PlayClock::time_point heard) {
    // The step heard at that very moment, not the last one the display refreshed.
    ShowPlayhead(heard);
    if (!HeardStep)
        return;  // before the first step sounds there is no step to be near
    const double since =
        std::chrono::duration<double, std::milli>(heard - HeardStep->nominal).count();
    const int row = playback::nearestStepRow(HeardStep->row, since, StepInterval, PlayingLength,
                                             endless->isChecked());
    // A note that belongs to the next pass's first row is that pass's.
    const int pass = HeardStep->loop + (row < HeardStep->row ? 1 : 0);
    const UndoStep step(*this, "Record", Reacting::Recording, pass);
    playback::recordNote(Grid, row, position, velocity);
}

}  // namespace valdorin
