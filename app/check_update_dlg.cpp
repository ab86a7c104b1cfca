/*
 * Asks the server for the newest release, shows its details and, when it is newer than this
 * program, hands over to an updater. Opening the dialog starts a check at once: StartCheck runs
 * the request on m_worker and posts the outcome to the GUI thread, where ShowRelease or
 * ShowCheckFailure updates the widgets. Only ShowRelease can enable the Update button, which leads
 * to OnUpdate. From there an UpdateHandOver object carries on after the dialog has closed, and its
 * signals either restore the main window or close it.
 */
#include "app/check_update_dlg.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/update_hand_over.h"
#include "app/message_box.h"
#include "app/server_session_link.h"
#include "server/messages/sign_in_messages.h"
#include "util/hex.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMdiArea>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kDownloadLine = QStringLiteral("Please download the latest version from the online guide.");

// "YYYYMMDDhhmmss" as "YYYY-MM-DD    hh:mm:ss".
QString ReleaseTime(const std::string &digits)
{
    // Too short to cut into fields, so the text is shown unchanged. From 14 characters on,
    // "12345678901234" becomes "1234-56-78    90:12:34", and anything after the fourteenth is
    // ignored.
    if (digits.size() < 14)
        return QString::fromStdString(digits);
    const QString d = QString::fromStdString(digits);
    return QStringLiteral("%1-%2-%3    %4:%5:%6")
        .arg(d.mid(0, 4), d.mid(4, 2), d.mid(6, 2), d.mid(8, 2), d.mid(10, 2), d.mid(12, 2));
}

} // namespace

