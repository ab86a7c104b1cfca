/*
 * Splits its width into three panes side by side and fits one child window into each. The children
 * get their places in resizeEvent, so a new size is what lays them out.
 */
#include "controls/status_pane_host.h"

#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/status_bar_company_info_dlg.h"

CStatusPaneHost::CStatusPaneHost(const QString &productName, const QString &version,
                                 QWidget *parent)
    : QWidget(parent)
{
    m_company = new CStatusBarCompanyInfoDlg(productName, version, this);
    m_login = new CBottomUserStateShowDlg(this);
    m_caret = new CBottomRowColShowDlg(this);
}

std::array<QRect, 3> CStatusPaneHost::PaneRects(int clientWidth, int height)
{
    // The first pane takes what the fixed ones leave; in a narrower window it shrinks to 0 and the
    // others run past the right edge.
    const int company = std::max(0, clientWidth - kFixedPanesWidth);
    return {QRect(0, 0, company, height), QRect(company, 0, kLoginPaneWidth, height),
            QRect(company + kLoginPaneWidth, 0, kCaretPaneWidth, height)};
}

QRect CStatusPaneHost::WindowRect(const QRect &pane)
{
    return {pane.x() + 1, pane.y() + 1, pane.width() - 1, pane.height() - 1};
}

QSize CStatusPaneHost::sizeHint() const
{
    return {kFixedPanesWidth, 22};
}

void CStatusPaneHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const std::array<QRect, 3> panes = PaneRects(width(), height());
    // Same order as PaneRects, since the loop pairs them by index.
    const std::array<QWidget *, 3> windows = {m_company, m_login, m_caret};
    for (size_t i = 0; i < panes.size(); ++i) {
        windows[i]->setGeometry(WindowRect(panes[i]));
        windows[i]->show();
        windows[i]->update();
    }
}
