#pragma once
// The small modal dialogs that edit one record for a view (a key set, a security domain): the
// caller sets the mode and the record, RunDialog initialises the dialog and runs it, and after OK
// the caller reads the record back. OK checks the inputs (OnOK); a failed check shows its box and
// leaves the dialog open with the entered values. GUI thread only.

#include <QDialog>

#include <functional>

class QBoxLayout;

namespace views {

class CRecordDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kAddMode = 0;
    static constexpr int kModifyMode = 1;

    explicit CRecordDialog(QWidget *parent = nullptr);

    // Fills the controls from the mode and the record (called by RunDialog).
    virtual void OnInitDialog() = 0;
    // Checks the inputs; closes with OK and the record filled when they pass.
    virtual void OnOK() = 0;

    // 0 add, any other value modify; set by the caller before RunDialog.
    int m_nMode = kAddMode;

protected:
    // The OK and Cancel row; OK runs OnOK.
    void AddButtons(QBoxLayout *layout, const QString &cancelText = QStringLiteral("Cancel"));
};

// Runs the dialog modally after OnInitDialog: QDialog::Accepted or Rejected. Tests replace the
// modal run to answer the dialog (empty restores exec()).
using DialogRunner = std::function<int(CRecordDialog &)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(CRecordDialog &dialog);

} // namespace views
