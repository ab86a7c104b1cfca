/*
 * Builds the window and runs its three timers, leaving clocks, sends and endings to the derived
 * classes. Each tick enters OnTimer, which compares Now() with one clock and then animates the
 * status, asks for a keep-alive or ends the session. Notifications from other threads pass through
 * PostNotify into the virtual OnNotify, where a request indication sets the status and holds the
 * animation back. Timer 1 starts in the constructor; the derived class starts timers 2 and 3 when
 * its session is ready and must stop them when it ends.
 */
#include "server/ui/remote_session_dlg_base.h"

#include "app/message_box.h"
#include "server/remote/remote_clock.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

// The derived windows' ready base plus three dots must give exactly this text, or their animation
// restarts instead of advancing.
const QString CRemoteSessionDlgBase::kReadyText = QStringLiteral("Remote Session,Ready State...");
const QString CRemoteSessionDlgBase::kNetworkText =
    QStringLiteral("The session occur networks exception and terminated");

namespace {

const QString kResetBase = QStringLiteral("Request reader reset");
const QString kApduBase = QStringLiteral("Request reader APDU transmit");

QFont NormalFont()
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(8);
    return font;
}

QFont StatusFont()
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPixelSize(22);
    font.setWeight(QFont::ExtraLight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Sets both roles because QLabel draws with WindowText and QLineEdit with Text.
void Paint(QWidget *widget, const QColor &text, const QFont &font)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
    widget->setFont(font);
}

} // namespace

// A tool window without a frame has no caption to drag or close it by; the mouse handlers below
// take over the moving.
CRemoteSessionDlgBase::CRemoteSessionDlgBase(const QString &firstLabel, const QString &secondLabel,
                                             QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    const QFont normal = NormalFont();
    m_labelFirst = new QLabel(firstLabel, this);
    m_labelSecond = new QLabel(secondLabel, this);
    Paint(m_labelFirst, QColor(0, 0, 255), normal);
    Paint(m_labelSecond, QColor(0, 0, 255), normal);
    m_editFirst = new QLineEdit(this);
    m_editSecond = new QLineEdit(this);
    for (QLineEdit *edit : {m_editFirst, m_editSecond}) {
        edit->setReadOnly(true);
        edit->setFrame(false);
        Paint(edit, Qt::black, normal);
        edit->setStyleSheet(QStringLiteral("background: transparent"));
        edit->setMinimumWidth(220);
    }
    m_status = new QLabel(QStringLiteral("In Reader Remote Session..."), this);
    Paint(m_status, QColor(0, 0x88, 0), StatusFont());
    m_btnStop = new QPushButton(QStringLiteral("Stop Session"), this);
    m_btnStop->setFont(normal);
    connect(m_btnStop, &QPushButton::clicked, this, &CRemoteSessionDlgBase::OnStopSession);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->addWidget(m_labelFirst, 0, 0);
    grid->addWidget(m_editFirst, 0, 1);
    grid->addWidget(m_labelSecond, 1, 0);
    grid->addWidget(m_editSecond, 1, 1);
    grid->addWidget(m_status, 2, 0, 1, 2);
    grid->addWidget(m_btnStop, 3, 1, Qt::AlignRight);

    // Slot i carries timer id i + 1. OnTimer calls pure virtual functions, which works because
    // ticks come from the event loop, after the derived constructor has finished.
    for (int i = 0; i < 3; ++i) {
        m_timers[i] = new QTimer(this);
        connect(m_timers[i], &QTimer::timeout, this, [this, i] { OnTimer(i + 1); });
    }
    // The initial dialog: timer 1 for the window's life, the ready text.
    StartTimer(kAnimationTimer);
    SetStatus(kReadyText);
}

QString CRemoteSessionDlgBase::AdvanceDots(const QString &text, const QString &base, int more)
{
    // With more = 5 the dots run 3, 5, 2, 3. Two dots match neither test and fall through to the
    // last return, as does a text with another base, which therefore starts at three.
    if (text == base + QStringLiteral("..."))
        return base + QString(more, QLatin1Char('.'));
    if (text == base + QString(more, QLatin1Char('.')))
        return base + QStringLiteral("..");
    return base + QStringLiteral("...");
}

void CRemoteSessionDlgBase::PostNotify(int wParam, int lParam)
{
    // Queued even when called on the GUI thread, so the handler never runs inside the caller. With
    // the window as context, a call still pending when it is destroyed is dropped.
    QMetaObject::invokeMethod(
        this, [this, wParam, lParam] { OnNotify(wParam, lParam); }, Qt::QueuedConnection);
}

void CRemoteSessionDlgBase::OnNotify(int wParam, int lParam)
{
    // Derived windows handle their own pairs first and pass the rest here; pairs unknown to both
    // are ignored.
    if (wParam == 1 && (lParam == 1 || lParam == 2))
        RequestIndication(lParam);
}

