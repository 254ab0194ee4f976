#include "song/WorkHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSessionManager>
#include <QSpinBox>
#include <QStatusBar>
#include <QUndoCommand>

#include <exception>
#include <filesystem>

#include "core/ProgramFiles.h"
#include "core/Sequencer.h"
#include "core/StringGrid.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace valdorin {

using platform::programText;
using platform::qtText;
using song::WorkSide;

namespace {

std::size_t at(WorkSide side) {
    return side == WorkSide::Pattern ? 0 : 1;
}

}  // namespace

// One entry of the history: the work before and after a command.
class WorkStep : public QUndoCommand {
  public:
    WorkStep(WorkHistory& history, const QString& text, Reacting reacting, int group,
             WorkHistory::Shared before, WorkHistory::Shared after)
        : QUndoCommand(text),
          history_(history),
          reacting_(reacting),
          group_(group),
          before_(std::move(before)),
          after_(std::move(after)) {}

    // Steps of the same reacting command follow each other into one.
    int id() const override {
        constexpr int kinds = 8;
        static_assert(static_cast<int>(Reacting::Recording) < kinds);
        return reacting_ == Reacting::None
                   ? -1
                   : static_cast<int>(reacting_) + kinds * (group_ & 0xFFFFF);
    }
    bool mergeWith(const QUndoCommand* other) override {
        after_ = static_cast<const WorkStep*>(other)->after_;
        // Typed away and back again: nothing is left to undo.
        setObsolete(*after_ == *before_);
        return true;
    }
    void undo() override { history_.Apply(*before_); }
    void redo() override {
        // The first redo is the push itself, when the command has already done its work.
        if (pushed_)
            history_.Apply(*after_);
        pushed_ = true;
    }

  private:
    WorkHistory& history_;
    Reacting reacting_;
    int group_;
    WorkHistory::Shared before_;
    WorkHistory::Shared after_;
    bool pushed_ = false;
};

WorkHistory::WorkHistory(TSequence& seq) : seq_(seq) {
    stack_.setUndoLimit(kUndoLimit);
    recoveryTimer_.setSingleShot(true);
    recoveryTimer_.setInterval(kRecoveryDelayMs);
    connect(&recoveryTimer_, &QTimer::timeout, this, [this] { writeRecovery(); });
    slotWatch_.setInterval(kRecoveryDelayMs);
    connect(&slotWatch_, &QTimer::timeout, this, [this] { watchSlots(); });
    // Ctrl+Z in a text box undoes the work too: the box's own typing is part of it. (Spin
    // boxes and drop-down lists hand the key to their text box themselves.)
    for (QWidget* box : seq_.findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(box) || qobject_cast<QAbstractSpinBox*>(box) ||
            qobject_cast<QComboBox*>(box))
            box->installEventFilter(this);
#if QT_CONFIG(sessionmanager)
    // The end of the desktop session asks the program to keep its data: the recovery copy
    // keeps the work, and the next start offers it back.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { SessionEnds(); });
#endif
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { EndKeepingCopy(); });
}

WorkHistory::~WorkHistory() = default;

song::WorkState WorkHistory::Capture() const {
    song::WorkState state;
    song::takeGrid(seq_.Grid, state);
    state.patternName = programText(seq_.Edit2->text());
    state.tempo = seq_.Delay->Position();
    state.savedGlobalTempo = seq_.SavedGlobalTempo;
    state.loopCount = seq_.Loop->value();
    state.playList.reserve(static_cast<std::size_t>(seq_.SongList->Count()));
    for (int i = 0; i < seq_.SongList->Count(); ++i)
        state.playList.push_back({seq_.SongList->Item(i), seq_.SongList->Checked(i)});
    state.songTitle = programText(seq_.Edit3->text());
    state.caption = programText(seq_.windowTitle());
    state.mutes = seq_.Mutes;
    return state;
}

void WorkHistory::Apply(const song::WorkState& state) {
    {
        restoring_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{restoring_};
        // The box first: its change command writes the name cell, which the grid then sets.
        seq_.Edit2->setText(qtText(state.patternName));
        song::putGrid(state, seq_.Grid);
        seq_.StringGrid1->SetCurrent(seq_.StringGrid1->Col(), seq_.StringGrid1->Row());
        seq_.Delay->SetPosition(state.tempo);
        seq_.SavedGlobalTempo = state.savedGlobalTempo;
        seq_.TempoRefresh();
        if (seq_.Global->isChecked())
            seq_.DXTimer1.SetInterval(seq_.StepInterval);
        seq_.Loop->setValue(state.loopCount);
        const int selected = seq_.SongList->ItemIndex();
        seq_.SongList->clear();
        for (std::size_t i = 0; i < state.playList.size(); ++i) {
            seq_.SongList->Add(state.playList[i].name);
            seq_.SongList->SetChecked(static_cast<int>(i), state.playList[i].marked);
        }
        seq_.SongList->SetItemIndex(selected < seq_.SongList->Count() ? selected : -1);
        seq_.Edit3->setText(qtText(state.songTitle));
        seq_.setWindowTitle(qtText(state.caption));
        seq_.Mutes = state.mutes;
        seq_.ShowMutes();
    }
    last_ = share(Capture());
    scheduleRecovery();
}

