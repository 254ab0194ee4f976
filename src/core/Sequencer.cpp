/*
 * Builds the main sequencer window in code and runs the program's start-up and close around it.
 * The constructor lays out every widget at fixed pixel positions, creates the work history, then
 * the menus, whose undo and redo entries come from that history's stack. Widget signals, menu
 * entries and the two DX timers reach their handlers through platform::runCommand. FormCreate
 * reads the kit, the pan file and the pattern library and prepares sound and the temp samples;
 * closeEvent asks about unsaved work, then FormClose writes the pans back, using MusicPad as a
 * scratch list of lines.
 */
#include "core/Sequencer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "base/Text.h"
#include "core/InstrumentList.h"
#include "core/Manual.h"
#include "core/PanFile.h"
#include "core/ProgramFiles.h"
#include "core/StringGrid.h"
#include "core/Tempo.h"
#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/MidiInput.h"
#include "platform/audio/AudioOutput.h"
#include "song/WorkHistory.h"

namespace valdorin {

using platform::qtText;

namespace {

// Places a caption at (x, y), bold unless told otherwise, and sizes it to its text; the parent
// widget owns it, so callers may drop the pointer.
QLabel* label(QWidget* parent, const char* text, int x, int y, bool bold = true) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// QStyle::SP_CustomBase serves as "no picture": the button then gets no icon and, with words,
// shows text only; with both it shows the text beside the icon. Tab focus only, so a click does
// not take the keyboard focus away from where it was.
QToolButton* pictureButton(QWidget* parent, QRect place, QStyle::StandardPixmap picture,
                           const char* words = nullptr) {
    auto* b = new QToolButton(parent);
    b->setGeometry(place);
    if (picture != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(picture));
    if (words) {
        b->setText(words);
        b->setToolButtonStyle(picture != QStyle::SP_CustomBase ? Qt::ToolButtonTextBesideIcon
                                                               : Qt::ToolButtonTextOnly);
    }
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The mute and solo toggles sit where the grid's top was; the grid starts below them.
constexpr int kMuteStripTop = 216;
constexpr int kMuteStripHeight = 14;
// 230 pixels: the grid's top edge sits directly under the 14-pixel toggle strip.
constexpr int kGridTop = kMuteStripTop + kMuteStripHeight;

// A bare 16 by 16 box; its caption, where it has one, is a separate label placed beside it.
QCheckBox* checkBox(QWidget* parent, int x, int y) {
    auto* c = new QCheckBox(parent);
    c->setGeometry(x, y, 16, 16);
    return c;
}

QLineEdit* editBox(QWidget* parent, QRect place, bool bold, const char* text = "") {
    auto* e = new QLineEdit(text, parent);
    e->setGeometry(place);
    QFont f = e->font();
    f.setBold(bold);
    e->setFont(f);
    return e;
}

}  // namespace

// createMenu reads History's undo stack, so History must be made before it. FormResize at the end
// raises the window to at least 540 pixels high and fits the grid to it.
TSequence::TSequence(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(kCaption);
    setGeometry(114, 1, 594, 535);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    createControls();
    History = std::make_unique<WorkHistory>(*this);
    createMenu();
    DXWaveList1 = std::make_unique<audio::WaveList>(DXSound1, Kit);
    // Timer ticks go through runCommand like user commands; the playhead timer instead calls
    // ShowPlayhead directly with the time audio::heardNow reports.
    DXTimer1.OnTimer = [this] { platform::runCommand([this] { DXTimer1Timer(); }); };
    DXTimer2.OnTimer = [this] { platform::runCommand([this] { DXTimer2Timer(); }); };
    PlayheadTimer.OnTimer = [this] { ShowPlayhead(audio::heardNow()); };
    WatchAudioOutput();
    StringGrid1->setFocus();
    FormResize();
}

TSequence::~TSequence() = default;

void TSequence::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // Wraps a handler in a callable that passes it to platform::runCommand, so every control below
    // reaches its handler the same way; the handler is copied into the wrapper.
    auto run = [](auto&& command) { return [command] { platform::runCommand(command); }; };

