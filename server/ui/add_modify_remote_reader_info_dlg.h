#pragma once
// "Add Remote Reader Infomation": the user enters a remote reader someone else shares, a name of
// the user's choice and the connect ID its owner passed on. The reader type follows the ID's
// first digit (1 Remote PCSC, 2 Android NFC, 3 Android OMA, 4 Android SDK, 5 iPhone SDK) and is
// shown on a row of five labels while the user types. OK accepts only an entry the remote-reader
// list can keep: a name and ID without the list's separators ("-" and "|"), neither already
// registered, a name that is not a local reader's, an ID that is not one of this installation's
// own codes, and a valid first digit; each refusal is a box and the dialog stays open.
// GUI thread only.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;

class CAddModifyRemoteReaderInfoDlg : public QDialog
{
    Q_OBJECT
public:
    // isLocalReader: whether a name is one of the local readers attached to this computer.
    explicit CAddModifyRemoteReaderInfoDlg(std::function<bool(const QString &)> isLocalReader,
                                           QWidget *parent = nullptr);

    // After OK: type 1..5 (0 until a valid first digit was typed), the name (at most 199
    // characters), the connect ID (at most 99) and the spare text "0".
    int Type() const { return m_type; }
    const QString &Name() const { return m_strName; }
    const QString &ConnectId() const { return m_strConnectId; }
    const QString &Spare() const { return m_strSpare; }

    // Handlers and controls, for tests that drive the dialog as a user would.
    void OnOK();
    void OnEnChangeConnectId();
    QLineEdit *NameEdit() const { return m_editName; }
    QLineEdit *ConnectIdEdit() const { return m_editConnectId; }
    bool TypeLit(int type) const;

private:
    void RepaintTypeLabels();

    std::function<bool(const QString &)> m_isLocalReader;
    QLineEdit *m_editName = nullptr;
    QLineEdit *m_editConnectId = nullptr;
    std::array<QLabel *, 5> m_typeLabels{};
    int m_type = 0;
    QString m_strName;
    QString m_strConnectId;
    QString m_strSpare = QStringLiteral("0");
};
