#pragma once
// The security domain view ("Security Domain"): how the engine reaches a card's security domain
// and which secure channel it opens. The AID select mode, the known domains (name and AID) with
// the default one ([CardManager]) and the protocol ([SecurityChannel] SecurityChannelProtocl)
// are written at the moment of each choice; the view keeps no settings of its own. Choosing SCP02
// or SCP03 (radio or tab) also makes g_pGPSCP02 or g_pGPSCP03 the command builder's channel. The
// two calculator pages sit in its tab control.
//
// The domain the view shows is the default one: when the stored default names no stored domain
// (absent from the start, or just deleted), the shown first domain is written as the default, so
// the engine selects the AID the view shows.
//
// The builder's channel is never re-pointed under a running card operation: when the
// card-operation lock is taken, the switch is handed to the runner and happens after the
// operations queued before it. The GUI thread never waits for the lock.
//
// Choices made by code run no user handler: the lists react to a user's pick (activated), the
// radios to clicks, and a tab selected for a radio is selected under a signal blocker.
// GUI thread only.

#include <QWidget>

class CardOperationRunner;
class QComboBox;
class QRadioButton;
class QPushButton;
class QTabWidget;
class SecurityChannel;

namespace views {

class CSCP02ViewDlg;
class CSCP03ViewDlg;

inline constexpr const char *kSecurityDomainTitle = "Security Domain";

class CSecurityChannelView : public QWidget
{
    Q_OBJECT
public:
    explicit CSecurityChannelView(CardOperationRunner &runner, QWidget *parent = nullptr);
    ~CSecurityChannelView() override;

    // Handlers, public so that tests drive the view as a user would.
    void OnBnClickedSpecifyAid();
    void OnBnClickedCmAid();
    void OnBnClickedNoneAid();
    void OnCbnSelchangeSdName();
    void OnCbnSelchangeSdAid();
    void OnBnClickedAddSd();
    void OnBnClickedModifySd();
    void OnBnClickedDeleteSd();
    void OnBnClickedScp02();
    void OnBnClickedScp03();
    void OnCbnSelchangeScp02Option();
    void OnTcnSelchangeTab(int index);

    void FillSdCombos();

    QRadioButton *AidSelectRadio(int mode) const { return m_radAidSelect[mode]; }
    QComboBox *SdNameCombo() const { return m_cmbSdName; }
    QComboBox *SdAidCombo() const { return m_cmbSdAid; }
    QRadioButton *Scp01Radio() const { return m_radScp01; }
    QRadioButton *Scp02Radio() const { return m_radScp02; }
    QRadioButton *Scp03Radio() const { return m_radScp03; }
    QComboBox *Scp02OptionCombo() const { return m_cmbScp02Option; }
    QTabWidget *Tabs() const { return m_tabs; }
    CSCP02ViewDlg *Scp02Page() const { return m_pScp02; }
    CSCP03ViewDlg *Scp03Page() const { return m_pScp03; }
    unsigned CurrentPage() const { return m_nCurrentPage; }

protected:
    void paintEvent(class QPaintEvent *event) override;

private:
    void CreateControls();
    void LoadSdSettings();
    void LoadProtocolSettings();
    void ShowAidSelectMode(int mode);
    void SelectPage(int index);
    void StoreScp02Option();
    // Re-points the builder's channel at once when no card operation runs, else through the
    // runner.
    void SwitchBuilderChannel(SecurityChannel *channel);

    CardOperationRunner &m_runner;
    QRadioButton *m_radAidSelect[3] = {};
    QComboBox *m_cmbSdName = nullptr;
    QComboBox *m_cmbSdAid = nullptr;
    QRadioButton *m_radScp01 = nullptr;
    QRadioButton *m_radScp02 = nullptr;
    QRadioButton *m_radScp03 = nullptr;
    QComboBox *m_cmbScp02Option = nullptr;
    unsigned m_nCurrentPage = 0;
    CSCP02ViewDlg *m_pScp02 = nullptr;
    CSCP03ViewDlg *m_pScp03 = nullptr;
    QTabWidget *m_tabs = nullptr;
};

} // namespace views
