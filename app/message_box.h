#pragma once
// The one message-box service of the GUI. Every outcome a window reports to the user goes through
// Show(); tests install a handler that records the boxes instead of showing them. Must be called
// on the GUI thread (workers go through gui::send).

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace msgbox {

struct Request
{
    QWidget *parent = nullptr;
    QString text;
    QString caption; // empty: the application's name
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Returns the button pressed.
using Handler = std::function<QMessageBox::StandardButton(const Request &)>;

QMessageBox::StandardButton Show(QWidget *parent, const QString &text, const QString &caption = {},
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Installs a handler (empty restores the real boxes).
void SetHandler(Handler handler);

} // namespace msgbox
