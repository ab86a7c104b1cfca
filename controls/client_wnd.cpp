#include "controls/client_wnd.h"

#include <QPainter>
#include <QResizeEvent>

// The resources of this static library are registered by hand so the linker keeps them.
static void InitControlsResources()
{
    Q_INIT_RESOURCE(controls);
}

CClientWnd::CClientWnd(QWidget *parent) : QMdiArea(parent)
{
    InitControlsResources();
    m_picture.load(QStringLiteral(":/controls/client_background.png"));
    setObjectName(QStringLiteral("ClientWnd"));
}

QRect CClientWnd::PictureRect(QSize client, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0 || client.width() <= 0)
        return {};
    const double height = static_cast<double>(picture.height()) * client.width() / picture.width();
    return {0, 0, client.width(), static_cast<int>(height)};
}

void CClientWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    const QRect target = PictureRect(viewport()->size(), m_picture.size());
    if (!target.isEmpty())
        painter.drawPixmap(target, m_picture);
}

void CClientWnd::resizeEvent(QResizeEvent *event)
{
    QMdiArea::resizeEvent(event);
    // The picture follows the width, so the whole area is drawn again.
    viewport()->update();
}
