#pragma once
// The "SCP02" page of the security domain view: the DES key sets of g_pKeySetStore (the shown set
// is the engine's default), the SCP02 level ([SecurityChannel] SecurityLevel) and the SCP02
// calculation with a GPSCP02 of its own (scp_calculator_page.h). The ICV encryption of the
// computed session follows the stored protocol, as the engine's channel opening does. GUI thread
// only.

#include "engine/scp/gp_scp02.h"
#include "views/scp_calculator_page.h"

namespace views {

class KeyRuleGroup;

class CSCP02ViewDlg : public CScpCalculatorPage
{
    Q_OBJECT
public:
    explicit CSCP02ViewDlg(CardOperationRunner &runner, QWidget *parent = nullptr);

    QLineEdit *RuleNameEdit() const { return m_editRuleName; }
    KeyRuleGroup *RuleGroup() const { return m_rules; }
    const GPSCP02 &PageChannel() const { return m_channel; }

protected:
    void CreateKeySetDisplay(QGridLayout *grid) override;
    std::vector<QString> KeySetNames(QString &defaultName) override;
    void ShowKeySet(const QString &name) override;
    void SetDefaultKeySet(const QString &name) override;
    int AddKeySet() override;
    int ModifyKeySet(const QString &name) override;
    int DeleteKeySet(const QString &name) override;
    int StoredLevel() const override;
    void StoreLevel(int level) const override;
    bool PrepareChannel(uint8_t &version) override;
    GPSecureChannel &Channel() override { return m_channel; }
    int OpenChannel(uint32_t level, const std::vector<uint8_t> &response, Apdu &out) override;
    void ShowSession() override;
    void TakeChaining() override;
    void ShowChaining() override;

private:
    GPSCP02 m_channel;
    QLineEdit *m_editRuleName = nullptr;
    KeyRuleGroup *m_rules = nullptr;
};

} // namespace views