    // Background picture area behind all controls; FormCreate fills it with the skin, if one
    // exists, and lowers it under the other widgets.
    Image1 = new QLabel(client);
    Image1->setGeometry(0, 0, 586, 489);
    Image1->setScaledContents(false);
    Image3 = new QLabel(client);
    Image3->setGeometry(332, 10, 253, 47);
    Image3->setScaledContents(true);
    Image3->setText("<b><i>Valdorin</i></b>");
    Image3->setAlignment(Qt::AlignCenter);

    label(client, "Pattern Library", 8, 8);
    MusicLib = new platform::TListBox(client);
    MusicLib->setGeometry(4, 24, 101, 145);
    // The library always opens with "<Blank>" as its first item; FormCreate appends the .pat files
    // after it.
    MusicLib->Add("<Blank>");
    MusicLib->OnDoubleClick = run([this] { MusicLibDblClick(); });
    LibBin = pictureButton(client, {108, 16, 25, 25}, QStyle::SP_TrashIcon);
    connect(LibBin, &QToolButton::clicked, this, run([this] { LibBinClick(); }));
    BitBtn1 = pictureButton(client, {112, 56, 37, 33}, QStyle::SP_ArrowRight);
    // The right arrow does the same as a double-click on the library.
    connect(BitBtn1, &QToolButton::clicked, this, run([this] { MusicLibDblClick(); }));
    BitBtn2 = pictureButton(client, {112, 88, 37, 33}, QStyle::SP_ArrowLeft);
    connect(BitBtn2, &QToolButton::clicked, this, run([this] { BitBtn2Click(); }));

    label(client, "Play List", 152, 8);
    SongList = new platform::TListBox(client, /*checkable=*/true);
    SongList->setGeometry(152, 24, 97, 145);
    SongList->OnMouseDown = [this](Qt::MouseButton b) {
        platform::runCommand([this, b] { SongListMouseDown(b); });
    };
    UpDown1Up = pictureButton(client, {252, 16, 16, 24}, QStyle::SP_ArrowUp);
    // Both arrows share UpDown1Click; true marks the upper one.
    UpDown1Down = pictureButton(client, {252, 40, 16, 25}, QStyle::SP_ArrowDown);
    connect(UpDown1Up, &QToolButton::clicked, this, run([this] { UpDown1Click(true); }));
    connect(UpDown1Down, &QToolButton::clicked, this, run([this] { UpDown1Click(false); }));
    SongBin = pictureButton(client, {272, 16, 25, 25}, QStyle::SP_TrashIcon);
    connect(SongBin, &QToolButton::clicked, this, run([this] { SongBinClick(); }));
    // The play list's repeat box; the pattern's own repeat box is endless.
    Noend = checkBox(client, 268, 50);
    label(client, "Repeat", 284, 48, false);  // Label10
    Rendor = pictureButton(client, {252, 70, 73, 33}, QStyle::SP_DriveHDIcon, "Render");
    Rendor->setToolTip("Render to wave file");
    connect(Rendor, &QToolButton::clicked, this, run([this] { RendorClick(); }));
    BitBtn10 = pictureButton(client, {252, 104, 73, 33}, QStyle::SP_CustomBase, "Clear List");
    connect(BitBtn10, &QToolButton::clicked, this, run([this] { BitBtn10Click(); }));
    BitBtn12 = pictureButton(client, {252, 136, 73, 33}, QStyle::SP_MediaPlay, "Play List");
    connect(BitBtn12, &QToolButton::clicked, this, run([this] { BitBtn12Click(); }));

    label(client, "Instruments", 368, 56);
    BitBtn11 = pictureButton(client, {340, 71, 25, 24}, QStyle::SP_MediaVolume);
    connect(BitBtn11, &QToolButton::clicked, this, run([this] { BitBtn11Click(); }));
    ComboBox1 = new QComboBox(client);
    ComboBox1->setEditable(true);
    ComboBox1->setGeometry(368, 72, 93, 21);
    ComboBox1->setMaxVisibleItems(17);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // Items are added in list order, so an item's index equals its instrument list position, with
    // the empty entry 0 first.
    for (const auto& entry : instrumentList())
        ComboBox1->addItem(qtText(entry));
    // The edit line starts blank, with no instrument chosen.
    ComboBox1->setEditText("");
    {
        // Tooltip colours set this box apart from the other edit fields.
        QPalette p = ComboBox1->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        ComboBox1->setPalette(p);
    }
    // editTextChanged fires on every typed character and also when SetChooserText sets the text,
    // so ComboBox1Change runs in both cases.
    connect(ComboBox1, &QComboBox::editTextChanged, this, run([this] { ComboBox1Change(); }));

