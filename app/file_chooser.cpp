/*
 * Packs a chooser call into a Request and passes it to Ask, which lets an installed handler answer
 * or opens the matching Qt dialog. Each public function then returns just the part of the Answer
 * that belongs to its kind, so a handler has to fill that same part. The handler is shared by the
 * whole process and has no lock.
 */
#include "app/file_chooser.h"

#include <QFileDialog>
#include <QFontDialog>

namespace filechooser {
namespace {

Handler &handler()
{
    // Built on first use, so a call made during static initialisation still finds a constructed,
    // empty function.
    static Handler h;
    return h;
}

Answer Ask(const Request &r)
{
    if (handler())
        return handler()(r);
    Answer answer;
    switch (r.kind) {
    case Kind::OpenFile:
        answer.path = QFileDialog::getOpenFileName(r.parent, r.caption, r.start, r.filter);
        break;
    case Kind::SaveFile:
        answer.path = QFileDialog::getSaveFileName(r.parent, r.caption, r.start, r.filter);
        break;
    case Kind::Folder:
        answer.path = QFileDialog::getExistingDirectory(r.parent, r.caption, r.start);
        break;
    case Kind::Font: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, r.font, r.parent);
        // getFont returns a font even after Cancel; ok alone tells a choice from none.
        if (ok)
            answer.font = font;
        break;
    }
    }
    return answer;
}

} // namespace

QString OpenFile(QWidget *parent, const QString &caption, const QString &folder,
                 const QString &filter)
{
    return Ask({Kind::OpenFile, parent, caption, folder, filter, {}}).path;
}

QString SaveFile(QWidget *parent, const QString &caption, const QString &start,
                 const QString &filter)
{
    return Ask({Kind::SaveFile, parent, caption, start, filter, {}}).path;
}

QString Folder(QWidget *parent, const QString &caption, const QString &folder)
{
    return Ask({Kind::Folder, parent, caption, folder, {}, {}}).path;
}

std::optional<QFont> Font(QWidget *parent, const QFont &start)
{
    return Ask({Kind::Font, parent, {}, {}, {}, start}).font;
}

void SetHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace filechooser
