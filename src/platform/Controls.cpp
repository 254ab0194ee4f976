/*
 * Adapts Qt widgets to the program's controls. Texts cross between program text and Qt through
 * qtText and programText. Commands are plain std::function members, run from Qt signals or from
 * overridden mouse handlers. List entries keep their check state and a marked flag in Qt item
 * data.
 */
#include "platform/Controls.h"

#include <QMouseEvent>

#include "base/Text.h"

namespace valdorin::platform {

QString qtText(const std::string& text) {
    return QString::fromStdString(toUtf8(text));
}

std::string programText(const QString& text) {
    return fromUtf8(text.toStdString());
}

TTrackBar::TTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!settingFromProgram_ && OnChange)
            OnChange();
    });
}

// settingFromProgram_ is raised around setValue so the valueChanged handler connected in the
// constructor skips OnChange for this one change.
void TTrackBar::SetPosition(int position) {
    settingFromProgram_ = true;
    setValue(position);  // QSlider keeps the value within its range
    settingFromProgram_ = false;
}

TListBox::TListBox(QWidget* parent, bool checkable) : QListWidget(parent), checkable_(checkable) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int TListBox::ItemIndex() const {
    const auto items = selectedItems();
    return items.isEmpty() ? -1 : row(items.first());
}

// Any index outside 0..count()-1, such as -1, clears both the selection and the current row; with
// three entries, SetItemIndex(3) leaves nothing selected.
void TListBox::SetItemIndex(int index) {
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index);
    item(index)->setSelected(true);
}

std::string TListBox::Item(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? programText(it->text()) : std::string();
}

std::vector<std::string> TListBox::Items() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        out.push_back(Item(i));
    return out;
}

void TListBox::Add(const std::string& text) {
    Insert(count(), text);
}

// On a checkable list each new entry gets a check box that starts unchecked; Add appends by
// inserting at count().
void TListBox::Insert(int index, const std::string& text) {
    auto* it = new QListWidgetItem(qtText(text));
    if (checkable_) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    insertItem(index, it);
}

void TListBox::Delete(int index) {
    delete takeItem(index);
}

bool TListBox::Checked(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void TListBox::SetChecked(int index, bool on) {
    if (QListWidgetItem* it = item(index))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

namespace {
constexpr int kMarkedRole = Qt::UserRole + 1;
}

// Only entries whose marked state changes are repainted, so repeating the same index does no work;
// an index out of range unmarks every entry.
void TListBox::SetMarked(int index) {
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const bool marked = i == index;
        if (it->data(kMarkedRole).toBool() == marked)
            continue;
        it->setData(kMarkedRole, marked);
        it->setBackground(marked ? QBrush(QColor(255, 196, 120)) : QBrush());
    }
}

int TListBox::Marked() const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kMarkedRole).toBool())
            return i;
    return -1;
}

// The left button goes to QListWidget first, so the selection has moved before OnMouseDown runs;
// other buttons bypass the base handler entirely. The check box area is a square of the row's
// height at its left edge: for a 20-pixel row, x below left+20.
void TListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
    } else if (QListWidgetItem* it = itemAt(event->position().toPoint()); it && checkable_) {
        // Any button ticks the check box at an entry's left; only a left press selects.
        const QRect box = visualItemRect(it);
        if (event->position().x() < box.left() + box.height())
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    if (OnMouseDown)
        OnMouseDown(event->button());
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDoubleClick)
        OnDoubleClick();
}

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    // Taken, so that the release comes back to this label.
    if (pressed_)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left press recorded by mousePressEvent and a left release inside the
    // label; pressed_ is cleared either way, so a later release without a new press never counts.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click && OnClick)
        OnClick();
}

}  // namespace valdorin::platform
