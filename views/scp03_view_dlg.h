#pragma once
// The "SCP03" page of the security domain view: the AES key sets of g_pAESKeySetStore (the shown
// set is the engine's default), the SCP03 level ([SecurityChannel] SecurityLevel_SCP03) and the
// SCP03 calculation with a GPSCP03 of its own, whose check of a pseudo-random card challenge is
// off (scp_calculator_page.h). GUI thread only.

#include "engine/scp/gp_scp03.h"
#include "views/form_parts.h"
#include "views/scp_calculator_page.h"

namespace views {

class CSCP03ViewDlg : public CScpCalculatorPage
{
    Q_OBJECT
public:
    explicit CSCP03ViewDlg(CardOperationRunner &runner, QWidget *parent = nullptr);

    // The shown set's ENC, MAC and DEK with their length labels.
    const HexField &KeyField(int index) const { return m_keys[index]; }
    const GPSCP03 &PageChannel() const { return m_channel; }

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
    GPSCP03 m_channel;
    HexField m_keys[3];
};

} // namespace views
