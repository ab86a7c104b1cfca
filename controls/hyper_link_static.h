#pragma once
// A static text that behaves as a link: blue, underlined and with the hand cursor under the mouse.
// Its click mode decides what a click does: 0 opens the target with the shell's "open" verb, 1
// tells the parent (WM_USER+102 with the control's id), 2 both, any other value (the default -1)
// nothing. GUI thread only.

#include <QColor>
#include <QLabel>
#include <QString>

class CHyperLinkStatic : public QLabel
{
    Q_OBJECT
public:
    enum ClickMode { kNone = -1, kOpen = 0, kNotify = 1, kNotifyAndOpen = 2 };

    explicit CHyperLinkStatic(QWidget *parent = nullptr, int controlId = 0);

    void SetTarget(const QString &target) { m_strTarget = target; }
    void SetClickMode(int mode) { m_nClickMode = mode; }
    const QString &Target() const { return m_strTarget; }
    int ClickMode() const { return m_nClickMode; }
    int ControlId() const { return m_id; }
    bool IsHovering() const { return m_bHover; }
    // The colour the text is drawn in now (hover or normal).
    QColor TextColour() const { return m_bHover ? m_hoverColour : m_normalColour; }
    QColor BackgroundColour() const { return m_background; }

    // A left click as the mouse gives it.
    void OnClick();

signals:
    // WM_USER+102 in click modes 1 and 2.
    void linkNotify(int controlId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_hoverColour{0x00, 0x00, 0xFF};
    QColor m_normalColour{0x00, 0x00, 0xFF};
    QColor m_background{0xF0, 0xF0, 0xF0};
    QString m_strTarget;
    int m_nClickMode = kNone;
    int m_id = 0;
    bool m_bHover = false;
};
