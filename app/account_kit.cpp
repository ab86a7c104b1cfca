#include "app/account_kit.h"

#include "controls/hyper_link_static.h"

CHyperLinkStatic *MakeAccountLink(const QString &text, QWidget *parent,
                                  std::function<void()> onClick)
{
    auto *link = new CHyperLinkStatic(parent);
    link->setText(text);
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
    QWidget *window = from->window();
    if (window->windowType() == Qt::Popup && window->parentWidget())
        return window->parentWidget()->window();
    return window;
}
