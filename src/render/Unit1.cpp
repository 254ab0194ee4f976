/*
 * Builds the Render window and connects it to the mixer. Button1Click takes the render job from
 * the main window's sequence and hands it to render::mixRender, together with a WindowRender over
 * that sequence and this form; mixRender then calls back into WindowRender as it works. Those
 * callbacks disable and re-enable the play buttons, compile the song under one undo step, ask for
 * the output path, and keep the progress bar and labels current. interrupted() lets window
 * messages through at most every kMessageIntervalMs and reports whether BitBtn3 is enabled.
 */
#include "render/Unit1.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

#include <chrono>

#include "core/Sequencer.h"
#include "core/Windows.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "song/WorkHistory.h"

namespace valdorin {

render::RenderJob WindowRender::job(TSequence& seq) {
    // The play list and the selected entry both come from SongList, so the selection indexes the
    // same items the job carries.
    return {.programDirectory = fs::pathFromText(seq.ProgramDirectory),
            .kit = seq.Kit,
            .sampleSlots = seq.Slots,
            .playList = seq.SongList->Items(),
            .selected = seq.SongList->ItemIndex(),
            .compiled = seq.MainPlay,
            .instruments = seq.RenderInstruments,
            .mutes = seq.Mutes};
}

void WindowRender::renderStarted() {
    seq_.SetPlayButtonsEnabled(false);
}

void WindowRender::compileSong(const render::RenderJob&) {
    // One step for the grid compiling leaves, closed before the mixing lets other commands run.
    const UndoStep step(seq_, "Render");
    seq_.CompileSong();
}

std::optional<std::filesystem::path> WindowRender::chooseOutput() {
    // stems_ picks the folder dialog over the WAV save dialog; a cancelled dialog gives nullopt.
    const std::optional<std::string> chosen =
        platform::dialogs().saveFile(stems_ ? TForm1::StemsDialog() : TForm1::SaveDialog());
    if (!chosen)
        return std::nullopt;
    return fs::pathFromText(*chosen);
}

void WindowRender::mixStarted(int lineCount) {
    form_.Label3->setText(platform::qtText(playback::silencedCaption(seq_.Mutes)));
    seq_.repaint();
    form_.show();
    // The range is the compiled song's line count, so linesRead counts map straight onto the bar.
    seq_.ProgressBar1->setRange(0, lineCount);
    seq_.ProgressBar1->setValue(0);
    // The bar is reset to 0 and hidden again by both mixInterrupted and renderEnded.
    seq_.ProgressBar1->show();
}

void WindowRender::mixInterrupted() {
    seq_.ProgressBar1->setValue(0);
    seq_.ProgressBar1->hide();
}

void WindowRender::renderEnded() {
    form_.hide();
    seq_.ProgressBar1->setValue(0);
    seq_.ProgressBar1->hide();
    seq_.SetPlayButtonsEnabled(true);
}

void WindowRender::passStarted(int, int) {
    // Each pass starts the bar over from zero rather than continuing the previous pass's count.
    lines_ = 0;
}

void WindowRender::linesRead(int count) {
    lines_ = count;
}

void WindowRender::adding(const std::string& label) {
    // The label is set only when the text changes, so repeated calls for one instrument do not
    // redraw it.
    if (label != label_) {
        label_ = label;
        form_.Label2->setText(QString::fromStdString(label));
    }
}

bool WindowRender::interrupted() {
    const auto now = std::chrono::steady_clock::now();
    // nextMessages_ starts at the clock's epoch, so the first call always lets messages through;
    // later calls within 5 ms of the last time only check the button.
    if (now >= nextMessages_) {
        seq_.ProgressBar1->setValue(lines_);
        QCoreApplication::processEvents();
        // The deadline is measured after processEvents, so time spent handling messages does not
        // eat into the next interval.
        nextMessages_ = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(TForm1::kMessageIntervalMs);
    }
    // Checked on every call, not only when messages were let through, so the answer can change
    // only after processEvents has run.
    return seq_.BitBtn3->isEnabled();
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Render");
    // No title-bar buttons: the user cannot close it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(313, 115);
    Label1 = new QLabel("Now Adding:", this);
    Label1->setGeometry(8, 32, 106, 22);
    QFont f("Times New Roman");
    f.setBold(true);
    f.setPixelSize(19);
    Label1->setFont(f);
    Label2 = new QLabel(this);
    Label2->setGeometry(136, 32, 170, 24);
    QFont g = font();
    g.setBold(true);
    g.setItalic(true);
    g.setPixelSize(19);
    Label2->setFont(g);
    // Which channels mute and solo leave out of the render; empty when none.
    Label3 = new QLabel(this);
    Label3->setGeometry(8, 72, 297, 20);
    // Centred on the screen, as every time it shows.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

platform::FileDialogSpec TForm1::SaveDialog() {
    platform::FileDialogSpec d;
    d.title = "Save As One Big Lovely WAV File";
    d.defaultExt = ".wav";
    d.filter = "Audio files (*.wav)|*.WAV|All files (*.*)|*.*";
    d.overwritePrompt = true;
    return d;
}

platform::FileDialogSpec TForm1::StemsDialog() {
    platform::FileDialogSpec d;
    d.title = "Render Stems: One WAV File Per Instrument Into A Folder";
    d.folder = true;
    return d;
}

void TForm1::Button1Click() {
    TSequence& seq = *windows().Sequence;
    // stems is left at false here, so this command always renders to one file; host lives on the
    // stack for the whole mixRender call.
    WindowRender host(seq, *this);
    render::mixRender(WindowRender::job(seq), host);
}

}  // namespace valdorin
