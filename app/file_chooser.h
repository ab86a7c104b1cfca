#pragma once
// The one file, folder and font chooser service of the GUI, beside the message boxes: every window
// that asks the user for a file name or a font goes through it, and tests install a handler that
// answers instead of showing a dialog. GUI thread only.

#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace filechooser {

enum class Kind { OpenFile, SaveFile, Folder, Font };

struct Request
{
    Kind kind = Kind::OpenFile;
    QWidget *parent = nullptr;
    QString caption;
    QString start;  // initial folder, or the pre-filled file path
    QString filter; // Qt filter text ("*.js"); empty for folders and fonts
    QFont font;     // the font to start from (Kind::Font)
};

struct Answer
{
    QString path; // empty: cancelled
    std::optional<QFont> font;
};

using Handler = std::function<Answer(const Request &)>;

// The chosen existing file; empty when cancelled.
QString OpenFile(QWidget *parent, const QString &caption, const QString &folder,
                 const QString &filter);
// The chosen file to write (the dialog asks before overwriting); empty when cancelled.
QString SaveFile(QWidget *parent, const QString &caption, const QString &start,
                 const QString &filter);
QString Folder(QWidget *parent, const QString &caption, const QString &folder);
// The chosen font, none when cancelled.
std::optional<QFont> Font(QWidget *parent, const QFont &start);

// Installs a handler (empty restores the real dialogs).
void SetHandler(Handler handler);

} // namespace filechooser
