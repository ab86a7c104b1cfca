#pragma once
// The window an unpinned page slides out in, next to its auto-hide strip. It slides out and in
// over 6 steps of 50 ms; while out, a 400 ms poll slides it in once the cursor is outside, the
// keep-open flag is 0 and no window holds the mouse capture. Its caption shows the title
// (shortened) and, when the window is at least the full title + 30 pixels wide, close and pin;
// it can be resized on the edge facing the frame's interior only. The timers are ticked by
// OnTimer, so tests can step them by hand. GUI thread only.

#include "controls/caption_buttons.h"

#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWidget>

class CHideItem;
class CHidePageItem;

class CAHFloatWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideIn = 1;
    static constexpr int kSlideOut = 2;
    static constexpr int kCheckTimer = 100;
    static constexpr int kSlideDurationMs = 300;
    static constexpr int kStepMs = 50;
    static constexpr int kCheckMs = 400;
    static constexpr int kFrameWidth = 4;
    // Hit-test answers of the window's own parts.
    static constexpr int kHitClient = 1;
    static constexpr int kHitNowhere = 0;
    static constexpr int kHitLeft = 10;
    static constexpr int kHitRight = 11;
    static constexpr int kHitTop = 12;
    static constexpr int kHitBottom = 15;
    static constexpr int kHitPin = 22;
    static constexpr int kHitClose = 23;
    static constexpr int kHitCaption = 26;

    CAHFloatWnd(unsigned align, CHideItem *owner, QWidget *parent);

    void StartSlide(int direction, int durationMs = kSlideDurationMs);
    // One tick of timer 1 or 2 (slide) or 100 (poll).
    void OnTimer(int id);
    bool IsAnimating() const { return m_bAnimating != 0; }
    int Step() const { return m_nStep; }
    int StepCount() const { return m_nStepCount; }
    bool IsPolling() const { return m_checkTimer.isActive(); }
    int SlideTimerId() const { return m_slideTimer.isActive() ? m_nTimerId : 0; }

    void SetTarget(const QRect &rect) { m_rcTarget = rect; }
    QRect Target() const { return m_rcTarget; }
    void SetPage(CHidePageItem *item, const QString &title);
    CHidePageItem *CurrentPageItem() const { return m_pCurrent; }
    QString Title() const { return m_strTitle; }

    // Insets of the window's frame (left, top, right, bottom) by the strip's edge, the client
    // area and the 16-pixel caption, in the window's coordinates.
    QMargins Insets() const;
    QRect ClientArea() const;
    QRect CaptionRect() const;
    bool ButtonsShown() const;
    QString DisplayTitle() const;
    // Places close and pin in the caption and answers which part a point is on.
    int HitTest(const QPoint &pos);
    void LayOutCaption();

    int m_bKeepOpen = 0;
    int m_bActive = 0;
    CCloseButton m_btnClose;
    CStudButton m_btnPin;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QRect StepRect(int step) const;
    void FitChild();
    void UpdateButtons(const QPoint &pos, bool down);

    CHideItem *m_owner;
    CHidePageItem *m_pCurrent = nullptr;
    QTimer m_slideTimer;
    QTimer m_checkTimer;
    QRect m_rcTarget;
    QString m_strTitle = QStringLiteral("AutoHideFloatWnd");
    QFont m_font;
    unsigned m_nAlign;
    int m_nStep = 0;
    int m_nStepCount = 1;
    int m_bAnimating = 0;
    int m_nTimerId = 0;
    int m_nResizeEdge = 0;
    QPoint m_resizeStart;
    QRect m_resizeRect;
};
