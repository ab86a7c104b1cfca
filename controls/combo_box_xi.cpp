/*
 * Keeps an icon index as data on each item added through AddItem and hands the image list to one
 * delegate. The delegate draws the rows of the open list, while the closed box is painted here
 * from the same list and index, so both show the same icon.
 */
#include "controls/combo_box_xi.h"

#include <QAbstractItemView>
#include <QStylePainter>

CComboBoxXI::CComboBoxXI(QWidget *parent) : QComboBox(parent)
{
    m_delegate = new ImageItemDelegate(this);
    setItemDelegate(m_delegate);
}

void CComboBoxXI::SetImageList(const CImageList *list)
{
    m_delegate->SetImageList(list);
    setIconSize(m_delegate->IconSize());
    update();
    if (view())
        view()->viewport()->update();
}

int CComboBoxXI::AddItem(const QString &text, int image)
{
    // A combo at its maximum count ignores addItem, so an unchanged count means the text was
    // refused.
    const int before = count();
    addItem(text);
    if (count() == before)
        return -1;
    setItemData(before, image, ImageItemDelegate::kImageRole);
    return before;
}

int CComboBoxXI::GetItemImage(int index) const
{
    return ImageItemDelegate::ItemImage(model()->index(index, 0));
}

void CComboBoxXI::DeleteItem(int index)
{
    removeItem(index);
}

void CComboBoxXI::ResetContent()
{
    clear();
}

void CComboBoxXI::SetDroppedItemCount(int n)
{
    setMaxVisibleItems(n);
}

void CComboBoxXI::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Drops the icon taken from the item, so that without a usable image the box shows text alone.
    option.currentIcon = QIcon();
    const CImageList *list = m_delegate->ImageList();
    const int image = GetItemImage(currentIndex());
    if (list && image >= 0) {
        const QPixmap icon = list->Icon(image);
        if (!icon.isNull()) {
            option.currentIcon = QIcon(icon);
            option.iconSize = list->IconSize();
        }
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
