#pragma once
// Undo and redo of the main window's work, and the recovery copy that lets that work survive
// a crash. UI thread only.
//
// Every command that changes the work (the grid, the pattern name, the tempo, the loop count,
// the play list, the song title) opens an UndoStep at its start:
//
//     const UndoStep step(*this, "Clear Pattern");
//
// When the outermost step of a command ends, the work is compared with what it was; a change
// becomes one entry of the history, however many cells it touched. Commands run from inside
// another (the loop box's change command run by Clear Pattern) belong to the outer one.
//
// The history keeps at most kUndoLimit steps; the oldest go first. Each step holds the work
// before and after it, and neighbouring steps share the value they have in common, so the
// history holds at most 2 x kUndoLimit + 1 copies of the work whatever the session's length: for
// a 64-step pattern (some 470 short texts) about 3 MB at the very most.
//
// Within about a second of a change the work goes to the recovery copy in the temp directory,
// written by a thread of its own so that a slow disk never delays a playback step. A clean
// exit removes the copy; at the next start a copy left behind is offered back.
//
// The history also knows what of the work no file holds yet: Save Pattern and Load pattern
// mark the pattern side of the work saved, Save Song and Open Song the song side
// (song::WorkSide), and each the sample slots its file holds. Work that some file holds needs
// no copy, and the program asks before it quits with work that none holds.
//
// The recovery copy holds the sample slots too. They change in the sample importer, whose
// commands are not the main window's: the history looks at them once a recovery delay.

#include <QObject>
#include <QTimer>
#include <QUndoStack>

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string>

#include "core/InstrumentList.h"
#include "platform/BackgroundWriter.h"
#include "song/WorkState.h"

namespace valdorin {

class TSequence;

// A command that runs because a control has already changed: the value it reacts to is taken
// from before the change, and its steps follow each other into one (typing a name, dragging
// the tempo bar).
// Notes recorded from MIDI during one pass of the playing pattern are one step too (Recording,
// with the pass as the step's group).
enum class Reacting { None, PatternName, Tempo, LoopCount, SongTitle, Recording };

class WorkHistory : public QObject {
    Q_OBJECT
  public:
    static constexpr int kUndoLimit = 100;
    static constexpr int kRecoveryDelayMs = 1000;
    static constexpr const char* kRestoreQuestion =
        "Restore the work that was not saved when Valdorin last ended?";
    static constexpr const char* kDamagedNotice =
        "The work kept from the last session was damaged and has been discarded.";
    static constexpr const char* kQuitQuestion = "Quit and lose the changes that were not saved?";
    static constexpr const char* kDirectoryInUse =
        "Another Valdorin is using this program directory: this window keeps no copy of its "
        "unsaved work for a crash.";
    static constexpr const char* kCopyNotWritten = "The recovery copy cannot be written: ";
    // Heads the error box that names the recovered slots whose files could not be opened.
    static constexpr const char* kMissingSamples =
        "These samples of the recovered work could not be opened; their slots stay silent:";

    // Sample slot s is bit s - 1.
    using SlotSet = std::bitset<kSampleSlots>;
    static SlotSet firstSlots(int count);

    explicit WorkHistory(TSequence& seq);
    ~WorkHistory() override;

    QUndoStack& Stack() { return stack_; }

    // The work as the main window shows it, and the work put back into the window.
    song::WorkState Capture() const;
    void Apply(const song::WorkState& state);

    // From now on commands are recorded; the work as it stands is the unchanged work. Creates
    // the temp directory when it is missing and takes the program directory's recovery lock:
    // while another window holds it, this one keeps no copy and offers none back.
    void Begin();
    // At start-up, once the main window is up: offers back the work a copy holds, or says
    // that the copy was damaged. Recovery copies are written only after this.
    void OfferRecovery();
    // The program ends cleanly: no copy stays behind.
    void EndCleanly();
    // The program ends without the user's close (the desktop ended the session, or the
    // application quit without closing the main window): the copy is brought up to date and
    // stays, so that the next start offers the work back.
    void EndKeepingCopy();
    // The desktop ends the session (a logout): the copy is written at once, and the close that
    // follows asks nothing and keeps it. A logout that another program cancels leaves this
    // set: a later exit then keeps the copy too, so nothing is lost.
    void SessionEnds();
    bool SessionEnding() const { return sessionEnding_; }

    // The command in progress has written that side of the work to a file or read it from one
    // (Save Pattern, Load pattern and the song compiling of Play Song and Render; Save Song and
    // Open Song): when it ends, the side counts as saved.
    void MarkSaved(song::WorkSide side);
    // The command in progress changes that side only by naming what a file holds (Save Pattern
    // adds the pattern it saved to the play list): a side that was saved before it stays saved.
    void KeepSaved(song::WorkSide side);
    // The command in progress has written these slots to a file or read them from one: as
    // they stand now, they count as saved.
    void MarkSlotsSaved(SlotSet marked);
    // The work holds changes that no pattern or song file has.
    bool HasUnsavedWork() const;

    fs::Path RecoveryPath() const;
    // False while another Valdorin keeps the program directory's recovery copy.
    bool KeepsCopy() const { return writer_ != nullptr; }
    // Writes the copy at once, if a change is waiting for it, and waits for the disk.
    void FlushRecovery();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class UndoStep;
    friend class WorkStep;
    using Shared = std::shared_ptr<const song::WorkState>;

    Shared share(song::WorkState state);
    Shared stateBefore(Reacting reacting);
    void record(const QString& text, Reacting reacting, int group, Shared before) noexcept;
    // Applies the marks of the command that went from `before` to `after`; true when a side
    // was marked saved.
    bool settleSaved(const song::WorkState& before, const song::WorkState& after);
    void scheduleRecovery();
    void writeRecovery();
    // The sample slots as they stand; none without the sample importer.
    std::vector<kits::SlotState> currentSlots() const;
    void watchSlots();
    // Says once, in the status line and in a notice, that the copy cannot be kept.
    void reportCopyFailure(const std::string& message);

    TSequence& seq_;
    QUndoStack stack_;
    QTimer recoveryTimer_;
    QTimer slotWatch_;
    std::vector<kits::SlotState> slotsSeen_;  // the slots the copy was last written for
    std::optional<fs::FileLock> recoveryLock_;
    std::unique_ptr<fs::BackgroundWriter> writer_;
    std::string beginProblem_;  // why Begin could not set up the copy, said by OfferRecovery
    Shared last_;               // the work after the last recorded command or undo
    // Each side as a file last held it: the work at the start, then as marked.
    song::WorkState saved_;
    // Marks of the command in progress, by side.
    std::array<bool, 2> markSaved_{};
    std::array<bool, 2> keepSaved_{};
    int depth_ = 0;
    bool recording_ = false;
    bool restoring_ = false;
    bool recoveryReady_ = false;
    bool changeWaiting_ = false;
    bool writeErrorShown_ = false;
    bool sessionEnding_ = false;
};

class UndoStep {
  public:
    // Steps of one reacting kind follow each other into one while their group is the same.
    UndoStep(TSequence& seq, const char* text, Reacting reacting = Reacting::None, int group = 0);
    ~UndoStep();
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

  private:
    WorkHistory* history_ = nullptr;  // null when this step records nothing
    bool outer_ = false;
    const char* text_;
    Reacting reacting_;
    int group_;
    std::shared_ptr<const song::WorkState> before_;
};

}  // namespace valdorin