void CRemoteSessionDlgBase::RequestIndication(int kind)
{
    // Holds the animation for more than 1000 ms. With an indication at 20000, the ticks at 20500
    // and 21000 leave the text, and the one at 21500 advances it.
    m_lastIndication = Now();
    m_editFirst->setText(m_first);
    m_editSecond->setText(m_second);
    const QString &base = kind == 1 ? kResetBase : kApduBase;
    // Repeated indications of one kind move the dots themselves, while a change of kind starts
    // again at three.
    SetStatus(AdvanceDots(m_status->text(), base, 5));
}

void CRemoteSessionDlgBase::SetValues(const QString &first, const QString &second)
{
    // The kept pair is what a later indication writes back into the edits.
    m_first = first;
    m_second = second;
    m_editFirst->setText(first);
    m_editSecond->setText(second);
}

QString CRemoteSessionDlgBase::FirstValue() const
{
    return m_editFirst->text();
}

QString CRemoteSessionDlgBase::SecondValue() const
{
    return m_editSecond->text();
}

QString CRemoteSessionDlgBase::StatusText() const
{
    return m_status->text();
}

QString CRemoteSessionDlgBase::FirstLabel() const
{
    return m_labelFirst->text();
}

QString CRemoteSessionDlgBase::SecondLabel() const
{
    return m_labelSecond->text();
}

bool CRemoteSessionDlgBase::TimerRunning(int id) const
{
    // The range is tested first, so an unknown id gives false and does not index outside the
    // array.
    return id >= 1 && id <= 3 && m_timers[id - 1]->isActive();
}

void CRemoteSessionDlgBase::SetStatus(const QString &text)
{
    m_status->setText(text);
    m_status->update();
}

void CRemoteSessionDlgBase::StartTimer(int id)
{
    // In the order of the timer ids, since id - 1 is the index. Calling start on a running timer
    // restarts its interval.
    static constexpr int kIntervals[3] = {kAnimationMs, kKeepAliveMs, kLivenessMs};
    // Session milliseconds on the session clock (shorter under a test's scaled clock).
    m_timers[id - 1]->start(int(RemoteRealDuration(uint32_t(kIntervals[id - 1])).count()));
}

void CRemoteSessionDlgBase::StartSessionTimers()
{
    StartTimer(kKeepAliveTimer);
    StartTimer(kLivenessTimer);
}

void CRemoteSessionDlgBase::StopSessionTimers()
{
    // Indexes 1 and 2 are ids 2 and 3; the animation timer keeps running.
    m_timers[1]->stop();
    m_timers[2]->stop();
}

void CRemoteSessionDlgBase::OnTimer(int id)
{
    // The unsigned differences below stay right when the 32-bit clock wraps: a stamp of 4294967000
    // and a now of 704 give 1000.
    const uint32_t now = Now();
    switch (id) {
    case kAnimationTimer:
        if (now - m_lastIndication > kIndicationHoldMs)
            SetStatus(NextAnimation(m_status->text()));
        break;
    case kKeepAliveTimer:
        // Checked at ticks, so the send can come later than 5000 ms. With the clock at 0 and ticks
        // at 2000, 4000 and 6000, the third one sends.
        if (now - KeepAliveClock() >= kKeepAliveSilenceMs)
            SendKeepAlive();
        break;
    case kLivenessTimer:
        // The same granularity applies: with the last sign of life at 1000, the tick at 10000 sees
        // 9000 and waits, and the one at 15000 sees 14000 and ends the session.
        if (now - LivenessClock() >= kLivenessSilenceMs)
            SessionEnded(kNetworkText);
        break;
    default:
        break;
    }
}

void CRemoteSessionDlgBase::OnStopSession()
{
    // Any answer but OK leaves the session and its timers as they are.
    if (msgbox::Show(this, QStringLiteral("Sure you want to quit session ?"),
                     QStringLiteral("Quit Session Confirm"),
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    hide();
    StopSession();
}

void CRemoteSessionDlgBase::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // A captionless window: a thin edge keeps it apart from the frame below.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect's outline reaches one pixel beyond the given width and height, so the rectangle is
    // shrunk by one to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CRemoteSessionDlgBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Moved as if its caption had been grabbed.
        if (!windowHandle() || !windowHandle()->startSystemMove())
            m_dragFrom = event->position().toPoint();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CRemoteSessionDlgBase::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        // Keeps the pressed point under the cursor: pressed at (10, 5) with the cursor now at
        // (310, 205), the window moves to (300, 200).
        move(event->globalPosition().toPoint() - *m_dragFrom);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CRemoteSessionDlgBase::mouseReleaseEvent(QMouseEvent *event)
{
    // Without this reset a later press that the window manager handles would still find the old
    // point.
    if (event->button() == Qt::LeftButton)
        m_dragFrom.reset();
    QDialog::mouseReleaseEvent(event);
}
