#pragma once
// Frames with auto-hide docking. The client window (the main pane, or the MDI area of the MDI
// frame) sits inside a ring of four auto-hide strips; a strip without items is hidden and takes
// no space. EnableAutoHideDocking creates the strips of the edges in its dock style, once each.
// The docking page bars of the frame dock around that ring. GUI thread only.

#include <QMainWindow>

#include <array>

class CAutoHideBar;
class CDockPageBar;
class CHideItem;
class QGridLayout;
class QMdiArea;

class CAutoHideFrame : public QMainWindow
{
    Q_OBJECT
public:
    // Control ids of the four auto-hide bars.
    static constexpr int kTopBarId = 0xE82B;
    static constexpr int kBottomBarId = 0xE82C;
    static constexpr int kLeftBarId = 0xE82D;
    static constexpr int kRightBarId = 0xE82E;

    explicit CAutoHideFrame(QWidget *parent = nullptr);
    ~CAutoHideFrame() override;

    // Puts the client window in the middle of the strips (the frame's central area).
    void SetClientWindow(QWidget *client);
    QWidget *ClientWindow() const { return m_client; }

    // For each edge in dockStyle without a strip yet: creates it (hidden while empty).
    void EnableAutoHideDocking(unsigned dockStyle);
    // The strip of an edge (an alignment bit) or by control id; none before it was enabled.
    CAutoHideBar *AutoHideBar(unsigned align) const;
    CAutoHideBar *AutoHideBarById(int id) const;
    // The strip item standing for an unpinned bar, none while the bar is not unpinned.
    CHideItem *HideItemOf(const CDockPageBar *bar) const;
    // Lays out the strips and the client again.
    void RecalcLayout();

signals:
    // A docking page bar of this frame gained or lost pages, was shown, hidden, unpinned or
    // re-docked, or a bar was retired.
    void dockPagesChanged();

private:
    QWidget *m_ring;
    QGridLayout *m_grid;
    QWidget *m_client = nullptr;
    std::array<CAutoHideBar *, 4> m_bars{}; // top, bottom, left, right
};

// The MDI frame form: its client window is the MDI area.
class CMDIAutoHideFrame : public CAutoHideFrame
{
    Q_OBJECT
public:
    explicit CMDIAutoHideFrame(QWidget *parent = nullptr) : CAutoHideFrame(parent) {}
    void SetMdiClient(QMdiArea *mdi);
    QMdiArea *MdiClient() const { return m_mdiClient; }

private:
    QMdiArea *m_mdiClient = nullptr;
};
