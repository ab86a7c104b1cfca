/*
 * Lists the local readers and the stored remote ones, connects to the selected reader, sends it a
 * test command and manages the connect codes under which local readers are offered to others. The
 * list and the frame's reader combo are filled together, and the connection state is kept in the
 * frame's ReaderSession, which the buttons and legends are derived from after a change. Card work
 * goes through m_runner and its result handlers update the controls. Requests to the server run on
 * m_serverWorkers and come back to the GUI thread through PostToView. The selection handler must
 * fill the connect ID before UpdateButtons, which reads it. The testing zone works on one APDU
 * text, written by a preset, by the fields or by hand.
 */
#include "views/icc_reader_res_setting_view.h"

#include "app/card_operation_runner.h"
#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "app/quorvane_app.h"
#include "app/reader_connect.h"
#include "app/reader_session.h"
#include "platform/reader/reader_drive.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_owner.h"
#include "server/ui/add_modify_remote_reader_info_dlg.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/text.h"
#include "views/form_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace views {

namespace {

// Holds the replaceable source of remote readers for all views. As long as nothing has been set it
// tests false, and FillReaderList reads the stored records instead.
CIccReaderResSettingView::RemoteReaderSource &RemoteSource()
{
    static CIccReaderResSettingView::RemoteReaderSource source;
    return source;
}

// Converts the stored records to list entries. The record's kind becomes the entry's type, which
// FillReaderList then uses as the image number of the row.
std::vector<RemoteReaderEntry> StoredRemoteReaders()
{
    std::vector<RemoteReaderEntry> entries;
    for (const ReaderConnectRecord &r : GetRemoteReaderInfoList().Records())
        entries.push_back({r.kind, QString::fromStdString(r.name), QString::fromStdString(r.code),
                           QString::fromStdString(r.aid)});
    return entries;
}

// Holds the replaceable way of running the Add Remote dialog. While it is unset,
// OnBnClickedAddRemote runs the dialog itself with exec().
CIccReaderResSettingView::AddRemoteDialogRunner &DialogRunner()
{
    static CIccReaderResSettingView::AddRemoteDialogRunner runner;
    return runner;
}

// AIDs run to 16 bytes.
constexpr int kMaxAppletAidChars = 32;

// The most that OnBnClickedSend passes on: 256 bytes are 512 hex digits, which is also the input
// limit of the data field.
constexpr int kMaxTestApduBytes = 256;
// CLA, INS, P1 and P2: the shortest command a card can take.
constexpr int kMinTestApduBytes = 4;
// Counted in hex digits: 10 digits are 5 bytes, the shortest an AID can be.
constexpr int kMinOmaAppletAidChars = 10;

// The index is the reader type, so the order must match the type constants. The legends and the
// icons in TypeIcon are laid out by the same numbers.
const char *const kTypeNames[kReaderTypeCount] = {"Local PCSC",  "Remote PCSC", "Android NFC",
                                                  "Android OMA", "Android SDK", "iPhone SDK"};

const QString kNotReaderConnected = QStringLiteral("Not reader connected!");
const QString kConnectSuccessful = QStringLiteral("Connect reader Successful");

// Picks the icon by reader type. A type outside 0 to kReaderTypeCount - 1 gets the icon of type 0,
// so the array is never read out of bounds.
QIcon TypeIcon(const QStyle *style, int type)
{
    static const QStyle::StandardPixmap kIcons[kReaderTypeCount] = {
        QStyle::SP_DriveHDIcon, QStyle::SP_DriveNetIcon, QStyle::SP_ComputerIcon,
        QStyle::SP_DesktopIcon, QStyle::SP_DriveCDIcon,  QStyle::SP_DriveFDIcon};
    return style->standardIcon(kIcons[type >= 0 && type < kReaderTypeCount ? type : 0]);
}

// Changes the look only. What SelectedLegendLit and ConnectedLegendLit report comes from the flag
// arrays, so RepaintLegends has to set both together.
void SetLegendLit(QLabel *label, bool lit)
{
    label->setStyleSheet(lit ? QStringLiteral("color: #000000; background-color: #00FF00;")
                             : QStringLiteral("color: #FFFFFF; background-color: #999999;"));
}

// One preset of the testing zone.
struct ApduPreset
{
    const char *type;
    std::vector<const char *> cla;
    // Index into cla of the value to preselect; p1Sel and p2Sel do the same for p1 and p2.
    int claSel;
    const char *ins;
    bool insReadOnly;
    std::vector<const char *> p1;
    int p1Sel;
    std::vector<const char *> p2;
    int p2Sel;
    const char *lc;
    bool lcEnabled;
    std::vector<const char *> data;
    bool dataEnabled;
    const char *le;
    // Written to the APDU field as it stands, not built from the fields above, so a change to a
    // preselected value, to ins, lc, le or the first data item has to be repeated here.
    const char *apdu;
};

// Lets a preset give its values as a braced list. The items are taken as written and nothing is
// filled in between them. The vector keeps pointers only, which is fine for string literals
// because they live as long as the program.
std::vector<const char *> HexRange(std::initializer_list<const char *> items)
{
    return std::vector<const char *>(items);
}

// Built once, on first use. The position of a preset is also its index in the APDU type combo. In
// "GetData", for instance, claSel 1 picks "80", p1Sel 1 picks "9F" and p2Sel 18 picks the last
// entry "79", which gives the text "80 CA 9F 79 00".
const std::vector<ApduPreset> &Presets()
{
    static const std::vector<ApduPreset> presets = {
        {"Select", HexRange({"00", "80"}), 0, "A4", false, HexRange({"00", "04"}), 1,
         HexRange({"00"}), 0, "0E", true,
         HexRange({"315041592E5359532E4444463031", "325041592E5359532E4444463031"}), true, "00",
         "00 A4 04 00 0E 315041592E5359532E4444463031 00"},
        {"GetData",
         HexRange({"00", "80"}),
         1,
         "CA",
         true,
         HexRange({"00", "9F", "DF"}),
         1,
         HexRange({"13", "17", "36", "4F", "51", "52", "53", "54", "56", "57", "58", "59", "5C",
                   "62", "63", "72", "75", "76", "79"}),
         18,
         "",
         false,
         {},
         false,
         "00",
         "80 CA 9F 79 00"},
        {"Read Record",
         HexRange({"00"}),
         0,
         "B2",
         true,
         HexRange({"01", "02", "03", "04", "05", "06", "07", "08"}),
         0,
         HexRange({"0C", "14", "1C", "24", "2C", "34", "3C", "44"}),
         0,
         "",
         false,
         {},
         false,
         "00",
         "00 B2 01 0C 00"},
        {"Read Binary",
         HexRange({"00", "80"}),
         0,
         "B0",
         true,
         HexRange({"81", "82", "83", "84", "85"}),
         0,
         HexRange({"01", "02", "03", "04", "05"}),
         0,
         "",
         false,
         {},
         false,
         "00",
         "00 B0 81 01 00"},
        {"Get Challenge",
         HexRange({"00", "80"}),
         0,
         "84",
         true,
         HexRange({"00"}),
         0,
         HexRange({"00"}),
         0,
         "",
         false,
         {},
         false,
         "08",
         "00 84 00 00 08"},
        {"Get Response",
         HexRange({"00", "80"}),
         0,
         "C0",
         true,
         HexRange({"00"}),
         0,
         HexRange({"00"}),
         0,
         "",
         false,
         {},
         false,
         "08",
         "00 C0 00 00 08"},
    };
    return presets;
}

// Replaces the items of a combo and selects one of them. The combo's signals are blocked
// meanwhile, so listeners don't see the intermediate states of clearing and filling.
void FillCombo(QComboBox *combo, const std::vector<const char *> &items, int selected)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const char *item : items)
        combo->addItem(QString::fromLatin1(item));
    // An index outside the list, such as the -1 passed with an empty list, means no choice: the
    // edit text is emptied so that nothing of the previous preset stays behind.
    if (selected >= 0 && selected < combo->count())
        combo->setCurrentIndex(selected);
    else
        combo->setEditText(QString());
}

