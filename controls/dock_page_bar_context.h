#pragma once
// The drag-and-dock tracker of a docking page bar. A drag of the whole bar (its caption) or of
// its current page (a tab pulled off the strip) follows the cursor through Move and ends with
// EndDrag, which merges, docks or floats:
// - over another bar's caption band, or its tab strip when it has two pages or more: merge there;
// - in an edge zone (16 pixels left and right, 32 top and bottom) of a docked bar, of the frame's
//   client area or just outside the client area or the frame: dock at that side;
// - anywhere else: float (a dragged page becomes a new floating bar "New Bar").
// Control held forces floating; Escape, the right button or a lost capture cancel. The drop
// frame is a QRubberBand. Points are global. GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class CDockPageBar;
class QRubberBand;
class QWidget;

class CDockPageBarContext : public QObject
{
    Q_OBJECT
public:
    // Candidate kinds of a dock zone.
    static constexpr int kKindClient = 2;
    static constexpr int kKindOuter = 4;
    static constexpr int kKindBesideBar = 8;
    static constexpr int kZoneWidth = 16;
    static constexpr int kZoneHeight = 32;
    static constexpr int kMinCandidateWidth = 34;
    static constexpr int kMinCandidateHeight = 66;
    // Drag modes beside the alignment bits.
    static constexpr unsigned kModeFloat = 0;
    static constexpr unsigned kModeMerge = 1;

    struct Zone
    {
        int kind = 0;
        unsigned side = 0;  // the candidate's side whose strip the cursor is in
        unsigned align = 0; // the edge to dock at
        QRect drop;         // where the bar goes
        bool valid = false;
    };

    // The zone rule. The candidate has zones only when it is at least 34 x 66; they are tested
    // left, right, top, bottom. The alignment is the side's, or for kind 8 the neighbour's own
    // edge. The drop rectangle is the strip of the candidate (for kind 4 of inner, the rectangle
    // the candidate grew from) along that side, as thick as the dragged bar and at most half of it.
    static Zone DockZone(const QRect &candidate, int kind, const QPoint &cursor,
                         const QSize &dragged, unsigned neighbourAlign = 0,
                         const QRect &inner = QRect());

    explicit CDockPageBarContext(CDockPageBar *bar);
    ~CDockPageBarContext() override;

    // Starts a drag of the whole bar or of its current page at a point and makes the first move.
    void StartDrag(const QPoint &point, bool pageDrag);
    // Follows the mouse through the events of the widget that holds it until the drag ends.
    void Track(QWidget *tracker);
    void Move(const QPoint &point);
    void EndDrag();
    void CancelDrag();
    // Control down and up.
    void SetForceFloat(bool on);

    bool IsDragging() const { return m_bDragging; }
    bool IsPageDrag() const { return m_bPageDrag; }
    bool IsOverSelf() const { return m_bOverSelf; }
    unsigned DragMode() const { return m_nMode; }
    CDockPageBar *MergeTarget() const { return m_pTarget; }
    const Zone &CurrentZone() const { return m_zone; }
    QRect FloatRect() const { return m_rcFloat; }
    // The drop frame shown now, empty when none is.
    QRect DropFrame() const;
    // The bars made from dragged pages (alive ones only).
    std::vector<CDockPageBar *> CreatedBars() const;
    // The last frame edge this tracker docked a bar at.
    unsigned LastDockEdge() const { return m_lastEdge; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CDockPageBar *BarUnder(const QPoint &point) const;
    void FindZone(const QPoint &point);
    void ShowFrame(const QRect &rect);
    void StopTracking();
    void PlaceBar(CDockPageBar *bar);

    CDockPageBar *m_pBar;
    QPointer<CDockPageBar> m_pTarget;
    QPointer<QWidget> m_tracker;
    QRubberBand *m_band = nullptr;
    std::vector<QPointer<CDockPageBar>> m_created;
    Zone m_zone;
    CDockPageBar *m_pNeighbour = nullptr;
    QPoint m_last;
    QRect m_rcFloat;
    unsigned m_nMode = kModeFloat;
    unsigned m_lastEdge = 0;
    bool m_bDragging = false;
    bool m_bPageDrag = false;
    bool m_bOverSelf = false;
    bool m_bForceFloat = false;
};
