/*
 * Fills the login page from the saved logins and the stored session, and runs the login on a
 * thread of its own. The password box holds either typed text or a placeholder for m_digest;
 * m_bPlaceholder tells which, and OnLogin picks the digest by it. m_bFilling mutes the account
 * box's signals while code, not the user, changes it. OnLogin gives the worker copies of all it
 * needs, and the worker posts its result to OnLoginResult, which saves the login and refills the
 * controls. At most one worker exists: it is joined before the next starts and in the destructor.
 */
#include "app/account_login_mode_dlg.h"

#include "app/gui_bridge.h"
#include "app/user_forget_dlg.h"
#include "controls/dorn_com_box.h"
#include "controls/hyper_link_static.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/session/saved_login_list.h"
#include "server/signin/sign_in_service.h"
#include "server/wire/session_credential.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <chrono>

namespace {

// The record is used only while the caller's list lives, which is why each caller declares its own
// list ahead of the lookup. Null means that the account was not found.
const SavedLoginRecord *FindSaved(SavedLoginList &list, const QString &account)
{
    list.Reload();
    return list.Find(account.toStdString(), false);
}

} // namespace

CAccountLoginModeDlg::CAccountLoginModeDlg(QWidget *parent) : QWidget(parent)
{
    m_account = new CDornComBox(this);
    m_account->setEditable(true);
    m_account->lineEdit()->setPlaceholderText(QStringLiteral("Account/Email"));
    m_account->lineEdit()->setMaxLength(99);
    m_account->SetSelectedColour(QColor(108, 64, 227));
    m_account->SetTextColour(QColor(0, 0, 0));
    m_account->SetAutoComplete(true);
    m_account->SetBorderStyle(1);
    m_account->SetBorderColour(QColor(105, 105, 105));
    m_account->SetFrameColour(QColor(254, 254, 254));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(kPasswordMax);
    m_password->setPlaceholderText(QStringLiteral("Input Password"));
    QPalette palette = m_password->palette();
    palette.setColor(QPalette::Text, QColor(108, 64, 227));
    m_password->setPalette(palette);
    m_password->installEventFilter(this);
    m_auto = new QCheckBox(QStringLiteral("Auto"), this);
    m_remember = new QCheckBox(QStringLiteral("Remember"), this);
    m_login = new QPushButton(QStringLiteral("Login"), this);
    m_forget = MakeAccountLink(QStringLiteral("Forget"), this, [this] { OnForget(); });

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_account, 0, 0, 1, 2);
    layout->addWidget(m_password, 1, 0, 1, 2);
    layout->addWidget(m_auto, 2, 0);
    layout->addWidget(m_remember, 2, 1);
    layout->addWidget(m_forget, 3, 0, 1, 2, Qt::AlignRight);
    layout->addWidget(m_login, 4, 0, 1, 2);

    // clicked and not toggled: the setChecked calls in ShowSaved must not run OnAutoClicked, which
    // would overwrite the "Remember" state.
    connect(m_auto, &QCheckBox::clicked, this, &CAccountLoginModeDlg::OnAutoClicked);
    connect(m_login, &QPushButton::clicked, this, [this] { OnLogin(); });
    // Choosing a row can raise both this signal and editTextChanged. A second refresh does no
    // harm, as it starts from a cleared password again.
    connect(m_account, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            RefreshFromSelectedAccount();
    });
    connect(m_account, &QComboBox::editTextChanged, this, [this] {
        if (!m_bFilling)
            RefreshFromSelectedAccount();
    });
    connect(m_account, &CDornComBox::rowDeleted, this,
            [this](int, const QString &text) { OnRowDeleted(text); });

    // The session is loaded and the box filled first, because FillFromStoredSession reads the
    // login name from the one or the first row from the other.
    GetLoginSession().Load();
    FillAccountBox();
    FillFromStoredSession();
}

CAccountLoginModeDlg::~CAccountLoginModeDlg()
{
    JoinLogin();
}

void CAccountLoginModeDlg::JoinLogin()
{
    // A thread that never started or was joined before is not joinable, so repeated calls are
    // fine. The result the worker posted is still to be handled after this returns.
    if (m_worker.joinable())
        m_worker.join();
}