    label(client, "Panning", 376, 104);
    Panning = new platform::TTrackBar(Qt::Horizontal, client);
    Panning->setGeometry(336, 124, 125, 41);
    // Ticks fall every 100 steps of the -2000..2000 range; a page step of 1 makes a click beside
    // the handle move it by a single step.
    Panning->setRange(-2000, 2000);
    Panning->setTickInterval(100);
    Panning->setTickPosition(QSlider::TicksBothSides);
    Panning->setPageStep(1);
    Panning->SetPosition(0);
    Panning->OnChange = run([this] { PanningChange(); });

    label(client, "Song Title", 472, 56);
    Edit3 = editBox(client, {468, 72, 113, 17}, true);
    connect(Edit3, &QLineEdit::textChanged, this, run([this] { Edit3Change(); }));
    BitBtn8 = new QPushButton("Open", client);
    BitBtn8->setGeometry(472, 92, 41, 18);
    connect(BitBtn8, &QPushButton::clicked, this, run([this] { BitBtn8Click(); }));
    BitBtn9 = new QPushButton("Save", client);
    BitBtn9->setGeometry(512, 92, 41, 18);
    connect(BitBtn9, &QPushButton::clicked, this, run([this] { BitBtn9Click(); }));
    BitBtn3 = pictureButton(client, {472, 116, 49, 41}, QStyle::SP_MediaPlay);
    BitBtn3->setToolTip("Play Pattern");
    connect(BitBtn3, &QToolButton::clicked, this, run([this] { BitBtn3Click(); }));
    BitBtn4 = pictureButton(client, {528, 116, 49, 41}, QStyle::SP_MediaStop);
    connect(BitBtn4, &QToolButton::clicked, this, run([this] { BitBtn4Click(); }));
    endless = checkBox(client, 472, 158);
    label(client, "Repeat", 488, 156, false);  // Label3
    Record = checkBox(client, 528, 158);
    label(client, "Record", 544, 156, false);
    Record->setToolTip("Write the notes played in from MIDI into the playing pattern");

    label(client, "Pattern Name", 0, 177, false);
    // The pattern name starts as "Name", in a 10-point font, larger than the window's 8-point
    // default.
    Edit2 = editBox(client, {0, 192, 141, 21}, true, "Name");
    {
        QFont ef = Edit2->font();
        ef.setPointSize(10);
        Edit2->setFont(ef);
    }
    connect(Edit2, &QLineEdit::textChanged, this, run([this] { Edit2Change(); }));
    label(client, "Length/beat", 148, 177, false);
    TimeBar = new QComboBox(client);
    // Filled from timeSignatures before it becomes editable; NoInsert keeps typed texts out of the
    // list, and the edit line is then cleared.
    for (const auto& t : timeSignatures())
        TimeBar->addItem(qtText(t));
    TimeBar->setEditable(true);
    TimeBar->setGeometry(148, 192, 57, 21);
    TimeBar->setInsertPolicy(QComboBox::NoInsert);
    TimeBar->setEditText("");
    TimeBar->setToolTip("Steps | steps per beat");
    // The list opens wide enough to read every entry, wider than the box itself.
    {
        int widest = 0;
        for (int i = 0; i < TimeBar->count(); ++i)
            widest =
                std::max(widest, TimeBar->fontMetrics().horizontalAdvance(TimeBar->itemText(i)));
        // Popup width: widest item text plus both frame edges, room for a scroll bar and a
        // 16-pixel margin.
        TimeBar->view()->setMinimumWidth(widest + 2 * TimeBar->view()->frameWidth() +
                                         TimeBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                         16);
    }
    connect(TimeBar, &QComboBox::editTextChanged, this, run([this] { TimeBarChange(); }));
    Edit4 = editBox(client, {208, 192, 41, 21}, true);
    // Display only; the user cannot type into it.
    Edit4->setEnabled(false);
    BitBtn13 = pictureButton(client, {250, 186, 73, 28}, QStyle::SP_BrowserReload, "Update");
    connect(BitBtn13, &QToolButton::clicked, this, run([this] { BitBtn13Click(); }));
    Edit5 = editBox(client, {324, 192, 45, 21}, true);
    Edit5->setEnabled(false);
    BitBtn6 = pictureButton(client, {371, 186, 73, 28}, QStyle::SP_CustomBase, "Save Pattern");
    connect(BitBtn6, &QToolButton::clicked, this, run([this] { BitBtn6Click(); }));
    BitBtn7 = pictureButton(client, {445, 186, 73, 28}, QStyle::SP_CustomBase, "Clear Pattern");
    connect(BitBtn7, &QToolButton::clicked, this, run([this] { BitBtn7Click(); }));

