#pragma once
// The Audio Output window (Options > Audio Output...): PortAudio's host APIs with their output
// devices, the default output first; the lowest latency of the device selected; and what the
// sound goes to now. "OK" makes the selected device the output at once (as soon as nothing is
// heard and no pattern plays) and remembers it in the settings file; "Cancel" leaves all as
// it was. Not modal; closing it only hides it. UI thread only.

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace valdorin {

class TAudioOutput : public QWidget {
    Q_OBJECT
  public:
    explicit TAudioOutput(QWidget* parent = nullptr);

    QTreeWidget* Devices = nullptr;  // host APIs, their devices below them
    QLabel* Latency = nullptr;       // the selected device's lowest latency and rate
    QLabel* Current = nullptr;       // what the sound goes to now
    QLabel* Override = nullptr;      // shown while VALDORIN_AUDIO chooses instead
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Lists the devices there are now and selects the one chosen last.
    void FormShow();
    // Shows the selected device's lowest latency.
    void DevicesSelect();
    // Remembers the selected device and opens the output on it; hides the window.
    void OkButtonClick();

    // The settings key of an item: a device's key, or "Default" for the default output.
    static QString keyOf(const QTreeWidgetItem* item);

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace valdorin
