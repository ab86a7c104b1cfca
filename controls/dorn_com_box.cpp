/*
 * Runs an editable combo whose open list also lets the user delete rows. Mouse events of the list
 * pass through eventFilter: moving changes m_nHover and puts the row's text into the edit,
 * releasing in the right-hand zone removes the row and reports it. The delegate reads the hover
 * row and the colours straight from the combo when it paints. Typed text goes through
 * OnEditUpdate, and the hot state of the frame comes from a polling timer and the focus events.
 */
#include "controls/dorn_com_box.h"

#include "controls/paint_kit.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

// The rows of the open list: hover fill and the delete glyph on the row under the mouse.
class DornRowDelegate : public QStyledItemDelegate
{
public:
    explicit DornRowDelegate(CDornComBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool hover = index.row() == m_combo->m_nHover;
        const QRect row = option.rect;
        p->save();
        p->fillRect(row, hover ? m_combo->m_hoverFill : m_combo->m_rowFill);
        p->setPen(m_combo->m_rowBorder);
        p->drawRect(row.adjusted(0, 0, -1, -1));
        p->setPen(hover ? m_combo->m_hoverText : m_combo->m_itemText);
        p->drawText(row.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data().toString());
        if (hover) {
            // The delete glyph, drawn with lines: an 8 x 7 cross.
            const int x = row.right() - CDornComBox::kDeleteZone;
            const int y = row.center().y() - 3;
            p->setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
            p->drawLine(x, y, x + 7, y + 6);
            p->drawLine(x, y + 6, x + 7, y);
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {CDornComBox::kRowWidth, CDornComBox::kRowHeight};
    }

private:
    CDornComBox *m_combo;
};

CDornComBox::CDornComBox(QWidget *parent) : QComboBox(parent)
{
    // Comes first because it creates the line edit, which setCompleter and the lineEdit() calls
    // below need.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The completion is the combo's own (type-ahead into the edit), not Qt's completer.
    setCompleter(nullptr);
    setItemDelegate(new DornRowDelegate(this));
    lineEdit()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    // Without tracking, move events arrive only while a button is held, and the hover row would
    // not follow the mouse.
    view()->viewport()->setMouseTracking(true);
    connect(lineEdit(), &QLineEdit::textEdited, this, &CDornComBox::OnEditUpdate);
    m_hoverTimer.setInterval(10);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CDornComBox::OnHoverTimer);
    SetSelectedColour(m_editText);
}

void CDornComBox::SetSelectedColour(const QColor &colour)
{
    m_editText = colour;
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::Text, m_editText);
    lineEdit()->setPalette(pal);
}

void CDornComBox::showPopup()
{
    // Set before the base call, so the first paint of the list marks row 0 and not the row left
    // from the last opening.
    m_nHover = 0;
    QComboBox::showPopup();
}

void CDornComBox::OnListHover(int row)
{
    if (row < 0 || row >= count() || row == m_nHover)
        return;
    m_nHover = row;
    // setText does not emit textEdited, so hovering starts no completion; the combo's current
    // index stays as it was.
    lineEdit()->setText(itemText(row));
    lineEdit()->end(false);
    view()->viewport()->update();
}

// Shows in border styles 1 to 3; the default branch of paintEvent has fixed colours.
void CDornComBox::SetBorderColour(const QColor &colour)
{
    m_cold = m_hotInner = m_hotOuter = colour;
    update();
}

// Measures the rows present now, so it has to be called again after rows are added or changed. An
// empty list gives a minimum width of 30.
void CDornComBox::AdjustDroppedWidth()
{
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + 30);
}

// Completes the typed text from the first row that starts with it, ignoring case, and selects the
// added tail so that the next key replaces it. Typing "jo" with a row "John" gives length 2: the
// edit shows "John" with "hn" selected. setText emits no textEdited, so the method does not call
// itself.
void CDornComBox::OnEditUpdate(const QString &text)
{
    // While Backspace or Delete is down, completing would put back the tail just removed.
    if (!m_bAutoComplete || m_bDeleting || text.isEmpty())
        return;
    QLineEdit *edit = lineEdit();
    const int length = static_cast<int>(text.size());
    const int row = findText(text, Qt::MatchStartsWith);
    if (row < 0)
        return; // the typed text and its selection stay
    // Both positions are read before setCurrentIndex, which writes the row's text into the edit
    // and moves the caret.
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    const int caret = edit->cursorPosition();
    setCurrentIndex(row);
    const QString completed = itemText(row);
    edit->setText(completed);
    // After an edit in the middle of the text, end is below length: nothing is selected and the
    // caret returns to its place.
    if (end >= length)
        edit->setSelection(length, static_cast<int>(completed.size()) - length);
    else
        edit->setCursorPosition(caret);
}

