/*
 * Keeps one number per row, stored in column 0, that sets the colours of the whole row. In
 * check-box mode a changed check raises itemChanged, and OnItemChanged rewrites the number to
 * match, so the colour follows the check. Setters that must not start this block the widget's
 * signals while they write. The in-place editor stands apart: it exists once CreateInPlaceEdit has
 * run and is filled on a double-click.
 */
#include "controls/editable_list_ctrl.h"

#include "controls/custom_edit.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

constexpr int kDataRole = Qt::UserRole;

// Draws each row in the colours of its item data.
class RowColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills the option from the model first, so the row's colours win. Each cell looks at
    // column 0, the one that holds the data. HighlightedText is set too, or a selected row would
    // lose its text colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QModelIndex first = index.siblingAtColumn(0);
        QColor text, background;
        if (!CEditAbleListCtrl::RowColours(first.data(kDataRole).value<qintptr>(), text,
                                           background))
            return;
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::HighlightedText, text);
    }
};

} // namespace

CEditAbleListCtrl::CEditAbleListCtrl(QWidget *parent, int controlId)
    : QTreeWidget(parent), m_id(controlId)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new RowColourDelegate(this));
    // QTreeWidget starts with a column of its own; without this the first InsertColumn would add a
    // second one.
    setColumnCount(0);
    connect(this, &QTreeWidget::itemChanged, this, &CEditAbleListCtrl::OnItemChanged);
}

// On false the two colours are left untouched, so callers may use them only on true.
bool CEditAbleListCtrl::RowColours(qintptr data, QColor &text, QColor &background)
{
    switch (data) {
    case 0:
        text = Qt::black;
        background = Qt::white;
        return true;
    case 1:
        text = Qt::white;
        background = QColor(0xFF, 0x00, 0x00);
        return true;
    case 2:
        text = Qt::white;
        background = QColor(0x33, 0x99, 0xFF);
        return true;
    case 3:
        text = Qt::white;
        background = QColor(0x83, 0x8B, 0x83);
        return true;
    default:
        return false;
    }
}

QColor CEditAbleListCtrl::RowTextColour(int row) const
{
    QColor text, background;
    if (RowColours(GetItemData(row), text, background))
        return text;
    return palette().color(QPalette::Text);
}

QColor CEditAbleListCtrl::RowBackgroundColour(int row) const
{
    QColor text, background;
    if (RowColours(GetItemData(row), text, background))
        return background;
    return palette().color(QPalette::Base);
}

void CEditAbleListCtrl::SetCheckBoxMode(bool on)
{
    m_bCheckBoxMode = on;
    for (int row = 0; row < GetItemCount(); ++row) {
        QTreeWidgetItem *it = topLevelItem(row);
        // setFlags and setCheckState raise itemChanged, and OnItemChanged would then overwrite the
        // rows' data. With the block, a row with data 2 stays blue until its check changes.
        const QSignalBlocker block(this);
        if (on) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            if (!it->data(0, Qt::CheckStateRole).isValid())
                it->setCheckState(0, Qt::Unchecked);
        } else {
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
            // An empty value removes the state and with it the box; switching the mode on again
            // starts the row unchecked.
            it->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

void CEditAbleListCtrl::CreateInPlaceEdit()
{
    if (m_pEdit)
        return;
    // The viewport is the parent and owner; visualRect gives viewport coordinates, so ShowEditor
    // can use them as they are.
    m_pEdit = new CCustomEdit(viewport());
    m_pEdit->setObjectName(QString::number(kEditorId));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(9);
    m_pEdit->setFont(font);
    m_pEdit->hide();
}

void CEditAbleListCtrl::SetEditReadOnly()
{
    if (m_pEdit)
        m_pEdit->setReadOnly(true);
}

int CEditAbleListCtrl::GetCheckedCount() const
{
    if (!m_bCheckBoxMode)
        return 0;
    int count = 0;
    for (int row = 0; row < GetItemCount(); ++row)
        count += GetCheck(row) ? 1 : 0;
    return count;
}

QString CEditAbleListCtrl::GetCheckedItemText(int n, int column) const
{
    if (!m_bCheckBoxMode || column < 0 || column >= columnCount() || n < 0)
        return {};
    // n drops on checked rows only, because && skips the rest for the others. With rows 1, 4 and 6
    // checked and n = 1, row 1 lowers n to 0 and row 4 gives the text.
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetCheck(row) && n-- == 0)
            return GetItemText(row, column);
    return {};
}

int CEditAbleListCtrl::InsertColumn(int column, const QString &heading, int width)
{
    QStringList labels;
    for (int c = 0; c < columnCount(); ++c)
        labels << headerItem()->text(c);
    // A position out of range is pulled in: 9 with two headings becomes 2, an append. The real
    // index is returned.
    column = std::clamp(column, 0, static_cast<int>(labels.size()));
    labels.insert(column, heading);
    setColumnCount(static_cast<int>(labels.size()));
    setHeaderLabels(labels);
    setColumnWidth(column, width);
    return column;
}

int CEditAbleListCtrl::InsertItem(int row, const QString &text)
{
    row = std::clamp(row, 0, GetItemCount());
    auto *it = new QTreeWidgetItem;
    it->setText(0, text);
    it->setData(0, kDataRole, QVariant::fromValue<qintptr>(0));
    if (m_bCheckBoxMode) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }
    const QSignalBlocker block(this);
    insertTopLevelItem(row, it);
    return row;
}

