/*
 * Builds the sample picker: a narrow window whose scroll area holds, for each slot, a number label
 * and a button placed by pickerSlotTop. The constructor makes the frame and the scroll area's
 * inside, and FormCreate then adds the buttons into it, so FormCreate must follow construction.
 * Clicking a button selects that slot in the main window's chooser and in the sample importer,
 * while merely focusing one only changes the "Active Sample" number. Both run their work through
 * platform::runCommand.
 */
#include "kits/Sams.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <string>

#include "core/InstrumentList.h"
#include "core/Sequencer.h"
#include "core/Windows.h"
#include "kits/Main.h"
#include "kits/SlotRules.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace valdorin {

namespace {

constexpr int kButtonHeight = 25;

// A slot button that reports receiving the focus.
class SlotButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    std::function<void()> OnEnter;

  protected:
    // The base handler runs first, so the button already holds the focus when OnEnter fires; an
    // unset OnEnter is skipped.
    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        if (OnEnter)
            OnEnter();
    }
};

}  // namespace

TSamples::TSamples(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Samples");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setGeometry(-1, 1, 115, 445);
    // Small type: the window's places are laid out for a narrow 8-point system font.
    QFont f = font();
    f.setPointSize(7);
    setFont(f);

    Label2 = new QLabel("Active Sample", this);
    Label2->move(4, 0);
    Label2->adjustSize();
    Label1 = new QLabel("1", this);
    Label1->move(80, 0);
    // Given the caption's height so that the number sits on the caption's row.
    Label1->resize(24, Label2->height());

    SamPannel = new QScrollArea(this);
    SamPannel->setGeometry(0, 16, 105, 401);
    SamPannel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SamPannel->verticalScrollBar()->setTracking(true);
    auto* inside = new QWidget;
    QPalette olive = inside->palette();
    olive.setColor(QPalette::Window, QColor(128, 128, 0));
    inside->setPalette(olive);
    inside->setAutoFillBackground(true);
    // The inside ends exactly at the last button's bottom: for slot 32, pickerSlotTop gives 817,
    // so the inside is 842 tall, far beyond the area's 401, hence vertical scrolling only.
    inside->setFixedSize(88, kits::pickerSlotTop(kSampleSlots) + kButtonHeight);
    SamPannel->setWidget(inside);
}

void TSamples::FormCreate() {
    if (const TSequence* seq = windows().Sequence)
        setWindowIcon(seq->windowIcon());
    QWidget* inside = SamPannel->widget();
    Buttons.clear();
    NumberLabels.clear();
    for (int s = 1; s <= kSampleSlots; ++s) {
        const int top = kits::pickerSlotTop(s);
        auto* b = new SlotButton("Sample " + QString::number(s), inside);
        b->setGeometry(24, top, 60, kButtonHeight);
        b->setProperty("tag", s);
        connect(b, &QPushButton::clicked, this,
                [this, s] { platform::runCommand([this, s] { Select_Sample(s); }); });
        // Focus only updates the number shown; unlike a click, it changes neither the chooser nor
        // the importer's slot, so tabbing through the buttons selects nothing.
        b->OnEnter = [this, s] { platform::runCommand([this, s] { Select_number(s); }); };
        Buttons.push_back(b);

        auto* number = new QLabel(QString::number(s), inside);
        QFont f = number->font();
        f.setPointSize(12);
        number->setFont(f);
        number->move(4, top);
        number->adjustSize();
        NumberLabels.push_back(number);
    }
}

void TSamples::Select_Sample(int slot) {
    // Sample slot click, step 1.
    Label1->setText(QString::number(slot));
    // Sample slot click, step 2. The next Toggle or Insert instrument puts this slot into the grid.
    if (TSequence* seq = windows().Sequence)
        seq->SetChooserText("Sample" + std::to_string(slot));
    TMainForm* importer = windows().MainForm;
    // Without the importer, only the number and the chooser text change.
    if (!importer)
        return;
    // Sample slot click, step 3.
    importer->setWindowTitle(
        platform::qtText("Sample " + std::to_string(slot) + " : " + importer->fileName(slot)));
    // Sample slot click, step 4.
    importer->CurrentSlot = slot;
    // Sample slot click, step 5.
    if (importer->isHidden())
        importer->show();
    // Sample slot click, step 6.
    importer->ShowSlotSettings(slot);
}

void TSamples::Select_number(int slot) {
    Label1->setText(QString::number(slot));
}

}  // namespace valdorin
