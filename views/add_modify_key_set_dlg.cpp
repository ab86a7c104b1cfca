/*
 * Edits a DES key set that holds either one main key with a disperse mode or three separate keys.
 * The KeyRuleGroup widget holds the rule, the keys and the mode, while this dialog adds the name
 * and version and moves values between the widgets and m_KeySet. The mode and, for a modify, the
 * record must be set before OnInitDialog. OnOK reads the rule once, checks just the keys that rule
 * uses and writes the record after the checks have passed.
 */
#include "views/add_modify_key_set_dlg.h"

#include "engine/operations/engine_globals.h"
#include "engine/settings/system_settings.h"
#include "views/field_rules.h"
#include "views/form_kit.h"
#include "views/key_rule_group.h"
#include "views/key_set_checks.h"
#include "views/key_set_texts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace views {

CAddModifyKeySetDlg::CAddModifyKeySetDlg(QWidget *parent) : CRecordDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Modify Key Set"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_editName = new QLineEdit(this);
    LimitInput(m_editName, kMaxKeySetNameLength);
    m_editVersion = new QLineEdit(this);
    LimitInput(m_editVersion, 2);
    auto *version = new QHBoxLayout;
    version->addWidget(m_editVersion);
    version->addWidget(new QLabel(QStringLiteral("00-Default"), this));
    form->addRow(QStringLiteral("Key Set Name:"), m_editName);
    form->addRow(QStringLiteral("Key Version:"), version);
    top->addLayout(form);
    KeyRuleGroup::Options options;
    options.modeCaption = QStringLiteral("Disperse Mode:");
    m_rules = new KeyRuleGroup(options, this);
    top->addWidget(m_rules);
    AddButtons(top);
}

void CAddModifyKeySetDlg::OnInitDialog()
{
    if (m_nMode == kAddMode) {
        m_strCaption = QStringLiteral("Add Key Set Information");
        const QString key = QString::fromStdString(SystemSettings().GetDefaultDesKey());
        // A new set starts with the disperse rule, but the default key goes into the three
        // separate fields as well, so they are filled if the user changes the rule.
        m_rules->SetRule(KeyRuleGroup::kDisperse);
        m_editVersion->setText(QStringLiteral("00"));
        m_rules->MainKeyEdit()->setText(key);
        for (QLineEdit *edit : m_rules->ThreeKeyEdits())
            edit->setText(key);
        m_rules->SetDisperseMode(0);
    } else {
        m_strCaption = QStringLiteral("Modify Key Set Information");
        m_editName->setReadOnly(true);
        m_editName->setText(QString::fromStdString(m_KeySet.Name()));
        m_editVersion->setText(QString::fromStdString(m_KeySet.Version()));
        std::string text;
        // The stored rule decides which keys are read from the record; the key fields of the other
        // rule are not set here.
        if (m_KeySet.GetRule() == KeySetRecord::kDisperseRule) {
            m_rules->SetRule(KeyRuleGroup::kDisperse);
            m_KeySet.GetMainKeyHex(text);
            m_rules->MainKeyEdit()->setText(QString::fromStdString(text));
            m_rules->SetDisperseMode(static_cast<int>(m_KeySet.GetDisperseMode()));
        } else {
            m_rules->SetRule(KeyRuleGroup::kSpecify);
            // The edits come in the order ENC, MAC, DEK, the same order as KeyTripleTexts and the
            // indexes 0 to 2 in OnOK. The loop relies on there being at least three.
            const std::vector<QLineEdit *> edits = m_rules->ThreeKeyEdits();
            const std::array<QString, 3> texts = KeyTripleTexts(m_KeySet);
            for (size_t i = 0; i < texts.size(); ++i)
                edits[i]->setText(texts[i]);
            // This branch reads no mode from the record, so the selector gets the same start value
            // as in a new set.
            m_rules->SetDisperseMode(0);
        }
    }
    setWindowTitle(m_strCaption);
}

void CAddModifyKeySetDlg::OnOK()
{
    const QString name = m_editName->text();
    const QString version = m_editVersion->text();
    const bool disperse = m_rules->Rule() == KeyRuleGroup::kDisperse;
    const QString mainKey = m_rules->MainKeyEdit()->text();
    const std::vector<QLineEdit *> edits = m_rules->ThreeKeyEdits();
    const QString enc = edits[0]->text();
    const QString mac = edits[1]->text();
    const QString dek = edits[2]->text();
    Checks checks(this);
    AddNameAndVersionChecks(checks, name, version, m_strCaption);
    // Only a new set needs an unused name; in a modify the name is that of the stored set and the
    // lookup is skipped.
    checks.Require([&] { return m_nMode != kAddMode || !DesKeySetExists(name); },
                   QStringLiteral("This Key Set name is exist already"), m_strCaption);
    // Text left in the fields of the other rule is not checked, so a half-typed main key does not
    // block a set with three specified keys.
    if (disperse) {
        AddKeyChecks(checks, mainKey, {kDesKeyDigits}, "Main Key", m_strCaption);
    } else {
        AddKeyChecks(checks, enc, {kDesKeyDigits}, "Enc Key", m_strCaption);
        AddKeyChecks(checks, mac, {kDesKeyDigits}, "Mac Key", m_strCaption);
        AddKeyChecks(checks, dek, {kDesKeyDigits}, "Dek Key", m_strCaption);
    }
    if (!checks.Run())
        return;
    if (m_nMode == kAddMode)
        m_KeySet.SetName(name.toStdString());
    m_KeySet.SetVersion(version.toStdString());
    // Uses the same flag as the checks, so only key texts that were checked reach the record. The
    // rule is stored with them because OnInitDialog chooses its branch by it at the next modify.
    if (disperse) {
        m_KeySet.SetRule(KeySetRecord::kDisperseRule);
        m_KeySet.SetMainKeyHex(mainKey.toStdString());
        m_KeySet.SetDisperseMode(static_cast<uint32_t>(m_rules->DisperseMode()));
    } else {
        m_KeySet.SetRule(KeySetRecord::kSpecifyRule);
        m_KeySet.SetEncHex(enc.toStdString());
        m_KeySet.SetMacHex(mac.toStdString());
        m_KeySet.SetDekHex(dek.toStdString());
    }
    accept();
}

} // namespace views