void WorkHistory::Begin() {
    const fs::Path dir = seq_.ProgramDirectory.empty() ? std::filesystem::current_path()
                                                       : fs::pathFromText(seq_.ProgramDirectory);
    const fs::Path temp = dir / kTempDirName;
    // A program directory without its temp directory gets one: the copy lives there.
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    // Two windows in one program directory would offer back, and delete, each other's live
    // work: the first keeps the copy, a later one keeps none.
    writer_.reset();
    beginProblem_.clear();
    try {
        recoveryLock_ = fs::FileLock::tryLock(temp / kRecoveryLockFileName);
        if (recoveryLock_)
            writer_ = std::make_unique<fs::BackgroundWriter>(temp / kRecoveryFileName);
        else
            beginProblem_ = kDirectoryInUse;
    } catch (const std::exception& e) {
        beginProblem_ = kCopyNotWritten + std::string(e.what());
    }
    stack_.clear();
    last_ = share(Capture());
    saved_ = *last_;
    saved_.sampleSlots = currentSlots();
    slotsSeen_ = saved_.sampleSlots;
    recording_ = true;
}

WorkHistory::SlotSet WorkHistory::firstSlots(int count) {
    SlotSet set;
    for (int s = 1; s <= count && s <= kSampleSlots; ++s)
        set.set(static_cast<std::size_t>(s - 1));
    return set;
}

std::vector<kits::SlotState> WorkHistory::currentSlots() const {
    return seq_.Slots ? song::takeSlots(*seq_.Slots) : std::vector<kits::SlotState>();
}

void WorkHistory::watchSlots() {
    if (recording_ && currentSlots() != slotsSeen_)
        scheduleRecovery();
}

fs::Path WorkHistory::RecoveryPath() const {
    return writer_ ? writer_->path() : fs::Path();
}

void WorkHistory::OfferRecovery() {
    if (!beginProblem_.empty())
        reportCopyFailure(beginProblem_);
    if (recoveryReady_ || !writer_)
        return;
    const fs::Path path = RecoveryPath();
    if (fs::fileExists(path)) {
        std::optional<song::WorkState> saved;
        try {
            saved = song::readRecoveryFile(path);
        } catch (const std::exception&) {
            fs::removeFile(path);
            platform::dialogs().notice("Valdorin", kDamagedNotice);
        }
        if (saved) {
            if (platform::dialogs().askYesNo("Question", kRestoreQuestion)) {
                Shared before = share(Capture());
                Apply(*saved);
                std::vector<std::string> missing;
                if (seq_.Slots)
                    missing = song::putSlots(saved->sampleSlots, *seq_.Slots, seq_.SlotWindows);
                record("Restore Unsaved Work", Reacting::None, 0, std::move(before));
                if (!missing.empty()) {
                    std::string message = kMissingSamples;
                    for (const std::string& line : missing)
                        message += "\n" + line;
                    platform::dialogs().error(message);
                }
            } else {
                fs::removeFile(path);
            }
        }
    }
    recoveryReady_ = true;
    slotWatch_.start();
    if (changeWaiting_ || currentSlots() != slotsSeen_)
        scheduleRecovery();
}

void WorkHistory::EndCleanly() {
    recording_ = false;
    recoveryReady_ = false;
    recoveryTimer_.stop();
    slotWatch_.stop();
    if (writer_) {
        writer_->stop();
        fs::removeFile(writer_->path());
    }
}

void WorkHistory::EndKeepingCopy() {
    if (!recording_)
        return;  // ended already
    FlushRecovery();
    recording_ = false;
    recoveryReady_ = false;
    recoveryTimer_.stop();
    slotWatch_.stop();
    if (writer_)
        writer_->stop();
}

void WorkHistory::SessionEnds() {
    sessionEnding_ = true;
    FlushRecovery();
}

void WorkHistory::MarkSaved(WorkSide side) {
    if (depth_ > 0) {
        markSaved_[at(side)] = true;
    } else if (recording_) {
        song::copySide(side, Capture(), saved_);
        scheduleRecovery();
    }
}

void WorkHistory::MarkSlotsSaved(SlotSet marked) {
    if (!recording_)
        return;
    const std::vector<kits::SlotState> now = currentSlots();
    if (saved_.sampleSlots.size() != now.size()) {
        saved_.sampleSlots = now;
    } else {
        for (std::size_t i = 0; i < now.size(); ++i)
            if (marked.test(i))
                saved_.sampleSlots[i] = now[i];
    }
    scheduleRecovery();
}

