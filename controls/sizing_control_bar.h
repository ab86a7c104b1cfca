#pragma once
// The thin docking kit under the docking page bars: a dockable, resizable bar in a QMainWindow.
// It docks at one of the frame's four edges or floats, remembers its docked sizes (width at the
// left and right edges, height at the top and bottom) and its floating rectangle, keeps the
// minimum sizes of its form, and saves and loads its placement as bytes. Qt's own dock dragging
// is switched off: the bar's owner decides every move. GUI thread only.

#include <QByteArray>
#include <QDockWidget>
#include <QRect>
#include <QSize>

class QMainWindow;

class CSizingControlBar : public QDockWidget
{
    Q_OBJECT
public:
    CSizingControlBar(const QString &windowText, QMainWindow *site);

    QMainWindow *DockSite() const { return m_site; }
    // The frame edge the bar is docked at (an alignment bit), 0 while floating or not docked.
    unsigned DockBarId() const;
    // The edge the bar was last docked at (0 before it ever docked).
    unsigned LastDockEdge() const { return m_nLastEdge; }
    bool IsFloating() const { return isFloating(); }

    // Docks at an edge (an alignment bit) with the given docked thickness (0 keeps the remembered
    // one).
    void DockAt(unsigned align, int thickness = 0);
    // Docks beside a docked neighbour: before it for a left or top side, after it otherwise.
    void DockBeside(CSizingControlBar *neighbour, unsigned side, int thickness = 0);
    // Floats at a rectangle in global coordinates.
    void FloatAt(const QRect &rect);

    // Placement as bytes: edge, floating, shown, floating rectangle, docked sizes. LoadState
    // applies a state and returns false (changing nothing) for damaged bytes.
    QByteArray SaveState() const;
    bool LoadState(const QByteArray &state);

    QSize m_szHorz{200, 150};  // docked at the top or bottom (height counts)
    QSize m_szVert{200, 200};  // docked at the left or right (width counts)
    QRect m_rcFloat;           // last floating rectangle
    QSize m_szMinHorz{50, 50}; // minimum sizes of each form
    QSize m_szMinVert{60, 60};
    QSize m_szMinFloat{150, 150};

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void ApplyMinimumSize();
    void ApplyThickness(unsigned align, int thickness);
    QMainWindow *m_site;
    unsigned m_nLastEdge = 0;
};
