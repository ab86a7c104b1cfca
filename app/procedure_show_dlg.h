#pragma once
// The busy popup: a small translucent modal window with a five-frame animation (300 ms a frame)
// and one line of blue text that the worker can change. Created and deleted on the GUI thread.

#include <QDialog>

class QLabel;
class QTimer;

class CProcedureShowDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFrameCount = 5;
    static constexpr int kFramePeriodMs = 300;

    explicit CProcedureShowDlg(const QString &text, QWidget *parent = nullptr);

    // WM_PROCEDURE_UPDATE: lParam 0 shows the current text, 1 does nothing, any other closes.
    void OnProcedureUpdate(int lParam);
    void SetText(const QString &text) { m_strText = text; }
    QString ShownText() const;
    int FrameIndex() const { return m_nFrame; }
    // One timer tick: the next of the five frames, back to the first after the fifth.
    void AdvanceFrame();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_strText;
    QLabel *m_text = nullptr;
    QWidget *m_picture = nullptr;
    QTimer *m_timer = nullptr;
    int m_nFrame = 0;
};
