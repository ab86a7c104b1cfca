#pragma once
// The common frame of the account dialogs: a blue title on a grey band, Enter doing nothing (the
// dialogs start their work from their own button), and one server exchange at a time on a worker
// of the dialog's own behind the busy popup. The worker's outcome reaches the dialog on the GUI
// thread only while the dialog is open; closing the dialog drops it and waits for the worker.
// GUI thread, except the work function, which runs on the worker and touches no widget.

#include "app/account_kit.h"
#include "app/window_workers.h"
#include "server/signin/account_requests.h"

#include <QDialog>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class CAccountDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *kBusyText = "Processing,please wait a moment......";

    CAccountDialog(const QString &title, AccountHooks hooks, QWidget *parent);
    ~CAccountDialog() override;

    QLabel *TitleStatic() const { return m_title; }
    // The last failure's text.
    const QString &ErrorText() const { return m_strError; }
    // Whether a worker is running now.
    bool IsWorking() const { return m_workers.Running() > 0; }

    void done(int result) override;

signals:
    // After a worker's outcome was shown (success: just before the dialog closes).
    void workFinished(bool success);

protected:
    void keyPressEvent(QKeyEvent *event) override;

    // Runs work on the dialog's worker behind the busy popup (work's argument retitles it). After
    // a success, onSuccess (when set) runs on the GUI thread whether or not the dialog is still
    // open, so it must not touch the dialog. Then, while the dialog is open: success shows
    // successText with caption and closes the dialog; failure shows the error text with caption
    // and the dialog stays open with its input.
    void RunWorker(std::function<AccountResult(const BusyTextFn &)> work,
                   const QString &successText, const QString &caption,
                   std::function<void()> onSuccess = {});
    // The worker's steps every account exchange takes: on a worker of workers, the busy popup up,
    // work (its argument retitles the popup), the popup closed, then apply with the result on the
    // GUI thread while workers' window is open.
    void RunBehindBusyPopup(WindowWorkers &workers,
                            std::function<AccountResult(const BusyTextFn &)> work,
                            std::function<void(const AccountResult &)> apply) const;
    // A line edit for the body, typing limited to maxLength characters.
    QLineEdit *AddEdit(const QString &label, int maxLength, bool password);
    // The row of the dialog's action button and "Cancel" (which closes the dialog). The action is
    // disabled while its worker runs: the caller disables it as it starts one, and it comes back
    // with the outcome.
    QPushButton *AddActionRow(const QString &action);
    QVBoxLayout *Body() const { return m_body; }
    const AccountHooks &Hooks() const { return m_hooks; }

private:
    AccountHooks m_hooks;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_body = nullptr;
    QGridLayout *m_fields = nullptr;
    QString m_strError;
    WindowWorkers m_workers; // last: closed before the controls go
};
