#pragma once
// The program's own tab strip: it holds page windows and shows one at a time, with tabs along the
// bottom (style 2) or the top (style 1), optionally of equal width (4) and sliding a newly shown
// page in (8). The Output and Work Space panes are built on it. GUI thread only.
//
// Pages become child widgets of the strip and are destroyed with it. The current page is -1
// until the first UpdateTabs or SetActivePage.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QFontMetrics;

class CCoolTabCtrl : public QWidget
{
    Q_OBJECT
public:
    enum Style : unsigned { kTop = 1, kBottom = 2, kEqualWidth = 4, kSlide = 8 };
    static constexpr int kSlideIntervalMs = 15;
    static constexpr int kSlideSteps = 10;

    explicit CCoolTabCtrl(QWidget *parent = nullptr);

    // The tab style is the low four bits of style (0 becomes 1); the control takes the rectangle
    // in its parent and the control id, and is shown.
    bool Create(unsigned style, const QRect &rect, QWidget *parent, int id);
    // Appends a page (moved into the page area and hidden) with its title and icon; returns its
    // index.
    int AddPage(QWidget *page, const QString &title, const QIcon &icon = {});
    // Hides the current page unless index is current; shows the page at index (sliding it in with
    // style 8). An index without a page keeps the current index and shows nothing.
    void SetActivePage(int index);
    // Lays the tabs out, activates the current page (page 0 when there is none yet), repaints.
    void UpdateTabs();

    int GetActivePage() const { return m_nCurrent; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget *Page(int index) const;
    unsigned TabStyle() const { return m_style; }
    int ControlId() const { return m_id; }
    // The tab's rectangle from the last layout, and the title as it is drawn in it.
    QRect TabRect(int index) const;
    QString DisplayTitle(int index) const;
    // The client area without the tab side; pages sit in it inset by the border + 1.
    QRect PageArea() const;
    bool IsSettled() const { return m_bSettled; }
    bool IsSliding() const { return m_slideTimer.isActive(); }
    // One step of the slide (timer 100) while one runs, for the timer and for tests.
    void OnSlideTimer();

    // A title cut for a room of the given width: two characters at a time, at most ten times; a
    // cut title loses two more and ends in "...".
    static QString FitTitle(const QString &title, int room, const QFontMetrics &metrics);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activePageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct PageItem
    {
        QWidget *page = nullptr;
        QString title;
        QIcon icon;
        QRect tab;
    };

    void Layout();
    QRect PageRect() const;
    QRect StripRect() const;
    QRect TextRoom(const PageItem &item) const;
    void PaintTab(class QPainter &painter, const PageItem &item, bool current) const;

    std::vector<PageItem> m_pages;
    QFont m_font;
    QTimer m_slideTimer;
    unsigned m_style = kBottom;
    int m_nCurrent = -1;
    int m_nBorder = 1;
    int m_id = 0;
    int m_slideCounter = kSlideSteps;
    int m_slideStep = 0;
    bool m_bSettled = true;
};
