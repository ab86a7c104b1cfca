#pragma once
// What the account windows (the account popup, its panels, the login page and the dialogs they
// open) need of the frame and the application, as calls the frame gives them (unset calls do
// nothing; a window opener left unset leaves its link without effect), and the two small pieces
// they share: their links, and the parent of a dialog opened from the popup. GUI thread.

#include "app/busy_popup.h"

#include <array>
#include <cstdint>
#include <functional>

class CHyperLinkStatic;
class QString;
class QWidget;

struct AccountHooks
{
    AccountHooks() = default;
    // Only the busy popup set.
    explicit AccountHooks(BusyPopup popup) : busyPopup(std::move(popup)) {}

    BusyPopup busyPopup;
    // Logs the visitor off under the sign-in lock, on the login worker.
    std::function<void()> visitorLogoff;
    // Repaints the login views: the login-state pane and the account popup.
    std::function<void()> refreshLoginViews;
    // "Logout": logs the registered user off on a worker.
    std::function<void()> logoff;
    // Nobody signed in, the stored login cleared, the visitor identity installed again.
    std::function<void()> resetToLoggedOut;
    // Hides the account popup (a dialog opened from it does, as it starts).
    std::function<void()> hidePopup;
    // Shows the account popup again in its place, with the panel of the login state.
    std::function<void()> showPopup;
    // Open the sign-up and the information modify dialogs modally over parent.
    std::function<void(QWidget *parent)> signUp;
    std::function<void(QWidget *parent)> modifyInfo;
};

// A blue link with the hand cursor under the mouse; a left click calls onClick.
CHyperLinkStatic *MakeAccountLink(const QString &text, QWidget *parent,
                                  std::function<void()> onClick);
// Opens a dialog of the hooks (signUp, modifyInfo) from a window inside the account popup: over
// the popup's owner, the popup hidden first. An unset opener does nothing.
void OpenFromPopup(const AccountHooks &hooks, const std::function<void(QWidget *parent)> &open,
                   QWidget *from);
// A message box from a window inside the account popup. A modal box closes the popup, so once it
// is answered the popup is shown again (showPopup) and the user goes on where he was: retypes a
// refused login, or sees the account panel after a successful one.
void ShowFromPopup(const AccountHooks &hooks, QWidget *from, const QString &text);
// Where a dialog opened from inside the account popup goes: over the popup's owner (the frame),
// since the popup hides as the dialog starts; over from's window otherwise.
QWidget *AccountDialogParent(QWidget *from);
// The SHA-1 digest of a password's UTF-8 bytes: what the server gets in place of the password.
std::array<uint8_t, 20> PasswordDigest(const QString &password);