bool CEditAbleListCtrl::SetItemText(int row, int column, const QString &text)
{
    QTreeWidgetItem *it = topLevelItem(row);
    if (!it || column < 0 || column >= columnCount())
        return false;
    // This silences the widget's own itemChanged; the model still tells the view to repaint.
    const QSignalBlocker block(this);
    it->setText(column, text);
    return true;
}

QString CEditAbleListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem *it = topLevelItem(row);
    return it && column >= 0 ? it->text(column) : QString();
}

bool CEditAbleListCtrl::SetItemData(int row, qintptr itemData)
{
    QTreeWidgetItem *it = topLevelItem(row);
    if (!it)
        return false;
    const QSignalBlocker block(this);
    it->setData(0, kDataRole, QVariant::fromValue(itemData));
    // The model reports a change in column 0 alone, but the colours of the other columns depend on
    // it too.
    viewport()->update();
    return true;
}

// A missing row gives 0, the same as a plain row, so its colours come out as black on white.
qintptr CEditAbleListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem *it = topLevelItem(row);
    return it ? it->data(0, kDataRole).value<qintptr>() : 0;
}

// Signals stay open here: itemChanged carries the new check to OnItemChanged, which sets the row's
// data.
bool CEditAbleListCtrl::SetCheck(int row, bool checked)
{
    QTreeWidgetItem *it = topLevelItem(row);
    if (!it)
        return false;
    it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool CEditAbleListCtrl::GetCheck(int row) const
{
    const QTreeWidgetItem *it = topLevelItem(row);
    return it && it->data(0, Qt::CheckStateRole).isValid() && it->checkState(0) == Qt::Checked;
}

bool CEditAbleListCtrl::DeleteItem(int row)
{
    QTreeWidgetItem *it = takeTopLevelItem(row);
    delete it;
    return it != nullptr;
}

void CEditAbleListCtrl::OnItemChanged(QTreeWidgetItem *item, int column)
{
    if (!m_bCheckBoxMode || column != 0)
        return;
    const qintptr rowData = item->checkState(0) == Qt::Checked ? kCheckedData : kUncheckedData;
    if (item->data(0, kDataRole).value<qintptr>() != rowData) {
        // Without the block this write would raise itemChanged and enter the method a second time.
        const QSignalBlocker block(this);
        item->setData(0, kDataRole, QVariant::fromValue(rowData));
    }
    scrollToItem(item);
}

// Fills a style option as for drawing and asks the style, which decides where the box goes. The
// HasCheckIndicator feature tells it that the row has one.
QRect CEditAbleListCtrl::CheckBoxRect(int row) const
{
    QTreeWidgetItem *it = topLevelItem(row);
    if (!it)
        return {};
    const QModelIndex index = indexFromItem(it, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = it->checkState(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CEditAbleListCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // The click notification comes once the button is up, after the list's own handling.
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Sent before the row toggle below, so a directly connected slot still sees the old check,
    // unless the click was on the box.
    emit listClicked(m_id);
    if (!m_bClickToggle)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    // The base call has already toggled a clicked box; toggling it again below would undo the
    // click.
    const int row = index.row();
    // A click on the box itself is the list's own.
    if (m_bCheckBoxMode && CheckBoxRect(row).contains(pos))
        return;
    QTreeWidgetItem *it = topLevelItem(row);
    const bool check = !GetCheck(row);
    SetCheck(row, check);
    // The selection follows the check. Unchecking the current row also clears the current index,
    // and NoUpdate keeps that step from touching the selection.
    it->setSelected(check);
    if (check)
        setCurrentItem(it);
    else if (currentItem() == it)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    scrollToItem(it);
}

void CEditAbleListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        ShowEditor(index.row(), index.column());
}

// Does nothing until CreateInPlaceEdit has run. The editor gets a copy of the cell's text, and
// nothing here writes it back.
void CEditAbleListCtrl::ShowEditor(int row, int column)
{
    if (!m_pEdit || row < 0 || column < 0)
        return;
    QTreeWidgetItem *it = topLevelItem(row);
    if (!it)
        return;
    m_pEdit->setGeometry(visualRect(indexFromItem(it, column)));
    m_pEdit->setText(it->text(column));
    m_pEdit->show();
    m_pEdit->setFocus();
    m_pEdit->end(false);
}
