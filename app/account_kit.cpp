/*
 * Shared helpers for the account windows: links, message boxes and dialogs started from inside a
 * popup, and the password digest. The popup goes away when something modal opens, so the helpers
 * look for a lasting parent or bring the popup back afterwards.
 */
#include "app/account_kit.h"

#include "app/message_box.h"

#include "controls/hyper_link_static.h"
#include "crypto/sha1.h"

CHyperLinkStatic *MakeAccountLink(const QString &text, QWidget *parent,
                                  std::function<void()> onClick)
{
    auto *link = new CHyperLinkStatic(parent);
    link->setText(text);
    // The link paints its text 4 pixels in: room for that on both sides.
    link->setContentsMargins(4, 0, 4, 0);
    link->SetClickMode(CHyperLinkStatic::kNotify);
    QObject::connect(link, &CHyperLinkStatic::linkNotify, parent,
                     [onClick = std::move(onClick)](int) {
                         if (onClick)
                             onClick();
                     });
    return link;
}

QWidget *AccountDialogParent(QWidget *from)
{
    // Example: a link inside a popup owned by a button of the main window yields the main window.
    // A popup without a parent widget yields itself.
    QWidget *window = from->window();
    if (window->windowType() == Qt::Popup && window->parentWidget())
        return window->parentWidget()->window();
    return window;
}

void OpenFromPopup(const AccountHooks &hooks, const std::function<void(QWidget *parent)> &open,
                   QWidget *from)
{
    if (!open)
        return;
    // The parent is found before the popup is hidden. With no opener the function has already
    // returned, so the popup stays up.
    QWidget *parent = AccountDialogParent(from);
    if (hooks.hidePopup)
        hooks.hidePopup();
    open(parent);
}

void ShowFromPopup(const AccountHooks &hooks, QWidget *from, const QString &text)
{
    msgbox::Show(from, text);
    if (hooks.showPopup)
        hooks.showPopup();
}

std::array<uint8_t, 20> PasswordDigest(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    return Sha1Of(std::string_view(bytes.constData(), size_t(bytes.size())));
}
