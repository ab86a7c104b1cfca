/*
 * Builds the calculator page and runs its handlers, leaving what depends on the protocol to
 * virtual hooks. Create lays out the controls and then loads the settings. Calculate checks the
 * inputs, primes the page's channel with the default key set and the host challenge, opens it with
 * the card's response and shows the session; Convert then wraps or unwraps commands with that same
 * channel. The computed text fields double as the state that lets Convert run. Key set and level
 * are taken from the stored settings, so the handlers store a user's choice at once.
 */
#include "views/scp_calculator_page.h"

#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "engine/apdu/apdu.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/security_channel.h"
#include "engine/settings/card_manager_config.h"
#include "util/hex.h"
#include "util/log.h"
#include "views/field_rules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace views {

namespace {

const QString kCaption = QStringLiteral("Security Channel Authentication");
const char *const kLevelNames[] = {"No Security", "Mac", "Mac and Encryption"};
// Values of the level, in the order of the radios and of kLevelNames. Bit 0 is the MAC and bit 1
// the encryption, which comes only together with the MAC, hence 3 and no 2.
constexpr int kLevels[] = {0, 1, 3};
constexpr int kHostChallengeDigits = 16;
constexpr int kMaxSourceDigits = 512;
// Ten digits are 5 bytes, the four header bytes and one length byte. SplitLe reads bytes[4], so a
// shorter command has nothing to convert.
constexpr int kMinSourceDigits = 10;

QLineEdit *ReadOnlyEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

// A command's Le byte, which the secure channels neither MAC nor encipher: it is taken off before
// the wrap or unwrap and put back after it. A 5-byte command is header and Le; a longer one ends
// in Le when one byte follows its Lc data.
struct LeSplit
{
    std::vector<uint8_t> command;
    std::vector<uint8_t> le;
};

LeSplit SplitLe(std::vector<uint8_t> bytes)
{
    LeSplit split;
    // 80 CA 00 66 10 becomes the command 80 CA 00 66 00 with Le 10 kept apart. The fifth byte
    // stays as an Lc of zero, so the command still has a length byte.
    if (bytes.size() == 5) {
        split.le.push_back(bytes[4]);
        bytes[4] = 0;
    } else if (bytes.size() > 5 && bytes.size() == 5u + bytes[4] + 1u) {
        // 00 A4 04 00 02 3F 00 00 has 8 bytes, which is 5 + 2 + 1, so its last byte is Le. Without
        // that byte the size is 7 and nothing is taken off; other sizes also pass through
        // unchanged.
        split.le.push_back(bytes.back());
        bytes.pop_back();
    }
    split.command = std::move(bytes);
    return split;
}

// Position of a level in kLevels and kLevelNames. Values other than 0 and 1 give 2, so the result
// is always a valid index.
int LevelIndex(int level)
{
    if (level == 0)
        return 0;
    return level == 1 ? 1 : 2;
}

} // namespace

// Only stores its arguments. The controls need the pure virtual hooks, which cannot be called
// before the subclass is under construction, so Create is a separate step.
CScpCalculatorPage::CScpCalculatorPage(CardOperationRunner &runner, Parameters parameters,
                                       QWidget *parent)
    : QWidget(parent), m_runner(runner), m_params(parameters),
      m_binder(IniSection(parameters.section))
{
}

CScpCalculatorPage::~CScpCalculatorPage() = default;

