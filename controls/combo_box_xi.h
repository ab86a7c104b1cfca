#pragma once
// A combo box that draws an icon from a shared image list in front of each item's text; the image
// index of an item tells what it stands for (the reader list: the reader type). Items added with
// AddItem carry an image record; items added otherwise have none and report image -1.
// GUI thread only.

#include "controls/image_list.h"

#include <QComboBox>

class CComboBoxXI : public QComboBox
{
    Q_OBJECT
public:
    explicit CComboBoxXI(QWidget *parent = nullptr);

    // The image list (owned by the caller, may be null); its icon size becomes the items'.
    void SetImageList(const CImageList *list);
    // Adds text at the end with its image index; returns the new index, or -1 when the combo
    // takes no more items.
    int AddItem(const QString &text, int image);
    // The item's image index; -1 for an item without a record or an invalid index.
    int GetItemImage(int index) const;
    // Removes one item and its record; the others keep theirs.
    void DeleteItem(int index);
    // Removes every item and record.
    void ResetContent();
    // The open list shows n rows.
    void SetDroppedItemCount(int n);
    int DroppedItemCount() const { return maxVisibleItems(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImageItemDelegate *m_delegate = nullptr;
};
