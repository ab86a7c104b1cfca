#pragma once
// The question put to the reader owner when another user asks to use a local reader: "Do you want
// to accept remote connection requests ?" with the remote user's name and the local reader's,
// answered with "Approve" (accepted) or "Reject" (rejected). Modal, GUI thread only.
//
// Ask() is the one way the program puts the question. A test (or a test harness driving the
// program) may install an answer hook: Ask() then returns the hook's answer without showing the
// dialog.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

class CRemoteReaderConnectReqComfirmDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CRemoteReaderConnectReqComfirmDlg(QWidget *parent = nullptr);

    // The two texts, before the dialog runs.
    void SetRequestInfo(const QString &userName, const QString &readerName);
    QString UserName() const;
    QString ReaderName() const;

    // true approved, false rejected.
    using AnswerHook = std::function<bool(const QString &userName, const QString &readerName)>;
    // An empty hook shows the dialog again.
    static void SetAnswerHook(AnswerHook hook);
    static bool Ask(QWidget *parent, const QString &userName, const QString &readerName);

private:
    QLabel *m_staticUser = nullptr;
    QLabel *m_staticReader = nullptr;
};
