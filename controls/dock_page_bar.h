#pragma once
// The docking pane of the main frame: a bar that docks at a frame edge or floats, holds page
// windows and shows one at a time. While it holds two or more pages a 24-pixel tab strip runs
// along its bottom; tabs reorder by dragging and a tab dragged off the strip starts a page drag.
// Its caption (our title widget, 20 pixels) shows the current page's title, the close button
// (hides the bar) and the pin (hands a docked bar to the auto-hide bar of its edge); dragging the
// caption moves the whole bar (CDockPageBarContext decides where it goes) and a double-click
// toggles docked and floating. GUI thread only.
//
// Page windows are not owned: they become children of the bar's page area and move with their
// items between bars. A bar emptied by a merge is retired: hidden, taken out of its frame and of
// LiveBars() at once, deleted later.

#include "controls/caption_buttons.h"
#include "controls/sizing_control_bar.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CDockPageBarContext;
class CAutoHideFrame;

class CDockPageBar : public CSizingControlBar
{
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 20;
    static constexpr int kTabStripHeight = 24;
    static constexpr int kNewBarId = 12345;

    struct PageItem
    {
        QWidget *page = nullptr;
        QString title;
        QIcon icon;
        int tabWidth = 0;
        QRect tab; // in the page area's coordinates
    };

    CDockPageBar(const QString &windowText, CAutoHideFrame *site);
    ~CDockPageBar() override;

    CAutoHideFrame *Frame() const { return m_frame; }
    // Stores the dock style and makes the drag tracker the first time.
    void EnableDocking(unsigned dockStyle);
    unsigned DockStyle() const { return m_dockStyle; }
    CDockPageBarContext *Context() const { return m_context.get(); }

    // Appends a page (made a child of the bar and hidden) and refreshes; returns 1.
    int AddPage(QWidget *page, const QString &title, const QIcon &icon = {});
    // Makes the page at index current (title and window text follow); other indexes are ignored.
    void SetActivePage(int index);
    void AttachPage(PageItem item);
    // Takes the current page out; none when the bar has no current page.
    std::optional<PageItem> DetachCurrentPage();
    void Refresh();
    void UpdatePages();

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int CurrentPage() const { return m_nCurrent; }
    QWidget *Page(int index) const;
    QString PageTitle(int index) const;
    QIcon PageIcon(int index) const;
    int IndexOf(const QWidget *page) const;
    QString Title() const { return m_strTitle; }
    // The tab's rectangle in the page area, the page area's rectangle for a page.
    QRect TabRect(int index) const;
    QRect PageRect() const;
    QWidget *PageArea() const;
    QWidget *CaptionWidget() const;

    bool HasCaption() const { return !IsFloating(); }
    bool IsActive() const { return m_bActive != 0; }
    // 0 while the bar is unpinned to an auto-hide bar.
    bool IsDockedVisible() const { return m_bDockedVisible != 0; }
    bool IsRetired() const { return m_bRetired; }

    // The caption band and the tab strip in global coordinates (the strip is empty below two
    // pages); used by the drag tracker's merge test.
    QRect CaptionBandGlobal() const;
    QRect TabStripGlobal() const;

    // The caption's buttons and clicks.
    void OnCloseButton();
    // Hands a docked bar to the auto-hide bar of its edge; a floating bar is not unpinned.
    void OnPinButton();
    // Called by the auto-hide item when the float window's pin docks the bar again.
    void OnRedock();
    void ToggleDocking();

    // The tab strip's mouse, in the page area's coordinates: a press activates the tab under it
    // and starts the tab drag; moves over another tab swap it with the current one; leaving the
    // strip starts a page drag of the current page (true when one started).
    void OnTabPress(const QPoint &pos);
    bool OnTabDragMove(const QPoint &pos);
    void OnTabRelease();
    int TabAt(const QPoint &pos) const;

    // Takes the bar out of its frame and of LiveBars(), hides it and deletes it later.
    void Retire();

    // The bars that exist and are not retired, in creation order.
    static const std::vector<CDockPageBar *> &LiveBars();
    // The live bar that holds a page window now, or none.
    static CDockPageBar *HoldingPage(const QWidget *page);

    CStudButton m_btnPin;
    CCloseButton m_btnClose;

    // The frame is going: the bar no longer reports to it.
    void ForgetFrame() { m_frame = nullptr; }

signals:
    // Pages joined or left, the bar was shown, hidden, unpinned or re-docked.
    void pagesChanged();

protected:
    // Shown or hidden by anyone (QWidget::close included): the frame hears of it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Caption;
    class Area;
    friend class Caption;
    friend class Area;

    void LayOutTabs();
    void UpdateActive();
    void Changed();

    CAutoHideFrame *m_frame;
    Caption *m_caption = nullptr;
    Area *m_area = nullptr;
    std::vector<PageItem> m_pages;
    std::unique_ptr<CDockPageBarContext> m_context;
    QString m_strTitle;
    unsigned m_dockStyle = 0;
    int m_nCurrent = -1;
    int m_bActive = 0;
    int m_bDockedVisible = 1;
    bool m_bTabDrag = false;
    bool m_bRetired = false;
};
