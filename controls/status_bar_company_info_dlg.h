#pragma once
// The company strip of the status bar. Its link (1181), edit (1003) and "More Infor" text (1182)
// are hidden, so it shows only its background; over the place of 1182 the hand cursor shows and a
// click there opens the About box. GUI thread only.

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class CHyperLinkStatic;
class QLabel;
class QLineEdit;

class CStatusBarCompanyInfoDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLinkId = 1181;
    static constexpr int kEditId = 1003;
    static constexpr int kMoreInfoId = 1182;

    // Runs the About box for the strip (modal by default); tests replace it.
    using AboutRunner = std::function<void(QWidget *parent)>;

    CStatusBarCompanyInfoDlg(const QString &productName, const QString &version,
                             QWidget *parent = nullptr);

    void SetAboutRunner(AboutRunner runner) { m_runAbout = std::move(runner); }
    // The place of control 1182, in the strip's coordinates.
    QRect MoreInfoRect() const;
    // Whether the hand cursor shows at pos.
    bool ShowsHandAt(const QPoint &pos) const { return MoreInfoRect().contains(pos); }
    // WM_USER+102 from the link: ignored.
    int OnChildNotify() { return 0; }
    // A left click at pos: on the place of 1182 the About box runs.
    void OnClick(const QPoint &pos);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CHyperLinkStatic *m_link = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_moreInfo = nullptr;
    AboutRunner m_runAbout;
};
