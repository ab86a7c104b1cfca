/*
 * Builds a three-by-three grid with the client in the middle cell and up to four auto-hide strips
 * around it, and keeps that ring as the window's central widget. EnableAutoHideDocking fills
 * m_bars, the lookups search it, and RecalcLayout shows or hides each strip by whether it has
 * items. A slot stays null until its edge is enabled, so code that walks m_bars has to test for
 * that.
 */
#include "controls/auto_hide_frame.h"

#include "controls/auto_hide_bar.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"

#include <QGridLayout>
#include <QMdiArea>

using namespace controls;

namespace {
// A row's index in kStrips is also the strip's index in m_bars, so both must keep the same order.
struct StripRow
{
    unsigned align;
    int id;
    int row, column, rowSpan, columnSpan;
};
// Top and bottom span the ring; left and right sit beside the client.
const StripRow kStrips[4] = {
    {kAlignTop, CAutoHideFrame::kTopBarId, 0, 0, 1, 3},
    {kAlignBottom, CAutoHideFrame::kBottomBarId, 2, 0, 1, 3},
    {kAlignLeft, CAutoHideFrame::kLeftBarId, 1, 0, 1, 1},
    {kAlignRight, CAutoHideFrame::kRightBarId, 1, 2, 1, 1},
};
} // namespace

CAutoHideFrame::CAutoHideFrame(QWidget *parent) : QMainWindow(parent)
{
    m_ring = new QWidget(this);
    m_ring->setObjectName(QStringLiteral("AutoHideRing"));
    m_grid = new QGridLayout(m_ring);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    // Only the middle cell stretches, so it takes all the space that the strips leave.
    m_grid->setRowStretch(1, 1);
    m_grid->setColumnStretch(1, 1);
    setCentralWidget(m_ring);
}

CAutoHideFrame::~CAutoHideFrame()
{
    for (CDockPageBar *bar : CDockPageBar::LiveBars())
        if (bar->Frame() == this)
            bar->ForgetFrame();
    // The strips and their float windows go before the bars they stand for.
    for (CAutoHideBar *&bar : m_bars) {
        // Left to Qt, the strips would go only with the child widgets, after this destructor has
        // finished.
        delete bar;
        bar = nullptr;
    }
}

void CAutoHideFrame::SetClientWindow(QWidget *client)
{
    // Takes the old client out of the grid without deleting it. A null client leaves the middle
    // cell empty.
    if (m_client)
        m_grid->removeWidget(m_client);
    m_client = client;
    if (client)
        m_grid->addWidget(client, 1, 1);
}

void CAutoHideFrame::EnableAutoHideDocking(unsigned dockStyle)
{
    for (size_t i = 0; i < 4; ++i) {
        const StripRow &row = kStrips[i];
        if (!(dockStyle & row.align) || m_bars[i])
            continue;
        m_bars[i] = new CAutoHideBar(row.align, row.id, this, m_ring);
        m_grid->addWidget(m_bars[i], row.row, row.column, row.rowSpan, row.columnSpan);
    }
    setDockOptions(dockOptions() | QMainWindow::AllowNestedDocks);
}

// Compares for equality, so a mask that combines several edges finds nothing.
CAutoHideBar *CAutoHideFrame::AutoHideBar(unsigned align) const
{
    for (size_t i = 0; i < 4; ++i)
        if (kStrips[i].align == align)
            return m_bars[i];
    return nullptr;
}

CAutoHideBar *CAutoHideFrame::AutoHideBarById(int id) const
{
    for (size_t i = 0; i < 4; ++i)
        if (kStrips[i].id == id)
            return m_bars[i];
    return nullptr;
}

CHideItem *CAutoHideFrame::HideItemOf(const CDockPageBar *bar) const
{
    for (CAutoHideBar *strip : m_bars)
        if (CHideItem *item = strip ? strip->ItemOf(bar) : nullptr)
            return item;
    return nullptr;
}

void CAutoHideFrame::RecalcLayout()
{
    for (CAutoHideBar *bar : m_bars)
        if (bar)
            bar->setVisible(bar->HasItems());
    // Visibility is set first; activating the grid then applies the new sizes at once instead of
    // on a later layout event.
    m_grid->invalidate();
    m_grid->activate();
}

void CMDIAutoHideFrame::SetMdiClient(QMdiArea *mdi)
{
    m_mdiClient = mdi;
    SetClientWindow(mdi);
}
