/*
 * Builds the sample importer window by hand at fixed pixel places and sends every control and menu
 * handler through platform::runCommand. Slot reads and writes go to Bank, whose streams live on
 * DXSound. FormCreate starts the device and puts every slot on the blank sound. FileOpenClick then
 * loads a chosen WAV into CurrentSlot, sets the primary output format to its bit depth, resets the
 * bars and records the base pitch. Play starts Timer, which polls until the preview ends and then
 * enables Play again. The SampleSlots and SlotView overrides pass calls straight to Bank and the
 * controls.
 */
#include "kits/Main.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "base/Text.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/Sams.h"
#include "kits/SlotRules.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"

namespace valdorin {

using platform::qtText;

namespace {

// A picture that reports a left click (press and release on it), like a VCL image's OnClick.
class ClickPicture : public QLabel {
  public:
    using QLabel::QLabel;
    // Left empty, a release does nothing.
    std::function<void()> OnClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The position is checked on release, so a press that is dragged off the picture before
        // release gives no click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            OnClick)
            OnClick();
    }
};

// A small filled triangle pointing left or right, drawn in the picture's size.
QPixmap triangle(QSize size, bool pointsLeft, QColor colour) {
    QPixmap p(size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Taking 1 off keeps the shape inside the last pixel row and column. A 13 x 13 picture gives w
    // = h = 12: a left tip at (1, 6) and a back edge at x = 11, from y = 1 to 11.
    const qreal w = size.width() - 1, h = size.height() - 1;
    const QPointF tip = pointsLeft ? QPointF(1, h / 2) : QPointF(w - 1, h / 2);
    const qreal back = pointsLeft ? w - 1 : 1;
    painter.drawPolygon(QPolygonF({tip, QPointF(back, 1), QPointF(back, h - 1)}));
    return p;
}

QLabel* picture(QWidget* parent, QRect place, bool pointsLeft, QColor colour, bool clickable) {
    // Only the clickable kind is a ClickPicture; the static_casts in createControls rely on this
    // for Image1 and Image2.
    QLabel* l = clickable ? new ClickPicture(parent) : new QLabel(parent);
    l->setGeometry(place);
    l->setPixmap(triangle(place.size(), pointsLeft, colour));
    if (clickable)
        l->setCursor(Qt::PointingHandCursor);
    return l;
}

QLabel* label(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

platform::TTrackBar* trackBar(QWidget* parent, QRect place, int min, int max, int position) {
    auto* t = new platform::TTrackBar(Qt::Horizontal, parent);
    t->setGeometry(place);
    t->setRange(min, max);
    t->SetPosition(position);
    t->setTickPosition(QSlider::TicksBelow);
    // Every bar starts disabled; enableImporterControls turns them on once a file has opened.
    t->setEnabled(false);
    return t;
}

QPushButton* button(QWidget* parent, const char* text, QRect place) {
    auto* b = new QPushButton(text, parent);
    b->setGeometry(place);
    return b;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Sample1");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    // Small type: the window's places are laid out for a narrow 8-point system font.
    QFont f = font();
    f.setPointSize(7);
    setFont(f);
    createControls();
    createMenu();
    // The fixed height is the 171-pixel client area plus the menu bar's own height, so the client
    // keeps its size whatever the menu's height.
    setFixedSize(245, 171 + menuBar()->sizeHint().height());
    // Centred on the primary screen's available area; with no screen the window stays where it was
    // placed.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    OpenDialog.filter = kOpenFilter;
    OpenDialog.defaultExt = "wav";
    OpenDialog.mustExist = true;
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->setFixedSize(245, 171);
    // The window's background is the system's button-shadow colour.
    QPalette shade = client->palette();
    // The Dark role stands in for the button-shadow colour; autofill is needed, or the palette's
    // Window colour is not painted.
    shade.setColor(QPalette::Window, shade.color(QPalette::Dark));
    client->setPalette(shade);
    client->setAutoFillBackground(true);
    // Wraps a handler so a control's signal runs it through platform::runCommand; the handler is
    // copied into the returned lambda.
    auto run = [](auto&& command) { return [command] { platform::runCommand(command); }; };

    Bevel1 = new QFrame(client);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 245, 2);

    Label1 = label(client, "Pitch by semitone", 4, 4);
    const QColor normal(0, 0, 128);
    const QColor bright(255, 255, 0);
    // The bright pictures are made first, so Image1 and Image2, made later at the same places,
    // stack above them. Hiding one reveals its twin.
    Image3 = picture(client, {96, 8, 13, 13}, true, bright, false);
    Image4 = picture(client, {116, 8, 17, 13}, false, bright, false);
    Image1 = picture(client, {96, 8, 13, 13}, true, normal, true);
    Image2 = picture(client, {116, 8, 17, 13}, false, normal, true);
    static_cast<ClickPicture*>(Image1)->OnClick = run([this] { Image1Click(); });
    static_cast<ClickPicture*>(Image2)->OnClick = run([this] { Image2Click(); });

    // The range is 4410 to 44100 Hz with a tick every 4410. The bar starts at 4410 until an opened
    // file sets the stream's own frequency.
    FrequencyTrackBar = trackBar(client, {8, 24, 193, 33}, 4410, 44100, 4410);
    FrequencyTrackBar->setPageStep(1100);
    FrequencyTrackBar->setTickInterval(4410);
    FrequencyTrackBar->OnChange = run([this] { FrequencyTrackBarChange(); });
    FrequencyLabel = label(client, "Pitch", 208, 32);
    // Volume runs -40..0 and pan -40..40 in whole decibels. Their handlers multiply by 100 for the
    // stream's hundredths, so pan -12 sends -1200.
    VolumeTrackBar = trackBar(client, {8, 64, 193, 33}, -40, 0, 0);
    VolumeTrackBar->OnChange = run([this] { VolumeTrackBarChange(); });
    VolumeLabel = label(client, "Volume", 208, 72);
    PanTrackBar = trackBar(client, {8, 104, 193, 33}, -40, 40, 0);
    PanTrackBar->OnChange = run([this] { PanTrackBarChange(); });
    PanLabel = label(client, "Pan", 208, 112);

    PlayButton = button(client, "&Play", {24, 144, 41, 25});
    PlayButton->setEnabled(false);
    connect(PlayButton, &QPushButton::clicked, this, run([this] { PlayButtonClick(); }));
    Button1 = button(client, "OK", {72, 144, 41, 25});
    connect(Button1, &QPushButton::clicked, this, run([this] { Button1Click(); }));

    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, run([this] { TimerTimer(); }));
}

void TMainForm::createMenu() {
    auto add = [this](QMenu* menu, const char* caption, auto handler) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [handler] { platform::runCommand(handler); });
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    FileOpen = add(file, "&Open", [this] { FileOpenClick(); });
    FileClose = add(file, "&Close", [this] { FileCloseClick(); });
    file->addSeparator();
    FileEnd = add(file, "E&xit", [this] { FileEndClick(); });
    QMenu* option = menuBar()->addMenu("&Option");
    GlobalFocusItem = option->addAction("&GlobalFocus");
    GlobalFocusItem->setCheckable(true);
    GlobalFocusItem->setChecked(true);
    connect(GlobalFocusItem, &QAction::triggered, this, [this] {
        // Qt has ticked or unticked the entry already; the handler does the toggling itself
        // (so that it also works when run directly), so undo Qt's.
        GlobalFocusItem->setChecked(!GlobalFocusItem->isChecked());
        platform::runCommand([this] { GlobalFocusItemClick(); });
    });
}

