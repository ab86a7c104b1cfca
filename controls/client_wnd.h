#pragma once
// The MDI area behind the script windows and card views: white, with the program's picture
// stretched to the full width (aspect kept) from the top-left corner. GUI thread only.

#include <QMdiArea>
#include <QPixmap>
#include <QRect>
#include <QSize>

class CClientWnd : public QMdiArea
{
    Q_OBJECT
public:
    explicit CClientWnd(QWidget *parent = nullptr);

    // Where the picture goes in a client area: the full width from (0, 0), the height scaled by
    // width (truncated); empty for an empty picture.
    static QRect PictureRect(QSize client, QSize picture);
    const QPixmap &Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap m_picture;
};
