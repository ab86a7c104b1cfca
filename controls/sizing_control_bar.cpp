/*
 * Moves a dock widget between the edges of its main window and the floating state, remembering a
 * size for each form. Qt's dock signals and the resize and move events bring the minimum and the
 * remembered sizes up to date after a move. LoadState restores a placement through the same
 * docking and floating calls the owner uses. Those calls need a main window as site.
 */
#include "controls/sizing_control_bar.h"

#include "controls/dock_align.h"

#include <QDataStream>
#include <QIODevice>
#include <QMainWindow>

namespace {
constexpr qint32 kStateVersion = 0x51534231;
}

using namespace controls;

CSizingControlBar::CSizingControlBar(const QString &windowText, QMainWindow *site)
    : QDockWidget(windowText, site), m_site(site)
{
    setObjectName(windowText);
    // No user feature of Qt's: dragging, floating and closing are the owner's decisions.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    connect(this, &QDockWidget::topLevelChanged, this, [this] { ApplyMinimumSize(); });
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { ApplyMinimumSize(); });
    ApplyMinimumSize();
}

unsigned CSizingControlBar::DockBarId() const
{
    if (isFloating() || !m_site)
        return 0;
    // The cast is needed only because Qt's query takes a non-const pointer.
    return AlignOf(m_site->dockWidgetArea(const_cast<CSizingControlBar *>(this)));
}

void CSizingControlBar::ApplyMinimumSize()
{
    const unsigned edge = DockBarId();
    // Stored only while docked, so a floating bar still knows the edge it came from.
    if (edge != 0)
        m_nLastEdge = edge;
    if (edge == 0)
        setMinimumSize(m_szMinFloat);
    else
        setMinimumSize(IsVerticalEdge(edge) ? m_szMinVert : m_szMinHorz);
}

void CSizingControlBar::ApplyThickness(unsigned align, int thickness)
{
    // With the initial sizes, 0 at the left edge gives a width of 200 and at the top a height of
    // 150.
    if (thickness <= 0)
        thickness = IsVerticalEdge(align) ? m_szVert.width() : m_szHorz.height();
    if (IsVerticalEdge(align))
        m_szVert.setWidth(thickness);
    else
        m_szHorz.setHeight(thickness);
    m_site->resizeDocks({this}, {thickness}, IsVerticalEdge(align) ? Qt::Horizontal : Qt::Vertical);
}

void CSizingControlBar::DockAt(unsigned align, int thickness)
{
    const Qt::DockWidgetArea area = AreaOf(align);
    if (area == Qt::NoDockWidgetArea)
        return;
    if (isFloating())
        setFloating(false);
    m_site->addDockWidget(area, this);
    ApplyMinimumSize();
    ApplyThickness(align, thickness);
}

void CSizingControlBar::DockBeside(CSizingControlBar *neighbour, unsigned side, int thickness)
{
    const unsigned edge = neighbour->DockBarId();
    if (edge == 0) {
        DockAt(side, thickness);
        return;
    }
    if (isFloating())
        setFloating(false);
    const Qt::Orientation split =
        (side == kAlignLeft || side == kAlignRight) ? Qt::Horizontal : Qt::Vertical;
    m_site->addDockWidget(AreaOf(edge), this);
    // The first bar passed gets the left or top part of the split, so the argument order places
    // this bar before or after its neighbour.
    if (side == kAlignLeft || side == kAlignTop)
        m_site->splitDockWidget(this, neighbour, split);
    else
        m_site->splitDockWidget(neighbour, this, split);
    ApplyMinimumSize();
    if (thickness > 0)
        m_site->resizeDocks({this}, {thickness}, split);
}

void CSizingControlBar::FloatAt(const QRect &rect)
{
    if (!isFloating()) {
        // A bar that was never docked first gets a place in the main window's layout.
        if (!m_site->dockWidgetArea(this))
            m_site->addDockWidget(Qt::LeftDockWidgetArea, this);
        setFloating(true);
    }
    QRect r = rect;
    r.setSize(r.size().expandedTo(m_szMinFloat));
    setGeometry(r);
    m_rcFloat = r;
    show();
}

void CSizingControlBar::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
    const unsigned edge = DockBarId();
    // The edge is also 0 for a bar that is neither docked nor floating, whose geometry must not
    // become the floating rectangle.
    if (edge == 0 && isFloating())
        m_rcFloat = geometry();
    else if (IsVerticalEdge(edge))
        m_szVert.setWidth(width());
    else if (edge != 0)
        m_szHorz.setHeight(height());
}

void CSizingControlBar::moveEvent(QMoveEvent *event)
{
    QDockWidget::moveEvent(event);
    if (isFloating())
        m_rcFloat = geometry();
}

QByteArray CSizingControlBar::SaveState() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // LoadState reads these fields in the same order; a change of layout needs a new
    // kStateVersion.
    out << kStateVersion << static_cast<quint32>(DockBarId()) << isFloating() << !isHidden()
        << m_rcFloat << m_szHorz << m_szVert;
    return bytes;
}

bool CSizingControlBar::LoadState(const QByteArray &state)
{
    QDataStream in(state);
    qint32 version = 0;
    quint32 edge = 0;
    bool floating = false, shown = true;
    QRect floatRect;
    QSize horz, vert;
    in >> version >> edge >> floating >> shown >> floatRect >> horz >> vert;
    // Everything is read into locals first, so a refused state leaves the bar untouched.
    if (in.status() != QDataStream::Ok || version != kStateVersion)
        return false;
    if (!floating && AreaOf(edge) == Qt::NoDockWidgetArea)
        return false;
    // Set before docking, because DockAt without a thickness takes its size from here.
    m_szHorz = horz.expandedTo(m_szMinHorz);
    m_szVert = vert.expandedTo(m_szMinVert);
    if (floating && floatRect.isValid())
        FloatAt(floatRect);
    else
        DockAt(edge);
    // Comes last because FloatAt shows the bar even when it was saved hidden.
    setVisible(shown);
    return true;
}
