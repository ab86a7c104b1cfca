#pragma once
// A shared list of equally sized icons addressed by index, as the icon combo and list boxes draw
// them. The owner keeps it alive for as long as a control shows it. GUI thread only.

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

class CImageList
{
public:
    explicit CImageList(QSize iconSize) : m_size(iconSize) {}

    // Appends an icon; returns its index.
    int Add(const QIcon &icon);
    int Count() const { return static_cast<int>(m_icons.size()); }
    QSize IconSize() const { return m_size; }
    // The icon at index in the list's size; a null pixmap for an index without an icon.
    QPixmap Icon(int index) const;

private:
    QSize m_size;
    std::vector<QIcon> m_icons;
};

#include <QStyledItemDelegate>

// Draws an item of an icon combo or list box: nothing for an item without an image record; the
// selected item on the highlight colour; the icon at (left + 2, top + 2) and the text after it, or
// the text from the left edge when there is no icon. Rows are at least icon height + 4 high.
class ImageItemDelegate : public QStyledItemDelegate
{
public:
    // The item-data role that holds an item's image index (its record).
    static constexpr int kImageRole = Qt::UserRole + 32;

    explicit ImageItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    void SetImageList(const CImageList *list) { m_list = list; }
    const CImageList *ImageList() const { return m_list; }
    QSize IconSize() const { return m_list ? m_list->IconSize() : QSize(0, 0); }

    // The image index of an item; -1 without a record.
    static int ItemImage(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const CImageList *m_list = nullptr;
};
