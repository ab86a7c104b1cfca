/*
 * Takes a security domain's name and AID from the user and hands them back through two public
 * strings. These strings are input and output: a modify shows them in OnInitDialog, and OnOK
 * overwrites them once the checks have passed. The caption chosen in OnInitDialog titles the
 * messages of OnOK, so the dialog must be initialised first.
 */
#include "views/add_modify_sd_info_dlg.h"

#include "views/field_rules.h"
#include "views/form_kit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace views {

CAddModifySdInfoDlg::CAddModifySdInfoDlg(QWidget *parent) : CRecordDialog(parent)
{
    setWindowTitle(QStringLiteral("Add SD Information"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_editName = new QLineEdit(this);
    LimitInput(m_editName, kMaxNameLength);
    m_editAid = new QLineEdit(this);
    LimitInput(m_editAid, kMaxAidDigits);
    m_editAid->setMinimumWidth(260);
    form->addRow(QStringLiteral("SD Name:"), m_editName);
    form->addRow(QStringLiteral("SD Aid:"), m_editAid);
    top->addLayout(form);
    AddButtons(top);
}

void CAddModifySdInfoDlg::OnInitDialog()
{
    // A new domain has nothing to show, so the method returns before the result strings are read.
    if (m_nMode == kAddMode) {
        setWindowTitle(QStringLiteral("Add SD Information"));
        m_strCaption = QStringLiteral("Add SD information");
        return;
    }
    setWindowTitle(QStringLiteral("Modify SD Information"));
    m_strCaption = QStringLiteral("Modify SD information");
    m_editName->setReadOnly(true);
    m_editName->setText(m_strResultName);
    m_editAid->setText(m_strResultAid);
}

void CAddModifySdInfoDlg::OnOK()
{
    const QString name = m_editName->text();
    const QString aid = m_editAid->text();
    // The tests for empty input stand ahead of the others, since an empty AID would also fail the
    // length test and deserves its own message.
    const bool passed =
        Checks(this)
            .Require([&] { return !name.isEmpty(); }, QStringLiteral("SD Name can't null"),
                     m_strCaption)
            .Require([&] { return !aid.isEmpty(); }, QStringLiteral("SD Aid can't null"),
                     m_strCaption)
            .Require([&] { return rules::IsListField(name); },
                     QStringLiteral("SD Name can't contain '-' or '|'"), m_strCaption)
            .Require(
                [&] {
                    // Digits are counted, two to a byte: 10 to 32 digits give 5 to 16 bytes, and
                    // 11 digits fail because half a byte is left over.
                    return aid.size() >= 2 * rules::kMinAidBytes &&
                           aid.size() <= 2 * rules::kMaxAidBytes && aid.size() % 2 == 0;
                },
                QStringLiteral("SD Aid length incorrect"), m_strCaption)
            .Require([&] { return rules::IsHexDigits(aid); },
                     QStringLiteral("SD Aid value incorrect"), m_strCaption)
            .Run();
    if (!passed)
        return;
    // Reached only with checked input, so after a refusal the caller's strings still hold their
    // old values.
    m_strResultName = name;
    m_strResultAid = aid;
    accept();
}

} // namespace views