void WorkHistory::KeepSaved(WorkSide side) {
    if (depth_ > 0)
        keepSaved_[at(side)] = true;
}

bool WorkHistory::HasUnsavedWork() const {
    // The work as the commands left it: the tempo bar that a playing song moves is no change.
    if (!last_)
        return false;
    return !song::sameSide(WorkSide::Pattern, *last_, saved_) ||
           !song::sameSide(WorkSide::Song, *last_, saved_) || currentSlots() != saved_.sampleSlots;
}

bool WorkHistory::settleSaved(const song::WorkState& before, const song::WorkState& after) {
    bool marked = false;
    for (const WorkSide side : {WorkSide::Pattern, WorkSide::Song}) {
        const std::size_t i = at(side);
        if (markSaved_[i] || (keepSaved_[i] && song::sameSide(side, before, saved_))) {
            song::copySide(side, after, saved_);
            marked = true;
        }
        markSaved_[i] = false;
        keepSaved_[i] = false;
    }
    return marked;
}

void WorkHistory::FlushRecovery() {
    if (recoveryReady_ && (changeWaiting_ || currentSlots() != slotsSeen_)) {
        recoveryTimer_.stop();
        writeRecovery();
    }
    if (writer_) {
        writer_->flush();
        const std::string error = writer_->lastError();
        if (!error.empty())
            reportCopyFailure(kCopyNotWritten + error);
    }
}

void WorkHistory::scheduleRecovery() {
    if (!recording_)
        return;
    changeWaiting_ = true;
    // Not restarted by later changes: a long run of edits still reaches the disk within the
    // delay of its first change.
    if (recoveryReady_ && !recoveryTimer_.isActive())
        recoveryTimer_.start();
}

void WorkHistory::writeRecovery() {
    if (!writer_ || !recording_)
        return;
    changeWaiting_ = false;
    song::WorkState work = Capture();
    work.sampleSlots = currentSlots();
    slotsSeen_ = work.sampleSlots;
    // Work that the files hold (or that is back as it started) needs no copy.
    if (!HasUnsavedWork())
        writer_->remove();
    else
        writer_->write(song::recoveryText(work));
    const std::string error = writer_->lastError();
    if (!error.empty())
        reportCopyFailure(kCopyNotWritten + error);
}

void WorkHistory::reportCopyFailure(const std::string& message) {
    if (writeErrorShown_)
        return;
    writeErrorShown_ = true;
    seq_.statusBar()->showMessage(qtText(message));
    platform::dialogs().notice("Valdorin", message);
}

WorkHistory::Shared WorkHistory::share(song::WorkState state) {
    if (last_ && *last_ == state)
        return last_;
    return std::make_shared<const song::WorkState>(std::move(state));
}

WorkHistory::Shared WorkHistory::stateBefore(Reacting reacting) {
    song::WorkState now = Capture();
    if (last_) {
        switch (reacting) {
            case Reacting::None:
            case Reacting::Recording:
                break;
            case Reacting::PatternName:
                now.patternName = last_->patternName;
                break;
            case Reacting::Tempo:
                now.tempo = last_->tempo;
                now.savedGlobalTempo = last_->savedGlobalTempo;
                break;
            case Reacting::LoopCount:
                now.loopCount = last_->loopCount;
                break;
            case Reacting::SongTitle:
                now.songTitle = last_->songTitle;
                now.caption = last_->caption;
                break;
        }
    }
    return share(std::move(now));
}

void WorkHistory::record(const QString& text, Reacting reacting, int group,
                         Shared before) noexcept {
    try {
        Shared after = share(Capture());
        last_ = after;
        const bool marked = settleSaved(*before, *after);
        if (*after == *before) {
            // A save that changed nothing on screen may still leave the copy nothing to keep.
            if (marked)
                scheduleRecovery();
            return;
        }
        stack_.push(
            new WorkStep(*this, text, reacting, group, std::move(before), std::move(after)));
        scheduleRecovery();
    } catch (const std::exception&) {
        // A step that cannot be kept (no memory) is lost; the command's work stays done.
    }
}

bool WorkHistory::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination ctrlY(Qt::ControlModifier, Qt::Key_Y);
        // Not accepted: the key goes on to the window's Undo and Redo entries.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == ctrlY)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

UndoStep::UndoStep(TSequence& seq, const char* text, Reacting reacting, int group)
    : text_(text), reacting_(reacting), group_(group) {
    WorkHistory* history = seq.History.get();
    if (!history || !history->recording_ || history->restoring_)
        return;
    // Taken before anything is counted: if it fails, this step records nothing.
    if (history->depth_ == 0)
        before_ = history->stateBefore(reacting);
    outer_ = history->depth_++ == 0;
    history_ = history;
}

UndoStep::~UndoStep() {
    if (!history_)
        return;
    --history_->depth_;
    if (outer_)
        history_->record(QString::fromUtf8(text_), reacting_, group_, std::move(before_));
}

}  // namespace valdorin
