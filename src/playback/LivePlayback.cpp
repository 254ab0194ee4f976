// Handlers of the main window (TSequence) for notes played in from a MIDI pad or keyboard:
// the MIDI input, Options > MIDI Input and recording into the playing pattern. UI thread only.

#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QMetaObject>
#include <QStatusBar>

#include "core/Sequencer.h"
#include "platform/Controls.h"
#include "platform/MidiInput.h"
#include "platform/Settings.h"
#include "playback/LivePlay.h"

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
}

}  // namespace valdorin