    // The M and S toggles of each channel, in a strip above the grid's channel column.
    for (int c = 1; c <= GridTable::kChannels; ++c) {
        // Channel c's toggles sit over grid column c: M 12 and S 38 pixels right of the column's
        // left edge, each 24 pixels wide and 14 high.
        const int x = c * TStringGrid::kColWidth;
        auto toggle = [&](const char* text, int left, const QString& tip) {
            auto* b = new QToolButton(client);
            b->setText(text);
            b->setCheckable(true);
            b->setToolTip(tip);
            // No focus, so toggling a channel leaves the keyboard focus where it was.
            b->setFocusPolicy(Qt::NoFocus);
            b->setGeometry(left, kMuteStripTop, 24, kMuteStripHeight);
            return b;
        };
        // Channels count from 1; the button arrays from 0.
        const auto i = static_cast<std::size_t>(c - 1);
        MuteButtons[i] = toggle("M", x + 12, QString("Mute channel %1").arg(c));
        SoloButtons[i] = toggle("S", x + 38, QString("Solo channel %1").arg(c));
        connect(MuteButtons[i], &QToolButton::clicked, this, run([this, c] { MuteClick(c); }));
        connect(SoloButtons[i], &QToolButton::clicked, this, run([this, c] { SoloClick(c); }));
    }

    StringGrid1 = new TStringGrid(Grid, client);
    // Initial height 540 - 230 - 50 = 260, the same rule FormResize applies: the grid ends 50
    // pixels above the bottom.
    StringGrid1->setGeometry(0, kGridTop, 537, 540 - kGridTop - 50);
    StringGrid1->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
        platform::runCommand([this, b] { StringGrid1MouseUp(b); });
    };
    // handled is captured by reference, so the key counts as handled only when runCommand has run
    // the command before it returns; otherwise false is reported.
    StringGrid1->OnKeyDown = [this](int key, Qt::KeyboardModifiers) {
        bool handled = false;
        platform::runCommand([&] { handled = StringGrid1KeyDown(key); });
        return handled;
    };
    StringGrid1->OnKeyPress = [this](char key) {
        platform::runCommand([this, key] { FormKeyPress(key); });
    };

    label(client, "Loops", 546, 193);
    Loop = new QSpinBox(client);
    Loop->setGeometry(542, 208, 37, 22);
    // The full int range, so the spin box itself clamps no typed number; the value starts at 1.
    Loop->setRange(INT_MIN, INT_MAX);
    Loop->setValue(1);
    connect(Loop, &QSpinBox::textChanged, this, run([this] { LoopChange(); }));
    // The spin box reports only texts that are numbers; an emptied box must run the command
    // too. (A lone "-" is a number still being typed, as the spin box sees it.)
    connect(Loop->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            [this](const QString& text) {
                if (text.isEmpty())
                    platform::runCommand([this] { LoopChange(); });
            });
    Delay = new platform::TTrackBar(Qt::Vertical, client);
    Delay->setGeometry(548, 232, 25, 201);
    Delay->setRange(1, 140);
    // Inverted appearance puts 1 at the top; inverted controls make the arrow keys and wheel
    // follow that flipped direction.
    Delay->setInvertedAppearance(true);  // the lowest value at the top
    Delay->setInvertedControls(true);
    Delay->setTickInterval(1);
    Delay->setTickPosition(QSlider::TicksBelow);
    Delay->SetPosition(60);
    Delay->OnChange = run([this] { DelayChange(); });
    label(client, "BPM", 548, 432);
    Label6 = label(client, "80", 553, 444, false);
    Label6->resize(32, Label6->height());  // room for "7200"
    label(client, "Global", 544, 456);
    Global = checkBox(client, 554, 468);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setGeometry(4, 0, 585, 9);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    // Hidden until a task shows it; it spans the window's top edge.
    ProgressBar1->hide();