void CAccountLoginModeDlg::FillAccountBox()
{
    // Clearing the box and adding rows change its index and text. Unmuted, each change would
    // refresh the page and wipe the password box.
    m_bFilling = true;
    SavedLoginList list;
    list.Reload();
    m_account->clear();
    for (size_t i = 0; i < list.GetCount(); ++i)
        m_account->addItem(QString::fromStdString(list.GetAt(i)->name));
    m_account->AdjustDroppedWidth();
    m_bFilling = false;
}

void CAccountLoginModeDlg::ShowPlaceholder(const std::array<uint8_t, 20> &digest)
{
    m_remember->setChecked(true);
    // The flag and the digest belong together: while the flag is set, OnLogin sends m_digest and
    // never hashes the text in the box.
    m_bPlaceholder = true;
    m_digest = digest;
    m_password->setText(QString::fromLatin1(kPlaceholder));
}

void CAccountLoginModeDlg::ShowSaved(const SavedLoginRecord &saved, bool automatic,
                                     bool unlockRemember)
{
    // The record's "Off" fields are inverted: 0 means the option is on. Example: with automatic
    // false and rememberOff 0, "Auto" is unticked, "Remember" is ticked and the placeholder
    // appears. "Remember" is locked only while "Auto" holds it on.
    if (automatic && saved.autoLoginOff == 0) {
        m_auto->setChecked(true);
        m_remember->setChecked(true);
        m_remember->setEnabled(false);
    } else {
        m_auto->setChecked(false);
        if (unlockRemember)
            m_remember->setEnabled(true);
    }
    if (saved.rememberOff == 0)
        ShowPlaceholder(saved.passwordDigest);
    else
        m_remember->setChecked(false);
}

void CAccountLoginModeDlg::FillFromStoredSession()
{
    const LoginSession &session = GetLoginSession();
    const bool automatic = session.GetAutoLogin() == 1;
    m_bFilling = true;
    QString account;
    // With automatic login the session names the account; otherwise the first row of the box does,
    // and an empty box gives an empty name.
    if (automatic) {
        account = QString::fromStdString(session.GetName());
    } else {
        if (m_account->count() > 0)
            m_account->setCurrentIndex(0);
        account = m_account->currentText();
    }
    SavedLoginList list;
    // An empty account is not looked up, and an unknown one leaves the controls as they are.
    if (const SavedLoginRecord *saved = account.isEmpty() ? nullptr : FindSaved(list, account)) {
        ShowSaved(*saved, automatic, false);
        const int row = m_account->findText(account);
        if (row >= 0)
            m_account->setCurrentIndex(row);
        // Set even when no row matched, so the box still shows the account. m_bFilling is still
        // true here; otherwise this edit would erase the placeholder that ShowSaved has just put
        // in.
        m_account->setEditText(account);
    }
    m_bFilling = false;
}

void CAccountLoginModeDlg::RefreshFromSelectedAccount()
{
    // Cleared before anything else, also for an empty or unknown account, so one account's
    // remembered digest is never sent with another account's name. This runs at each edit of the
    // account text.
    m_password->clear();
    m_bPlaceholder = false;
    LoginSession &session = GetLoginSession();
    session.Load();
    const QString account = m_account->currentText();
    if (account.isEmpty())
        return;
    SavedLoginList list;
    if (const SavedLoginRecord *saved = FindSaved(list, account))
        ShowSaved(*saved, session.GetAutoLogin() == 1, true);
}

void CAccountLoginModeDlg::OnAutoClicked(bool checked)
{
    // "Auto" carries "Remember" with it: ticking it ticks and locks "Remember", unticking it
    // unticks and unlocks it.
    m_remember->setChecked(checked);
    m_remember->setEnabled(!checked);
}

void CAccountLoginModeDlg::OnRowDeleted(const QString &text)
{
    SavedLoginList list;
    list.Delete(text.toStdString());
    FillAccountBox();
    FillFromStoredSession();
}

void CAccountLoginModeDlg::OnForget()
{
    CUserForgetDlg dialog(m_hooks, AccountDialogParent(this));
    dialog.exec();
}

bool CAccountLoginModeDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A remembered password gives way as soon as the box gets the focus: a new one must be typed.
    if (watched == m_password && event->type() == QEvent::FocusIn && m_bPlaceholder) {
        // From here on OnLogin hashes what is typed. If nothing is typed, it refuses the empty
        // box.
        m_bPlaceholder = false;
        m_password->clear();
    }
    return QWidget::eventFilter(watched, event);
}

