/*
 * Keeps each item's image index as item data, where the delegate finds it when drawing, so text
 * and image stay together as rows come and go.
 */
#include "controls/list_box_xi.h"

CListBoxXI::CListBoxXI(QWidget *parent) : QListWidget(parent)
{
    m_delegate = new ImageItemDelegate(this);
    setItemDelegate(m_delegate);
}

void CListBoxXI::SetImageList(const CImageList *list)
{
    m_delegate->SetImageList(list);
    setIconSize(m_delegate->IconSize());
    viewport()->update();
}

int CListBoxXI::AddItem(const QString &text, int image)
{
    auto *item = new QListWidgetItem(text);
    item->setData(ImageItemDelegate::kImageRole, image);
    addItem(item);
    return row(item);
}

int CListBoxXI::GetItemImage(int index) const
{
    return ImageItemDelegate::ItemImage(model()->index(index, 0));
}

void CListBoxXI::DeleteItem(int index)
{
    // takeItem hands ownership to the caller and gives null for an invalid index, which delete
    // ignores.
    delete takeItem(index);
}

void CListBoxXI::ResetContent()
{
    clear();
}
