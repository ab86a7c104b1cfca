#pragma once
// The auto-hide strips along the frame's edges and their items. Unpinning a docked page bar hides
// it and leaves one group of tabs (one per page, the current one expanded with its title) on the
// strip of its edge. Resting the mouse 400 ms on a tab, or clicking it, slides that page out in a
// float window next to the strip; the float window's pin docks the bar back. The strip is 24
// pixels thick at the top and the sides, 22 at the bottom, and hidden while it has no items.
// GUI thread only.

#include "controls/ah_float_wnd.h"
#include "controls/dock_page_bar.h"

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class CAutoHideFrame;
class CAutoHideBar;

// One page of an unpinned bar.
class CHidePageItem
{
public:
    virtual ~CHidePageItem() = default;
    QWidget *m_pWnd = nullptr; // not owned
    QString m_strTitle;
    QIcon m_icon;
    QRect m_rcTab;       // in the strip's coordinates
    int m_bExpanded = 0; // 1 on the current page's tab
    QRect m_rcLastFloat; // the float window's last rectangle; empty until slid away once
};

// One unpinned docking page bar: its group of tabs and its float window.
class CHideItem
{
public:
    virtual ~CHideItem();
    void Init(CDockPageBar *bar, CAutoHideBar *owner, unsigned style);
    // Slides the page at index out (another page shown first slides in); nothing while the float
    // window is animating or when the page is already out.
    void ShowPage(int index);
    // Docks the bar back where it was; the owner then drops this item (do not use it after).
    void Unpin();

    CDockPageBar *Bar() const { return m_pBar; }
    CAHFloatWnd *FloatWnd() const { return m_wndFloat; }
    CAutoHideBar *Owner() const { return m_owner; }
    int CurrentPage() const { return m_nCurrent; }
    CHidePageItem *CurrentPageItem() const;
    const std::vector<std::unique_ptr<CHidePageItem>> &PageItems() const { return m_pages; }
    QRect DockedRect() const { return m_rcDocked; }

    QRect m_rcGroup; // on the strip

private:
    friend class CAutoHideBar;
    QPointer<CDockPageBar> m_pBar;
    QPointer<CAHFloatWnd> m_wndFloat;
    std::vector<std::unique_ptr<CHidePageItem>> m_pages;
    QRect m_rcDocked;
    unsigned m_nStyle = 0;
    int m_nCurrent = -1;
    CAutoHideBar *m_owner = nullptr;
};

class CAutoHideBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr unsigned kHasItems = 0x10000000;
    static constexpr int kHoverMs = 400;
    static constexpr int kTabLength = 21;
    static constexpr int kExpandedExtra = 69;
    static constexpr int kGroupGap = 20;

    CAutoHideBar(unsigned align, int id, CAutoHideFrame *frame, QWidget *parent);
    ~CAutoHideBar() override;

    unsigned Align() const { return m_nAlign; }
    unsigned Style() const { return m_nStyle; }
    int Id() const { return m_id; }
    CAutoHideFrame *Frame() const { return m_frame; }
    bool HasItems() const { return (m_nStyle & kHasItems) != 0; }
    // 24 at the top and the sides, 22 at the bottom.
    int Thickness() const;

    void AddHideItem(CDockPageBar *bar);
    // Drops every group without pages; the frame lays out again.
    void RemoveEmptyItems();
    const std::vector<std::unique_ptr<CHideItem>> &Items() const { return m_items; }
    CHideItem *ItemOf(const CDockPageBar *bar) const;
    CHideItem *HotItem() const { return m_pHot; }

    // The mouse, in the strip's coordinates: a click or a hover shows the tab under the point.
    void OnLButtonDown(const QPoint &pos);
    void OnMouseHover(const QPoint &pos);
    void OnMouseLeave();
    QTimer &HoverTimer() { return m_hoverTimer; }
    // Groups and tabs laid out again (after a change of the current page).
    void LayOutGroups();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool Vertical() const;
    void ShowAt(const QPoint &pos);

    std::vector<std::unique_ptr<CHideItem>> m_items;
    CAutoHideFrame *m_frame;
    QFont m_font;
    QTimer m_hoverTimer;
    QPoint m_hoverPos;
    CHideItem *m_pHot = nullptr;
    unsigned m_nAlign;
    unsigned m_nStyle;
    int m_id;
};