    // Song files for both song dialogs, drum kits for OpenDialog2.
    OpenDialog1.filter = SaveDialog1.filter = "*.sng|*.sng";
    SaveDialog1.defaultExt = ".sng";
    OpenDialog2.filter = "dxg|*.dxg";
}

void TSequence::createMenu() {
    // Adds an action that runs handler through runCommand; a shortcut is set only when keys is not
    // empty, and with window context it works anywhere in this window.
    auto entry = [this](QMenu* menu, const char* caption, QKeySequence keys, auto handler) {
        QAction* a = menu->addAction(caption);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, [handler] { platform::runCommand(handler); });
        return a;
    };
    QMenu* file = menuBar()->addMenu("File");
    New_Song = entry(file, "&New Song", QKeySequence("Ctrl+N"), [this] { New_SongClick(); });
    OpenSong1 = entry(file, "Open Song", QKeySequence("Ctrl+O"), [this] { BitBtn8Click(); });
    SaveSong1 = entry(file, "Save Song", QKeySequence("Ctrl+S"), [this] { BitBtn9Click(); });
    Exit1 = entry(file, "E&xit", QKeySequence("Ctrl+C"), [this] { Exit1Click(); });
    Render1 =
        entry(file, "Render song to wav file", QKeySequence("F11"), [this] { RendorClick(); });
    RenderStems1 = entry(file, "Render stems to a folder...", QKeySequence("Shift+F11"),
                         [this] { RenderStems1Click(); });
    ExportMidi1 = entry(file, "Export song to MIDI file...", {}, [this] { ExportMidi1Click(); });

    QMenu* edit = menuBar()->addMenu("Edit");
    // Their texts name the command they undo or redo ("Undo Clear Pattern"); greyed when there
    // is none.
    Undo1 = History->Stack().createUndoAction(this, "Undo");
    Undo1->setShortcut(QKeySequence("Ctrl+Z"));
    Undo1->setShortcutContext(Qt::WindowShortcut);
    edit->addAction(Undo1);
    Redo1 = History->Stack().createRedoAction(this, "Redo");
    Redo1->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    Redo1->setShortcutContext(Qt::WindowShortcut);
    edit->addAction(Redo1);
    edit->addSeparator();
    ClearPattern1 = entry(edit, "Clear Pattern", {}, [this] { BitBtn7Click(); });
    edit->addSeparator();
    ClearList1 = entry(edit, "Clear List", {}, [this] { BitBtn10Click(); });
    edit->addSeparator();
    UpdateTime1 = entry(edit, "Update Time", {}, [this] { BitBtn13Click(); });
    // Return first; the setShortcuts call below then replaces it with Return and Enter.
    Insertinstrument1 = entry(edit, "Insert instrument", QKeySequence(Qt::Key_Return),
                              [this] { Insertinstrument1Click(); });
    // Enter on the number pad runs it too.
    Insertinstrument1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    edit->addSeparator();
    KitList1 = entry(edit, "Kit List", {}, [this] { KitList1Click(); });
    KitMake = entry(edit, "Kit Maker", {}, [this] { KitMakeClick(); });

    QMenu* import = menuBar()->addMenu("Import");
    SoundLibrary1 = entry(import, "Drum Kit Library", {}, [this] { SoundLibrary1Click(); });

    QMenu* options = menuBar()->addMenu("&Options");
    CellJump1 = entry(options, "Cell Jump", QKeySequence("Ctrl+J"), [this] { CellJump1Click(); });
    MidiInput1 = options->addMenu("MIDI Input");
    // The submenu's handler runs each time it is about to open, outside runCommand.
    connect(MidiInput1, &QMenu::aboutToShow, this, [this] { MidiInput1Show(); });
    AudioOutput1 = entry(options, "Audio Output...", {}, [this] { AudioOutput1Click(); });

    QMenu* play = menuBar()->addMenu("Play");
    PlayPattern1 = entry(play, "Play Pattern", QKeySequence("F6"), [this] { BitBtn3Click(); });
    PlaySong1 = entry(play, "Play Song", QKeySequence("F5"), [this] { BitBtn12Click(); });
    play->addSeparator();
    Stop1 = entry(play, "&Stop", QKeySequence("F8"), [this] { BitBtn4Click(); });
    play->addSeparator();
    // Shows Ctrl+S like Save Song; the key runs Save Song, the first of the two in menu order,
    // so this entry carries the label only.
    PlayInstrument1 = entry(play, "Play Instrument\tCtrl+S", {}, [this] { BitBtn11Click(); });

    QMenu* help = menuBar()->addMenu("Help");
    HelpContents1 = entry(help, "Contents", {}, [this] { HelpContentsClick(); });
}

