#pragma once
// The card information view ("GP Card Information"): reads what the issuer security domain tells
// about the card (its AID, the GlobalPlatform version, the secure-channel protocols, the key
// information template) and, when "Management Data Information" is checked, its life-cycle state
// and privileges; moves the card to a new life-cycle state. Its one setting, whether the
// management data is read, is [GPCardInfo] GetMngDataInfo of SysConfig.ini ("1" checked, "0"
// unchecked; anything but "0", a missing key included, reads as checked).
//
// GUI thread only; the card exchanges run as operations of the runner.

#include "views/form_kit.h"
#include "views/privilege_panels.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class IsdStatusRecord;
class KeyInfoList;

class CardOperationRunner;

namespace views {

class CGPCardInfoView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPrivilegeCount = views::kPrivilegeCount;

    explicit CGPCardInfoView(CardOperationRunner &runner, QWidget *parent = nullptr);
    ~CGPCardInfoView() override;

    // Handlers, public so that tests drive the view as a user would.
    void OnBnClickedGetCardInfo();
    void OnBnClickedClear();
    void OnBnClickedManagementData();
    void OnBnClickedSetNewState();

    // The state proposed after reading a life cycle: 01 gives 07, 07 gives 0F, 0F gives 7F, 7F
    // gives 0F, anything else 07.
    static uint8_t ProposedState(uint32_t current);
    // Whether a privilege label is drawn green: the bit of index bit (0 "Security Domain" to 19
    // "Contactless Self-Activation") in privileges (3 bytes).
    static bool PrivilegeBitSet(const std::array<uint8_t, 3> &privileges, int bit);

    // Controls and shown values, for the tests.
    QPushButton *GetCardInfoButton() const { return m_btnGetInfo; }
    QPushButton *ClearButton() const { return m_btnClear; }
    QCheckBox *ManagementCheck() const { return m_chkManagement; }
    QComboBox *StateList() const { return m_cmbState; }
    QPushButton *SetNewStateButton() const { return m_btnSetState; }
    QLineEdit *AidEdit() const { return m_editAid; }
    QLabel *AidLengthLabel() const { return m_labelAidLength; }
    QLineEdit *VersionEdit() const { return m_editVersion; }
    QLineEdit *StateEdit() const { return m_editState; }
    QLineEdit *PrivilegesEdit() const { return m_editPrivileges; }
    QTreeWidget *KeyList() const { return m_listKeys; }
    QTreeWidget *ProtocolList() const { return m_listProtocols; }
    QLabel *PrivilegeLabel(int bit) const;
    bool PrivilegeLabelLit(int bit) const;
    const std::array<uint8_t, 3> &ShownPrivileges() const { return m_privileges; }
    // The controls that the management check box enables and disables.
    std::vector<QWidget *> ManagementControls() const;

private:
    void CreateControls();
    void OnInitialUpdate();
    void LoadSettings();
    void EnableManagement(bool enable, bool withStateControls);
    void ResetDisplay();
    void RefreshPrivilegeLabels();
    void ShowCardData(const KeyInfoList &info);
    void ShowIsdStatus(const IsdStatusRecord &record);

    CardOperationRunner &m_runner;
    FieldBinder m_settings;

    QPushButton *m_btnGetInfo = nullptr;
    QPushButton *m_btnClear = nullptr;
    QCheckBox *m_chkManagement = nullptr;
    QLineEdit *m_editAid = nullptr;
    QLabel *m_labelAidLength = nullptr;
    QLineEdit *m_editVersion = nullptr;
    QTreeWidget *m_listKeys = nullptr;
    QTreeWidget *m_listProtocols = nullptr;
    QLabel *m_groupManagement = nullptr; // the title of the management group
    QLabel *m_labelState = nullptr;
    QLineEdit *m_editState = nullptr;
    QComboBox *m_cmbState = nullptr;
    QPushButton *m_btnSetState = nullptr;
    QLabel *m_labelPrivileges = nullptr;
    QLineEdit *m_editPrivileges = nullptr;
    CPrivilegeLampPanel *m_lamps = nullptr;

    std::array<uint8_t, 3> m_privileges{};
};

} // namespace views
