#include "kits/MakeKit.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

#include "base/Text.h"
#include "core/ProgramFiles.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/HydrogenImport.h"
#include "kits/WaveImage.h"
#include "platform/FileSystem.h"

namespace valdorin {

namespace {

struct RadioPlace {
    const char* caption;
    int x, y;
};

// RadioButton1 .. RadioButton16, in slot order.
constexpr std::array<RadioPlace, kits::kMakerSlots> kRadios = {{
    {"Kick", 112, 56},
    {"ShortKick", 16, 80},
    {"Snare", 112, 80},
    {"Cls Hi-Hat", 192, 80},
    {"Op Hi-Hat", 16, 104},
    {"Tom1", 112, 104},
    {"Tom2", 192, 104},
    {"Cymbol1", 16, 128},
    {"Cymbol2", 112, 128},
    {"Rimshot", 192, 128},
    {"Shaker", 16, 152},
    {"Block", 112, 152},
    {"Congo", 192, 152},
    {"Cowbell", 16, 176},
    {"Crack", 112, 176},
    {"Tamb", 192, 176},
}};
constexpr QSize kRadioSize(73, 17);

QPushButton* button(QWidget* parent, const char* caption, QRect place) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(place);
    return b;
}

}  // namespace

TMakit::TMakit(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Maykit");
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setFixedSize(278, 255);
    // The main window's font: at the default size the captions do not fit their places.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // No global focus: the previews fall silent while another application is active.
    DXSound.SetGlobalFocus(false);
    auto run = [](auto&& command) { return [command] { platform::runCommand(command); }; };

    Load_sample = button(this, "Load Sample", {96, 8, 75, 25});
    connect(Load_sample, &QPushButton::clicked, this, run([this] { Load_sampleClick(); }));
    Play = button(this, "Play", {48, 48, 41, 25});
    connect(Play, &QPushButton::clicked, this, run([this] { PlayClick(); }));
    Save_library = button(this, "Save Library", {176, 48, 75, 25});
    connect(Save_library, &QPushButton::clicked, this, run([this] { Save_libraryClick(); }));

    Import_hydrogen = button(this, "Import Hydrogen Kit...", {64, 216, 150, 25});
    connect(Import_hydrogen, &QPushButton::clicked, this, run([this] { Import_hydrogenClick(); }));

    RadioGroup = new QButtonGroup(this);
    RadioGroup->setExclusive(true);
    for (int i = 0; i < kits::kMakerSlots; ++i) {
        auto* r = new QRadioButton(kRadios[i].caption, this);
        // Wide enough for the whole caption, never into the next column or past the edge.
        const int x = kRadios[i].x;
        const int room = (x < 112 ? 112 : x < 192 ? 192 : width()) - x - 2;
        const int wide = std::min(std::max(kRadioSize.width(), r->sizeHint().width()), room);
        r->setGeometry(x, kRadios[i].y, wide, kRadioSize.height());
        RadioGroup->addButton(r, i + 1);
        RadioButtons[i] = r;
    }
    RadioButtons[0]->setChecked(true);

    OpenDialog1.filter = "wav|*.wav";
    OpenDialog1.mustExist = true;
    SaveDialog1.filter = "*.dxg|*.dxg";
    SaveDialog1.defaultExt = kits::kKitExtension;
    HydrogenDialog.title = "Import Hydrogen Kit";
    HydrogenDialog.filter =
        "Hydrogen kits (*.h2drumkit, drumkit.xml)|*.h2drumkit;drumkit.xml|All files (*.*)|*";
    HydrogenDialog.mustExist = true;
}

TMakit::~TMakit() {
    DXSoundFinalize();
}

std::filesystem::path TMakit::ProgramDirectory() const {
    const TSequence* seq = windows().Sequence;
    if (seq && !seq->ProgramDirectory.empty())
        return fs::pathFromText(seq->ProgramDirectory);
    return std::filesystem::current_path();
}

void TMakit::FormCreate() {
    // A device that cannot start leaves the window without sound until the next PrepareKit.
    try {
        DXSound.Initialize();
    } catch (const std::exception&) {
    }
}

