#pragma once
// The reader settings view ("Icc Reader Setting"): lists the local readers the driver reports and
// the registered remote readers, connects the chosen one and resets its card, shows the connected
// reader's name, status, ATR and type, and sends single test APDUs built from the fields of the
// testing zone. While it is open the frame's reader commands and the APDU Controller pane go
// through it (IReaderSettingView).
//
// Everything here runs on the GUI thread; the listing, the connect and the test APDU run as card
// operations of the runner (one at a time) and hand their results back to the GUI thread, where
// the frame's ReaderSession and the controls take them.
//
// Remote readers and connect codes: Add Remote registers a reader someone else shares (the add
// dialog), Delete Remote forgets one, the applet AID of an Android OMA reader is edited in place.
// For a local reader, "Remote Enable" asks the server for a connect code (once) and switches
// remote access on and off; the "Delete" link forgets the code. Every change of the local list
// is sent to the server ("RCLSC"), so a withdrawn code is no longer offered. The server exchanges
// run on the view's own workers behind the busy popup (not on the card-operation runner) and hand
// their results to the GUI thread; the view waits for them when it closes.

#include "app/reader_view_link.h"
#include "app/worker_group.h"
#include "controls/list_box_xi.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CAddModifyRemoteReaderInfoDlg;
class CardOperationRunner;
struct ReaderConnectResult;

namespace views {

// Reader types, also the icon index of a list entry: 0 a local reader, 1 to 5 remote ones.
enum ReaderType {
    kLocalPcsc = 0,
    kRemotePcsc = 1,
    kAndroidNfc = 2,
    kAndroidOma = 3,
    kAndroidSdk = 4,
    kIphoneSdk = 5,
    kReaderTypeCount = 6
};

// A registered remote reader as the reader list shows it.
struct RemoteReaderEntry
{
    int type = kRemotePcsc; // 1 to 5
    QString name;
    QString connectId;
    QString appletAid; // Android OMA only; empty = the default applet
};

class CIccReaderResSettingView : public QWidget, public IReaderSettingView
{
    Q_OBJECT
public:
    // The registered remote readers, in list order; the program's RemoteReaderInfoList unless
    // another source is installed (an empty source restores it).
    using RemoteReaderSource = std::function<std::vector<RemoteReaderEntry>()>;
    static void SetRemoteReaderSource(RemoteReaderSource source);
    // How the add dialog runs: its exec() unless tests install another way (empty restores it).
    using AddRemoteDialogRunner = std::function<int(CAddModifyRemoteReaderInfoDlg &)>;
    static void SetAddRemoteDialogRunner(AddRemoteDialogRunner runner);

    explicit CIccReaderResSettingView(CardOperationRunner &runner, QWidget *parent = nullptr);
    ~CIccReaderResSettingView() override;

    // IReaderSettingView.
    void RefreshReaders(const QString &frameSelection) override;
    void SelectReader(const QString &name) override;
    // Starts a connect of the selected reader; showResult: report it in a message box.
    void StartConnect(bool showResult) override;

    // Handlers, public so that the frame and tests drive the view as a user would.
    void OnBnClickedRefresh();
    void OnBnClickedConnect();
    void OnBnClickedDisconnect();
    // Refuses an APDU text that is not hex (naming the field when the text was built from the
    // fields), has an odd number of digits or is shorter than 4 bytes, in a box; nothing is sent.
    void OnBnClickedSend();
    void OnLbnSelchangeReaderList();
    void OnCbnSelchangeApduType();
    // lParam 0 refreshes the list; anything else shows the pending message.
    void OnReaderListChanged(int lParam);
    void OnBnClickedAddRemote();
    void OnBnClickedDeleteRemote();
    // "Remote Enable" after the user changed it (its check state is the new one).
    void OnBnClickedRemoteEnable();
    void OnBnClickedDeleteConnectId();
    // The applet AID edit after the user typed: hex digits only, at most 32.
    void OnEnChangeAppletAid();
    void OnBnClickedDefault();
    // The index of a local reader of the last listing with exactly that name, or -1.
    int FindLocalReaderIndex(const QString &name) const;
    // Server exchanges still running.
    int ServerExchangesRunning() const { return m_serverWorkers.running(); }

    // The list fill: remembered local names while connected, else a new enumeration.
    void RefreshReaderList();

