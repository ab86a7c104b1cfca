#pragma once
// The document of a script or shell window: its file's path, line ends and encoding. A file is
// read whole (opened for reading only); one with any CR LF is written back with CR LF, else with
// LF; a file that is not valid UTF-8 is held as one character per byte and written back byte for
// byte. New files get CR LF and UTF-8. Saves go through QSaveFile, so a failed save leaves the
// file as it was. GUI thread only.

#include <QObject>
#include <QString>

class CQuorvaneDoc : public QObject
{
    Q_OBJECT
public:
    explicit CQuorvaneDoc(QObject *parent = nullptr);

    // Reads path into text (line breaks as "\n"); false with error "Cannot open <path>: <reason>".
    bool Load(const QString &path, QString &text, QString &error);
    // Writes text to path with the document's line ends and encoding and makes path the
    // document's; false with error "Cannot save <path>: <reason>" and nothing changed.
    bool Save(const QString &path, const QString &text, QString &error);

    QString Path() const { return m_path; }
    void SetPath(const QString &path) { m_path = path; }
    bool CrLf() const { return m_crlf; }
    bool Utf8() const { return m_utf8; }

    // The bytes text is written as (tests).
    QByteArray Encode(const QString &text) const;

private:
    QString m_path;
    bool m_crlf = true;
    bool m_utf8 = true;
};