// Creates a combo that takes typed values besides the listed ones. With NoInsert, a typed value is
// used but not added to the list when the user presses Enter.
QComboBox *EditableCombo(QWidget *parent, int maxLength)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    LimitInput(combo, maxLength, true);
    return combo;
}

// The reader state of the frame the view lives in.
ReaderSession &Session()
{
    // The constructor already gets here through RefreshReaderList, so the main frame must be set
    // before a view is created.
    return g_pMainFrame->Reader();
}

} // namespace

// Takes effect when a view next fills its list; rows that are already shown stay until then.
void CIccReaderResSettingView::SetRemoteReaderSource(RemoteReaderSource source)
{
    RemoteSource() = std::move(source);
}

void CIccReaderResSettingView::SetAddRemoteDialogRunner(AddRemoteDialogRunner runner)
{
    DialogRunner() = std::move(runner);
}

// The controls must exist before OnInitialUpdate, which fills them and sets their enabled state.
CIccReaderResSettingView::CIccReaderResSettingView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner)
{
    setObjectName(QStringLiteral("IccReaderResSettingView"));
    CreateControls();
    OnInitialUpdate();
}

CIccReaderResSettingView::~CIccReaderResSettingView()
{
    // Results that arrive from now on are dropped; the exchanges themselves are waited for.
    m_alive->store(false);
    // The worker functions capture this and call PostToView, so the view's members must stay valid
    // until the last worker has ended. The flag is cleared first so that whatever they still post
    // does nothing.
    m_serverWorkers.joinAll();
}

