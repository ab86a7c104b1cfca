/*
 * Runs a record dialog in a fixed order: its controls are filled first, then either the installed
 * runner or exec() supplies the result code.
 */
#include "views/record_dialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

namespace views {

namespace {

// One runner for the whole program, created empty on first use; an empty one tests as false in
// RunDialog.
DialogRunner &Runner()
{
    static DialogRunner runner;
    return runner;
}

} // namespace

CRecordDialog::CRecordDialog(QWidget *parent) : QDialog(parent)
{
}

void CRecordDialog::AddButtons(QBoxLayout *layout, const QString &cancelText)
{
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // OK closes only through OnOK's checks.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void SetDialogRunner(DialogRunner runner)
{
    Runner() = std::move(runner);
}

int RunDialog(CRecordDialog &dialog)
{
    // Done before the choice of runner, so a replaced run also finds filled controls.
    dialog.OnInitDialog();
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

} // namespace views
