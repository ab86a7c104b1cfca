/*
 * Lays out three child controls, hides them, and uses the rectangle of one as the active area.
 * Cursor and click both ask ShowsHandAt, so the hand shows exactly where a click works.
 */
#include "controls/status_bar_company_info_dlg.h"

#include "controls/about_dlg.h"
#include "controls/hyper_link_static.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

CStatusBarCompanyInfoDlg::CStatusBarCompanyInfoDlg(const QString &productName,
                                                   const QString &version, QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and the hand would not show
    // on hovering.
    setMouseTracking(true);
    m_link = new CHyperLinkStatic(this, kLinkId);
    m_link->setText(QString::fromLatin1(CAboutDlg::kMakerAddress));
    m_link->setGeometry(4, 1, 200, 18);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    m_edit->setGeometry(208, 1, 60, 18);
    m_moreInfo = new QLabel(QStringLiteral("More Infor"), this);
    m_moreInfo->setObjectName(QString::number(kMoreInfoId));
    m_moreInfo->setGeometry(4, 1, 80, 18);
    for (QWidget *w : {static_cast<QWidget *>(m_link), static_cast<QWidget *>(m_edit),
                       static_cast<QWidget *>(m_moreInfo)})
        w->hide();
    // The strings are captured by value because the runner is called long after the constructor
    // has returned.
    m_runAbout = [productName, version](QWidget *owner) {
        CAboutDlg about(productName, version, owner);
        about.exec();
    };
}

QRect CStatusBarCompanyInfoDlg::MoreInfoRect() const
{
    // A hidden widget keeps its geometry: x 4 to 83 and y 1 to 18 react.
    return m_moreInfo->geometry();
}

void CStatusBarCompanyInfoDlg::OnClick(const QPoint &pos)
{
    if (ShowsHandAt(pos) && m_runAbout)
        m_runAbout(window());
}

void CStatusBarCompanyInfoDlg::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (ShowsHandAt(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void CStatusBarCompanyInfoDlg::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        OnClick(event->position().toPoint());
}