void CIccReaderResSettingView::CreateControls()
{
    auto *top = new QVBoxLayout(this);

    // Readers and their buttons.
    auto *readers = new QGroupBox(QStringLiteral("IC Card Reader"), this);
    auto *readerLayout = new QGridLayout(readers);
    m_listReader = new CListBoxXI(readers);
    m_readerImages = std::make_unique<CImageList>(QSize(24, 24));
    // Added in type order, so that the image number of a row is its reader type. EntryType reads
    // the type back from the image and relies on this.
    for (int type = 0; type < kReaderTypeCount; ++type)
        m_readerImages->Add(TypeIcon(style(), type));
    // The list gets a plain pointer; m_readerImages keeps the ownership.
    m_listReader->SetImageList(m_readerImages.get());
    m_listReader->setSelectionMode(QAbstractItemView::SingleSelection);
    readerLayout->addWidget(m_listReader, 0, 0, 6, 1);
    m_btnRefresh = new QPushButton(QStringLiteral("Refresh"), readers);
    m_btnConnect = new QPushButton(QStringLiteral("Connect"), readers);
    m_btnDisconnect = new QPushButton(QStringLiteral("Disconnect"), readers);
    m_btnAddRemote = new QPushButton(QStringLiteral("Add Remote"), readers);
    m_btnDeleteRemote = new QPushButton(QStringLiteral("Delete Remote"), readers);
    readerLayout->addWidget(m_btnRefresh, 0, 1);
    readerLayout->addWidget(m_btnConnect, 1, 1);
    readerLayout->addWidget(m_btnDisconnect, 2, 1);
    readerLayout->addWidget(m_btnAddRemote, 3, 1);
    readerLayout->addWidget(m_btnDeleteRemote, 4, 1);

    auto *remoteRow = new QHBoxLayout;
    m_labelConnectId = new QLabel(QStringLiteral("Remote Connect ID:"), readers);
    m_editConnectId = new QLineEdit(readers);
    m_editConnectId->setReadOnly(true);
    m_chkRemoteEnable = new QCheckBox(QStringLiteral("Remote Enable"), readers);
    // A label that serves as a link: it deletes the connect code of the selected local reader. Its
    // clicks are picked up in eventFilter.
    m_staticDelete = new QLabel(QStringLiteral("Delete"), readers);
    m_staticDelete->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));
    m_staticDelete->setCursor(Qt::PointingHandCursor);
    remoteRow->addWidget(m_labelConnectId);
    remoteRow->addWidget(m_editConnectId, 1);
    remoteRow->addWidget(m_chkRemoteEnable);
    remoteRow->addWidget(m_staticDelete);
    readerLayout->addLayout(remoteRow, 6, 0, 1, 2);

    auto *aidRow = new QHBoxLayout;
    m_labelAppletAid = new QLabel(QStringLiteral("Applet AID:"), readers);
    m_editAppletAid = new QLineEdit(readers);
    QFont aidFont = m_editAppletAid->font();
    aidFont.setPixelSize(16);
    aidFont.setWeight(QFont::Normal);
    m_editAppletAid->setFont(aidFont);
    m_editAppletAid->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_editAppletAid->setMaxLength(kMaxAppletAidChars);
    m_chkDefaultAid = new QCheckBox(QStringLiteral("Default"), readers);
    aidRow->addWidget(m_labelAppletAid);
    aidRow->addWidget(m_editAppletAid, 1);
    aidRow->addWidget(m_chkDefaultAid);
    readerLayout->addLayout(aidRow, 7, 0, 1, 2);
    top->addWidget(readers);

    // The connected reader.
    auto *current = new QGroupBox(QStringLiteral("Current Connected Reader"), this);
    auto *currentLayout = new QGridLayout(current);
    m_staticName = new QLabel(current);
    m_staticStatus = new QLabel(current);
    m_editAtr = new QLineEdit(current);
    m_editAtr->setReadOnly(true);
    currentLayout->addWidget(new QLabel(QStringLiteral("Name:"), current), 0, 0);
    currentLayout->addWidget(m_staticName, 0, 1, 1, kReaderTypeCount);
    currentLayout->addWidget(new QLabel(QStringLiteral("Status:"), current), 1, 0);
    currentLayout->addWidget(m_staticStatus, 1, 1, 1, kReaderTypeCount);
    currentLayout->addWidget(new QLabel(QStringLiteral("ATR:"), current), 2, 0);
    currentLayout->addWidget(m_editAtr, 2, 1, 1, kReaderTypeCount);
    currentLayout->addWidget(new QLabel(QStringLiteral("Selected Type:"), current), 3, 0);
    currentLayout->addWidget(new QLabel(QStringLiteral("Connected Type:"), current), 4, 0);
    // Each type has its own column, from 1 to kReaderTypeCount, with the selected legend above the
    // connected one. The name, status and ATR rows span the same columns.
    for (int type = 0; type < kReaderTypeCount; ++type) {
        m_selectedLegend[static_cast<size_t>(type)] =
            new QLabel(QString::fromLatin1(kTypeNames[type]), current);
        m_connectedLegend[static_cast<size_t>(type)] =
            new QLabel(QString::fromLatin1(kTypeNames[type]), current);
        for (QLabel *legend : {m_selectedLegend[static_cast<size_t>(type)],
                               m_connectedLegend[static_cast<size_t>(type)]}) {
            legend->setAlignment(Qt::AlignCenter);
            SetLegendLit(legend, false);
        }
        currentLayout->addWidget(m_selectedLegend[static_cast<size_t>(type)], 3, 1 + type);
        currentLayout->addWidget(m_connectedLegend[static_cast<size_t>(type)], 4, 1 + type);
    }
    top->addWidget(current);

    // The testing zone.
    auto *zone = new QGroupBox(QStringLiteral("Testing Zone"), this);
    auto *zoneLayout = new QGridLayout(zone);
    m_cmbApduType = new QComboBox(zone);
    m_cmbCla = EditableCombo(zone, 2);
    m_editIns = new QLineEdit(zone);
    LimitInput(m_editIns, 2, true);
    m_cmbP1 = EditableCombo(zone, 2);
    m_cmbP2 = EditableCombo(zone, 2);
    m_editLc = new QLineEdit(zone);
    LimitInput(m_editLc, 2, true);
    // The limit counts hex digits, two for a byte.
    m_cmbData = EditableCombo(zone, 2 * kMaxTestApduBytes);
    m_editLe = new QLineEdit(zone);
    LimitInput(m_editLe, 2, true);
    m_editApdu = new QLineEdit(zone);
    m_btnSend = new QPushButton(QStringLiteral("Send"), zone);
    const std::pair<const char *, QWidget *> fields[] = {{"APDU Type:", m_cmbApduType},
                                                         {"CLA:", m_cmbCla},
                                                         {"INS:", m_editIns},
                                                         {"P1:", m_cmbP1},
                                                         {"P2:", m_cmbP2},
                                                         {"Lc:", m_editLc},
                                                         {"Data:", m_cmbData},
                                                         {"Le:", m_editLe}};
    // After the loop column is 8, the number of fields. The APDU text then spans columns 1 to 6
    // (column - 2 of them) and Send stands in column 7 under the last field.
    int column = 0;
    for (const auto &[label, widget] : fields) {
        zoneLayout->addWidget(new QLabel(QString::fromLatin1(label), zone), 0, column);
        zoneLayout->addWidget(widget, 1, column);
        zoneLayout->setColumnStretch(column, widget == m_cmbData ? 4 : 1);
        ++column;
    }
    zoneLayout->addWidget(new QLabel(QStringLiteral("APDU:"), zone), 2, 0);
    zoneLayout->addWidget(m_editApdu, 2, 1, 1, column - 2);
    zoneLayout->addWidget(m_btnSend, 2, column - 1);
    top->addWidget(zone);
    top->addStretch(1);

    // User actions only: programmatic changes of these controls run no handler.
    connect(m_listReader, &QListWidget::currentRowChanged, this,
            [this] { OnLbnSelchangeReaderList(); });
    connect(m_btnRefresh, &QPushButton::clicked, this, [this] { OnBnClickedRefresh(); });
    connect(m_btnConnect, &QPushButton::clicked, this, [this] { OnBnClickedConnect(); });
    connect(m_btnDisconnect, &QPushButton::clicked, this, [this] { OnBnClickedDisconnect(); });
    connect(m_btnSend, &QPushButton::clicked, this, [this] { OnBnClickedSend(); });
    connect(m_btnAddRemote, &QPushButton::clicked, this, [this] { OnBnClickedAddRemote(); });
    connect(m_btnDeleteRemote, &QPushButton::clicked, this, [this] { OnBnClickedDeleteRemote(); });
    connect(m_chkRemoteEnable, &QCheckBox::clicked, this, [this] { OnBnClickedRemoteEnable(); });
    connect(m_chkDefaultAid, &QCheckBox::clicked, this, [this] { OnBnClickedDefault(); });
    // textEdited reports typing only. OnEnChangeAppletAid rewrites the field with setText, and
    // with textChanged it would call itself again.
    connect(m_editAppletAid, &QLineEdit::textEdited, this, [this] { OnEnChangeAppletAid(); });
    // A QLabel has no clicked signal, so the view watches the label's mouse events.
    m_staticDelete->installEventFilter(this);
    connect(m_cmbApduType, &QComboBox::activated, this, [this] { OnCbnSelchangeApduType(); });
    // An editable combo changes in two ways: a pick from the list raises activated on the combo,
    // typing raises textEdited on its line edit. Both must rebuild the APDU text.
    for (QComboBox *combo : {m_cmbCla, m_cmbP1, m_cmbP2}) {
        connect(combo, &QComboBox::activated, this, [this] { BuildTestApdu(); });
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { BuildTestApdu(); });
    }
    for (QLineEdit *edit : {m_editIns, m_editLe})
        connect(edit, &QLineEdit::textEdited, this, [this] { BuildTestApdu(); });
    // The data field has its own handler because Lc depends on it and has to be updated before the
    // APDU text is built.
    connect(m_cmbData, &QComboBox::activated, this, [this] { OnDataEdited(); });
    connect(m_cmbData->lineEdit(), &QLineEdit::textEdited, this, [this] { OnDataEdited(); });
    // The APDU text decides whether Send is possible, whoever wrote it.
    connect(m_editApdu, &QLineEdit::textChanged, this, [this] { OnApduTextChanged(); });
}

void CIccReaderResSettingView::OnInitialUpdate()
{
    for (const ApduPreset &preset : Presets())
        m_cmbApduType->addItem(QString::fromLatin1(preset.type));
    // Must stay the last entry: OnCbnSelchangeApduType takes an index past the presets as the
    // custom command.
    m_cmbApduType->addItem(QStringLiteral("Custom Command Type"));
    m_cmbApduType->setCurrentIndex(0);
    // Setting the index from code doesn't raise activated, so the handler is called here to load
    // the first preset into the fields.
    OnCbnSelchangeApduType();
    RefreshReaderList();
    UpdateButtons();
    m_btnDeleteRemote->setEnabled(false);
}

QString CIccReaderResSettingView::NameText() const
{
    return m_staticName->text();
}

QString CIccReaderResSettingView::StatusText() const
{
    return m_staticStatus->text();
}

QString CIccReaderResSettingView::AtrText() const
{
    return m_editAtr->text();
}

// An out-of-range type reads as not lit.
bool CIccReaderResSettingView::SelectedLegendLit(int type) const
{
    return type >= 0 && type < kReaderTypeCount && m_selectedLit[static_cast<size_t>(type)];
}

bool CIccReaderResSettingView::ConnectedLegendLit(int type) const
{
    return type >= 0 && type < kReaderTypeCount && m_connectedLit[static_cast<size_t>(type)];
}

// The type of a row is not stored separately; it is the number of the row's image. A number below
// kLocalPcsc is raised to it, so such a row counts as a local reader.
int CIccReaderResSettingView::EntryType(int row) const
{
    return std::max<int>(m_listReader->GetItemImage(row), kLocalPcsc);
}

// Takes a copy of the current row's index, name and type, so callers hold no pointer into the
// list. With no current row, item() returns null and the index is -1, which callers test before
// they use the rest.
CIccReaderResSettingView::Selection CIccReaderResSettingView::CurrentSelection() const
{
    Selection s;
    s.index = m_listReader->currentRow();
    if (const QListWidgetItem *item = m_listReader->item(s.index)) {
        s.name = item->text();
        s.type = EntryType(s.index);
    } else {
        s.index = -1;
    }
    return s;
}