std::string TSequence::ChooserText() const {
    return platform::programText(ComboBox1->currentText());
}

void TSequence::SetChooserText(const std::string& text) {
    ComboBox1->setEditText(qtText(text));
}

// One try block covers steps 1 to 15: the first exception skips every later step and is shown as
// an error, and MIDI input still starts. If that happens before step 6, ProgramDirectory stays
// empty and FormClose then writes no pan file.
void TSequence::FormCreate() {
    try {
        // Start-up, step 1. The default kit.
        kits::ReadKitFile(Kit, fs::resolveCaseBlind(kKitFileName));
        // Start-up, step 2.
        OutputSampleRate = 44200;
        OutputSampleBits = 16;
        InitialLength = 16;
        InitialBeatLength = 4;
        // Start-up, step 3.
        Grid.setRowCount(InitialLength + 2);
        Grid.setCell(1, 0, "Length:");
        Grid.setCell(2, 0, std::to_string(InitialLength));
        Grid.setCell(3, 0, "Time:");
        Grid.setCell(4, 0, std::to_string(InitialBeatLength));
        // Start-up, step 4.
        SavedGlobalTempo = Delay->Position();
        TempoRefresh();
        // Start-up, step 5.
        if (auto skin = fs::findCaseBlind(".", "VDSkin.bmp")) {
            Image1->setPixmap(QPixmap(QString::fromStdString(skin->string())));
            Image1->lower();
        }
        // Start-up, step 6.
        ProgramDirectory = fs::textFromPath(std::filesystem::current_path());
        // Start-up, step 7.
        for (const auto& file : fs::listWithExtension(".", ".pat"))
            AddToLibrary(fromUtf8(file.substr(0, file.size() - 4)));
        // Start-up, step 8.
        Loop->setValue(1);
        // Start-up, step 9.
        labelSteps(Grid, InitialBeatLength, Grid.rowCount() - 2);
        writeChannelHeaders(Grid);
        // Start-up, step 10.
        const fs::Path panFile = fs::resolveCaseBlind(kPanFileName);
        // MusicPad serves as a scratch list of lines: the pan file's lines here, emptied at step
        // 13.
        MusicPad = fs::readLines(panFile);
        // Start-up, step 11.
        DXSound1.Initialize();
        DXWaveList1->Prepare();
        // With no output device start-up goes on; only the status bar says so.
        if (audio::SoundDevice::OutputIsNull())
            statusBar()->showMessage("No sound output device: Valdorin plays silently.");
        // Start-up, step 12. Every line is read: one that is not a whole number leaves only its own
        // instrument centred, and is reported without ending the start-up.
        const PanReading read = readPanLines(MusicPad, fs::textFromPath(panFile));
        // Kept for FormClose, which writes these back for any instrument the kit no longer has.
        StartupPans = read.pans;
        if (!read.problems.empty())
            platform::dialogs().error(read.problems);
        for (int i = 1; i <= kKitInstruments; ++i)
            Kit.FindEntry(instrumentEntry(i)).Pan = read.pans[i - 1];
        // Start-up, step 13.
        MusicPad.clear();
        // 14, 15. The blank sample files of the temp directory; failures are no error.
        const fs::Path temp = fs::pathFromText(ProgramDirectory) / kTempDirName;
        // Every slot's file is removed first; when no blank sound exists in the program directory,
        // the slots are left without one.
        const auto blank = fs::findCaseBlind(fs::pathFromText(ProgramDirectory), kBlankWav);
        for (int i = 1; i <= 8; ++i)
            fs::removeFile(sampleFile(temp, i));
        for (int i = 1; i <= 8; ++i)
            if (blank)
                fs::copyFile(*blank, sampleFile(temp, i), false);
    } catch (const std::exception& e) {
        platform::dialogs().error(e.what());
    }
    StartMidiInput();
}