// In a viewport 200 pixels wide the zone starts at 200 - 18 = 182, so x = 182 deletes and x = 181
// does not.
bool CDornComBox::OnListClick(int row, int x)
{
    if (row < 0 || row >= count() || x < view()->viewport()->width() - kDeleteZone)
        return false;
    // Text and comparison are taken before removeItem, since afterwards row names the next item or
    // none.
    const QString text = itemText(row);
    const bool shown = lineEdit()->text() == text;
    removeItem(row);
    if (shown && count() > 0)
        setCurrentIndex(0);
    emit rowDeleted(row, text.left(kDeletedTextMax));
    update();
    return true;
}

bool CDornComBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        // The filter sees a key before the edit does, so m_bDeleting is already set when the key
        // press leads to textEdited.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
                m_bDeleting = event->type() == QEvent::KeyPress;
        }
        return QComboBox::eventFilter(watched, event);
    }
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index =
                view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (index.isValid())
                OnListHover(index.row());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = view()->indexAt(pos);
            if (index.isValid() && OnListClick(index.row(), pos.x()))
                return true; // the click deleted the row and selects nothing
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CDornComBox::SetHot(bool hot)
{
    if (m_bHot == hot)
        return;
    m_bHot = hot;
    update();
}

// No leave event is handled: this poll notices that the mouse has gone and then stops itself. A
// pressed button also stops it and turns the frame cold; the next enter event starts it again.
void CDornComBox::OnHoverTimer()
{
    if (m_bButtonDown) {
        m_hoverTimer.stop();
        SetHot(false);
        return;
    }
    if (underMouse() || m_bFocus) {
        SetHot(true);
        return;
    }
    m_hoverTimer.stop();
    SetHot(false);
}

void CDornComBox::enterEvent(QEnterEvent *event)
{
    QComboBox::enterEvent(event);
    m_hoverTimer.start();
    OnHoverTimer();
}

void CDornComBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    m_bFocus = true;
    SetHot(true);
}

void CDornComBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    m_bFocus = false;
    SetHot(false);
}

void CDornComBox::mousePressEvent(QMouseEvent *event)
{
    m_bButtonDown = true;
    QComboBox::mousePressEvent(event);
}

void CDornComBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_bButtonDown = false;
    QComboBox::mouseReleaseEvent(event);
    update();
}

void CDornComBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter p(this);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so this keeps the right and bottom edges inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    switch (m_nBorderStyle) {
    case 1:
        p.setPen(m_cold);
        p.drawRect(r);
        break;
    case 2:
        p.setPen(m_bHot ? m_hotInner : m_cold);
        p.drawRect(r);
        break;
    case 3:
        controls::Draw3dRect(p, r, m_bHot ? m_hotOuter : m_cold, m_bHot ? m_hotInner : m_cold);
        break;
    default: {
        // Four edges of their own; the corners are left to the edges' blend.
        const QColor cold[4] = {
            {0xE2, 0xE3, 0xEA}, {0xAB, 0xAD, 0xB3}, {0xDB, 0xDF, 0xE6}, {0xE3, 0xE9, 0xEF}};
        const QColor hot[4] = {
            {0xB5, 0xCF, 0xE7}, {0x3D, 0x7B, 0xAD}, {0xA4, 0xC9, 0xE3}, {0xB7, 0xD9, 0xED}};
        // Both tables run left, top, right, bottom, like the four lines below.
        const QColor *set = m_bHot ? hot : cold;
        p.setPen(set[0]);
        p.drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
        p.setPen(set[1]);
        p.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
        p.setPen(set[2]);
        p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
        p.setPen(set[3]);
        p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
        break;
    }
    }
}