// Returns the first entry with exactly this name, or null. The pointer leads into m_remoteReaders
// and is no longer valid once FillReaderList has replaced that vector.
const RemoteReaderEntry *CIccReaderResSettingView::FindRemote(const QString &name) const
{
    for (const RemoteReaderEntry &entry : m_remoteReaders)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Adds the reader both to this list and to the frame, so that the two show the same readers in the
// same order.
void CIccReaderResSettingView::AddListEntry(const QString &name, int type)
{
    {
        // QListWidget reports a change of the current row even when code causes it. The blocker
        // keeps OnLbnSelchangeReaderList for the user's own selections; the inner braces end it
        // before the frame is called.
        const QSignalBlocker block(m_listReader);
        m_listReader->AddItem(name, type);
    }
    if (g_pMainFrame)
        g_pMainFrame->AddReader(name, type);
}

// Selects the reader in this list and in the frame's combo. Only the list is blocked; the combo
// raises its signals as usual. A name that isn't found leaves the selection where it was.
void CIccReaderResSettingView::SelectListEntry(const QString &name)
{
    const QList<QListWidgetItem *> found = m_listReader->findItems(name, Qt::MatchExactly);
    {
        const QSignalBlocker block(m_listReader);
        if (!found.isEmpty())
            m_listReader->setCurrentItem(found.first());
    }
    if (g_pMainFrame) {
        QComboBox *combo = g_pMainFrame->ReaderCombo();
        const int index = combo->findText(name);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
}

// Moves the list's row only and runs no handler, so the connect ID, the buttons and the legends
// are not updated by this call. The frame's combo is left alone, unlike in SelectListEntry.
void CIccReaderResSettingView::SelectReader(const QString &name)
{
    const QList<QListWidgetItem *> found = m_listReader->findItems(name, Qt::MatchExactly);
    const QSignalBlocker block(m_listReader);
    if (!found.isEmpty())
        m_listReader->setCurrentItem(found.first());
}

// Refills the list in one of two ways: from the names kept in the session while a reader is
// connected, otherwise by listing anew. The ATR and status cleared here are written again by
// FillReaderList if the connection is still there.
void CIccReaderResSettingView::RefreshReaderList()
{
    m_editAtr->clear();
    m_staticStatus->clear();
    if (Session().IsConnected() && !Session().ReaderName().isEmpty()) {
        // The remembered names; the driver is not asked again.
        FillReaderList();
        return;
    }
    ListReaders();
}

// Lists the local readers as a runner operation and fills the list from the result. frameSelection
// is the name to choose in the frame's combo afterwards; empty means its first entry.
void CIccReaderResSettingView::ListReaders(const QString &frameSelection)
{
    // Connect, Disconnect and Send are off from here on, because the listing ends the present
    // connection. Selecting a row enables Connect again.
    m_btnConnect->setEnabled(false);
    m_btnDisconnect->setEnabled(false);
    m_btnSend->setEnabled(false);
    m_staticName->setText(kNotReaderConnected);
    // The listing drops the driver's reader selection: a card operation, after any that runs.
    m_runner.Run<LocalReaderList>(
        this, kEngineOnly, [] { return ListLocalReaders(); },
        [this, frameSelection](const LocalReaderList &list, bool) {
            // Must come before FillReaderList, which would otherwise find the session connected
            // and show the old reader, ATR and status as current.
            Session().Disconnect();
            Session().SetLocalReaders(list.names);
            // A problem doesn't stop the refill: the list still gets the names that came back, and
            // the remote readers don't depend on the driver at all.
            if (!list.problem.empty()) {
                OutputLog("%s\r\n", list.problem.c_str());
                m_staticStatus->setText(QString::fromLocal8Bit(list.problem));
            }
            FillReaderList(frameSelection);
        });
}

// Rebuilds the list and the frame's combo from nothing: first the session's local readers, then
// the remote ones. After that it restores the display of a connected reader or picks a default in
// the combo.
void CIccReaderResSettingView::FillReaderList(const QString &frameSelection)
{
    {
        // Without the blocker, emptying the list could run the selection handler while the rows
        // are being replaced.
        const QSignalBlocker block(m_listReader);
        m_listReader->ResetContent();
    }
    CComboBoxXI *frameCombo = g_pMainFrame ? g_pMainFrame->ReaderCombo() : nullptr;
    if (frameCombo)
        frameCombo->ResetContent();
    for (const QString &name : Session().LocalReaders())
        AddListEntry(name, kLocalPcsc);

    // This copy is what FindRemote searches and what StoreAppletAid keeps up to date, so it must
    // be replaced whenever the rows are.
    m_remoteReaders = RemoteSource() ? RemoteSource()() : StoredRemoteReaders();
    for (const RemoteReaderEntry &entry : m_remoteReaders) {
        // An entry without a name ends the list; entries after it are not shown.
        if (entry.name.isEmpty())
            break;
        AddListEntry(entry.name, entry.type);
    }

    // The connection outlives the refill, so its name, ATR and status are written again and its
    // row is selected. Connect is off, as one reader is connected at a time, and Send depends on
    // there being an APDU text.
    if (Session().IsConnected() && !Session().ReaderName().isEmpty()) {
        const QString name = Session().ReaderName();
        m_staticName->setText(name);
        SelectListEntry(name);
        m_editAtr->setText(Session().Atr());
        m_staticStatus->setText(kConnectSuccessful);
        m_btnConnect->setEnabled(false);
        m_btnSend->setEnabled(!m_editApdu->text().isEmpty());
    } else if (frameCombo && frameCombo->count() > 0) {
        // Falls back to the first entry when no name was asked for or when the reader of that name
        // is gone from the new list.
        const int chosen = frameSelection.isEmpty() ? -1 : frameCombo->findText(frameSelection);
        frameCombo->setCurrentIndex(chosen >= 0 ? chosen : 0);
    }
    m_nSelected = -1;
    RepaintLegends();
    UpdateButtons();
}

void CIccReaderResSettingView::OnBnClickedRefresh()
{
    RefreshReaders(QString());
}

// Clears what was shown about the selection and the connection, then lists anew. UpdateButtons
// works on the rows as they are now; FillReaderList calls it again once the new rows are in.
void CIccReaderResSettingView::RefreshReaders(const QString &frameSelection)
{
    m_staticDelete->hide();
    m_editConnectId->clear();
    m_editAtr->clear();
    m_staticStatus->clear();
    ListReaders(frameSelection);
    UpdateButtons();
}

// The order matters: the old connect ID is cleared, ShowRemoteSelection writes the new one if
// there is one, and UpdateButtons shows the Delete link according to whether the field holds text.
void CIccReaderResSettingView::OnLbnSelchangeReaderList()
{
    m_editConnectId->clear();
    const Selection s = CurrentSelection();
    ShowRemoteSelection(s);
    // With a reader connected, Connect stays off for other rows too: the present connection has to
    // be ended first.
    if (s.index >= 0 && !Session().IsConnected())
        m_btnConnect->setEnabled(true);
    RepaintLegends();
    UpdateButtons();
}

// Derives what is visible and enabled from the selected row. There are three cases: no row, a
// remote reader, and a local reader. It reads the connect ID field, so that must be up to date.
void CIccReaderResSettingView::UpdateButtons()
{
    const Selection s = CurrentSelection();
    const auto showAppletAid = [this](bool show) {
        m_labelAppletAid->setVisible(show);
        m_editAppletAid->setVisible(show);
        m_chkDefaultAid->setVisible(show);
    };
    if (s.index < 0) {
        m_staticDelete->hide();
        m_chkRemoteEnable->hide();
        m_btnDeleteRemote->setEnabled(false);
        showAppletAid(false);
        return;
    }
    if (s.type != kLocalPcsc) {
        m_staticDelete->hide();
        m_chkRemoteEnable->hide();
        // The connected remote reader can't be deleted until it is disconnected. The names are
        // compared without regard to case.
        const bool isConnected = Session().IsConnected() &&
                                 s.name.compare(Session().ReaderName(), Qt::CaseInsensitive) == 0;
        m_btnDeleteRemote->setEnabled(!isConnected);
        // Only a reader of type kAndroidOma takes an applet AID.
        showAppletAid(s.type == kAndroidOma);
        return;
    }
    m_chkRemoteEnable->show();
    m_btnDeleteRemote->setEnabled(false);
    // A local reader has something to delete only when a connect code is shown for it.
    m_staticDelete->setVisible(!m_editConnectId->text().isEmpty());
    showAppletAid(false);
}

void CIccReaderResSettingView::RepaintLegends()
{
    const Selection s = CurrentSelection();
    m_nSelected = s.index;
    const bool connected = Session().IsConnected();
    for (int type = 0; type < kReaderTypeCount; ++type) {
        const auto t = static_cast<size_t>(type);
        // Compared with the selection's one type, so at most one of these is lit, and none without
        // a selected row.
        m_selectedLit[t] = s.index >= 0 && s.type == type;
        m_connectedLit[t] = connected && m_nSelected >= 0 && EntryType(m_nSelected) == type;
        SetLegendLit(m_selectedLegend[t], m_selectedLit[t]);
        SetLegendLit(m_connectedLegend[t], m_connectedLit[t]);
    }
}

// Checks the applet AID before it starts a connection the user has asked for. An empty AID is
// accepted and stands for the default. Otherwise at least 10 digits in an even number are needed:
// 9 or 11 digits are refused, 10 or 12 pass.
void CIccReaderResSettingView::OnBnClickedConnect()
{
    const Selection s = CurrentSelection();
    if (s.type == kAndroidOma) {
        const QString aid = m_editAppletAid->text();
        if (!aid.isEmpty() && (aid.size() % 2 != 0 || aid.size() < kMinOmaAppletAidChars)) {
            msgbox::Show(this, QStringLiteral("The format OMA Applet AID incorrect"));
            return;
        }
    }
    // This connection comes from the button, so StartConnect's result handler must not send an
    // answer to a peer.
    g_bRemoteControlActive = 0;
    StartConnect(true);
}

// Connects to the selected reader as a runner operation; ShowConnectResult applies the outcome.
// showResult decides whether the user also gets it in a message box.
void CIccReaderResSettingView::StartConnect(bool showResult)
{
    m_bShowResult = showResult ? 1 : 0;
    const Selection s = CurrentSelection();
    m_nSelected = s.index;
    const bool remote = s.type >= kRemotePcsc && s.type < kReaderTypeCount;
    // Read before the operation starts, since the handler needs to know the state at the time of
    // the request.
    const bool wasConnected = Session().IsConnected();
    // The operation works on this copy of the name, so a later change of the selection doesn't
    // affect it.
    const std::string reader = s.name.toLocal8Bit().toStdString();
    OperationSteps steps = kEngineOnly;
    steps.consoleFirst = true;
    m_runner.Run<ReaderConnectResult>(
        this, steps,
        [reader, remote] {
            // No row was selected. The default result returned here isn't looked at, because the
            // handler decides by the empty name.
            if (reader.empty())
                return ReaderConnectResult{};
            const ReaderConnectResult result = ConnectReader(reader, remote);
            LogReaderConnect("Connect Card And Reset Successful", "Connect ICC Reader failed,",
                             reader, result);
            return result;
        },
        [this, name = s.name, remote, wasConnected](const ReaderConnectResult &result, bool) {
            // The session is changed only if a reader was named. Without one, a connection that
            // already existed stays, and the message asks the user to end it first.
            if (!name.isEmpty())
                ShowConnectResult(name, remote, result);
            else if (wasConnected)
                m_strMessage = QStringLiteral("Please disconnected current reader and reconnect");
            // A peer that asked for the reset gets its result.
            if (g_bRemoteControlActive == 1 && g_pMainFrame)
                g_pMainFrame->SendRemoteResetAnswer(m_bConnectFailed != 0);
            // Comes last because the box waits for the user, and the peer's answer should not wait
            // with it.
            if (m_bShowResult)
                msgbox::Show(this, m_strMessage);
        });
}

// Brings the session, the controls and the frame's combo in line with the outcome, and sets
// m_strMessage and m_bConnectFailed, which StartConnect's handler uses afterwards for the message
// box and the peer's answer.
void CIccReaderResSettingView::ShowConnectResult(const QString &name, bool remote,
                                                 const ReaderConnectResult &result)
{
    // First, because the lines below and the handlers they call read the ATR and the connection
    // state from the session.
    Session().ApplyConnect(name, result);
    if (result.code != 0) {
        m_staticName->setText(kNotReaderConnected);
        m_staticStatus->setText(QStringLiteral("Connect ICC Reader failed!"));
        m_editAtr->clear();
        m_strMessage = QStringLiteral("Connect ICC Reader failed\r\n") +
                       QString::fromLocal8Bit(result.message);
        m_bConnectFailed = 1;
        // Refreshes what depends on the selection. If the session isn't connected after the
        // failure, this enables Connect again for another try.
        OnLbnSelchangeReaderList();
        RepaintLegends();
        return;
    }
    m_staticStatus->setText(kConnectSuccessful);
    m_editAtr->setText(Session().Atr());
    m_staticName->setText(name);
    m_btnConnect->setEnabled(false);
    m_btnDisconnect->setEnabled(true);
    m_btnSend->setEnabled(!m_editApdu->text().isEmpty());
    if (g_pMainFrame) {
        QComboBox *combo = g_pMainFrame->ReaderCombo();
        const int index = combo->findText(name);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
    m_strMessage = QStringLiteral("Connect Card And Reset Successful");
    m_bConnectFailed = 0;
    if (remote)
        m_btnDeleteRemote->setEnabled(false);
    RepaintLegends();
    // Run again now that the session is connected, so that the connect ID and the Delete Remote
    // button follow the new state. It leaves Connect off, since it enables it only without a
    // connection.
    OnLbnSelchangeReaderList();
}

// Ends the connection in the session and on the controls at once and leaves powering down the card
// to the runner. Does nothing when no reader is connected.
void CIccReaderResSettingView::OnBnClickedDisconnect()
{
    if (!Session().IsConnected())
        return;
    const Selection s = CurrentSelection();
    // The name is needed to find the reader's row and must be read before the session is
    // disconnected.
    const QString connectedName = Session().ReaderName();
    const QList<QListWidgetItem *> found = m_listReader->findItems(connectedName, Qt::MatchExactly);
    // Goes by the row of the connected reader, which need not be the selected one. If the row is
    // no longer in the list, the reader counts as local.
    const bool wasRemote =
        !found.isEmpty() && EntryType(m_listReader->row(found.first())) != kLocalPcsc;
    Session().Disconnect();
    m_staticName->setText(QStringLiteral("Not connect reader!"));
    m_btnDisconnect->setEnabled(false);
    m_editAtr->clear();
    m_staticStatus->clear();
    if (s.index >= 0)
        m_btnConnect->setEnabled(true);
    m_btnSend->setEnabled(false);
    if (wasRemote)
        m_btnDeleteRemote->setEnabled(true);
    // Queued after the session has been reset; the display doesn't depend on how the power-down
    // turns out, and its result isn't examined.
    m_runner.Run(this, kEngineOnly, [] { return PowerDownReaderDrive(); });
    m_nSelected = -1;
    RepaintLegends();
}

// With 0 the list is read anew. Another value reports a failure by showing m_strMessage, so the
// caller has to set that text first, as GenerateConnectCodeThread does.
void CIccReaderResSettingView::OnReaderListChanged(int lParam)
{
    if (lParam == 0) {
        OnBnClickedRefresh();
        return;
    }
    msgbox::Show(this, m_strMessage);
}

void CIccReaderResSettingView::OnApduTextChanged()
{
    // Runs on text changes only. A change of the connection doesn't come through here, so the
    // connect, disconnect and listing code sets the button itself.
    m_btnSend->setEnabled(!m_editApdu->text().isEmpty() && Session().IsConnected());
}

// Loads the chosen preset into the fields and the APDU text. An index past the presets is the
// custom command.
void CIccReaderResSettingView::OnCbnSelchangeApduType()
{
    const int index = m_cmbApduType->currentIndex();
    const std::vector<ApduPreset> &presets = Presets();
    if (index < 0 || index >= static_cast<int>(presets.size())) {
        // Custom command: the fields are emptied for the user; Lc and the APDU text stay.
        FillCombo(m_cmbCla, {}, -1);
        m_editIns->clear();
        m_editIns->setReadOnly(false);
        FillCombo(m_cmbP1, {}, -1);
        FillCombo(m_cmbP2, {}, -1);
        FillCombo(m_cmbData, {}, -1);
        m_cmbData->setEnabled(true);
        m_editLe->clear();
        return;
    }
    const ApduPreset &p = presets[static_cast<size_t>(index)];
    FillCombo(m_cmbCla, p.cla, p.claSel);
    m_editIns->setText(QString::fromLatin1(p.ins));
    m_editIns->setReadOnly(p.insReadOnly);
    FillCombo(m_cmbP1, p.p1, p.p1Sel);
    FillCombo(m_cmbP2, p.p2, p.p2Sel);
    m_editLc->setText(QString::fromLatin1(p.lc));
    m_editLc->setEnabled(p.lcEnabled);
    // The first data item is selected when the preset has some; otherwise -1 leaves the field
    // empty.
    FillCombo(m_cmbData, p.data, p.data.empty() ? -1 : 0);
    m_cmbData->setEnabled(p.dataEnabled);
    m_editLe->setText(QString::fromLatin1(p.le));
    // Raises textChanged, which sets the Send button for the new text.
    m_editApdu->setText(QString::fromLatin1(p.apdu));
}

// Writes the byte count of the data to Lc as two hex digits, then rebuilds the APDU. Lc has to be
// first because the rebuild reads it. For example, 28 digits are 14 bytes and give "0E"; with 5
// digits typed so far the half byte is dropped and Lc is "02"; no data gives "00".
void CIccReaderResSettingView::OnDataEdited()
{
    m_editLc->setText(
        QString::asprintf("%02X", static_cast<unsigned>(m_cmbData->currentText().size() / 2)));
    BuildTestApdu();
}

// The order is that of the bytes in the command, because FieldsText joins the values as they come.
// The names are used in the messages of TestApduFault.
std::vector<std::pair<QString, QString>> CIccReaderResSettingView::TestFields() const
{
    return {{QStringLiteral("CLA"), m_cmbCla->currentText()},
            {QStringLiteral("INS"), m_editIns->text()},
            {QStringLiteral("P1"), m_cmbP1->currentText()},
            {QStringLiteral("P2"), m_cmbP2->currentText()},
            {QStringLiteral("Lc"), m_editLc->text()},
            {QStringLiteral("Data"), m_cmbData->currentText()},
            {QStringLiteral("Le"), m_editLe->text()}};
}

// An empty field still adds its separator: "Get Challenge" without Lc and data gives "00 84 00
// 00", three spaces and "08". That does no harm, as the spaces are removed before the text is
// checked or sent.
QString CIccReaderResSettingView::FieldsText() const
{
    QStringList parts;
    for (const auto &[name, value] : TestFields())
        parts << value;
    return parts.join(QLatin1Char(' '));
}

// Replaces the whole APDU text, including anything typed into it by hand.
void CIccReaderResSettingView::BuildTestApdu()
{
    m_editApdu->setText(FieldsText());
}

// Returns the message for the first fault found, or an empty string if the text can be sent.
// IsHexString returning 0 means that the text is hex. OnBnClickedSend relies on these checks
// before it converts the text.
QString CIccReaderResSettingView::TestApduFault() const
{
    const QString typed = m_editApdu->text();
    // Text built from the fields names the field at fault; text written by hand is judged whole.
    if (typed == FieldsText()) {
        // Empty fields are skipped, as Lc, the data and Le may be absent. With "0G" in P1, for
        // example, the message is "P1 is not a hex value!".
        for (const auto &[name, value] : TestFields()) {
            if (!value.isEmpty() && IsHexString(value.toStdString()) != 0)
                return name + QStringLiteral(" is not a hex value!");
        }
    }
    // Spaces are only for reading and don't count in the checks below.
    QString text = typed;
    text.remove(QLatin1Char(' '));
    if (IsHexString(text.toStdString()) != 0)
        return QStringLiteral("The APDU holds characters that are not hex digits!");
    if (text.size() % 2 != 0)
        return QStringLiteral("The APDU is not an even number of hex digits!");
    // Four bytes are 8 digits, so a text of 6 digits is refused although it is hex and even.
    if (text.size() < 2 * kMinTestApduBytes)
        return QStringLiteral("The APDU is shorter than 4 bytes!");
    return {};
}

// Checks the APDU text, converts it to bytes and sends it as a runner operation. A faulty text
// gives a message and nothing is sent.
void CIccReaderResSettingView::OnBnClickedSend()
{
    if (const QString fault = TestApduFault(); !fault.isEmpty()) {
        msgbox::Show(this, fault);
        return;
    }
    QString text = m_editApdu->text();
    text.remove(QLatin1Char(' '));
    // Digits beyond 512, that is 256 bytes, are dropped. The cut falls on a whole byte, so FromHex
    // still gets an even number of digits.
    const std::string hex = text.left(2 * kMaxTestApduBytes).toStdString();
    std::vector<uint8_t> command = FromHex(hex);
    if (command.size() > static_cast<size_t>(kMaxTestApduBytes))
        command.resize(kMaxTestApduBytes);
    // The driver writes the exchange to the APDU log; the result is not examined.
    m_runner.Run(this, kEngineOnly, [command] {
        // The buffers belong to the operation itself and the command was captured by value, so
        // nothing here depends on OnBnClickedSend still running.
        uint8_t response[kResponseBufferSize] = {};
        uint32_t responseLength = 0;
        uint8_t sw[2] = {};
        SendAPDU(command.data(), static_cast<uint32_t>(command.size()), response, &responseLength,
                 sw);
        return 0;
    });
}

// ---- Remote readers and connect codes
// ------------------------------------------------------------

bool CIccReaderResSettingView::eventFilter(QObject *watched, QEvent *event)
{
    // Makes the label act like a button when the mouse button is released. Returning true ends the
    // handling of that event; other events take the normal path.
    if (watched == m_staticDelete && event->type() == QEvent::MouseButtonRelease) {
        OnBnClickedDeleteConnectId();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns the position of the exact name among the session's local readers, or -1. It looks at no
// more than 100 names and stops at an empty one. OnBnClickedAddRemote gives the dialog a test
// built on it.
int CIccReaderResSettingView::FindLocalReaderIndex(const QString &name) const
{
    const std::vector<QString> &names = Session().LocalReaders();
    for (size_t i = 0; i < names.size() && i < 100; ++i) {
        if (names[i].isEmpty())
            break;
        if (names[i] == name)
            return int(i);
    }
    return -1;
}

// Fills the connect ID and the boxes for the selected row: a remote reader from m_remoteReaders, a
// local one from the list of connect codes. It doesn't clear the connect ID when nothing is found,
// so the caller has to do that beforehand.
void CIccReaderResSettingView::ShowRemoteSelection(const Selection &s)
{
    if (s.index < 0)
        return;
    if (s.type != kLocalPcsc) {
        m_staticDelete->hide();
        const RemoteReaderEntry *remote = FindRemote(s.name);
        if (!remote)
            return;
        m_editConnectId->setText(remote->connectId);
        m_editAppletAid->setText(remote->appletAid);
        // An empty AID is how the default is stored, so the box is checked exactly when there is
        // no AID.
        m_chkDefaultAid->setChecked(remote->appletAid.isEmpty());
        return;
    }
    const auto entry = GetLocalReaderConnectList().FindByName(s.name.toStdString());
    // No connect code has been stored for this reader, so remote access is off and there is
    // nothing to delete.
    if (!entry) {
        m_chkRemoteEnable->setChecked(false);
        m_staticDelete->hide();
        return;
    }
    m_staticDelete->show();
    m_editConnectId->setText(QString::fromStdString(entry->code));
    // In this list kind serves as a switch: 0 means that the code exists but remote access is off.
    // The code is shown in both cases.
    m_chkRemoteEnable->setChecked(entry->kind != 0);
}

// Asks for a remote reader, stores it and refills the list from the store. If the dialog is not
// accepted or the record can't be added, the list stays as it was.
void CIccReaderResSettingView::OnBnClickedAddRemote()
{
    CAddModifyRemoteReaderInfoDlg dlg(
        [this](const QString &name) { return FindLocalReaderIndex(name) >= 0; }, this);
    const int result = DialogRunner() ? DialogRunner()(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    const ReaderConnectRecord record{uint8_t(dlg.Type()), dlg.Name().toStdString(),
                                     dlg.ConnectId().toStdString(), dlg.Spare().toStdString(),
                                     std::string()};
    // Add returns 0 when the record was stored and 1 when the list is full; other values are
    // reported as a record that can't be stored.
    switch (GetRemoteReaderInfoList().Add(record)) {
    case 0:
        break;
    case 1:
        msgbox::Show(this, QStringLiteral("The remote reader list is full (100 readers): delete "
                                          "one before adding another"));
        return;
    default:
        msgbox::Show(this, QStringLiteral("The remote reader could not be stored: its name and "
                                          "connect ID must not contain \"-\" or \"|\""));
        return;
    }
    RefreshReaderList();
    UpdateButtons();
    RepaintLegends();
}

// Deletes the selected remote reader after a confirmation: from the store first, then from the
// frame's combo and the list. The refresh at the end reads the store again, so the record has to
// be gone by then.
void CIccReaderResSettingView::OnBnClickedDeleteRemote()
{
    const Selection s = CurrentSelection();
    if (s.index < 0 || s.type == kLocalPcsc)
        return;
    // Used only to show the connect ID in the question; without a record that line is left out.
    const auto record = GetRemoteReaderInfoList().FindByName(s.name.toStdString());
    QString question = QStringLiteral("Sure Delete This Remote Reader\r\nName : ") + s.name +
                       QStringLiteral("\r\n");
    if (record)
        question += QStringLiteral("Connect ID : ") + QString::fromStdString(record->code) +
                    QStringLiteral("\r\n");
    if (msgbox::Show(this, question, QStringLiteral("Delete Confirm"),
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    GetRemoteReaderInfoList().Delete(s.name.toStdString());
    if (g_pMainFrame) {
        QComboBox *combo = g_pMainFrame->ReaderCombo();
        // Counts down because removing an item shifts those after it; counting up would skip the
        // item that moves into the gap.
        for (int i = combo->count() - 1; i >= 0; --i)
            if (combo->itemText(i).compare(s.name, Qt::CaseInsensitive) == 0)
                combo->removeItem(i);
    }
    {
        const QSignalBlocker block(m_listReader);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete m_listReader->takeItem(s.index);
    }
    m_editConnectId->clear();
    // If the deleted reader is the connected one, the list is read anew, which also disconnects
    // the session. RefreshReaderList would keep the connection and show it again.
    if (Session().IsConnected() &&
        s.name.compare(Session().ReaderName(), Qt::CaseInsensitive) == 0) {
        OnBnClickedRefresh();
        return;
    }
    RefreshReaderList();
    UpdateButtons();
    RepaintLegends();
}

// The rule of OnBnClickedConnect, except that an empty AID is not valid here: even length and at
// least 10 digits.
bool CIccReaderResSettingView::AppletAidLooksValid() const
{
    const QString aid = m_editAppletAid->text();
    return !aid.isEmpty() && aid.size() % 2 == 0 && aid.size() >= kMinOmaAppletAidChars;
}

// Cleans up the typed AID, colors it and stores it as soon as it is usable. Only hex digits are
// kept, in upper case: "a0 0g" becomes "A00".
void CIccReaderResSettingView::OnEnChangeAppletAid()
{
    QString aid = m_editAppletAid->text();
    if (!aid.isEmpty()) {
        QString hex;
        for (const QChar c : aid.toUpper())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
                hex += c;
        // Written back only if something changed, so that ordinary typing leaves the cursor where
        // it is. After a correction the cursor goes to the end.
        if (hex != aid) {
            m_editAppletAid->setText(hex);
            m_editAppletAid->setCursorPosition(int(hex.size()));
        }
        aid = hex;
    }
    // Must follow the correction above, because AppletAidLooksValid reads the field itself. Green
    // marks a usable AID, red an unfinished one.
    m_editAppletAid->setStyleSheet(
        aid.isEmpty() ? QString()
                      : (AppletAidLooksValid()
                             ? QStringLiteral("color: #2A9128; background-color: #FFFFFF;")
                             : QStringLiteral("color: #FF0000; background-color: #FFFFFF;")));
    // Emptying the field goes back to the default, which is stored at once.
    if (aid.isEmpty()) {
        m_chkDefaultAid->setChecked(true);
        StoreAppletAid(QString());
        return;
    }
    // The user is in the middle of a byte: the Default box and the stored AID stay as they are
    // until the next digit.
    if (aid.size() % 2 != 0)
        return;
    m_chkDefaultAid->setChecked(false);
    // Stored at each usable length. Typing a 14-digit AID stores it at 10, 12 and 14 digits; a
    // shorter one leaves the previous value in the store.
    if (aid.size() >= kMinOmaAppletAidChars)
        StoreAppletAid(aid);
}

void CIccReaderResSettingView::OnBnClickedDefault()
{
    // Unchecking the box changes nothing by itself; an AID has to be typed first.
    if (!m_chkDefaultAid->isChecked())
        return;
    // Clearing from code doesn't raise textEdited, so the color and the stored AID are reset here
    // explicitly.
    m_editAppletAid->clear();
    m_editAppletAid->setStyleSheet(QString());
    StoreAppletAid(QString());
}

// Stores the AID for the selected remote reader; an empty one means the default. Local readers
// have none and are left alone.
void CIccReaderResSettingView::StoreAppletAid(const QString &aid)
{
    const Selection s = CurrentSelection();
    if (s.index < 0 || s.type == kLocalPcsc)
        return;
    if (GetRemoteReaderInfoList().Modify(s.name.toStdString(), aid.toStdString()) != 0)
        return;
    // The copy held by the view has to follow the store, or selecting the row again would show the
    // old AID until the next refill. It is left unchanged when Modify fails.
    for (RemoteReaderEntry &entry : m_remoteReaders)
        if (entry.name == s.name)
            entry.appletAid = aid;
}

// The box already has its new state here. Unchecking keeps the code and switches it off, checking
// switches an existing code on again, and only a reader without a code asks the server for one.
void CIccReaderResSettingView::OnBnClickedRemoteEnable()
{
    const Selection s = CurrentSelection();
    if (s.index < 0 || s.type != kLocalPcsc)
        return;
    const bool hasCode = !m_editConnectId->text().isEmpty();
    const std::string name = s.name.toStdString();
    if (!m_chkRemoteEnable->isChecked()) {
        // Without a code nothing was ever offered, so there is nothing to store or to tell the
        // server.
        if (!hasCode) {
            m_staticDelete->hide();
            return;
        }
        // Withdrawn access reaches the server too, so the code is no longer offered.
        GetLocalReaderConnectList().Modify(name, 0);
        m_staticDelete->show();
        SyncConnectCodesThread();
        return;
    }
    if (hasCode) {
        GetLocalReaderConnectList().Modify(name, 1);
        m_staticDelete->show();
        SyncConnectCodesThread();
        return;
    }
    // The name is remembered because the answer comes later, when another row may be selected.
    m_strRequestReader = s.name;
    GenerateConnectCodeThread();
}

// Deletes the connect code of the selected local reader after a confirmation. The reader itself
// stays in the list and can get a new code.
void CIccReaderResSettingView::OnBnClickedDeleteConnectId()
{
    const Selection s = CurrentSelection();
    if (s.index < 0 || s.type != kLocalPcsc)
        return;
    const QString question = QStringLiteral("Sure Delete This Local Reader Connect "
                                            "Information\r\nName : ") +
                             s.name + QStringLiteral("\r\nConnect ID : ") +
                             m_editConnectId->text() + QStringLiteral("\r\n");
    if (msgbox::Show(this, question, QStringLiteral("Delete Confirm"),
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    GetLocalReaderConnectList().Delete(s.name.toStdString());
    m_editConnectId->clear();
    m_chkRemoteEnable->setChecked(false);
    m_staticDelete->hide();
    msgbox::Show(this, QStringLiteral("Delete successful"));
    // The server stops offering the deleted code.
    SyncConnectCodesThread();
}

// Runs fn on the GUI thread, unless the view is gone by then. The flag is shared and captured by
// copy, so it can be read after the view has been destroyed. Both tests are needed: the flag drops
// at the start of the destructor, while the QPointer is cleared only when the QObject part is
// destroyed.
void CIccReaderResSettingView::PostToView(std::function<void()> fn)
{
    gui::post(
        [alive = m_alive, self = QPointer<CIccReaderResSettingView>(this), fn = std::move(fn)] {
            if (self && alive->load())
                fn();
        });
}

void CIccReaderResSettingView::GenerateConnectCodeThread()
{
    // RequestConnectCode, GUI part: the box stays unchecked until a code is stored.
    m_chkRemoteEnable->setChecked(false);
    // Copied on the GUI thread, so that the worker doesn't read a member that the GUI may change.
    const std::string reader = m_strRequestReader.toStdString();
    m_serverWorkers.start([this, reader] {
        CQuorvaneApp *app = theApp();
        if (app)
            app->ShowProcedurePopup(
                QStringLiteral("Remote Connect Code Generate processing......"));
        std::string code, message;
        // The request runs on the worker so that the GUI stays usable while the server answers. 0
        // means that code holds the new connect code.
        const int rc = RequestRemoteConnectCode(reader, code, message);
        if (app && rc == 0)
            app->SetProcedureText(QStringLiteral("Remote Connect Code Generate successful"));
        if (app)
            app->CloseProcedurePopup();
        PostToView([this, rc, code, message] {
            // Set before OnReaderListChanged, which shows this text when rc isn't 0.
            m_strMessage = QString::fromStdString(message);
            if (rc != 0) {
                OnReaderListChanged(rc);
                return;
            }
            m_strNewConnectId = QString::fromStdString(code);
            // Only a code that was stored is worth passing on; otherwise AddLocalReaderId has
            // already told the user why not.
            if (AddLocalReaderId(m_strNewConnectId) == 0)
                SyncConnectCodesThread();
        });
    });
}

// Stores a new code for the reader it was requested for and shows it if that reader is still
// selected. Returns 0 when the code was stored and 1 otherwise, after a message.
int CIccReaderResSettingView::AddLocalReaderId(const QString &code)
{
    const std::string name = m_strRequestReader.toStdString(), id = code.toStdString();
    // Only the same code for the same reader is turned down here; a code found under another name
    // goes on to Add.
    if (const auto existing = GetLocalReaderConnectList().FindById(id);
        existing && existing->name == name) {
        msgbox::Show(this, QStringLiteral("The New Gen Local Reader ID has existed already"));
        return 1;
    }
    // The leading 1 is the kind: the code starts out switched on, which ShowRemoteSelection shows
    // as a checked box.
    const int rc = GetLocalReaderConnectList().Add({1, name, id, "0", std::string()});
    if (rc != 0) {
        msgbox::Show(this, rc == 1 ? QStringLiteral("The local reader connect list is full (100 "
                                                    "readers): delete a connect code first")
                                   : QStringLiteral("The connect code could not be stored"));
        return 1;
    }
    // The code belongs to the reader it was asked for, which may no longer be selected.
    if (CurrentSelection().name == m_strRequestReader) {
        m_editConnectId->setText(code);
        m_staticDelete->show();
        m_chkRemoteEnable->setChecked(true);
    }
    return 0;
}

// Brings the server's list of codes in line with the stored one, on a worker. Callers must have
// changed the stored list before, as OnBnClickedRemoteEnable and OnBnClickedDeleteConnectId do.
void CIccReaderResSettingView::SyncConnectCodesThread()
{
    m_serverWorkers.start([this] {
        CQuorvaneApp *app = theApp();
        if (app)
            app->ShowProcedurePopup(
                QStringLiteral("Remote Connect Code list synchron processing......"));
        std::string message;
        SyncRemoteConnectCodes(message);
        if (app)
            app->CloseProcedurePopup();
        // The outcome is not shown; its text is kept as the view's last message.
        PostToView([this, message] {
            // Assigned on the GUI thread because the message boxes read m_strMessage there. An
            // empty text keeps the previous message.
            if (!message.empty())
                m_strMessage = QString::fromStdString(message);
        });
    });
}

} // namespace views
