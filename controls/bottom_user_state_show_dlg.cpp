/*
 * Shows the login state as a coloured label beside a name and moves the label's dots while the
 * session is not online. OnRefresh reads the session, sets both texts and starts or stops the
 * timer; each tick goes to OnTimer, which only swaps the label for the next text of its cycle. The
 * label shown is itself the position in the cycle, so there is no step counter. m_bAnimating tells
 * OnRefresh that the dots are already running.
 */
#include "controls/bottom_user_state_show_dlg.h"

#include "controls/control_messages.h"
#include "controls/login_session.h"
#include "controls/pane_font.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <array>

namespace {

// One cycle of the dots: 3 -> 5 -> 2 -> 3, the blanks keeping the label's width.
using DotCycle = std::array<const char *, 3>;
constexpr DotCycle kSigningIn = {"Signing In...  :", "Signing In.....:", "Signing In..   :"};
constexpr DotCycle kConnectingNoName = {"Connecting...  ", "Connecting.....", "Connecting..   "};
constexpr DotCycle kConnecting = {"Connecting...  :", "Connecting.....:", "Connecting..   :"};

// Finds the shown text in the cycle and returns its successor: "Connecting.....:" gives
// "Connecting..   :", and that wraps round to the first entry. A text from another cycle is not
// found and gives the first entry, so a change of state enters the new cycle at its start.
QString NextInCycle(const DotCycle &cycle, const QString &current)
{
    for (size_t i = 0; i < cycle.size(); ++i)
        if (current == QLatin1String(cycle[i]))
            return QLatin1String(cycle[(i + 1) % cycle.size()]);
    return QLatin1String(cycle[0]);
}

QString Padded(const std::string &name)
{
    // The name's bytes are read as UTF-8.
    return QLatin1Char(' ') + QString::fromStdString(name);
}

} // namespace

CBottomUserStateShowDlg::CBottomUserStateShowDlg(QWidget *parent) : QWidget(parent)
{
    const QFont font = controls::PaneFont(15, QFont::Bold);
    m_label = new QLabel(this);
    m_label->setObjectName(QString::number(kLabelId));
    m_label->setFont(font);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QString::number(kNameId));
    m_name->setFont(font);
    m_name->setReadOnly(true);
    m_name->setFrame(false);
    // The name field shows no caret and no selection.
    m_name->setFocusPolicy(Qt::NoFocus);
    m_name->installEventFilter(this);
    QPalette pal = m_name->palette();
    pal.setColor(QPalette::Text, Qt::black);
    // With the window's colour behind it and no frame, the field looks like plain text.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_name->setPalette(pal);
    SetTexts(QStringLiteral("Not Logged In:"), QStringLiteral(" Visitor"));
    m_timer.setInterval(kDotsIntervalMs);
    // The tick passes the fixed id, so it goes through the same id check in OnTimer as a direct
    // call.
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(controls::kLoginDotsTimerId); });
}

QString CBottomUserStateShowDlg::LabelText() const
{
    return m_label->text();
}

QString CBottomUserStateShowDlg::NameText() const
{
    return m_name->text();
}

QColor CBottomUserStateShowDlg::LabelColour() const
{
    // Without a session this is false, and the test below then stops before it uses the pointer.
    const bool signedIn =
        m_session && (m_session->LoginState() == 1 || m_session->LoginState() == 2);
    return signedIn && m_session->IsOnline() ? QColor(0x00, 0x80, 0x00) : QColor(0xFF, 0x00, 0x00);
}

void CBottomUserStateShowDlg::ApplyLabelColour()
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, LabelColour());
    m_label->setPalette(pal);
}

void CBottomUserStateShowDlg::SetTexts(const QString &label, const QString &name)
{
    m_label->setText(label);
    m_name->setText(name);
    m_name->deselect();
    ApplyLabelColour();
}

void CBottomUserStateShowDlg::StartTimer()
{
    m_bAnimating = true;
    m_timer.start();
}

void CBottomUserStateShowDlg::StopTimer()
{
    m_timer.stop();
    m_bAnimating = false;
}

int CBottomUserStateShowDlg::OnRefresh(int wParam)
{
    if (!m_session)
        return 0;
    // Stopping the timer also clears m_bAnimating. If it stayed set, the offline branches below
    // would take the dots for running and leave the placeholder text and the empty name in place.
    if (wParam == kResetThenRefresh) {
        StopTimer();
        SetTexts(QLatin1String(kConnectingNoName[0]), QString());
    }
    const int state = m_session->LoginState();
    const bool online = m_session->IsOnline();
    switch (state) {
    case 1:
    case 2:
        if (online) {
            SetTexts(state == 2 ? QStringLiteral("Logined User:")
                                : QStringLiteral("Logined Visitor:"),
                     Padded(m_session->CredentialName()));
            // Going online ends the animation; the offline branch starts it only when it is not
            // running, so repeated refreshes do not throw the dots back to the first text.
            StopTimer();
        } else if (!m_bAnimating) {
            SetTexts(QLatin1String(kConnecting[0]), Padded(m_session->CredentialName()));
            StartTimer();
        }
        break;
    case 0:
        // Leaves the switch, not the method: the texts stay, but the colour is still updated.
        if (m_bAnimating)
            break;
        if (const std::string visitor = m_session->VisitorName(); !visitor.empty())
            SetTexts(QLatin1String(kSigningIn[0]), Padded(visitor));
        else
            SetTexts(QLatin1String(kConnectingNoName[0]), QString());
        StartTimer();
        break;
    // Other states leave the texts and the timer as they are.
    default:
        break;
    }
    ApplyLabelColour();
    update();
    return 0;
}

void CBottomUserStateShowDlg::OnTimer(int id)
{
    // Once the session is online, a tick leaves the label alone; the next OnRefresh sets the final
    // text and stops the timer.
    if (id != controls::kLoginDotsTimerId || !m_session || m_session->IsOnline())
        return;
    const QString current = m_label->text();
    switch (m_session->LoginState()) {
    case 0:
        // The same name source as the refresh: the stored visitor name.
        m_label->setText(NextInCycle(
            m_session->VisitorName().empty() ? kConnectingNoName : kSigningIn, current));
        break;
    case 1:
    case 2:
        m_label->setText(NextInCycle(kConnecting, current));
        break;
    default:
        break;
    }
}

void CBottomUserStateShowDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect r = rect();
    // Two fifths go to the label and three to the name, in whole pixels. At a width of 503, f is
    // 100: the label covers 0 to 199, the name 201 to 499, and the remainder on the right stays
    // free.
    const int f = r.width() / 5;
    m_label->setGeometry(r.left(), r.top() + 1, 2 * f, r.height() - 1);
    m_name->setGeometry(r.left() + 2 * f + 1, r.top() + 2, 3 * f - 1, r.height() - 1);
}

bool CBottomUserStateShowDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::FocusIn)
        m_name->deselect();
    // Passing on the base result lets the field still receive the event.
    return QWidget::eventFilter(watched, event);
}