bool TSequence::FormClose() {
    MusicPad.clear();
    // Without a program directory start-up never read the kit or the pans: there is nothing to
    // save, and writing would replace the user's pan file with zeros.
    if (ProgramDirectory.empty())
        return true;
    Pans pans = StartupPans;
    for (int i = 1; i <= kKitInstruments; ++i) {
        // An instrument missing from the kit keeps the pan it was saved with.
        if (const auto* entry = Kit.TryFindEntry(instrumentEntry(i)))
            pans[i - 1] = entry->Pan;
    }
    // MusicPad again serves as the line buffer; it is emptied on every path out.
    MusicPad = panFileLines(pans);
    const fs::Path path = fs::pathFromText(ProgramDirectory) / kPanFileName;
    try {
        fs::writeLines(path, MusicPad);
    } catch (const std::exception& e) {
        MusicPad.clear();
        // The error shows first, then the question; Yes lets the close go on without the pans
        // saved, No keeps the window open.
        platform::dialogs().error(e.what());
        // A pan file that cannot be written must not keep the user in a program that can
        // never be quit.
        return platform::dialogs().askYesNo(
            "Question", "The pan settings could not be saved. Quit without saving them?");
    }
    MusicPad.clear();
    return true;
}

void TSequence::closeEvent(QCloseEvent* event) {
    // Exit, the close box and the system's close: work that no file holds goes only when the
    // user says so. A close the desktop forces at the end of its session asks nothing and
    // keeps the recovery copy, which the next start offers back.
    const bool forced = History->SessionEnding();
    if (!forced && History->HasUnsavedWork() &&
        !platform::dialogs().askYesNo("Question", WorkHistory::kQuitQuestion)) {
        event->ignore();
        return;
    }
    // The unsaved-work question comes first, so a No there leaves the pan file unwritten; the
    // timers stop and the history ends only once FormClose agrees.
    if (FormClose()) {
        DXTimer1.SetEnabled(false);
        DXTimer2.SetEnabled(false);
        if (forced)
            History->EndKeepingCopy();
        else
            History->EndCleanly();
        event->accept();
        emit Closed();
    } else {
        event->ignore();
    }
}

void TSequence::FormResize() {
    // Windows lower than 540 pixels are raised to 540; the grid then fills down to 50 pixels above
    // the bottom.
    if (height() < 540)
        resize(width(), 540);
    StringGrid1->resize(StringGrid1->width(), height() - StringGrid1->y() - 50);
}

void TSequence::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TSequence::Exit1Click() {
    close();
}

void TSequence::DXSound1Initialize() {
    // Stereo PCM at the rate and sample size set in start-up step 2.
    DXSound1.SetPrimaryFormat(audio::WaveFormat::pcm(OutputSampleRate, 2, OutputSampleBits));
}

void TSequence::HelpContentsClick() {
    const std::filesystem::path binaryDir = QCoreApplication::applicationDirPath().toStdString();
    // Searched for from the current directory and the program binary's directory.
    const auto manual = findManual(".", binaryDir);
    if (!manual) {
        platform::dialogs().error(manualMissingMessage(".", binaryDir));
        return;
    }
    const std::string path =
        fs::textFromPath(std::filesystem::absolute(*manual).lexically_normal());
    if (!platform::dialogs().openDocument(path))
        platform::dialogs().error("No program could be started to show the user manual " + path);
}

}  // namespace valdorin
