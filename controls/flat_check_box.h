#pragma once
// A flat check box: a 13 x 13 sunken box with a dark red tick, the text blue while the box has the
// focus and black otherwise. GUI thread only.

#include <QCheckBox>
#include <QColor>

class CFlatCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    bool HasFocusFlag() const { return m_bFocus; }
    // The colour the text is drawn in.
    QColor TextColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_bFocus = false;
};
