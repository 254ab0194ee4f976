/*
 * Draws and drives the pattern grid over a GridTable it shares with the main window. The
 * constructor hooks the table's change callback, so when the row count changes the scroll range is
 * reset and a cursor past the end is pulled back. The scroll bar's value counts scrolled rows
 * below the two fixed header rows; cellRect, cellAt, ensureVisible and painting all convert
 * through firstScrollRow. Every cursor move, by mouse or key, passes through moveCurrent, which
 * clamps to channel cells and keeps or resets the selection anchor. Keys are offered to OnKeyDown
 * before the grid moves the cursor, and every mouse release goes to OnMouseUp.
 */
#include "core/StringGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "base/Text.h"

namespace valdorin {

TStringGrid::TStringGrid(GridTable& table, QWidget* parent)
    : QAbstractScrollArea(parent), table_(table) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setTracking(true);  // the view follows the thumb while dragged
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    // The view hears of table changes only through this one callback, so a second view set on the
    // same table would take it over.
    table_.onChanged = [this] { tableChanged(); };
    updateScrollBar();
}

int TStringGrid::firstScrollRow() const {
    // With scroll value 5, the first row drawn below the headers is table row 7.
    return kFixedRows + verticalScrollBar()->value();
}

QRect TStringGrid::cellRect(int col, int row) const {
    int y;
    if (row < kFixedRows) {
        y = row * kRowHeight;
    } else {
        // Scrolled rows sit below the two header rows: with firstScrollRow 7, row 7 is at y = 2 *
        // 14 = 28.
        y = (kFixedRows + row - firstScrollRow()) * kRowHeight;
    }
    return QRect(col * kColWidth, y, kColWidth, kRowHeight);
}

QPoint TStringGrid::cellAt(QPoint p) const {
    const int col = p.x() / kColWidth;
    const int visualRow = p.y() / kRowHeight;
    // Negative points are rejected explicitly because integer division truncates toward zero, so x
    // = -5 would otherwise give column 0.
    if (p.x() < 0 || p.y() < 0 || col >= GridTable::kColumns)
        return {-1, -1};
    // Header rows map directly; below them, visual row 3 at scroll value 5 is table row 7 + 1 = 8.
    const int row = visualRow < kFixedRows ? visualRow : firstScrollRow() + visualRow - kFixedRows;
    if (row >= table_.rowCount())
        return {-1, -1};
    return {col, row};
}

TStringGrid::Rect TStringGrid::Selection() const {
    // Cursor and anchor may lie on either side, so min and max give an inclusive rectangle: cursor
    // (3,10) with anchor (1,4) gives left 1, top 4, right 3, bottom 10.
    return {std::min(col_, anchorCol_), std::min(row_, anchorRow_), std::max(col_, anchorCol_),
            std::max(row_, anchorRow_)};
}

void TStringGrid::SetCurrent(int col, int row) {
    moveCurrent(col, row, false);
}

void TStringGrid::moveCurrent(int col, int row, bool extend) {
    // lastRow keeps the clamp range valid when the table holds only its header rows: with rowCount
    // 2 the row clamps to 2.
    const int lastRow = std::max(kFixedRows, table_.rowCount() - 1);
    // Column 0 holds the step labels, so the cursor never lands there.
    col_ = std::clamp(col, 1, GridTable::kColumns - 1);
    row_ = std::clamp(row, kFixedRows, lastRow);
    // Without extend the anchor follows the cursor and the selection shrinks to one cell; with
    // Shift the old anchor stays and the selection stretches to the new cell.
    if (!extend) {
        anchorCol_ = col_;
        anchorRow_ = row_;
    }
    ensureVisible(row_);
    viewport()->update();
}

void TStringGrid::SetPlayRow(int row) {
    // Playback sets the row at each step; an unchanged row costs no repaint.
    if (row == playRow_)
        return;
    playRow_ = row;
    // -1 and rows outside the table are stored and repainted but never scrolled to.
    if (row >= kFixedRows && row < table_.rowCount())
        ensureVisible(row);
    viewport()->update();
}

QColor TStringGrid::playRowColour() {
    return QColor(255, 196, 120);
}

void TStringGrid::tableChanged() {
    updateScrollBar();
    // After the table shrinks, a cursor or anchor past the last row is clamped back and the
    // selection collapses onto the cursor.
    if (row_ >= table_.rowCount() || anchorRow_ >= table_.rowCount())
        moveCurrent(col_, row_, false);
    viewport()->update();
}

void TStringGrid::updateScrollBar() {
    // Rows that fit below the headers, at least 1: a 252-pixel viewport holds 18 rows, 16 of them
    // step rows.
    const int visibleRows = std::max(1, viewport()->height() / kRowHeight - kFixedRows);
    const int scrollRows = std::max(0, table_.rowCount() - kFixedRows);
    // The top value lets the last row reach the bottom: 34 rows (32 scrolled) with 16 visible give
    // a range of 0 to 16.
    verticalScrollBar()->setRange(0, std::max(0, scrollRows - visibleRows));
    verticalScrollBar()->setPageStep(visibleRows);
}

