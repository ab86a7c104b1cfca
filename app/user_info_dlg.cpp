/*
 * Builds a popup with a title band above a stack of two panels and picks the panel by the login
 * state. Both panels get a copy of the account hooks whose hidePopup and showPopup act on this
 * window, so what they open can put the popup away and bring it back. Every show passes through
 * showEvent into Refresh, which chooses the panel afresh and renews its content.
 */
#include "app/user_info_dlg.h"

#include "app/user_info_show_dlg.h"
#include "app/visitor_show_dlg.h"
#include "server/messages/sign_in_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CUserInfoDlg::CUserInfoDlg(const AccountHooks &hooks, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("UserInfoPopup"));
    setFrameShape(QFrame::Box);
    setMinimumWidth(kMinimumWidth);
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(12);

    auto *band = new QWidget(this);
    // A plain child widget paints no background of its own; without this the grey set below would
    // not show.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(168, 168, 168));
    band->setPalette(bandPalette);
    m_title = new QLabel(QStringLiteral("  Developer Center"), band);
    m_title->setFont(font);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_title->setPalette(titlePalette);
    m_close = new QToolButton(band);
    m_close->setText(QStringLiteral("X"));
    m_close->setFont(font);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    QPalette closePalette = m_close->palette();
    closePalette.setColor(QPalette::ButtonText, QColor(238, 238, 238));
    m_close->setPalette(closePalette);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 2, 2, 2);
    bandLayout->addWidget(m_title, 1);
    bandLayout->addWidget(m_close);

    // The popup's own two hooks go into a copy, before the panels are built: each panel stores the
    // hooks in its constructor, so a later change here would not reach it.
    AccountHooks panelHooks = hooks;
    panelHooks.hidePopup = [this] { hide(); };
    // Back in the place it was closed from (under the account toolbar); the show refreshes it.
    panelHooks.showPopup = [this] { show(); };
    m_panels = new QStackedWidget(this);
    m_visitor = new CVisitorShowDlg(panelHooks, m_panels);
    m_account = new CUserInfoShowDlg(panelHooks, m_panels);
    m_panels->addWidget(m_visitor);
    m_panels->addWidget(m_account);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(band);
    layout->addWidget(m_panels);
    // Hides rather than closes, so the panels keep their state for the next show.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
}

void CUserInfoDlg::Refresh()
{
    if (GetLoginState() != 2) {
        m_panels->setCurrentWidget(m_visitor);
        m_visitor->Refresh();
        return;
    }
    m_panels->setCurrentWidget(m_account);
    m_account->Fill();
}

void CUserInfoDlg::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    Refresh();
}