std::filesystem::path TMainForm::ProgramDirectory() const {
    const TSequence* seq = windows().Sequence;
    // Falls back to the current directory when there is no sequence window or its directory is
    // empty.
    if (seq && !seq->ProgramDirectory.empty())
        return fs::pathFromText(seq->ProgramDirectory);
    return std::filesystem::current_path();
}

void TMainForm::setPrimaryFormat(int bits) {
    // Only the bit depth varies: the rate is always 44100 Hz and the output is always stereo.
    DXSound.SetPrimaryFormat(audio::WaveFormat::pcm(44100, 2, bits));
}

void TMainForm::FormCreate() {
    try {
        // Importer start-up, step 1.
        DXSound.SetGlobalFocus(true);
        DXSound.Initialize();
        // Importer start-up, step 2. Every slot on the empty-slot sound; the primary format follows
        // the slots' wave.
        Bank.ProgramDirectory = ProgramDirectory();
        try {
            Bank.OpenBlank();
        } catch (...) {
            setPrimaryFormat(Bank.Stream(kSampleSlots).Format().bitsPerSample);
            throw;
        }
        setPrimaryFormat(Bank.Stream(kSampleSlots).Format().bitsPerSample);
    } catch (const std::exception& e) {
        platform::dialogs().error(e.what());
    }
}

