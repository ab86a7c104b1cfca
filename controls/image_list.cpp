/*
 * Holds icons by index and paints item rows that show one of them before their text. The delegate
 * takes the index from kImageRole, asks the list for the pixmap and draws the text alone when
 * there is none.
 */
#include "controls/image_list.h"

int CImageList::Add(const QIcon &icon)
{
    m_icons.push_back(icon);
    return Count() - 1;
}

QPixmap CImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_icons[static_cast<size_t>(index)].pixmap(m_size);
}

#include <QApplication>
#include <QPainter>

// The -1 for a missing record is out of range for Icon, which answers with a null pixmap.
int ImageItemDelegate::ItemImage(const QModelIndex &index)
{
    const QVariant record = index.data(kImageRole);
    return record.isValid() ? record.toInt() : -1;
}

void ImageItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // An item without this role is left unpainted, background included.
    if (!index.data(kImageRole).isValid())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.palette;
    painter->save();
    painter->fillRect(option.rect,
                      selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    int textLeft = option.rect.left();
    const QPixmap icon = m_list ? m_list->Icon(ItemImage(index)) : QPixmap();
    if (!icon.isNull()) {
        const QSize size = m_list->IconSize();
        painter->drawPixmap(QRect(option.rect.topLeft() + QPoint(2, 2), size), icon);
        // A 16-pixel icon covers x = 2 to 17 and the text starts at 20.
        textLeft += size.width() + 4;
    }
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    painter->setFont(option.font);
    // right() is the last pixel inside the rectangle, hence the + 1.
    const QRect textRect(textLeft, option.rect.top(), option.rect.right() - textLeft + 1,
                         option.rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize ImageItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QFontMetrics metrics(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QSize icon = IconSize();
    // A 16 x 16 icon, a text 50 wide and a font 14 high give 20 + 50 + 4 = 74 by max(14, 20) = 20.
    // The icon's room is counted even for a row without an image.
    const int width = (icon.width() > 0 ? icon.width() + 4 : 0) + metrics.horizontalAdvance(text);
    return {width + 4, std::max(metrics.height(), icon.height() + 4)};
}
