// Handlers of the main window (TSequence) for editing the pattern. UI thread only; none of them
// waits for sound.

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "core/InstrumentList.h"
#include "core/Sequencer.h"
#include "core/StringGrid.h"
#include "core/Windows.h"
#include "platform/Controls.h"
#include "song/CellEditing.h"
#include "song/Options.h"
#include "song/WorkHistory.h"

namespace valdorin {

namespace {

// Toggle instrument on the current cell; true when it put the chosen text in.
bool toggleCurrentCell(TSequence& seq) {
    // The grid cursor gives the cell; the model Grid, not the widget, is read and written.
    const int col = seq.StringGrid1->Col();
    const int row = seq.StringGrid1->Row();
    const std::string chosen = seq.ChooserText();
    std::string text = song::toggledCell(seq.Grid.cell(col, row), chosen);
    const bool filled = !text.empty();
    seq.Grid.setCell(col, row, std::move(text));
    return filled;
}

}  // namespace

void TSequence::StringGrid1MouseUp(Qt::MouseButton button) {
    const UndoStep step(*this, button == Qt::RightButton ? "Volume Step" : "Toggle Instrument");
    if (button == Qt::RightButton) {
        // The right button steps the volume digit instead of toggling.
        SampleVolume(StringGrid1->Col(), StringGrid1->Row());
        return;
    }
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return;
    // Left and middle both toggle; a toggle that emptied the cell plays no preview.
    if (!toggleCurrentCell(*this))
        return;
    // The preview looks the chosen text up as it stands, without reading a volume digit.
    const std::string chosen = ChooserText();
    // Only kit instruments are previewed; imported samples and other positions play nothing.
    if (isKitInstrument(positionOf(chosen)))
        DXWaveList1->PlayEntry(Kit.FindEntry(chosen));
}

void TSequence::SampleVolume(int column, int row) {
    const std::string& text = Grid.cell(column, row);
    if (text.empty())
        return;
    // A cell too short to hold a volume digit is left as it is.
    if (auto stepped = song::steppedVolumeDigit(text))
        Grid.setCell(column, row, *stepped);
}

void TSequence::FormKeyPress(char key) {
    const UndoStep step(*this, "Volume Digit");
    // Any key that is not a volume digit changes nothing.
    if (!song::isVolumeDigitKey(key))
        return;
    const int col = StringGrid1->Col();
    const int row = StringGrid1->Row();
    song::TypedDigit typed = song::typedVolumeDigit(Grid.cell(col, row), ChooserText(), key);
    Grid.setCell(col, row, std::move(typed.text));
    // The cursor moves down by CellJump only when a digit was actually written, and stays when the
    // jump would pass the last row.
    if (typed.moveCursor)
        StringGrid1->SetCurrent(col, song::cellJumpRow(row, CellJump, Grid.rowCount()));
}

bool TSequence::StringGrid1KeyDown(int key) {
    const UndoStep step(*this, "Delete");
    // Only Delete is handled; the result is true only when the selection was cleared.
    if (key != Qt::Key_Delete)
        return false;
    const TStringGrid::Rect sel = StringGrid1->Selection();
    // The selection's bounds are inclusive, as clearCells expects.
    song::clearCells(Grid, sel.left, sel.top, sel.right, sel.bottom);
    return true;
}

void TSequence::Insertinstrument1Click() {
    const UndoStep step(*this, "Insert Instrument");
    StringGrid1->setFocus(Qt::ShortcutFocusReason);
    toggleCurrentCell(*this);
}

void TSequence::ComboBox1Change() {
    // A chooser text outside the kit maps to kKitInstruments.
    const int instrument = song::shownPanInstrument(ChooserText());
    // An instrument without an entry leaves the panning control as it is.
    if (instrumentEntry(instrument).empty())
        return;
    Panning->SetPosition(Kit.FindEntry(instrumentEntry(instrument)).Pan);
}

void TSequence::PanningChange() {
    const int position = positionOf(ChooserText());
    // Positions above the kit are imported samples, whose pan is set in the importer, so the
    // change is refused and not stored.
    if (position > kKitInstruments) {
        platform::dialogs().notice(
            "Sample Panning",
            "Use the sample importer (Edit/Sample#) to change your imported samples panning");
        return;
    }
    if (isKitInstrument(position))
        Kit.FindEntry(instrumentEntry(position)).Pan = Panning->Position();
}

void TSequence::CellJump1Click() {
    TForm2* options = windows().Form2;
    // Without an options window nothing is shown.
    if (!options)
        return;
    options->show();
    options->raise();
    options->activateWindow();
}

void TSequence::BitBtn7Click() {
    const UndoStep step(*this, "Clear Pattern");
    // The pattern is cleared from column 1, row 2 down to kLastClearedRow; cell (0, 0) holds the
    // pattern name and is cleared along with the name field, and the loop count returns to 1.
    song::clearCells(Grid, 1, 2, GridTable::kColumns - 1, song::kLastClearedRow);
    Grid.setCell(0, 0, std::string());
    Edit2->setText(QString());
    Loop->setValue(1);
}

void TSequence::Edit2Change() {
    const UndoStep step(*this, "Pattern Name", Reacting::PatternName);
    // The pattern name lives in grid cell (0, 0).
    Grid.setCell(0, 0, platform::programText(Edit2->text()));
}

void TSequence::Edit3Change() {
    const UndoStep step(*this, "Song Title", Reacting::SongTitle);
    // The window title is the fixed caption followed by the song title.
    setWindowTitle(QString(kTitledCaption) + Edit3->text());
}

}  // namespace valdorin
