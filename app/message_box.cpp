/*
 * Shows a message box, or hands the request to the installed handler, which then decides the
 * button returned.
 */
#include "app/message_box.h"

#include <QApplication>

namespace msgbox {
namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

QMessageBox::StandardButton Show(QWidget *parent, const QString &text, const QString &caption,
                                 QMessageBox::StandardButtons buttons)
{
    // The caption is settled before the handler is asked, so a handler sees the same caption as a
    // real box.
    Request request{parent, text, caption.isEmpty() ? QApplication::applicationName() : caption,
                    buttons};
    if (handler())
        return handler()(request);
    QMessageBox box(QMessageBox::NoIcon, request.caption, request.text, buttons, parent);
    // Texts can come from the server, unauthenticated: never read as rich text.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace msgbox
