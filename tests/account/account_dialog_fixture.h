#pragma once
// The account dialogs' test fixture: recorded message boxes (text and caption) and a recording
// busy popup, with waiting for queued GUI work; and a filled-in sign-up form.
#include "app/account/user_sign_up_dlg.h"
#include "app/account_kit.h"
#include "tests/support/gui_test.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include <mutex>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Fills every box of the sign-up form that passes its checks: the name and e-mail given, "Girl",
// Austria (row 14, code "040"), company "Velmor", address "1 Main Street", the password
// "Tr0ub4dor" twice, and the check code when one is given.
inline void FillSignUpForm(CUserSignUpDlg &dlg, const QString &name, const QString &email,
                           const QString &checkCode = QString())
{
    dlg.NameBox()->setText(name);
    dlg.GirlButton()->setChecked(true);
    dlg.OnCountrySelected(14);
    dlg.EmailBox()->setText(email);
    dlg.CheckCodeBox()->setText(checkCode);
    dlg.CompanyBox()->setText(QStringLiteral("Velmor"));
    dlg.AddressBox()->setText(QStringLiteral("1 Main Street"));
    dlg.PasswordBox()->setText(QStringLiteral("Tr0ub4dor"));
    dlg.ConfirmationBox()->setText(QStringLiteral("Tr0ub4dor"));
}

class AccountDialogTest : public testing_support::GuiTest
{
protected:
    struct Box
    {
        QString text, caption;
        bool operator==(const Box &) const = default;
        friend void PrintTo(const Box &b, std::ostream *out)
        {
            *out << '"' << b.text.toStdString() << "\" (caption \"" << b.caption.toStdString()
                 << "\")";
        }
    };
    // The caption of a box that gives none of its own.
    static QString AppName() { return QCoreApplication::applicationName(); }

    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back({r.text, r.caption});
        return QMessageBox::Ok;
    }

    // Runs the event loop until done() holds or ten seconds passed.
    static bool WaitFor(const std::function<bool()> &done) { return GuiTest::WaitFor(done, 10000); }

    // A busy popup that records what it was asked to do, in order ("show TEXT", "text TEXT",
    // "close").
    BusyPopup RecordingPopup()
    {
        return {[this](const QString &t) { Record(QStringLiteral("show ") + t); },
                [this](const QString &t) { Record(QStringLiteral("text ") + t); },
                [this] { Record(QStringLiteral("close")); }};
    }
    // Account hooks with that busy popup and nothing else.
    AccountHooks RecordingHooks()
    {
        AccountHooks hooks;
        hooks.busyPopup = RecordingPopup();
        return hooks;
    }
    std::vector<QString> PopupSteps()
    {
        std::lock_guard lock(m_popupMutex);
        return m_popup;
    }

    std::vector<Box> m_boxes;

private:
    void Record(const QString &step)
    {
        std::lock_guard lock(m_popupMutex);
        m_popup.push_back(step);
    }
    std::mutex m_popupMutex;
    std::vector<QString> m_popup;
};
