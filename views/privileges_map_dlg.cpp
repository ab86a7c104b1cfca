/*
 * Keeps a privileges text in two places: the edit holds what the user is working on, and m_text
 * holds the starting text until OK replaces it. The switch panel is bound to the edit, so typing
 * and clicking change the same text and OK needs to check only the edit.
 */
#include "views/privileges_map_dlg.h"

#include "app/message_box.h"
#include "views/field_rules.h"
#include "views/form_kit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace views {

CPrivilegesMapDlg::CPrivilegesMapDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Privileges Map"));
    auto *top = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    LimitInput(m_edit, 6);
    row->addWidget(new QLabel(QStringLiteral("App Privileges:"), this));
    row->addWidget(m_edit);
    row->addStretch(1);
    top->addLayout(row);
    m_switches = new CPrivilegeSwitchPanel(kSwitchCaptions, this);
    m_switches->Bind(m_edit);
    top->addWidget(m_switches);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    // Only the button's click is connected, not the box's accepted signal, so the dialog cannot
    // close with OK before the check has passed.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            [this] { OnBnClickedOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetPrivilegesText({});
}

// m_text keeps the text as given even when the edit shows "000000" instead, as for "8" or an empty
// text. Setting the edit also updates the switches through the binding.
void CPrivilegesMapDlg::SetPrivilegesText(const QString &text)
{
    m_text = text;
    const bool shown = text.size() % 2 == 0 && text.size() >= 2 && text.size() <= 6;
    m_edit->setText(shown ? text : QStringLiteral("000000"));
}

void CPrivilegesMapDlg::OnBnClickedOk()
{
    const QString text = m_edit->text();
    if (!rules::IsPrivileges(text)) {
        msgbox::Show(this, QStringLiteral("Privileges incorrect!!"));
        return;
    }
    // Stored before accept(), so that whoever reacts to the dialog closing already reads the new
    // text.
    m_text = text;
    accept();
}

} // namespace views
