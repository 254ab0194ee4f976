// Handlers of the main window (TSequence) for what playback sounds and shows: the mute and
// solo toggles of the six channels, and the playhead, the step being heard. UI thread only.
//
// Ticks may be delivered ahead of the moment their sounds are heard, so a tick only records
// its step with its nominal time; the display refresh shows the latest step heard by now.

#include <QStatusBar>
#include <QToolButton>

#include "core/Sequencer.h"
#include "core/StringGrid.h"
#include "platform/Controls.h"
#include "platform/audio/AudioOutput.h"
#include "song/WorkHistory.h"

namespace valdorin {

void TSequence::MuteClick(int channel) {
    const UndoStep step(*this, "Mute");
    const auto i = static_cast<std::size_t>(channel - 1);
    Mutes.mute.at(i) = !Mutes.mute.at(i);
    ShowMutes();
}

void TSequence::SoloClick(int channel) {
    const UndoStep step(*this, "Solo");
    const auto i = static_cast<std::size_t>(channel - 1);
    Mutes.solo.at(i) = !Mutes.solo.at(i);
    ShowMutes();
}

void TSequence::ShowMutes() {
    for (std::size_t i = 0; i < MuteButtons.size(); ++i) {
        MuteButtons[i]->setChecked(Mutes.mute[i]);
        SoloButtons[i]->setChecked(Mutes.solo[i]);
    }
}

void TSequence::RecordStep(playback::PlayPosition position) {
    position.nominal = audio::currentTickStamp().value_or(audio::Clock::now());
    PlayheadSteps.record(std::move(position));
    if (!PlayheadTimer.Enabled()) {
        PlayheadTimer.SetInterval(kPlayheadRefreshMs);
        PlayheadTimer.SetEnabled(true);
    }
}

void TSequence::RecordEnd(int intervalMs) {
    playback::PlayPosition end;
    end.end = true;
    end.nominal = audio::currentTickStamp().value_or(audio::Clock::now()) +
                  std::chrono::milliseconds(intervalMs);
    PlayheadSteps.record(end);
}

void TSequence::ShowPlayhead(playback::PlayClock::time_point heard) {
    const std::optional<playback::PlayPosition> shown = PlayheadSteps.takeHeard(heard);
    if (!shown)
        return;
    if (shown->end) {
        ClearPlayhead();
    } else if (shown->row >= 0) {
        StringGrid1->SetPlayRow(shown->row);
        HeardStep = shown;
    } else {
        // Repainted only where something changed: the refresh runs beside the step ticks.
        if (SongList->Marked() != shown->entry)
            SongList->SetMarked(shown->entry);
        const QString status = platform::qtText(playback::songStatusText(*shown));
        if (statusBar()->currentMessage() != status)
            statusBar()->showMessage(status);
    }
}

void TSequence::ClearPlayhead() {
    PlayheadSteps.clear();
    HeardStep.reset();
    PlayheadTimer.SetEnabled(false);
    StringGrid1->SetPlayRow(-1);
    if (SongList->Marked() >= 0) {
        SongList->SetMarked(-1);
        statusBar()->clearMessage();
    }
}

}  // namespace valdorin