CCheckUpdateDlg::CCheckUpdateDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckUpdateDlg"));
    setWindowTitle(QStringLiteral("Check For Updates"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText); // server texts are shown as they are
        return l;
    };
    m_current = label("CurrentVersion");
    // Fixed text, "1.3"; whether an update is offered is decided by IsNewerThanBuiltIn, not by
    // this label.
    m_current->setText(QStringLiteral("%1.%2").arg(1).arg(3));
    m_latest = label("LatestVersion");
    m_time = label("ReleaseTime");
    m_digest = label("FileSha1");
    m_content = label("ReleaseContent");
    m_content->setWordWrap(true);
    form->addRow(QStringLiteral("Current version:"), m_current);
    form->addRow(QStringLiteral("Latest version:"), m_latest);
    form->addRow(QStringLiteral("Release time:"), m_time);
    form->addRow(QStringLiteral("File SHA-1:"), m_digest);
    form->addRow(QStringLiteral("Release content:"), m_content);
    layout->addLayout(form);
    m_newVersion = label("NewVersion");
    m_newVersion->setText(QStringLiteral("There is a new version update."));
    m_newVersion->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    m_upToDate = label("UpToDate");
    m_upToDate->setText(QStringLiteral("The latest version is currently available."));
    m_upToDate->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    // Neither verdict is shown until a check has succeeded.
    m_newVersion->hide();
    m_upToDate->hide();
    layout->addWidget(m_newVersion);
    layout->addWidget(m_upToDate);
    auto *buttons = new QDialogButtonBox(this);
    m_check = buttons->addButton(QStringLiteral("Check"), QDialogButtonBox::ActionRole);
    m_update = buttons->addButton(QStringLiteral("Update"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(m_check, &QPushButton::clicked, this, &CCheckUpdateDlg::StartCheck);
    connect(m_update, &QPushButton::clicked, this, &CCheckUpdateDlg::OnUpdate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_update->setEnabled(false);
    resize(460, 300);
    // Comes last because it uses the buttons created above.
    StartCheck();
}

CCheckUpdateDlg::~CCheckUpdateDlg()
{
    // A std::thread destroyed while joinable ends the program, so closing the dialog waits for a
    // request still under way.
    JoinWorker();
}

void CCheckUpdateDlg::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CCheckUpdateDlg::StartCheck()
{
    // Both buttons stay off during the request, so a second check cannot be started by a click and
    // an update cannot be based on an old answer.
    m_check->setEnabled(false);
    m_update->setEnabled(false);
    // The previous thread must be joined before m_worker is assigned again; assigning to a
    // joinable std::thread terminates the program.
    JoinWorker();
    // The posted result may be handled after the dialog is gone. The guarded pointer is then null
    // and the result is dropped.
    QPointer<CCheckUpdateDlg> self(this);
    m_worker = std::thread([self] {
        ClientIdentityBlock identity;
        identity.FillFromMachine();
        GetLastVerInfor glvi;
        const int rc = glvi.Request(identity);
        // Copied out of the request object, which lives only as long as the thread's function; the
        // posted lambda carries its own copy.
        const VersionRecord version = glvi.GetVersionRecord();
        gui::post([self, rc, version] {
            if (!self)
                return;
            if (rc == 0)
                self->ShowRelease(version);
            else
                self->ShowCheckFailure();
        });
    });
}

void CCheckUpdateDlg::ShowRelease(const VersionRecord &version)
{
    m_latest->setText(QStringLiteral("%1.%2").arg(version.major).arg(version.minor));
    m_time->setText(ReleaseTime(version.releaseTime));
    m_digest->setText(QString::fromStdString(ToHex(version.kitDigest)));
    m_content->setText(QString::fromStdString(version.releaseNotes));
    // One flag drives the button and both verdict labels, so exactly one label is visible after a
    // successful check.
    const bool newer = ServerSessionLink::IsNewerThanBuiltIn(version);
    m_update->setEnabled(newer);
    m_newVersion->setVisible(newer);
    m_upToDate->setVisible(!newer);
    m_check->setEnabled(true);
}

void CCheckUpdateDlg::ShowCheckFailure()
{
    // Allows another try. Update stays disabled from StartCheck, and release details from an
    // earlier successful check remain on display.
    m_check->setEnabled(true);
    msgbox::Show(this, QStringLiteral("There are some problem at check for updates\r\n\r\n") +
                           kDownloadLine);
}

void CCheckUpdateDlg::OnUpdate()
{
    if (msgbox::Show(this, QStringLiteral("Sure want to update?"), QStringLiteral("Update"),
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Null when the parent is not the main frame; closing the documents and hiding the window are
    // then skipped.
    auto *frame = qobject_cast<CMainFrame *>(parentWidget());
    // The documents close first; one that refuses to close cancels the update.
    if (frame) {
        frame->MdiArea()->closeAllSubWindows();
        if (!frame->MdiArea()->subWindowList().isEmpty())
            return;
    }
    UpdateHandOver::Options options;
    // A path given through SetHandOver takes precedence over the installed updater.
    options.updaterPath = m_updaterPath.isEmpty() ? UpdateHandOver::InstalledUpdater() : m_updaterPath;
    options.exeFolder = QCoreApplication::applicationDirPath();
    options.exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The first argument is the program's own name, so only the real arguments are passed on.
    options.arguments = QCoreApplication::arguments().mid(1);
    options.waitMs = m_handOverWaitMs;
    // The hand-over outlives this dialog, which closes now.
    auto *handOver = new UpdateHandOver(options, frame ? static_cast<QObject *>(frame) : qApp);
    // The frame may be destroyed before a signal arrives, so the handlers test this guarded
    // pointer instead of using frame.
    QPointer<CMainFrame> owner(frame);
    connect(handOver, &UpdateHandOver::failed, handOver, [handOver, owner] {
        // Toggles only from state 1, undoing the hiding done below; a window already back is left
        // alone.
        if (owner && owner->TrayState() == 1)
            owner->ToggleMainWindow();
        msgbox::Show(owner, QStringLiteral("There was an exception with local resource processed\r\n\r\n") +
                                kDownloadLine);
        // Deferred deletion, because the object is still emitting its signal here.
        handOver->deleteLater();
    });
    connect(handOver, &UpdateHandOver::exitNow, handOver, [owner] {
        if (owner)
            owner->close(); // hidden, so the close path ends the window without asking
    });
    m_lastHandOver = handOver;
    // Start comes after both connections so that no signal is missed. The window is hidden only if
    // the start succeeded and it is not hidden already, as a toggle would otherwise bring it back.
    if (handOver->Start() && frame && frame->TrayState() == 0)
        frame->ToggleMainWindow();
    // The dialog closes whether or not the start succeeded; a failure is reported through the
    // failed handler.
    accept();
}

void CCheckUpdateDlg::SetHandOver(const QString &updaterPath, int waitMs)
{
    // Takes effect at the next OnUpdate; an empty path selects the installed updater.
    m_updaterPath = updaterPath;
    m_handOverWaitMs = waitMs;
}

QString CCheckUpdateDlg::LatestVersionText() const { return m_latest->text(); }
QString CCheckUpdateDlg::ReleaseTimeText() const { return m_time->text(); }
QString CCheckUpdateDlg::DigestText() const { return m_digest->text(); }
bool CCheckUpdateDlg::UpdateEnabled() const { return m_update->isEnabled(); }
// isHidden reflects the label's own state, so the answer is right even while the dialog itself is
// not on screen, when isVisible would be false.
bool CCheckUpdateDlg::NewVersionShown() const { return !m_newVersion->isHidden(); }
bool CCheckUpdateDlg::LatestShown() const { return !m_upToDate->isHidden(); }
bool CCheckUpdateDlg::CheckEnabled() const { return m_check->isEnabled(); }
