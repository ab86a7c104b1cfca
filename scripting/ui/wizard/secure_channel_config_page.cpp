/*
 * Collects the security domain to select, the channel protocol and its keys, and turns them into a
 * script fragment that opens the channel. The constructor builds and wires the widgets;
 * OnInitDialog then sets the starting choices. Protocol radios and tabs drive each other through
 * ShowTab and the tab widget's currentChanged signal. Generate goes by the checked radio, not the
 * visible tab: it has the matching editor validate its input, then hands the values to a generator
 * function.
 */
#include "scripting/ui/wizard/secure_channel_config_page.h"

#include "app/message_box.h"
#include "scripting/wizard/script_generators.h"
#include "views/field_rules.h"
#include "views/form_kit.h"
#include "views/key_rule_group.h"
#include "views/sscp_config_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

CSecureChannelConfigPage::CSecureChannelConfigPage(QWidget *parent) : CAutomationPage(parent)
{
    setTitle(QStringLiteral("Generate Open Secure Channel Script Config"));
    auto *layout = new QVBoxLayout(this);

    auto *domain = new QGroupBox(QStringLiteral("Security Domain"), this);
    auto *grid = new QGridLayout(domain);
    auto *radios = new QHBoxLayout;
    radios->addWidget(new QLabel(QStringLiteral("AID Select:"), domain));
    const char *aidTexts[] = {"Specify Aid", "CM Aid", "None"};
    for (int i = 0; i < 3; ++i) {
        m_aid[i] = new QRadioButton(QString::fromLatin1(aidTexts[i]), domain);
        radios->addWidget(m_aid[i]);
        // clicked fires for the user's clicks but not for setChecked, so OnInitDialog has to call
        // OnAidChoice itself after checking a radio in code.
        connect(m_aid[i], &QRadioButton::clicked, this, [this] { OnAidChoice(); });
    }
    radios->addStretch();
    grid->addLayout(radios, 0, 0, 1, 3);
    m_sdAid = views::AddHexField(grid, 1, QStringLiteral("SD AID:"), 32);
    // The label is fetched back from column 0 of the row just filled, so that OnAidChoice can grey
    // it together with the edit; this depends on AddHexField placing its label there.
    m_sdAidLabel = grid->itemAtPosition(1, 0)->widget();
    layout->addWidget(domain);

    auto *protocol = new QGroupBox(QStringLiteral("Secure Channel Protocl"), this);
    auto *row = new QHBoxLayout(protocol);
    const char *protocolTexts[] = {"SCP02", "SCP03", "SCP10", "SCP11", "SCP80"};
    for (int i = 0; i < 5; ++i) {
        m_protocol[i] = new QRadioButton(QString::fromLatin1(protocolTexts[i]), protocol);
        row->addWidget(m_protocol[i]);
    }
    row->addStretch();
    // Just these two protocols have an editor tab. Choosing one of the other three leaves the
    // shown tab as it is.
    connect(m_protocol[kScp02], &QRadioButton::clicked, this, [this] { ShowTab(0); });
    connect(m_protocol[kScp03], &QRadioButton::clicked, this, [this] { ShowTab(1); });
    layout->addWidget(protocol);

    m_tabs = new QTabWidget(this);
    m_scp02 = new views::CSSCPCofingCP02ViewDlg(m_tabs);
    m_scp03 = new views::CSSCPCofingCP03ViewDlg(m_tabs);
    m_tabs->addTab(m_scp02, QStringLiteral("SCP02"));
    m_tabs->addTab(m_scp03, QStringLiteral("SCP03"));
    // Connected after both addTab calls, so tab changes during construction do not touch the
    // radios. Within an auto-exclusive group setChecked(false) does not clear the checked button;
    // it is the setChecked(true) on the other radio that moves the mark.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_protocol[kScp02]->setChecked(index == 0);
        m_protocol[kScp03]->setChecked(index == 1);
    });
    layout->addWidget(m_tabs, 1);
}

void CSecureChannelConfigPage::OnInitDialog()
{
    m_scp02->OnInitDialog();
    m_scp03->OnInitDialog();
    ShowTab(0);
    m_protocol[kScp02]->setChecked(true);
    views::SetHexField(m_sdAid, WizardSettings().Read("SDAid", {}, 33));
    m_aid[kSpecifyAid]->setChecked(true);
    OnAidChoice();
}

// Greys the AID row unless an AID is to be specified. The typed text stays, so switching back
// restores it; Generate ignores it meanwhile.
void CSecureChannelConfigPage::OnAidChoice()
{
    const bool specify = m_aid[kSpecifyAid]->isChecked();
    m_sdAidLabel->setEnabled(specify);
    m_sdAid.edit->setEnabled(specify);
    m_sdAid.length->setEnabled(specify);
}

// Sets the radios itself as well, because setCurrentIndex emits no currentChanged when the tab is
// already the current one.
void CSecureChannelConfigPage::ShowTab(int index)
{
    m_tabs->setCurrentIndex(index);
    m_protocol[kScp02]->setChecked(index == 0);
    m_protocol[kScp03]->setChecked(index == 1);
}

// Returns 1 when an input is rejected and otherwise what the generator returns. The flag produced
// is changed only for a protocol without a generator.
int CSecureChannelConfigPage::Generate(std::string &out, bool &produced)
{
    const bool specify = m_aid[kSpecifyAid]->isChecked();
    // Both "Specify Aid" and "CM Aid" ask for a select, but only the first supplies an AID: "CM
    // Aid" passes 1 with an empty AID, "None" passes 0 with an empty AID.
    const uint8_t select = (specify || m_aid[kCmAid]->isChecked()) ? 1 : 0;
    QString sdAid;
    if (specify) {
        sdAid = m_sdAid.Text();
        if (!views::rules::IsAid(sdAid)) {
            msgbox::Show(this, QStringLiteral("SD Aid invalid"));
            return 1;
        }
        // Stored only after the check, so a rejected AID never replaces the remembered one. It is
        // stored before the keys are validated, so it is kept even if they are then refused.
        WizardSettings().Write("SDAid", sdAid);
    }
    const std::string aid = sdAid.toStdString();
    auto text = [](const QLineEdit *edit) { return edit->text().toStdString(); };
    if (m_protocol[kScp02]->isChecked()) {
        if (m_scp02->Validate() != 0)
            return 1;
        const auto version = static_cast<uint8_t>(m_scp02->KeyVersion());
        const int level = m_scp02->SecurityLevel();
        views::KeyRuleGroup *rules = m_scp02->RuleGroup();
        // With dispersion on, a single main key and the disperse mode go to the generator;
        // otherwise the three separate ENC, MAC and DEK keys do.
        if (m_scp02->Disperse())
            return GenScriptOpenScp02Kmc(select, aid, version, m_scp02->DisperseMode(),
                                         text(rules->MainKeyEdit()), level, out);
        return GenScriptOpenScp02Keys(select, aid, version, text(rules->EncKeyEdit()),
                                      text(rules->MacKeyEdit()), text(rules->DekKeyEdit()), level,
                                      out);
    }
    if (m_protocol[kScp03]->isChecked()) {
        if (m_scp03->Validate() != 0)
            return 1;
        return GenScriptOpenScp03(select, aid, static_cast<uint8_t>(m_scp03->KeyVersion()),
                                  m_scp03->Key(0).Text().toStdString(),
                                  m_scp03->Key(1).Text().toStdString(),
                                  m_scp03->Key(2).Text().toStdString(), m_scp03->SecurityLevel(),
                                  out);
    }
    produced = false; // SCP10, SCP11 and SCP80 have no generator
    return 0;
}
