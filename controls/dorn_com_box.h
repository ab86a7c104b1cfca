#pragma once
// The account combo of the login dialog: white 30-pixel rows, the row under the mouse filled and
// marked with a delete glyph in its last 18 pixels, type-ahead completion and a frame that lights
// up under the mouse or with the focus in one of four border styles. GUI thread only.

#include <QColor>
#include <QComboBox>
#include <QTimer>

class CDornComBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kRowWidth = 200;
    static constexpr int kRowHeight = 30;
    static constexpr int kDeleteZone = 18;
    // The deleted-row buffer holds 100 bytes: at most 99 characters arrive.
    static constexpr int kDeletedTextMax = 99;

    explicit CDornComBox(QWidget *parent = nullptr);

    void SetSelectedColour(const QColor &colour);
    void SetTextColour(const QColor &colour) { m_itemText = colour; }
    void SetAutoComplete(bool on) { m_bAutoComplete = on; }
    // 1 to 4.
    void SetBorderStyle(int style) { m_nBorderStyle = style; }
    // The cold, hot inner and hot outer frame colours all take this one.
    void SetBorderColour(const QColor &colour);
    void SetFrameColour(const QColor &colour) { m_listFrame = colour; }
    // The open list as wide as the widest text + 30 pixels.
    void AdjustDroppedWidth();

    int BorderStyle() const { return m_nBorderStyle; }
    // Hot: the mouse is over the combo or it has the focus.
    bool IsHot() const { return m_bHot; }
    int HoverIndex() const { return m_nHover; }
    QColor ListFrameColour() const { return m_listFrame; }
    QColor ItemTextColour() const { return m_itemText; }

    // A click at x (viewport coordinates of the open list) on row: in the last 18 pixels the row is
    // deleted and rowDeleted sent. True when a row was deleted.
    bool OnListClick(int row, int x);
    // One step of the hover timer (timer 1, 10 ms), for the timer and for tests.
    void OnHoverTimer();
    // The mouse over row of the open list: it is drawn as the hover row and its text goes into
    // the edit.
    void OnListHover(int row);

    // Opening starts the hover at row 0.
    void showPopup() override;

signals:
    // WM_USER+102: a row was deleted through its glyph; the text is cut to 99 characters.
    void rowDeleted(int index, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class DornRowDelegate;
    void OnEditUpdate(const QString &text);
    void SetHot(bool hot);

    QColor m_editText{0x00, 0x00, 0x00};
    QColor m_itemText{0x18, 0x18, 0x18};
    QColor m_cold{0xC6, 0xC9, 0xD2};
    QColor m_hotInner{0xB5, 0xCF, 0xE7};
    QColor m_hotOuter{0x3D, 0x7B, 0xAD};
    QColor m_hoverFill{0xED, 0xED, 0xED};
    QColor m_listFrame{0x6D, 0xA1, 0x0A};
    QColor m_rowFill{0xFF, 0xFF, 0xFF};
    QColor m_rowBorder{0xFF, 0xFF, 0xFF};
    QColor m_hoverText{0x18, 0x18, 0x18};
    int m_nBorderStyle = 4;
    int m_nHover = 0;
    bool m_bAutoComplete = false;
    bool m_bDeleting = false;
    bool m_bButtonDown = false;
    bool m_bHot = false;
    bool m_bFocus = false;
    QTimer m_hoverTimer;
};
