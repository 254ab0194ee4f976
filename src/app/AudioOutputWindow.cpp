/*
 * A device picker for the sound output, and the main window's side of it. Each time the window is
 * shown, FormShow rebuilds the tree: a "Default output" item first, then one non-selectable
 * heading per host API with its stereo-capable devices below. Each device item carries its key,
 * lowest latency and rate in column 0's item data. DevicesSelect and OkButtonClick read those
 * values back through keyOf and the roles. OK stores the key in the user settings and reopens the
 * output, while the main window polls every 250 ms and shows the output's notices in its status
 * bar.
 */
#include "app/AudioOutputWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

#include "core/Sequencer.h"
#include "platform/Controls.h"
#include "platform/Polling.h"
#include "platform/Settings.h"
#include "platform/audio/OutputDevices.h"

namespace valdorin {

namespace {

// Item data roles on column 0; headings get no key, so keyOf returns an empty string for them.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kLatencyRole = Qt::UserRole + 1;
constexpr int kRateRole = Qt::UserRole + 2;
// How often the main window looks for a fall back of the output to report.
constexpr int kOutputPollMs = 250;

// With no stored setting, the default output's key stands in, so FormShow then selects the
// "Default output" item.
std::string rememberedOutput() {
    return platform::userSetting(audio::kOutputSetting).value_or(audio::kDefaultOutput);
}

}  // namespace

TAudioOutput::TAudioOutput(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Audio Output");
    resize(460, 330);

    Devices = new QTreeWidget(this);
    Devices->setGeometry(8, 8, 444, 200);
    Devices->setColumnCount(2);
    Devices->setHeaderLabels({"Device", "Lowest latency"});
    Devices->header()->setStretchLastSection(false);
    Devices->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Devices->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(Devices, &QTreeWidget::currentItemChanged, this, [this] { DevicesSelect(); });
    connect(Devices, &QTreeWidget::itemDoubleClicked, this,
            [this] { platform::runCommand([this] { OkButtonClick(); }); });

    Latency = new QLabel(this);
    Latency->setGeometry(8, 214, 444, 20);
    Current = new QLabel(this);
    Current->setGeometry(8, 236, 444, 20);
    Override = new QLabel(this);
    Override->setGeometry(8, 258, 444, 20);
    // Stays hidden unless FormShow finds VALDORIN_AUDIO set to a non-empty value.
    Override->hide();

    OkButton = new QPushButton("OK", this);
    OkButton->setGeometry(292, 292, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setGeometry(377, 292, 75, 25);
    connect(OkButton, &QPushButton::clicked, this,
            [this] { platform::runCommand([this] { OkButtonClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

QString TAudioOutput::keyOf(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, kKeyRole).toString() : QString();
}

void TAudioOutput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TAudioOutput::FormShow() {
    // Rebuilt on every show, so the list reflects the devices present at that moment.
    Devices->clear();
    const QString chosen = platform::qtText(rememberedOutput());
    QTreeWidgetItem* selected = nullptr;
    auto* fallback = new QTreeWidgetItem(Devices, {"Default output"});
    fallback->setData(0, kKeyRole, QString(audio::kDefaultOutput));
    // Keys are compared case-insensitively, here and for devices below.
    if (chosen.compare(audio::kDefaultOutput, Qt::CaseInsensitive) == 0)
        selected = fallback;
    QTreeWidgetItem* api = nullptr;
    for (const audio::OutputDevice& d : audio::outputDevices()) {
        if (d.channels < 2)
            continue;  // the program plays stereo
        // A new heading starts only when the host API differs from the previous device's. Devices
        // of one API split by another would get two headings with the same name.
        if (api == nullptr || api->text(0) != platform::qtText(d.hostApi)) {
            api = new QTreeWidgetItem(Devices, {platform::qtText(d.hostApi)});
            // Enabled but not selectable, so clicking a heading cannot make it current.
            api->setFlags(Qt::ItemIsEnabled);
            api->setExpanded(true);
        }
        char latency[32];
        std::snprintf(latency, sizeof latency, "%.1f ms", d.lowLatency * 1000);
        auto* item = new QTreeWidgetItem(api, {platform::qtText(d.name), latency});
        const QString key = platform::qtText(audio::deviceKey(d));
        item->setData(0, kKeyRole, key);
        item->setData(0, kLatencyRole, d.lowLatency);
        item->setData(0, kRateRole, d.rate);
        if (key.compare(chosen, Qt::CaseInsensitive) == 0)
            selected = item;
    }
    Devices->expandAll();
    // When the remembered key matches no listed device (e.g. the device is gone), the default
    // output is selected instead.
    Devices->setCurrentItem(selected != nullptr ? selected : fallback);
    DevicesSelect();
    Current->setText(platform::qtText("Playing through: " + audio::currentOutputDescription()));
    const char* env = std::getenv("VALDORIN_AUDIO");
    Override->setVisible(env != nullptr && *env != '\0');
    if (Override->isVisible())
        Override->setText(platform::qtText(std::string("VALDORIN_AUDIO=") + env +
                                           " chooses the output while it is set."));
}

void TAudioOutput::DevicesSelect() {
    const QTreeWidgetItem* item = Devices->currentItem();
    // Null or a heading: nothing to describe.
    if (item == nullptr || keyOf(item).isEmpty()) {
        Latency->clear();
        return;
    }
    if (keyOf(item) == audio::kDefaultOutput) {
        Latency->setText("The system's default output, at its lowest latency");
        return;
    }
    // Latency is stored in seconds, so e.g. 0.0053 shows as "5.3 ms".
    char text[96];
    std::snprintf(text, sizeof text, "Lowest latency %.1f ms, at %.0f Hz",
                  item->data(0, kLatencyRole).toDouble() * 1000,
                  item->data(0, kRateRole).toDouble());
    Latency->setText(text);
}

void TAudioOutput::OkButtonClick() {
    const QString key = keyOf(Devices->currentItem());
    if (key.isEmpty())
        return;  // a host API's heading: no device
    hide();
    platform::setUserSetting(audio::kOutputSetting, platform::programText(key));
    audio::reopenOutput();
}

// ---- the main window's side ----

void TSequence::AudioOutput1Click() {
    // Created on first use and parented to the main window. Later calls reuse it, since Cancel and
    // closing only hide it.
    if (AudioOutputWindow == nullptr)
        AudioOutputWindow = new TAudioOutput(this);
    AudioOutputWindow->show();
    AudioOutputWindow->raise();
    AudioOutputWindow->activateWindow();
}

void TSequence::WatchAudioOutput() {
    platform::pollEvery(this, kOutputPollMs, [this] { ShowOutputNotices(); });
}

void TSequence::ShowOutputNotices() {
    // showMessage replaces the current message, so of several notices in one poll only the last
    // stays visible.
    for (const std::string& notice : audio::pollOutput())
        statusBar()->showMessage(platform::qtText(notice));
}

}  // namespace valdorin
