#pragma once
// A two-state lamp button (privilege switches): state 0 a grey face with white text, 1 a green
// face with black text, any other value the plain face without a lamp. The owner inverts the state
// itself on a click. GUI thread only.

#include <QColor>
#include <QPushButton>

class CSwitchButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    int GetState() const { return m_nState; }
    // Stores the state and repaints the whole button.
    void SetState(int state);
    // The face and text colours of the current state.
    QColor FaceColour() const;
    QColor TextColour() const;
    // Whether a lamp (grey or green) is drawn.
    bool HasLamp() const { return m_nState == 0 || m_nState == 1; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_nState = 0;
};
