#pragma once
// A list box that draws an icon from a shared image list in front of each item's text, the same
// design as CComboBoxXI (the reader settings view's reader list). GUI thread only.

#include "controls/image_list.h"

#include <QListWidget>

class CListBoxXI : public QListWidget
{
    Q_OBJECT
public:
    explicit CListBoxXI(QWidget *parent = nullptr);

    void SetImageList(const CImageList *list);
    // Adds text at the end with its image index; returns the new index.
    int AddItem(const QString &text, int image);
    // The item's image index; -1 for an item without a record or an invalid index.
    int GetItemImage(int index) const;
    void DeleteItem(int index);
    void ResetContent();

private:
    ImageItemDelegate *m_delegate = nullptr;
};