    // Controls, for the frame's delegation and the tests.
    CListBoxXI *ReaderList() const { return m_listReader; }
    QPushButton *RefreshButton() const { return m_btnRefresh; }
    QPushButton *ConnectButton() const { return m_btnConnect; }
    QPushButton *DisconnectButton() const { return m_btnDisconnect; }
    QPushButton *SendButton() const { return m_btnSend; }
    QPushButton *DeleteRemoteButton() const { return m_btnDeleteRemote; }
    QPushButton *AddRemoteButton() const { return m_btnAddRemote; }
    QLineEdit *ConnectIdEdit() const { return m_editConnectId; }
    QCheckBox *RemoteEnableCheck() const { return m_chkRemoteEnable; }
    QLabel *DeleteLink() const { return m_staticDelete; }
    QLineEdit *AppletAidEdit() const { return m_editAppletAid; }
    QCheckBox *DefaultAidCheck() const { return m_chkDefaultAid; }
    // Whether the applet AID text is drawn in the valid (green) colour; false when red or empty.
    bool AppletAidLooksValid() const;
    QComboBox *ApduTypeCombo() const { return m_cmbApduType; }
    QComboBox *ClaCombo() const { return m_cmbCla; }
    QLineEdit *InsEdit() const { return m_editIns; }
    QComboBox *P1Combo() const { return m_cmbP1; }
    QComboBox *P2Combo() const { return m_cmbP2; }
    QLineEdit *LcEdit() const { return m_editLc; }
    QComboBox *DataCombo() const { return m_cmbData; }
    QLineEdit *LeEdit() const { return m_editLe; }
    QLineEdit *ApduEdit() const { return m_editApdu; }
    QString NameText() const;
    QString StatusText() const;
    QString AtrText() const;
    const QString &Message() const { return m_strMessage; }
    // Whether the legend of a type is drawn highlighted (green), in the selected-type row or in
    // the connected-type row.
    bool SelectedLegendLit(int type) const;
    bool ConnectedLegendLit(int type) const;

protected:
    // The "Delete" link takes a click.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Selection
    {
        int index = -1;
        QString name;
        int type = kLocalPcsc;
    };

    void OnInitialUpdate();
    void CreateControls();
    void UpdateButtons();
    void OnApduTextChanged();
    void BuildTestApdu();
    // The testing zone's fields by name, in APDU order, and their texts joined as BuildTestApdu
    // writes them.
    std::vector<std::pair<QString, QString>> TestFields() const;
    QString FieldsText() const;
    // Why the APDU text cannot be sent; empty when it can.
    QString TestApduFault() const;
    void OnDataEdited();
    void RepaintLegends();
    Selection CurrentSelection() const;
    int EntryType(int row) const;
    const RemoteReaderEntry *FindRemote(const QString &name) const;
    void AddListEntry(const QString &name, int type);
    void SelectListEntry(const QString &name);
    // Lists the local readers anew (a card operation); the connection is gone afterwards.
    void ListReaders(const QString &frameSelection = {});
    // The list from the session's local names and the remote readers, and the connection shown;
    // while nothing is connected the frame's combo box selects frameSelection, or its first entry.
    void FillReaderList(const QString &frameSelection = {});
    // GUI thread: a connect's result into the session and the controls.
    void ShowConnectResult(const QString &name, bool remote, const ReaderConnectResult &result);
    // The selection's part for remote readers and connect codes.
    void ShowRemoteSelection(const Selection &s);
    void StoreAppletAid(const QString &aid);
    // Server exchanges on the view's workers; results come back to the GUI thread.
    void GenerateConnectCodeThread();
    void SyncConnectCodesThread();
    // GUI thread: the new code into the local list: 0 stored, 1 not stored (a box said why).
    int AddLocalReaderId(const QString &code);
    // Runs fn on the GUI thread later, unless the view has begun to close.
    void PostToView(std::function<void()> fn);

    CardOperationRunner &m_runner;
    std::vector<RemoteReaderEntry> m_remoteReaders;

    CListBoxXI *m_listReader = nullptr; // list 1000, one 24 x 24 type icon per reader
    std::unique_ptr<CImageList> m_readerImages;
    QPushButton *m_btnRefresh = nullptr;
    QPushButton *m_btnConnect = nullptr;
    QPushButton *m_btnDisconnect = nullptr;
    QPushButton *m_btnAddRemote = nullptr;
    QPushButton *m_btnDeleteRemote = nullptr;
    QLabel *m_labelConnectId = nullptr;
    QLineEdit *m_editConnectId = nullptr;
    QCheckBox *m_chkRemoteEnable = nullptr;
    QLabel *m_staticDelete = nullptr;
    QLabel *m_labelAppletAid = nullptr;
    QLineEdit *m_editAppletAid = nullptr;
    QCheckBox *m_chkDefaultAid = nullptr;
    QLabel *m_staticName = nullptr;
    QLabel *m_staticStatus = nullptr;
    QLineEdit *m_editAtr = nullptr;
    std::array<QLabel *, kReaderTypeCount> m_selectedLegend{};
    std::array<QLabel *, kReaderTypeCount> m_connectedLegend{};
    QComboBox *m_cmbApduType = nullptr;
    QComboBox *m_cmbCla = nullptr;
    QLineEdit *m_editIns = nullptr;
    QComboBox *m_cmbP1 = nullptr;
    QComboBox *m_cmbP2 = nullptr;
    QLineEdit *m_editLc = nullptr;
    QComboBox *m_cmbData = nullptr;
    QLineEdit *m_editLe = nullptr;
    QLineEdit *m_editApdu = nullptr;
    QPushButton *m_btnSend = nullptr;

    int m_nSelected = -1;
    int m_bConnectFailed = 0;
    QString m_strMessage;
    unsigned char m_bShowResult = 0;
    std::array<bool, kReaderTypeCount> m_selectedLit{};
    std::array<bool, kReaderTypeCount> m_connectedLit{};
    QString m_strRequestReader; // the local reader a connect code is asked for
    QString m_strNewConnectId;
    // False once the view begins to close: results of its workers are dropped then.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    WorkerGroup m_serverWorkers; // last: joined before the controls go
};

} // namespace views
