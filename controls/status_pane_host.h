#pragma once
// The status bar's three panes side by side: the company strip (the client width - 630), the
// login state (430) and the caret position (200), each window placed at its pane moved in by one
// pixel on the left and top. GUI thread only.

#include <QRect>
#include <QWidget>

#include <array>

class CBottomRowColShowDlg;
class CBottomUserStateShowDlg;
class CStatusBarCompanyInfoDlg;

class CStatusPaneHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoginPaneWidth = 430;
    static constexpr int kCaretPaneWidth = 200;
    static constexpr int kFixedPanesWidth = 630;

    CStatusPaneHost(const QString &productName, const QString &version, QWidget *parent = nullptr);

    // The panes of a client width and height, company first (its width never below 0).
    static std::array<QRect, 3> PaneRects(int clientWidth, int height);
    // Where a pane's window goes: (x + 1, y + 1, width - 1, height - 1).
    static QRect WindowRect(const QRect &pane);

    CStatusBarCompanyInfoDlg *CompanyPane() const { return m_company; }
    CBottomUserStateShowDlg *LoginPane() const { return m_login; }
    CBottomRowColShowDlg *CaretPane() const { return m_caret; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CStatusBarCompanyInfoDlg *m_company = nullptr;
    CBottomUserStateShowDlg *m_login = nullptr;
    CBottomRowColShowDlg *m_caret = nullptr;
};