bool CAccountLoginModeDlg::OnLogin()
{
    const QString account = m_account->currentText();
    const QString password = m_password->text();
    if (account.isEmpty()) {
        ShowFromPopup(m_hooks, this, QStringLiteral("Please input user name or email"));
        return false;
    }
    if (password.isEmpty()) {
        ShowFromPopup(m_hooks, this, QStringLiteral("Please input password"));
        return false;
    }
    UserLoginInput input;
    // An "@" anywhere makes the input an e-mail: "a@b" passes, while "@b" and "a@" are refused.
    // "bob" goes on as an account name.
    if (const qsizetype at = account.indexOf(QLatin1Char('@')); at >= 0) {
        if (account.startsWith(QLatin1Char('@')) || account.endsWith(QLatin1Char('@'))) {
            ShowFromPopup(m_hooks, this, QStringLiteral("The Email incorrect!"));
            return false;
        }
        input.byEmail = true;
    }
    input.account = account.left(99).toStdString();
    if (!m_bPlaceholder)
        m_digest = PasswordDigest(password);
    input.passwordDigest = m_digest;
    // Kept for OnLoginResult, which saves the digest and the e-mail flag that were really sent,
    // whatever the controls show by then.
    m_input = input;
    // Assigning to a std::thread that is still joinable ends the program, so the previous worker
    // is joined first.
    JoinLogin();
    m_login->setEnabled(false);
    QPointer<CAccountLoginModeDlg> self(this);
    const BusyPopup popup = m_hooks.busyPopup;
    const std::function<void()> logoff = m_hooks.visitorLogoff;
    m_worker = std::thread([self, input, popup, logoff] {
        if (popup.show)
            popup.show(QStringLiteral("Processing,please wait a moment......"));
        UserLoginResult result;
        {
            // One lock covers the visitor's logoff, the clearing of the keys and the login, so no
            // other holder of it can come in between. It is released before the popup closes.
            std::lock_guard lock(SignInLock());
            if (logoff)
                logoff();
            GetLoginSession().ClearKeys();
            result = RunUserLogin(input, [&popup](const std::string &text) {
                if (popup.setText)
                    popup.setText(QString::fromStdString(text));
            });
        }
        if (popup.close)
            popup.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool success = result.code == 0;
        if (success) {
            SetLoginState(2);
        } else {
            // The keys were cleared before the attempt, so after a failure they are installed
            // again.
            SetLoginState(0);
            SignInService::InstallSessionKeys();
        }
        const QString text = success ? QStringLiteral("Login On Successful")
                                     : QString::fromStdString(result.text);
        // self is tested on the GUI thread, where the page is also destroyed, so it cannot vanish
        // between the test and its use.
        gui::post([self, success, text] {
            if (!self)
                return;
            self->m_strResult = text;
            self->OnLoginResult(success);
        });
    });
    return true;
}

void CAccountLoginModeDlg::OnLoginResult(bool success)
{
    m_login->setEnabled(true);
    if (success) {
        SavedLoginRecord record;
        LoginSession &session = GetLoginSession();
        if (m_auto->isChecked()) {
            session.SetAutoLogin(1);
            session.Save();
            record.autoLoginOff = 0;
        } else {
            record.autoLoginOff = 1;
        }
        if (m_hooks.refreshLoginViews)
            m_hooks.refreshLoginViews();
        const SessionCredential credential = GetGlobalCredential();
        // Name and e-mail come from the signed-in user's record and not from the typed text, so a
        // login by e-mail is also saved under the account's name.
        record.name = credential.GetUserRecord().GetName();
        record.email = credential.GetUserRecord().GetEmail();
        record.enteredAsEmail = m_input.byEmail ? 1 : 0;
        if (m_remember->isChecked()) {
            record.passwordDigest = m_input.passwordDigest;
            record.rememberOff = 0;
        } else {
            record.rememberOff = 1;
        }
        SavedLoginList list;
        list.Reload();
        list.AddOrReplace(record);
        // Refilled only after the record is stored, since both calls read the saved list anew.
        FillAccountBox();
        FillFromStoredSession();
    }
    // The box waits for the user, so loginFinished comes after it was answered and the popup asked
    // to show again.
    ShowFromPopup(m_hooks, this, m_strResult);
    emit loginFinished(success);
}
