/*
 * Fills a popup list with rows, places it inside its owner and reports the row the user picks. The
 * caller sets the rows, then shows the popup beside an anchor. From then on two event filters
 * drive it: one on the list and its viewport turns mouse and key releases into rowPicked, the
 * other sits on the application and hides the popup on an outside press. The application filter is
 * tied to the show and hide events, so it costs nothing while the popup is hidden.
 */
#include "views/record_picker.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace views {

namespace {

// Rows below the chosen one that are scrolled into view with it.
constexpr int kVisibleAhead = 13;

// Walks up the parent chain, the widget itself included. An object that is no widget gives a null
// cast and so false.
bool IsWithin(const QWidget *widget, const QObject *object)
{
    for (auto *w = qobject_cast<const QWidget *>(object); w; w = w->parentWidget()) {
        if (w == widget)
            return true;
    }
    return false;
}

} // namespace

// Hides the picker on a mouse press outside it and outside the anchor it was offered for; it
// watches the whole application while the picker is shown.
class CRecordPicker::OutsideClickWatcher : public QObject
{
public:
    explicit OutsideClickWatcher(CRecordPicker *picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_picker->isVisible() &&
            !IsWithin(m_picker, watched) &&
            !(m_picker->m_anchor && IsWithin(m_picker->m_anchor, watched))) {
            // The watched object can be something other than a widget, such as a window, for which
            // IsWithin is false even when the press lands on the popup. The position therefore
            // decides as well.
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!m_picker->rect().contains(m_picker->mapFromGlobal(at)))
                m_picker->hide();
        }
        // The press is not consumed, so the control under the mouse still receives it.
        return false;
    }

private:
    CRecordPicker *m_picker;
};

QTreeWidget *MakeRecordList(QWidget *parent,
                            const std::vector<std::pair<const char *, int>> &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionsClickable(false);
    list->setStyleSheet(QStringLiteral("QTreeWidget::item { border: 1px solid #d0d0d0; }"));
    QStringList headings;
    for (const auto &[heading, width] : columns)
        headings << QString::fromLatin1(heading);
    // Sets the labels before the widths, because this call also creates the columns that the loop
    // adjusts.
    list->setHeaderLabels(headings);
    for (int i = 0; i < headings.size(); ++i) {
        list->setColumnWidth(i, columns[static_cast<size_t>(i)].second);
        list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    return list;
}

CRecordPicker::CRecordPicker(QWidget *owner,
                             const std::vector<std::pair<const char *, int>> &columns,
                             int keyColumn, QSize size)
    : QFrame(owner), m_keyColumn(keyColumn), m_size(size), m_outside(new OutsideClickWatcher(this))
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    resize(size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = MakeRecordList(this, columns);
    layout->addWidget(m_list);
    // Key events arrive at the list but mouse events at its viewport, so both need the filter.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    // An explicitly hidden child stays hidden when its owner is shown, so the popup waits for
    // ShowBeside.
    hide();
}

// When a shown popup is destroyed, this class's hideEvent is no longer reached from the base
// destructor, so the filter is removed here. Removing one that is not installed does nothing.
CRecordPicker::~CRecordPicker()
{
    qApp->removeEventFilter(m_outside);
}

void CRecordPicker::SetRows(const std::vector<QStringList> &rows)
{
    // Deletes the old items, so item pointers taken from List() before this call are invalid
    // afterwards.
    m_list->clear();
    for (const QStringList &cells : rows) {
        auto *item = new QTreeWidgetItem(cells);
        for (int i = 0; i < m_list->columnCount(); ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
        m_list->addTopLevelItem(item);
    }
}

void CRecordPicker::SelectItemByText(const QString &text)
{
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (m_list->topLevelItem(i)->text(m_keyColumn) == text) {
            row = i;
            break;
        }
    }
    m_list->setCurrentItem(m_list->topLevelItem(row));
    // With 30 rows, a match at row 4 brings row 17 into view, while one at row 20 is limited to
    // the last row, 29. Selecting here does not emit rowPicked or change the chosen text.
    m_list->scrollToItem(m_list->topLevelItem(std::min(row + kVisibleAhead, count - 1)));
}

void CRecordPicker::TakeSelection()
{
    QTreeWidgetItem *item = m_list->currentItem();
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    // Set before the signal, so that a slot of rowPicked can already read ChosenText().
    m_chosen = item ? item->text(m_keyColumn) : QString();
    emit rowPicked(row);
}

// An anchor must be a descendant of the owner, as mapTo requires. An empty text leaves the present
// selection alone.
void CRecordPicker::ShowBeside(QWidget *anchor, const QString &text)
{
    if (!text.isEmpty())
        SelectItemByText(text);
    m_anchor = anchor;
    if (QWidget *owner = parentWidget(); anchor && owner) {
        // A child is cut at its owner's edges: the popup stays inside the owner, moved left or up
        // (and made smaller only when the owner is smaller than the popup).
        resize(m_size.boundedTo(owner->size()));
        const QPoint beside = anchor->mapTo(owner, QPoint(anchor->width(), 0));
        // Uses the size just set, so the resize must come first. In an owner 800 wide, a popup 300
        // wide beside an anchor ending at 600 moves to 500; the outer max keeps the result from
        // going negative.
        move(std::max(0, std::min(beside.x(), owner->width() - width())),
             std::max(0, std::min(beside.y(), owner->height() - height())));
    }
    show();
    raise();
}

void CRecordPicker::showEvent(QShowEvent *event)
{
    qApp->installEventFilter(m_outside);
    QFrame::showEvent(event);
}

void CRecordPicker::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(m_outside);
    QFrame::hideEvent(event);
}

bool CRecordPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            // After the list has moved its selection to the clicked row.
            TakeSelection();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The first click's release has already reported the row, so a double-click emits
            // rowPicked more than once.
            TakeSelection();
            hide();
        }
    } else if (watched == m_list && event->type() == QEvent::KeyRelease) {
        // On release the list has already handled the key press, so an arrow key reports the row
        // it moved to. Enter reports before the popup hides.
        TakeSelection();
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            hide();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace views
