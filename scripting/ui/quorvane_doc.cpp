/*
 * Keeps a text file's line ends and encoding across editing: Load detects both and hands out text
 * with "\n" breaks, Encode reverses that, and Save writes the result and adopts the path.
 */
#include "scripting/ui/quorvane_doc.h"

#include "scripting/editor/editor_text.h"

#include <QFile>
#include <QSaveFile>

CQuorvaneDoc::CQuorvaneDoc(QObject *parent) : QObject(parent)
{
}

bool CQuorvaneDoc::Load(const QString &path, QString &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    // Members change only after the whole read succeeded, so a failed load leaves the document as
    // it was.
    m_utf8 = editor::IsValidUtf8(view);
    m_crlf = editor::HasCrLf(view);
    text = m_utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    if (m_crlf)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_path = path;
    return true;
}

namespace {
bool HasWideChars(const QString &text)
{
    // Surrogate halves are above 0xFF too, so characters outside the basic plane count as wide.
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}
} // namespace

QByteArray CQuorvaneDoc::Encode(const QString &text) const
{
    QString out = text;
    // Expects bare "\n" breaks: a "\r\n" in text would become "\r\r\n".
    if (m_crlf)
        out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // One byte per character; a character typed outside that range makes the file UTF-8.
    if (!m_utf8 && !HasWideChars(out))
        return out.toLatin1();
    return out.toUtf8();
}

bool CQuorvaneDoc::Save(const QString &path, const QString &text, QString &error)
{
    QSaveFile file(path);
    const QByteArray bytes = Encode(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("Cannot save %1: %2").arg(path, file.errorString());
        return false;
    }
    m_path = path;
    // Once written as UTF-8 the document stays so, even if the wide characters are deleted later.
    if (!m_utf8 && HasWideChars(text))
        m_utf8 = true;
    return true;
}
