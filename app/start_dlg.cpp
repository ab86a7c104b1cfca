/*
 * Shows a splash with a moving band of cells while a worker thread runs the start-up chain. exec()
 * starts the timer and the worker, then waits in a local event loop. The worker changes no widget
 * itself: it posts status texts and the final close to the GUI thread. Result() holds the chain's
 * outcome once exec() has returned.
 */
#include "app/start_dlg.h"

#include "app/gui_bridge.h"
#include "server/signin/user_session.h"

#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One frame of the animation: a band of eight cells with the current one lit.
QPixmap Frame(int index)
{
    QPixmap pixmap(400, 120);
    pixmap.fill(QColor(0, 64, 128));
    QPainter p(&pixmap);
    // Cells are 36 wide and start 46 apart, leaving gaps of 10. The last, i = 7, spans x 342 to
    // 378 and so fits the 400-pixel picture.
    for (int i = 0; i < CStartDlg::kFrameCount; ++i)
        p.fillRect(20 + i * 46, 90, 36, 12, i == index ? QColor(255, 255, 255) : QColor(0, 96, 176));
    p.setPen(Qt::white);
    QFont big(QStringLiteral("Sans Serif"), 15, QFont::Bold);
    p.setFont(big);
    p.drawText(QRect(20, 20, 360, 30), Qt::AlignLeft, QStringLiteral("v %1.%2").arg(1).arg(3));
    QFont small(QStringLiteral("Sans Serif"), 10);
    p.setFont(small);
    p.drawText(QRect(20, 55, 360, 20), Qt::AlignLeft, QStringLiteral("2011-05-11"));
    return pixmap;
}

} // namespace

SplashClock SplashClock::System()
{
    SplashClock c;
    // A steady clock keeps a change of the system time from stretching or cutting the minimum show
    // time.
    c.now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    c.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    return c;
}

CStartDlg::CStartDlg(Chain chain, SplashClock clock, QWidget *parent)
    : QDialog(parent, Qt::SplashScreen), m_chain(std::move(chain)), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("StartDlg"));
    setWindowTitle(QStringLiteral("Quorvane"));
    auto *layout = new QVBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setPixmap(Frame(0));
    m_status = new QLabel(
        QStringLiteral("Initializing the param of the QUOR. Please wait a moment for the process "
                       "to finish......"),
        this);
    m_status->setObjectName(QStringLiteral("StatusText"));
    m_status->setWordWrap(true);
    layout->addWidget(m_picture);
    layout->addWidget(m_status);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrameCount;
        m_picture->setPixmap(Frame(m_frame));
    });
    // Only an empty chain gets the default, so a caller's own chain runs without the sign-in
    // service's chain.
    if (!m_chain) {
        m_chain = [](const std::function<void(const std::string &)> &step) {
            return SignInService::Instance().RunStartupChain(
                step, [] { UserSessionManager::Instance().LineOn(); });
        };
    }
}

CStartDlg::~CStartDlg()
{
    // Destroying a std::thread that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join();
}

QString CStartDlg::StatusText() const
{
    return m_status->text();
}

std::chrono::milliseconds CStartDlg::Remaining(std::chrono::milliseconds start,
                                               std::chrono::milliseconds now)
{
    const auto elapsed = now - start;
    // After 1500 ms there are 2500 ms left; from 4000 ms on the result is 0, never negative.
    return elapsed >= kMinimumShow ? std::chrono::milliseconds(0) : kMinimumShow - elapsed;
}

int CStartDlg::exec()
{
    // An own loop rather than QDialog::exec: the worker's close may be handled while show() still
    // processes events, before any loop runs, and must not be lost then.
    setWindowModality(Qt::ApplicationModal);
    // Cleared before the worker starts, so the reset cannot wipe out a close that the worker
    // posts.
    m_done = false;
    QEventLoop loop;
    m_loop = &loop;
    m_timer->start(kFramePeriodMs);
    m_worker = std::thread([this] { Work(); });
    show();
    // If the close was already handled during show(), its quit is past and a loop started now
    // would have nothing to end it.
    if (!m_done)
        loop.exec();
    // The loop is a local of this call, so the pointer must not outlast it.
    m_loop = nullptr;
    m_worker.join();
    m_timer->stop();
    hide();
    // The return value is the same for each outcome; callers tell them apart through Result().
    return QDialog::Rejected;
}

void CStartDlg::Work()
{
    ClientIdentityBlock identity;
    identity.FillFromMachine();
    SignInService::Instance().SetIdentity(identity);
    QPointer<CStartDlg> self(this);
    const auto start = m_clock.now();
    StartupChainResult result = m_chain([self](const std::string &text) {
        const QString shown = QString::fromStdString(text);
        gui::post([self, shown] {
            if (self)
                self->m_status->setText(shown);
        });
    });
    if (result.reachedEnd) {
        const auto rest = Remaining(start, m_clock.now());
        // The sleep is on the worker, so the GUI thread stays free to run the animation.
        if (rest.count() > 0)
            m_clock.sleep(rest);
    }
    // Stored before the close is posted; exec() reads it after joining this thread.
    m_result = std::move(result);
    gui::post([self] {
        if (!self)
            return;
        // The flag covers a close handled before the loop runs, and quit() covers a loop already
        // running.
        self->m_done = true;
        if (self->m_loop)
            self->m_loop->quit();
    });
}
