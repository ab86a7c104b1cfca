#pragma once
// The alignment bits of the docking controls (the edge a bar docks at or unpins to) and their
// Qt dock areas.

#include <Qt>

namespace controls {

constexpr unsigned kAlignLeft = 0x1000;
constexpr unsigned kAlignTop = 0x2000;
constexpr unsigned kAlignRight = 0x4000;
constexpr unsigned kAlignBottom = 0x8000;
constexpr unsigned kAlignAny = kAlignLeft | kAlignTop | kAlignRight | kAlignBottom;

inline Qt::DockWidgetArea AreaOf(unsigned align)
{
    switch (align) {
    case kAlignLeft:
        return Qt::LeftDockWidgetArea;
    case kAlignTop:
        return Qt::TopDockWidgetArea;
    case kAlignRight:
        return Qt::RightDockWidgetArea;
    case kAlignBottom:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::NoDockWidgetArea;
    }
}

inline unsigned AlignOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return kAlignLeft;
    case Qt::TopDockWidgetArea:
        return kAlignTop;
    case Qt::RightDockWidgetArea:
        return kAlignRight;
    case Qt::BottomDockWidgetArea:
        return kAlignBottom;
    default:
        return 0;
    }
}

// Bars along the left or right edge are laid out vertically.
inline bool IsVerticalEdge(unsigned align)
{
    return align == kAlignLeft || align == kAlignRight;
}

} // namespace controls
