/*
 * Hosts the key dialogs as tabs of one wizard page and generates the script that puts a key.
 * Generate looks only at the current tab: it has that dialog fill a configuration structure and
 * passes the values to the matching generator, so entries on other tabs are ignored. A non-zero
 * result means failure, while zero with produced set to false means there was nothing to generate.
 */
#include "scripting/ui/wizard/put_key_config_page.h"

#include "app/message_box.h"
#include "scripting/wizard/script_generators.h"
#include "views/key_management/new_auth_key_dlg.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_management/new_management_key_dlg.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr auto kConfiguration = views::IniSection::Mode::Configuration;
// Indexed by the kind number that is also given to the management dialogs and the generators; the
// names appear only in failure messages.
const char *const kKindNames[] = {"Token", "Receipt", "DAP", "CLFDB"};

std::string Std(const QString &text)
{
    return text.toStdString();
}

} // namespace

// Generate compares the current index with tab constants, so the order of the addTab calls has to
// match them. A tab inserted in the middle would send the following ones to the wrong branch.
CPutKeyConfigPage::CPutKeyConfigPage(QWidget *parent) : CAutomationPage(parent)
{
    setTitle(QStringLiteral("Generate Put Key Script Config"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Ten tabs rarely fit the width of the page, so the bar may scroll.
    m_tabs->setUsesScrollButtons(true);
    layout->addWidget(m_tabs);
    // The dialogs are embedded as tab pages rather than executed, and the tab widget owns them
    // through Qt's parent relation.
    m_scp02 = new views::CNewAuthKeyDlg(nullptr, kConfiguration, m_tabs);
    m_scp03 = new views::CNewAuthKeySCP03Dlg(nullptr, kConfiguration, m_tabs);
    m_tabs->addTab(m_scp02, QStringLiteral("SCP02 KMC"));
    m_tabs->addTab(m_scp03, QStringLiteral("SCP03 KMC"));
    for (int kind = 0; kind < 4; ++kind) {
        auto *dlg = new views::CNewManagementKeyDlg(nullptr, kind, kConfiguration, m_tabs);
        m_management[static_cast<size_t>(kind)] = dlg;
        // The caption comes from the dialog's own kind data, so it follows the kind number passed
        // to the constructor.
        m_tabs->addTab(dlg, QString::fromLatin1(dlg->Kind().tabText));
    }
    // Slot 0 is DES and slot 1 is AES, because Generate computes the slot as tab - kDes.
    m_symmetric[0] =
        new views::CNewKeySymmetricKeyDlg(nullptr, views::CNewKeySymmetricKeyDlg::kDes,
                                          kConfiguration, m_tabs);
    m_symmetric[1] =
        new views::CNewKeySymmetricKeyDlg(nullptr, views::CNewKeySymmetricKeyDlg::kAes,
                                          kConfiguration, m_tabs);
    m_tabs->addTab(m_symmetric[0], QStringLiteral("DES Mode Key"));
    m_tabs->addTab(m_symmetric[1], QStringLiteral("AES Key"));
    m_rsa = new views::CNewKeySetRsaKeyDlg(nullptr, kConfiguration, m_tabs);
    m_tabs->addTab(m_rsa, QStringLiteral("RSA Key"));
    m_ecc = new views::CNewKeySetEccKeyDlg(kConfiguration, m_tabs);
    m_tabs->addTab(m_ecc, QStringLiteral("ECC Key"));
}

void CPutKeyConfigPage::OnInitDialog()
{
    // Which tab is current decides what is generated, so the page starts from a known one, SCP02.
    m_tabs->setCurrentIndex(0);
}

// Shows the message and returns 1, which lets callers report and leave in a single return
// statement.
int CPutKeyConfigPage::Failed(const QString &message)
{
    msgbox::Show(this, message);
    return 1;
}

// A failed getter returns before a generator is called, so out is not touched in that case. Each
// branch reads only the members of the structure that its own getter is meant to fill.
int CPutKeyConfigPage::Generate(std::string &out, bool &produced)
{
    const int tab = m_tabs->currentIndex();
    views::KeySetConfig set;
    if (tab == kScp02) {
        // SCP02 has two forms. Without the specify rule, one main key and a diversification method
        // are passed on; with it, the ENC, MAC and DEK keys are given one by one.
        if (!m_scp02->IsSpecifyRule()) {
            if (m_scp02->GetMainKeyConfig(set) != 0)
                return Failed(QStringLiteral("Get SCP02 KMC (Disperse Mode) Key Set failed"));
            return GenScriptPutScp02Kmc(static_cast<int>(set.mode), set.oldVersion,
                                        set.newVersion, set.keyId,
                                        static_cast<int>(set.diversification), Std(set.mainKey),
                                        out);
        }
        if (m_scp02->GetThreeKeysConfig(set) != 0)
            return Failed(QStringLiteral("Get SCP02 KMC (Specify Mode) Key Set failed"));
        return GenScriptPutScp02Keys(static_cast<int>(set.mode), set.oldVersion, set.newVersion,
                                     set.keyId, Std(set.encKey), Std(set.macKey),
                                     Std(set.dekKey), out);
    }
    if (tab == kScp03) {
        if (m_scp03->GetKeysConfig(set) != 0)
            return Failed(QStringLiteral("Get SCP03 KMC Key Set failed"));
        return GenScriptPutScp03Keys(static_cast<int>(set.mode), set.oldVersion, set.newVersion,
                                     set.keyId, Std(set.encKey), Std(set.macKey),
                                     Std(set.dekKey), out);
    }
    // The four management tabs are adjacent, so the distance from kToken is the kind: kToken + 2
    // gives 2, which is "DAP".
    if (tab >= kToken && tab < kToken + 4)
        return GenerateManagement(tab - kToken, out, produced);
    if (tab == kDes || tab == kAes) {
        views::SingleKeyConfig key;
        // The subtraction gives 0 for kDes and 1 for kAes, so the two tab constants have to stay
        // adjacent.
        if (m_symmetric[static_cast<size_t>(tab - kDes)]->GetKeyConfig(key) != 0)
            return Failed(tab == kDes ? QStringLiteral("Get DES Key failed")
                                      : QStringLiteral("Get AES Key failed"));
        // Both generators take the same arguments, so the conditional picks the function and one
        // argument list serves both.
        return (tab == kDes ? GenScriptPutDesKey : GenScriptPutAesKey)(
            key.currentVersion, key.newVersion, key.keyIndex, Std(key.key), out);
    }
    if (tab == kRsa)
        return GenerateRsa(out);
    // Zero is still returned, so the caller can tell an empty result from an error that was
    // already reported.
    produced = false; // the ECC tab has no function
    return 0;
}

// The scheme chosen in the dialog selects the getter and the generator, while kind selects the
// dialog and is passed on to the script. kind has to be 0 to 3, as it indexes both arrays
// unchecked.
int CPutKeyConfigPage::GenerateManagement(int kind, std::string &out, bool &produced)
{
    views::CNewManagementKeyDlg *dlg = m_management[static_cast<size_t>(kind)];
    const QString name = QString::fromLatin1(kKindNames[kind]);
    views::ManagementKeyConfig key;
    switch (dlg->Scheme()) {
    case views::kSchemeDes:
    case views::kSchemeAes: {
        // DES and AES share a getter and a generator; the scheme only changes the flag, 0 or 1,
        // and the wording of the failure message.
        const bool aes = dlg->Scheme() == views::kSchemeAes;
        if (dlg->GetSymmetricKeyConfig(key) != 0)
            return Failed(QStringLiteral("Get %1 %2 Key failed")
                              .arg(name, aes ? QStringLiteral("AES") : QStringLiteral("DES")));
        // The 0x00 before the key version is fixed here and in the RSA call below; no dialog value
        // goes into that position.
        return GenScriptPutManagementSymKey(kind, aes ? 1 : 0, 0x00, key.keyVersion, key.keyIndex,
                                            Std(key.key), out);
    }
    case views::kSchemeRsa:
        if (dlg->GetRsaKeyConfig(key) != 0)
            return Failed(QStringLiteral("Get %1 RSA Key failed").arg(name));
        return GenScriptPutManagementRsaKey(kind, 0x00, key.keyVersion, key.keyIndex,
                                            Std(key.modulus), Std(key.exponent), out);
    default:
        produced = false; // no key type chosen
        return 0;
    }
}

// Covers three cases: private key with CRT parts, private key with modulus and exponent, and
// public key with modulus and exponent.
int CPutKeyConfigPage::GenerateRsa(std::string &out)
{
    uint32_t isPrivate = 0, crt = 0;
    m_rsa->GetKeyKind(isPrivate, crt);
    views::RsaKeyConfig key;
    // The CRT flag counts only for a private key: isPrivate 0 with crt 1 still takes the modulus
    // and exponent route.
    if (isPrivate && crt) {
        if (m_rsa->GetCrtConfig(key) != 0)
            return Failed(QStringLiteral("Get RSA Private Key Set (CRT) failed"));
        // P, Q, PQ, DP, DQ as the dialog hands them back.
        return GenScriptPutRsaCrtKey(key.currentVersion, key.newVersion, key.keyIndex,
                                     Std(key.crt[0]), Std(key.crt[1]), Std(key.crt[2]),
                                     Std(key.crt[3]), Std(key.crt[4]), out);
    }
    // Private and public keys use the same getter here, so isPrivate only decides the message and
    // the first generator argument.
    if (m_rsa->GetModExpConfig(key) != 0)
        return Failed(isPrivate
                          ? QStringLiteral("Get RSA Private Key Set (Modulus and Exponent) failed")
                          : QStringLiteral("Get RSA Public Key Set (Modulus and Exponent) failed"));
    // GetKeyKind delivers an unsigned value, and the conditional reduces any non-zero one to
    // exactly 1 for the generator.
    return GenScriptPutRsaKey(isPrivate ? 1 : 0, key.currentVersion, key.newVersion, key.keyIndex,
                              Std(key.modulus), Std(key.exponent), out);
}
