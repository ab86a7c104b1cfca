/*
 * Shows the busy popup as a row of dots, stepped by a timer, beside one text label. The dialog
 * owns the frame index and the dot widget reads it through a pointer, so a tick only advances the
 * index and asks for a repaint. New text is merely stored by SetText and reaches the label with a
 * later OnProcedureUpdate(0).
 */
#include "app/procedure_show_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
const QColor kBackground(0xD0, 0xD2, 0xD3);

// The animation: five dots, the current one drawn solid.
class FramePicture : public QWidget
{
public:
    explicit FramePicture(const int *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        // Room for five cells of 12 pixels. The paint loop follows kFrameCount, so a change of
        // that constant needs this width changed too.
        setFixedSize(5 * 12, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < CProcedureShowDlg::kFrameCount; ++i) {
            p.setBrush(i == *m_frame ? QColor(0x00, 0x00, 0xFF) : QColor(0x90, 0x90, 0xA0));
            p.setPen(Qt::NoPen);
            // Centres an 8-pixel dot in its cell: dot 2 spans x 26 to 34 within the cell from 24
            // to 36.
            p.drawEllipse(QRectF(i * 12 + 2, 4, 8, 8));
        }
    }

private:
    const int *m_frame;
};
} // namespace

CProcedureShowDlg::CProcedureShowDlg(const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_strText(text)
{
    setObjectName(QStringLiteral("ProcedureShow"));
    setModal(true);
    setWindowOpacity(216.0 / 255.0);
    m_picture = new FramePicture(&m_nFrame, this);
    m_text = new QLabel(m_strText, this);
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(10);
    m_text->setFont(font);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    m_text->setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addWidget(m_text, 1);
    m_timer = new QTimer(this);
    m_timer->setInterval(kFramePeriodMs);
    connect(m_timer, &QTimer::timeout, this, &CProcedureShowDlg::AdvanceFrame);
    m_timer->start();
}

void CProcedureShowDlg::OnProcedureUpdate(int lParam)
{
    if (lParam == 0) {
        m_text->setText(m_strText);
        // Unlike update(), repaint() paints at once, without waiting for the event loop.
        repaint();
    } else if (lParam != 1) {
        // Emits finished(), on which CQuorvaneApp drops its pointer to this popup.
        reject();
    }
}

QString CProcedureShowDlg::ShownText() const
{
    return m_text->text();
}

void CProcedureShowDlg::AdvanceFrame()
{
    // The modulo wraps the index: from 4, (4 + 1) % 5 gives 0.
    m_nFrame = (m_nFrame + 1) % kFrameCount;
    m_picture->update();
}

void CProcedureShowDlg::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    QDialog::paintEvent(event);
}