void TStringGrid::ensureVisible(int row) {
    if (row < kFixedRows)
        return;
    const int visibleRows = std::max(1, viewport()->height() / kRowHeight - kFixedRows);
    QScrollBar* bar = verticalScrollBar();
    const int index = row - kFixedRows;
    // Scrolls only as far as needed: with 16 visible rows at value 0, row 20 (index 18) sets the
    // value to 3 so it becomes the bottom row.
    if (index < bar->value())
        bar->setValue(index);
    else if (index >= bar->value() + visibleRows)
        bar->setValue(index - visibleRows + 1);
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void TStringGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette pal = palette();
    const QColor cellColour = pal.color(QPalette::ToolTipBase);
    const QColor fixedColour = pal.color(QPalette::Button);
    const Rect sel = Selection();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Window));
    // One extra row so a partly shown row at the bottom is still drawn.
    const int visibleRows = viewport()->height() / kRowHeight + 1;
    auto drawRow = [&](int row) {
        for (int col = 0; col < GridTable::kColumns; ++col) {
            const QRect r = cellRect(col, row);
            const bool fixed = col == 0 || row < kFixedRows;
            const bool selected = !fixed && col >= sel.left && col <= sel.right && row >= sel.top &&
                                  row <= sel.bottom;
            const bool current = col == col_ && row == row_;
            QColor bg = fixed ? fixedColour : cellColour;
            // Colour precedence: the play row overrides the base colour, and the selection
            // overrides both except on the current cell, which is marked by the dotted frame
            // instead.
            if (row == playRow_ && row >= kFixedRows)
                bg = playRowColour();
            if (selected && !current)
                bg = pal.color(QPalette::Highlight);
            p.fillRect(r, bg);
            p.setPen(fixed ? pal.color(QPalette::Dark) : pal.color(QPalette::Mid));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(selected && !current ? pal.color(QPalette::HighlightedText)
                                          : (fixed ? pal.color(QPalette::ButtonText)
                                                   : pal.color(QPalette::ToolTipText)));
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(toUtf8(table_.cell(col, row))));
            if (current && hasFocus()) {
                p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
                p.drawRect(r.adjusted(1, 1, -2, -2));
            }
        }
    };
    for (int row = 0; row < std::min(kFixedRows, table_.rowCount()); ++row)
        drawRow(row);
    p.setClipRect(0, kFixedRows * kRowHeight, viewport()->width(), viewport()->height());
    for (int row = firstScrollRow();
         row < table_.rowCount() && row < firstScrollRow() + visibleRows; ++row)
        drawRow(row);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Focus is taken before the button test, so a right or middle press focuses the grid without
    // moving the cursor.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    // Presses on the label column, the header rows or below the last row leave the cursor and drag
    // state untouched.
    if (cell.x() < 1 || cell.y() < kFixedRows)
        return;
    moveCurrent(cell.x(), cell.y(), event->modifiers() & Qt::ShiftModifier);
    dragging_ = true;
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click acts as a second press, placing the cursor and starting a drag again.
    mousePressEvent(event);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.x() < 1 || cell.y() < kFixedRows)
        return;
    // The drag extends from the anchor the press set; moving inside the same cell causes no
    // repaint.
    if (cell.x() != col_ || cell.y() != row_)
        moveCurrent(cell.x(), cell.y(), true);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    // Every button's release is reported, including ones whose press moved nothing.
    if (OnMouseUp)
        OnMouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A true return from the handler stops both cursor movement and character delivery.
    if (OnKeyDown && OnKeyDown(key, event->modifiers()))
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A page is the number of step rows that fit in the viewport, at least 1.
    const int page = std::max(1, viewport()->height() / kRowHeight - kFixedRows);
    switch (key) {
        case Qt::Key_Up:
            moveCurrent(col_, row_ - 1, extend);
            return;
        case Qt::Key_Down:
            moveCurrent(col_, row_ + 1, extend);
            return;
        case Qt::Key_Left:
            moveCurrent(col_ - 1, row_, extend);
            return;
        case Qt::Key_Right:
            moveCurrent(col_ + 1, row_, extend);
            return;
        case Qt::Key_PageUp:
            moveCurrent(col_, row_ - page, extend);
            return;
        case Qt::Key_PageDown:
            moveCurrent(col_, row_ + page, extend);
            return;
        case Qt::Key_Home:
            moveCurrent(1, row_, extend);
            return;
        case Qt::Key_End:
            moveCurrent(GridTable::kColumns - 1, row_, extend);
            return;
        default:
            break;
    }
    // A character typed with Ctrl or Alt held is a command key, not a typed character.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QString text = event->text();
    // Only one printable ASCII character, space through tilde, reaches OnKeyPress; other keys fall
    // to the base class.
    if (!command && text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
        if (OnKeyPress)
            OnKeyPress(static_cast<char>(text[0].unicode()));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace valdorin