void CScpCalculatorPage::Create()
{
    auto *top = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    top->addLayout(row);

    auto *keySet = new QGroupBox(QStringLiteral("Key Set"), this);
    auto *keyGrid = new QGridLayout(keySet);
    CreateKeySetPanel(keyGrid);
    row->addWidget(keySet, 3);

    auto *side = new QVBoxLayout;
    row->addLayout(side, 1);
    auto *levelBox = new QGroupBox(QStringLiteral("Security Level"), this);
    auto *levelLayout = new QVBoxLayout(levelBox);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut in a Qt
    // button text.
    const char *const levelTexts[] = {"Not Security", "Mac", "Mac && Encryption"};
    for (int i = 0; i < 3; ++i) {
        m_radLevel[i] = new QRadioButton(QString::fromLatin1(levelTexts[i]), levelBox);
        levelLayout->addWidget(m_radLevel[i]);
        const int level = kLevels[i];
        // The signal is clicked, not toggled, so that setChecked in LoadSecurityLevel does not
        // write the level back to the settings. The lambda holds the level value (0, 1 or 3), not
        // the radio's index.
        connect(m_radLevel[i], &QRadioButton::clicked, this,
                [this, level] { OnBnClickedLevel(level); });
    }
    side->addWidget(levelBox);
    auto *operation = new QGroupBox(QStringLiteral("Operation"), this);
    auto *operationLayout = new QVBoxLayout(operation);
    m_btnAuthenticate = new QPushButton(QStringLiteral("Authenticate"), operation);
    m_btnAuthenticate->setDefault(true);
    operationLayout->addWidget(m_btnAuthenticate);
    connect(m_btnAuthenticate, &QPushButton::clicked, this,
            &CScpCalculatorPage::OnBnClickedAuthenticate);
    side->addWidget(operation);
    side->addStretch();

    auto *procedure = new QGroupBox(QString::fromLatin1(m_params.procedureTitle), this);
    auto *grid = new QGridLayout(procedure);
    CreateProcedure(grid);
    top->addWidget(procedure);
    top->addStretch();

    // Must come last: loading writes into controls that both panels have to have created.
    LoadSettings();
}