void TMainForm::FileOpenClick() {
    // The slot is read once, so every step below works on the same slot.
    const int c = CurrentSlot;
    if (c < 1)
        return;  // no slot selected yet: the importer is never shown then
    // Importer File Open, step 1.
    const auto chosen = platform::dialogs().openFile(OpenDialog);
    if (!chosen)
        return;
    // Importer File Open, step 2.
    FileCloseClick();
    try {
        // Importer File Open, step 3.
        const std::string program =
            platform::programText(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        setWindowTitle(qtText(kits::applicationTitle(program) + " - " + fileNamePart(*chosen)));
        // Importer File Open, step 4.
        setPickerCaption(c, shortName(*chosen));
        // Importer File Open, step 5. The working copy is a convenience: a failed copy is no error.
        fs::copyFile(fs::pathFromText(*chosen),
                     ProgramDirectory() / kTempDirName / kImportedSampleFileName, true);
        // Importer File Open, step 6.
        Bank.SetFileName(c, *chosen);
        // Importer File Open, step 7.
        setPrimaryFormat(Bank.Stream(c).Format().bitsPerSample);
        // Importer File Open, step 8.
        enableImporterControls();
        // Importer File Open, step 9.
        PanTrackBar->SetPosition(0);
        VolumeTrackBar->SetPosition(0);
        FrequencyTrackBar->SetPosition(Bank.Stream(c).Frequency());
        // Importer File Open, step 10.
        Bank.SetBasePitch(c, Bank.Stream(c).Frequency());
    } catch (...) {
        // Disables the controls again, then lets the error reach runCommand.
        FileCloseClick();
        throw;
    }
}

void TMainForm::FileCloseClick() {
    // Does not stop the stream or clear the slot; it only stops polling and disables the controls.
    Timer->stop();
    PlayButton->setEnabled(false);
    FrequencyTrackBar->setEnabled(false);
    VolumeTrackBar->setEnabled(false);
    PanTrackBar->setEnabled(false);
}

void TMainForm::FileEndClick() {
    hide();
}

void TMainForm::Button1Click() {
    // OK stops the current slot's sound before hiding; Exit hides without stopping.
    if (CurrentSlot >= 1)
        Bank.Stop(CurrentSlot);
    hide();
}

void TMainForm::PanTrackBarChange() {
    if (CurrentSlot >= 1)
        Bank.Stream(CurrentSlot).SetPan(PanTrackBar->Position() * 100);
}

void TMainForm::VolumeTrackBarChange() {
    if (CurrentSlot >= 1)
        Bank.Stream(CurrentSlot).SetVolume(VolumeTrackBar->Position() * 100);
}

void TMainForm::FrequencyTrackBarChange() {
    if (CurrentSlot >= 1)
        Bank.Stream(CurrentSlot).SetFrequency(FrequencyTrackBar->Position());
}

void TMainForm::PlayButtonClick() {
    if (CurrentSlot < 1)
        return;
    Bank.Restart(CurrentSlot);
    // The timer polls every 100 ms until the stream stops playing.
    Timer->start();
}

void TMainForm::TimerTimer() {
    if (CurrentSlot < 1) {
        Timer->stop();
        return;
    }
    audio::AudioFileStream& stream = Bank.Stream(CurrentSlot);
    if (stream.Playing())
        return;
    // At the end of a preview the stream is rewound and stopped, Play is enabled again and polling
    // ends.
    stream.SetPosition(0);
    stream.Stop();
    PlayButton->setEnabled(true);
    Timer->stop();
}

void TMainForm::semitoneStep(int direction, QLabel* picture) {
    const int c = CurrentSlot;
    // Semitone step, step 1.
    if (c < 1 || Bank.IsEmpty(c))
        return;
    // Semitone step, step 2. The brighter twin beneath shows while the step is carried out.
    picture->hide();
    // Pumping events lets the hide repaint, so the bright twin shows while the step runs.
    QCoreApplication::processEvents();
    // The picture comes back even when the preview below fails (a slot without sound).
    struct ShowAgain {
        QLabel* p;
        // The guard's destructor shows the picture on every way out below, a raised error
        // included.
        ~ShowAgain() { p->show(); }
    } showAgain{picture};
    // 3., 4.
    const int hz = *Bank.StepSemitones(c, direction);
    // The bar takes the new frequency in Hz that the step returns.
    FrequencyTrackBar->SetPosition(hz);
    // Semitone step, step 5.
    Bank.Restart(c);
    // Semitone step, step 6.
    if (direction < 0)
        QCoreApplication::processEvents();
}

void TMainForm::Image1Click() {
    semitoneStep(-1, Image1);
}

void TMainForm::Image2Click() {
    semitoneStep(+1, Image2);
}

void TMainForm::GlobalFocusItemClick() {
    // Toggles the tick itself; the menu's connection undoes Qt's own toggle before calling this.
    GlobalFocusItem->setChecked(!GlobalFocusItem->isChecked());
    DXSound.SetGlobalFocus(GlobalFocusItem->isChecked());
    // The current slot follows at once; the others when a file is next set into them.
    if (CurrentSlot >= 1)
        Bank.Stream(CurrentSlot).RecreateBuffer();
}

void TMainForm::ShowSlotSettings(int slot) {
    const audio::AudioFileStream& stream = Bank.Stream(slot);
    // Raises for a slot without sound before any bar moves, so the bars keep their old positions.
    stream.CheckBuffer();
    // The stream keeps hundredths of a decibel, so the value is rounded to whole decibels: -1240
    // gives -12.4, shown as -12.
    PanTrackBar->SetPosition(static_cast<int>(nearInt(stream.Pan() * 0.01)));
    VolumeTrackBar->SetPosition(static_cast<int>(nearInt(stream.Volume() * 0.01)));
    FrequencyTrackBar->SetPosition(stream.Frequency());
}

// The SampleSlots overrides pass calls straight on: pan and volume in hundredths of a decibel,
// frequencies in Hz, semitone offsets in cents.
std::string TMainForm::fileName(int slot) const {
    return Bank.FileName(slot);
}

void TMainForm::setFileName(int slot, const std::string& path) {
    Bank.SetFileName(slot, path);
}

int TMainForm::frequency(int slot) const {
    return Bank.Stream(slot).Frequency();
}

void TMainForm::setFrequency(int slot, int hz) {
    Bank.Stream(slot).SetFrequency(hz);
}

int TMainForm::pan(int slot) const {
    return Bank.Stream(slot).Pan();
}

void TMainForm::setPan(int slot, int pan) {
    Bank.Stream(slot).SetPan(pan);
}

int TMainForm::volume(int slot) const {
    return Bank.Stream(slot).Volume();
}

void TMainForm::setBasePitch(int slot, int hz) {
    Bank.SetBasePitch(slot, hz);
}

void TMainForm::setVolume(int slot, int volume) {
    Bank.Stream(slot).SetVolume(volume);
}

int TMainForm::basePitch(int slot) const {
    return Bank.BasePitch(slot);
}

int TMainForm::semitoneOffset(int slot) const {
    return Bank.SemitoneOffset(slot);
}

void TMainForm::setSemitoneOffset(int slot, int cents) {
    Bank.SetSemitoneOffset(slot, cents);
}

void TMainForm::restart(int slot) {
    Bank.Restart(slot);
}

void TMainForm::stop(int slot) {
    Bank.Stop(slot);
}

void TMainForm::setPickerCaption(int slot, const std::string& caption) {
    Bank.FileName(slot);  // raises for a slot number out of range
    TSamples* picker = windows().Samples;
    // The picker may be missing or have fewer buttons, and then only the range check takes effect.
    // Buttons count from 0 and slots from 1.
    if (picker && slot <= static_cast<int>(picker->Buttons.size()))
        picker->Buttons[slot - 1]->setText(qtText(caption));
}

void TMainForm::enableImporterControls() {
    // The reverse of FileCloseClick, except that the timer is left as it is.
    PlayButton->setEnabled(true);
    PanTrackBar->setEnabled(true);
    VolumeTrackBar->setEnabled(true);
    FrequencyTrackBar->setEnabled(true);
}

void TMainForm::setPitchBar(int hz) {
    FrequencyTrackBar->SetPosition(hz);
}

}  // namespace valdorin