void TMakit::restartSound() {
    if (DXSound.Initialized()) {
        DXSound.Finalize();
        DXSoundFinalize();
    }
    DXSound.Initialize();
}

int TMakit::checkedSlot() const {
    int slot = SelectedSlot;
    for (int i = 1; i <= kits::kMakerSlots; ++i)
        if (RadioButtons[i - 1]->isChecked())
            slot = i;
    return slot;
}

void TMakit::PrepareKit() {
    // Kit Maker start, step 1.
    restartSound();
    // Kit Maker start, step 2.
    const std::filesystem::path dir = ProgramDirectory();
    Maker.Sources[0] = fs::textFromPath(kits::blankSoundFile(dir));
    // Kit Maker start, step 3.
    PreviewStream = std::make_unique<audio::AudioFileStream>(DXSound);
    PreviewStream->SetFileName(Maker.Sources[0]);
    // Kit Maker start, step 5.
    SelectedSlot = 1;
    // 4., 6., 7.
    Maker.FillWithBlankSound(dir);
    // Kit Maker start, step 8.
    const TSequence* seq = windows().Sequence;
    if (!seq || !seq->TemplateFlag)
        return;
    Maker.TemplateFrom(seq->Kit, dir / kTempDirName);
}

void TMakit::Load_sampleClick() {
    // Load Sample, step 1.
    const auto chosen = platform::dialogs().openFile(OpenDialog1);
    if (!chosen)
        return;
    // Load Sample, step 3.
    SelectedSlot = checkedSlot();
    // 2., 4., 5.
    Maker.LoadSample(SelectedSlot, *chosen);
}

void TMakit::PlayClick() {
    // Play sample, step 1.
    SelectedSlot = checkedSlot();
    // Play sample, step 2. Always opened afresh.
    if (!PreviewStream)
        PreviewStream = std::make_unique<audio::AudioFileStream>(DXSound);
    PreviewStream->SetFileName(fs::textFromPath(Maker.PlayFile(SelectedSlot, ProgramDirectory())));
    // Play sample, step 3.
    DXSound.SetPrimaryFormat(
        audio::WaveFormat::pcm(44100, 2, PreviewStream->Format().bitsPerSample));
    // Play sample, step 4.
    PreviewStream->SetPosition(0);
    PreviewStream->Play();
}

void TMakit::Save_libraryClick() {
    // Save Library, step 1.
    SaveDialog1.directory = fs::textFromPath(ProgramDirectory());
    const auto chosen = platform::dialogs().saveFile(SaveDialog1);
    if (!chosen)
        return;
    const std::string path = kits::withKitExtension(*chosen);
    // Save Library, step 2.
    Maker.CheckInstrumentNames();
    // Save Library, step 3.
    kits::WriteKitFile(Maker.Kit, fs::pathFromText(path));
    // Save Library, step 4. Pans and volumes are not carried over: the new kit starts centred and
    // at full level.
    if (platform::dialogs().askYesNo("Question", "Do you wish to use the new drum kit now?")) {
        if (TSequence* seq = windows().Sequence) {
            kits::ReadKitFile(seq->Kit, fs::pathFromText(path));
            seq->DXWaveList1->Prepare();
        }
    }
    // Save Library, step 5.
    hide();
}

void TMakit::Import_hydrogenClick() {
    const auto chosen = platform::dialogs().openFile(HydrogenDialog);
    if (!chosen)
        return;
    // Read and converted whole before any slot changes: a bad kit leaves the slots as they were.
    const kits::HydrogenImport import = kits::importHydrogenKit(fs::pathFromText(*chosen));
    const std::filesystem::path dir = ProgramDirectory();
    kits::TKitWave blank;
    kits::LoadWaveFile(blank, kits::blankSoundFile(dir));
    kits::fillMakerFromHydrogen(Maker, import, blank, dir / kTempDirName);
    std::string mapping;
    for (const std::string& line : kits::hydrogenMapping(import))
        mapping += line + "\n";
    platform::dialogs().notice("Import Hydrogen Kit", fromUtf8(mapping));
}

void TMakit::DXSoundFinalize() {
    PreviewStream.reset();
}

}  // namespace valdorin