void CScpCalculatorPage::CreateKeySetPanel(QGridLayout *grid)
{
    // The grid must already be installed on its group box, as it is in Create; otherwise there is
    // no parent widget for the controls.
    QWidget *parent = grid->parentWidget();
    m_cmbKeySet = new QComboBox(parent);
    m_cmbKeySet->setObjectName(QStringLiteral("KeySetName"));
    m_cmbKeySet->setMinimumWidth(200);
    grid->addWidget(new QLabel(QStringLiteral("Key Set Name:"), parent), 0, 0);
    grid->addWidget(m_cmbKeySet, 0, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add"), parent);
    auto *modify = new QPushButton(QStringLiteral("Modify"), parent);
    auto *remove = new QPushButton(QStringLiteral("Delete"), parent);
    buttons->addWidget(add);
    buttons->addWidget(modify);
    buttons->addWidget(remove);
    grid->addLayout(buttons, 0, 2, 1, 2);
    // A user's pick only: a list the code refills runs no handler.
    connect(m_cmbKeySet, &QComboBox::activated, this, &CScpCalculatorPage::OnCbnSelchangeKeySet);
    connect(add, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedAddKeySet);
    connect(modify, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedModifyKeySet);
    connect(remove, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedDeleteKeySet);

    m_editVersion = ReadOnlyEdit(parent);
    m_editVersion->setMaximumWidth(60);
    auto *version = new QHBoxLayout;
    version->addWidget(m_editVersion);
    version->addWidget(new QLabel(QStringLiteral("00-Default"), parent));
    version->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Key Ver:"), parent), 1, 0);
    grid->addLayout(version, 1, 1, 1, 3);
    // Called after the version field exists, because the subclass's display adds its own fields
    // below that row.
    CreateKeySetDisplay(grid);
}

// Lays the controls out from top to bottom with a running row number, so the optional MAC chaining
// row moves everything below it down by one.
void CScpCalculatorPage::CreateProcedure(QGridLayout *grid)
{
    QWidget *parent = grid->parentWidget();
    int row = 0;
    m_hostChallenge =
        AddHexField(grid, row++, QStringLiteral("Host Challenge:"), kHostChallengeDigits);
    m_response =
        AddHexField(grid, row++, QStringLiteral("Init Update Rsp:"), m_params.responseDigits);
    auto *calcButtons = new QHBoxLayout;
    auto *calculate = new QPushButton(QStringLiteral("Calculate"), parent);
    auto *clearInputs = new QPushButton(QStringLiteral("Clear"), parent);
    calcButtons->addWidget(calculate);
    calcButtons->addWidget(clearInputs);
    calcButtons->addStretch();
    grid->addLayout(calcButtons, row++, 1);
    connect(calculate, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedCalculate);
    connect(clearInputs, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedClearInputs);
    // Without macChaining this field gets no controls, so every use of m_macChain in this class
    // tests the same flag first.
    if (m_params.macChaining)
        m_macChain =
            AddHexField(grid, row++, QStringLiteral("Cur MAC Chaning:"), m_params.icvDigits);
    m_icv = AddHexField(grid, row++, QStringLiteral("Current ICV:"), m_params.icvDigits);

    m_editExtAuth = ReadOnlyEdit(parent);
    grid->addWidget(new QLabel(QStringLiteral("Exte Auth Apdu:"), parent), row, 0);
    grid->addWidget(m_editExtAuth, row++, 1);
    const char *const sessionLabels[] = {
        "Enc Key(Session):", "Mac Key(Session):", m_params.thirdSessionKey};
    for (int i = 0; i < 3; ++i) {
        m_editSession[i] = ReadOnlyEdit(parent);
        grid->addWidget(new QLabel(QString::fromLatin1(sessionLabels[i]), parent), row, 0);
        grid->addWidget(m_editSession[i], row++, 1);
    }
    auto *clearResult = new QPushButton(QStringLiteral("Clear"), parent);
    // The loop has already moved row past the third session key, so row - 1 puts the button beside
    // that key.
    grid->addWidget(clearResult, row - 1, 2);
    connect(clearResult, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedClearResult);

    m_source = AddHexField(grid, row, QString(), kMaxSourceDigits);
    // The label is created with an empty text and fetched back from column 0, because
    // ShowDirection changes its wording with the direction. The position is read before row
    // advances.
    m_lblSource = qobject_cast<QLabel *>(grid->itemAtPosition(row++, 0)->widget());
    m_result = AddHexField(grid, row, QString());
    m_result.edit->setReadOnly(true);
    m_lblResult = qobject_cast<QLabel *>(grid->itemAtPosition(row++, 0)->widget());

    auto *convertRow = new QHBoxLayout;
    // Both direction radios share one parent, which makes Qt treat them as an exclusive pair. The
    // level radios sit in a group box of their own and are not affected.
    m_radPlainToSecured = new QRadioButton(QStringLiteral("Plaint to Secured"), parent);
    m_radSecuredToPlain = new QRadioButton(QStringLiteral("Secured to Plaint"), parent);
    auto *convert = new QPushButton(QStringLiteral("Convert"), parent);
    auto *clearConvert = new QPushButton(QStringLiteral("Clear"), parent);
    convertRow->addWidget(m_radPlainToSecured);
    convertRow->addWidget(m_radSecuredToPlain);
    convertRow->addStretch();
    convertRow->addWidget(convert);
    convertRow->addWidget(clearConvert);
    grid->addLayout(convertRow, row++, 1);
    connect(m_radPlainToSecured, &QRadioButton::clicked, this,
            [this] { OnBnClickedDirection(true); });
    connect(m_radSecuredToPlain, &QRadioButton::clicked, this,
            [this] { OnBnClickedDirection(false); });
    connect(convert, &QPushButton::clicked, this, &CScpCalculatorPage::OnBnClickedConvert);
    connect(clearConvert, &QPushButton::clicked, this,
            &CScpCalculatorPage::OnBnClickedClearConvert);

    // Binds the three stored inputs to their keys. This has to precede LoadSettings, whose Load
    // fills them, and Calculate, which saves two of them by key. The chaining values are not bound
    // and so are not kept between runs.
    m_binder.Text(m_hostChallenge.edit, "HostChallenge", QString(), kHostChallengeDigits + 1);
    m_binder.Text(m_response.edit, "InitUpdateRsp", QString(),
                  static_cast<size_t>(m_params.responseDigits) + 1);
    m_binder.Text(m_source.edit, "SCConvertSrcApdu", QString(), kMaxSourceDigits + 1);
}

void CScpCalculatorPage::LoadSettings()
{
    m_radLevel[0]->setChecked(true);
    FillKeySetCombo();
    LoadSecurityLevel();
    m_binder.Load();
    // Only a value beginning with 0 selects plain to secured; a missing flag or any other value
    // selects secured to plain.
    const QString flag = m_binder.Section().Read("SCConverFlag", QString(), 3);
    ShowDirection(flag.startsWith(QLatin1Char('0')));
    m_icv.edit->setText(ZeroChaining());
    if (m_params.macChaining)
        m_macChain.edit->setText(ZeroChaining());
    // The length labels are worked out after the texts are in place, since they count what the
    // fields hold.
    ShowByteLengths({m_hostChallenge, m_response, m_icv, m_source});
    if (m_params.macChaining)
        ShowByteLength(m_macChain);
    m_result.length->setText(BytesText(0));
}

void CScpCalculatorPage::LoadSecurityLevel()
{
    m_radLevel[LevelIndex(StoredLevel())]->setChecked(true);
}

// Sets the radios and swaps the two labels so that they name what goes in and what comes out. It
// does not store the flag, so it also serves for loading.
void CScpCalculatorPage::ShowDirection(bool plainToSecured)
{
    m_radPlainToSecured->setChecked(plainToSecured);
    m_radSecuredToPlain->setChecked(!plainToSecured);
    m_lblSource->setText(plainToSecured ? QStringLiteral("Plaint Apdu:")
                                        : QStringLiteral("Secured Apdu:"));
    m_lblResult->setText(plainToSecured ? QStringLiteral("Secured Apdu:")
                                        : QStringLiteral("Plaint Apdu:"));
}

QString CScpCalculatorPage::SelectedKeySet() const
{
    return m_cmbKeySet->currentIndex() < 0 ? QString() : m_cmbKeySet->currentText();
}

void CScpCalculatorPage::ShowBox(const QString &text, const QString &caption) const
{
    msgbox::Show(const_cast<CScpCalculatorPage *>(this), text, caption);
}

void CScpCalculatorPage::FillKeySetCombo()
{
    // The list and the display are emptied before the store is read, so that an empty or
    // unreadable store leaves nothing of the old content.
    m_cmbKeySet->clear();
    ShowKeySet(QString());
    QString defaultName;
    const std::vector<QString> names = KeySetNames(defaultName);
    if (names.empty())
        return;
    // The first name is the fallback. With A, B and C stored, a default of B selects B, while a
    // default that matches none selects A. The stored default is not changed here.
    QString wanted = names.front();
    for (const QString &name : names) {
        m_cmbKeySet->addItem(name);
        if (name == defaultName)
            wanted = name;
    }
    // MatchFixedString alone ignores case; with MatchCaseSensitive, two names that differ only in
    // case stay distinct.
    m_cmbKeySet->setCurrentIndex(
        m_cmbKeySet->findText(wanted, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // Setting the index from code does not emit activated, so the set has to be shown explicitly.
    ShowKeySet(SelectedKeySet());
}

void CScpCalculatorPage::OnCbnSelchangeKeySet()
{
    ShowKeySet(SelectedKeySet());
    // The pick has to reach the store, because a calculation takes the stored default key set and
    // not the entry shown in the list.
    SetDefaultKeySet(SelectedKeySet());
}

// Ends an add, modify or delete by its code. A negative code means nothing was done and stays
// silent, a positive one shows the failure and leaves the list alone, and zero refills the list
// before reporting success, so the list is current when the box appears.
void CScpCalculatorPage::KeySetChanged(int code, const QString &caption, const QString &success,
                                       const QString &failure)
{
    if (code < 0)
        return;
    if (code != 0) {
        ShowBox(failure, caption);
        return;
    }
    FillKeySetCombo();
    ShowBox(success, caption);
}

void CScpCalculatorPage::OnBnClickedAddKeySet()
{
    KeySetChanged(AddKeySet(), QStringLiteral("Add Key Set Information"),
                  QStringLiteral("Add Key Set Information Successful"),
                  QStringLiteral("Add Key Set Information failed"));
}

void CScpCalculatorPage::OnBnClickedModifyKeySet()
{
    KeySetChanged(ModifyKeySet(SelectedKeySet()), QStringLiteral("Modify Key Set Information"),
                  QString::fromLatin1(m_params.modifySuccess),
                  QStringLiteral("Modify Key Set Information failed"));
}

void CScpCalculatorPage::OnBnClickedDeleteKeySet()
{
    const bool confirmed = Checks(this)
                               .Confirm([] { return true; }, QStringLiteral("Confirm delete?"),
                                        QStringLiteral("Delete Key Set information"))
                               .Run();
    if (!confirmed)
        return;
    KeySetChanged(DeleteKeySet(SelectedKeySet()), QStringLiteral("Delete Key Set Information"),
                  QStringLiteral("Delete Key Set Information Successful"),
                  QStringLiteral("Delete Key Set Information failed"));
}

void CScpCalculatorPage::OnBnClickedLevel(int level)
{
    // Stored at once, since Calculate and Authenticate read the stored level and not the radios.
    StoreLevel(level);
}

// Empties the two inputs and resets the chaining values to zeros, with their length labels: 32
// digits give 16 bytes. The computed session stays, so Convert can still run and then starts from
// zero chaining values.
void CScpCalculatorPage::OnBnClickedClearInputs()
{
    m_hostChallenge.edit->clear();
    m_response.edit->clear();
    m_hostChallenge.length->setText(BytesText(0));
    m_response.length->setText(BytesText(0));
    m_icv.edit->setText(ZeroChaining());
    m_icv.length->setText(BytesText(m_params.icvDigits / 2));
    if (m_params.macChaining) {
        m_macChain.edit->setText(ZeroChaining());
        m_macChain.length->setText(BytesText(m_params.icvDigits / 2));
    }
}

// Besides clearing the display, this locks Convert, because Computed tests these four fields.
void CScpCalculatorPage::EmptyComputed()
{
    m_editExtAuth->clear();
    for (QLineEdit *edit : m_editSession)
        edit->clear();
}

void CScpCalculatorPage::OnBnClickedClearResult()
{
    EmptyComputed();
}

void CScpCalculatorPage::OnBnClickedClearConvert()
{
    m_source.edit->clear();
    m_result.edit->clear();
}

void CScpCalculatorPage::OnBnClickedDirection(bool plainToSecured)
{
    m_binder.Section().Write("SCConverFlag",
                             plainToSecured ? QStringLiteral("0") : QStringLiteral("1"));
    ShowDirection(plainToSecured);
}

// True when the command and all three session keys are shown. The fields are read-only, so only
// the code fills them.
bool CScpCalculatorPage::Computed() const
{
    if (m_editExtAuth->text().isEmpty())
        return false;
    for (const QLineEdit *edit : m_editSession)
        if (edit->text().isEmpty())
            return false;
    return true;
}

void CScpCalculatorPage::OnBnClickedCalculate()
{
    ShowConsolePage();
    const QString challenge = m_hostChallenge.Text();
    const QString response = m_response.Text();
    // Used only by the length check below; the calculation itself does not take this text.
    const QString icv = m_icv.Text();
    const bool checked =
        Checks(this)
            .Require([&] { return rules::IsExactHex(challenge, kHostChallengeDigits); },
                     QStringLiteral("Host Challenge incorrect!"))
            .Require([&] { return rules::IsExactHex(response, m_params.responseDigits); },
                     QStringLiteral("Initialize Update Response Data incorrect!"))
            .Require(
                [&] { return !m_params.checkIcvOnCalculate || icv.size() == m_params.icvDigits; },
                QStringLiteral("ICV Data incorrect!"))
            .Run();
    if (!checked)
        return;
    // Saved only after the checks passed, so a rejected input does not replace the last accepted
    // one.
    m_binder.Save("HostChallenge");
    m_binder.Save("InitUpdateRsp");

    // From here on the page's channel changes: a failure leaves no computed texts behind, so
    // Convert cannot run on a half-made session.
    EmptyComputed();
    uint8_t version = 0;
    if (!PrepareChannel(version))
        return;
    GPSecureChannel &channel = Channel();
    channel.SetAlwaysShowKeys(true);
    const std::vector<uint8_t> hostChallenge = rules::HexBytes(challenge);
    Apdu init;
    // The command in init is neither sent nor shown. The call is still needed, because this is how
    // the channel gets the host challenge; OpenChannel receives only the level and the response.
    if (channel.BuildInitializeUpdate(version, hostChallenge.data(), init) != 0) {
        OutputLog("Get Authentication initialize update APDU failed!\r\n");
        ShowBox(QStringLiteral("Get Authentication initialize update APDU failed!"));
        return;
    }
    const int level = StoredLevel();
    Apdu externalAuthenticate;
    if (OpenChannel(static_cast<uint32_t>(level), rules::HexBytes(response),
                    externalAuthenticate) != 0) {
        OutputLog("Get External Authentication APDU failed!\r\n");
        ShowBox(QStringLiteral("Get External Authentication APDU failed!"));
        return;
    }
    // LevelIndex maps unknown values to the last name, so the heading is written only for the
    // three levels that have a name of their own.
    if (level == 0 || level == 1 || level == 3) {
        OutputLog("\r\n");
        OutputLog("Security Level : %s (%02X)\r\n", kLevelNames[LevelIndex(level)], level);
        OutputLog("%s\r\n\r\n", std::string(84, '-').c_str());
    }
    OutputLog("External Authenticate APDU : %s\r\n", externalAuthenticate.GetHex());
    // ShowSession also replaces the chaining fields with the channel's values after the opening,
    // so that the first Convert continues from there. The command text comes last and completes
    // what Computed looks for.
    ShowSession();
    m_editExtAuth->setText(QString::fromLatin1(externalAuthenticate.GetHex()));
    ShowBox(QStringLiteral("Calculation successful!"));
}

// Converts one command in the chosen direction. The chaining values go from the fields into the
// channel before each run, so a user can edit them to repeat or resume a sequence. Le is split off
// before the channel works on the command and appended afterwards.
void CScpCalculatorPage::OnBnClickedConvert()
{
    if (!Computed()) {
        ShowBox(QStringLiteral("Please execute security channel calculation first!"));
        return;
    }
    const bool plainToSecured = m_radPlainToSecured->isChecked();
    const QString kind =
        plainToSecured ? QStringLiteral("Plaint Apdu") : QStringLiteral("Secured Apdu");
    QString source = m_source.Text();
    // Spaces are dropped before the checks, so a command typed in groups such as 00 A4 04 00 is
    // accepted and the digit count covers hex digits only.
    source.remove(QLatin1Char(' '));
    const bool checked =
        Checks(this)
            .Require(
                [&] {
                    return source.size() >= kMinSourceDigits &&
                           rules::IsEvenHex(source, kMaxSourceDigits / 2);
                },
                kind + QStringLiteral(" incorrect"))
            .Require([&] { return rules::IsExactHex(m_icv.Text(), m_params.icvDigits); },
                     QStringLiteral("ICV Data incorrect!"))
            .Require(
                [&] {
                    return !m_params.macChaining ||
                           rules::IsExactHex(m_macChain.Text(), m_params.icvDigits);
                },
                QStringLiteral("ICV Data incorrect!"))
            .Run();
    if (!checked)
        return;
    m_binder.Section().Write("SCConvertSrcApdu", source);
    // The old result goes before the work starts, so a failure below does not leave it beside the
    // new source.
    m_result.edit->clear();
    m_result.length->setText(BytesText(0));

    TakeChaining();
    const LeSplit split = SplitLe(rules::HexBytes(source));
    Apdu apdu;
    if (apdu.SetBytes(split.command.data(), static_cast<uint32_t>(split.command.size())) != 0) {
        ShowBox(kind + QStringLiteral(" incorrect"));
        return;
    }
    GPSecureChannel &channel = Channel();
    if (plainToSecured) {
        const int rc = channel.WrapApdu(apdu);
        // Comes before the test of rc, so the fields match the channel's state even when the wrap
        // failed.
        ShowChaining();
        if (rc != 0) {
            ShowBox(QStringLiteral("Security Channel secured Apdu failed"));
            return;
        }
    } else {
        // An unwrap does not write the chaining values back: the fields keep what was entered, and
        // the next Convert starts from the same values.
        if (channel.UnwrapApdu(apdu) != 0) {
            ShowBox(QStringLiteral("Security Channel deciphering APDU failed"));
            return;
        }
    }
    std::vector<uint8_t> converted(apdu.GetBytes(), apdu.GetBytes() + apdu.GetLength());
    // Le goes back behind whatever the channel produced, so the length shown below counts it too.
    converted.insert(converted.end(), split.le.begin(), split.le.end());
    const QString hex = QString::fromStdString(ToHex(converted));
    OutputLog(plainToSecured ? "Secured APDU : %s\r\n" : "Plaint Apdu : %s\r\n",
              hex.toLatin1().constData());
    m_result.edit->setText(hex);
    m_result.length->setText(BytesText(static_cast<int>(converted.size())));
    ShowBox(QStringLiteral("Convert APDU Successful"));
}

void CScpCalculatorPage::OnBnClickedAuthenticate()
{
    // The opening follows the stored settings (default domain, protocol, default key set, level),
    // not the page's fields.
    const uint8_t selectFirst = g_pCardManagerConfig->GetAidSelectMode() == 2 ? 0 : 1;
    // The select mode is read here, before the operation starts, and captured by value, so the
    // operation does not read the setting itself.
    m_runner.Run(
        this, kFullOperation, [selectFirst] { return GpOpenSecurityChannel(selectFirst); },
        ResultBox(this, {kCaption, QStringLiteral("Authentication Successful"),
                         QStringLiteral("Authentication failed!")}));
}

} // namespace views
