// The SCP02 and SCP03 calculator pages: sessions of the shared vector files typed in and
// computed, conversions and their chaining, the failures that empty the computed texts, the
// key-set list through the pages, and Authenticate on the virtual card.
#include "views_fixture.h"

#include "engine/operations/engine_globals.h"
#include "tests/support/vec_file.h"
#include "views/add_modify_aes_key_set_dlg.h"
#include "views/add_modify_key_set_dlg.h"
#include "views/key_rule_group.h"
#include "views/record_dialog.h"
#include "views/scp02_view_dlg.h"
#include "views/scp03_view_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using views::CSCP02ViewDlg;
using views::CSCP03ViewDlg;

// A step of 0 finds a session by its Id; any other step finds a wrap record by its Session and
// Step. Find(m_scp02, "scp02_wrap", "V5", 2) thus gives V5's second command. The first match in
// file order wins, and nullptr means that none was found.
const VecRecord *Find(const VecFile &file, const std::string &section, const std::string &id,
                      int step = 0)
{
    for (const VecRecord *r : file.Section(section)) {
        if (step == 0 && r->Text("Id") == id)
            return r;
        if (step != 0 && r->Text("Session") == id && r->Int("Step") == step)
            return r;
    }
    return nullptr;
}

// The record is dereferenced unchecked, so it has to have been found first; a missing key set or
// step has to be caught by an assertion before this.
QString Q(const VecRecord *r, const char *key)
{
    return QString::fromStdString(r->Text(key));
}

// The store's record of a session's keys: DES rule 1, or AES of 16 bytes.
QByteArray DesKeySet(const char *name, const VecRecord *s, const std::string &version)
{
    // Hyphens part the fields and a bar ends the record, but the three keys run together without a
    // separator. Name Vec with version 20 gives Vec-20-1-, then the ENC, MAC and DEK digits in
    // that order, then the bar.
    return QByteArray(name) + "-" + QByteArray::fromStdString(version) + "-1-" +
           QByteArray::fromStdString(s->Text("KeyEnc") + s->Text("KeyMac") + s->Text("KeyDek")) +
           "|";
}

class CalculatorTest : public FrameViewsTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first. A vector file that can't be read then fails an
        // assertion here, and GoogleTest skips the test body, so tests can search both files
        // without checking them again.
        FrameViewsTest::SetUp();
        m_scp02 = ReadVecFile(SharedVectorPath("scp02.vec"));
        m_scp03 = ReadVecFile(SharedVectorPath("scp03.vec"));
        ASSERT_TRUE(m_scp02.error.empty()) << m_scp02.error;
        ASSERT_TRUE(m_scp03.error.empty()) << m_scp03.error;
    }
    void TearDown() override
    {
        // Clears the runner a test may have installed, so that its lambda can't answer dialogs of
        // a later test. The pages go next, before the base fixture is taken down, because they
        // were built on the runner from views::Runner().
        views::SetDialogRunner({});
        m_page02.reset();
        m_page03.reset();
        FrameViewsTest::TearDown();
    }
    // The fixture owns the page. A second call destroys the first page, so pointers returned
    // earlier dangle after it; Page03 has its own slot and leaves this one alone.
    CSCP02ViewDlg *Page02()
    {
        m_page02 = std::make_unique<CSCP02ViewDlg>(*views::Runner());
        return m_page02.get();
    }
    CSCP03ViewDlg *Page03()
    {
        m_page03 = std::make_unique<CSCP03ViewDlg>(*views::Runner());
        return m_page03.get();
    }
    // A SCP02 session's keys as the default DES set, at the session's level, protocol i=15.
    CSCP02ViewDlg *Scp02Session(const VecRecord *s, const std::string &version)
    {
        // The settings are stored before the page is built, so that its key-set list and default
        // are there from the start. Protocol number 3 is the one the security domain view shows as
        // SCP02 with option 15.
        WriteSysConfig("[KeySet]\r\nKeySetInfo=" + DesKeySet("Vec", s, version) +
                       "\r\nDefaultKeySetName=Vec\r\n[SecurityChannel]\r\nSecurityLevel=" +
                       QByteArray::number(s->Int("SecurityLevel")) +
                       "\r\nSecurityChannelProtocl=3\r\n");
        CSCP02ViewDlg *page = Page02();
        page->HostChallengeEdit()->setText(Q(s, "HostChallenge"));
        page->ResponseEdit()->setText(Q(s, "InitUpdateResp"));
        return page;
    }
    // Same steps as for SCP02, but with the AES key-set list and the level under its own SCP03
    // entry. The 10 in the record is the key length in hex, 16 bytes; a set of 32-byte keys has 20
    // there.
    CSCP03ViewDlg *Scp03Session(const VecRecord *s)
    {
        WriteSysConfig(
            "[AESKeySet]\r\nKeySetInfo=Vec-" + QByteArray::fromStdString(s->Text("KeyVersion")) +
            "-10-" +
            QByteArray::fromStdString(s->Text("KeyEnc") + s->Text("KeyMac") + s->Text("KeyDek")) +
            "|\r\nDefaultKeySetName=Vec\r\n[SecurityChannel]\r\nSecurityLevel_SCP03=" +
            QByteArray::number(s->Int("SecurityLevel")) + "\r\n");
        CSCP03ViewDlg *page = Page03();
        page->HostChallengeEdit()->setText(Q(s, "HostChallenge"));
        page->ResponseEdit()->setText(Q(s, "InitUpdateResp"));
        return page;
    }
    // An empty text stands for no box at all, so a comparison with an expected message fails in
    // the normal way instead of reading the back of an empty list.
    QString LastBox() const { return m_boxes.empty() ? QString() : m_boxes.back().text; }
    // Converts the plain command in the plain-to-secured direction.
    template <typename Page> void Convert(Page *page, const QString &plain)
    {
        // The direction is set on each call, so a test that has switched the page to unwrapping
        // can still use this helper. The page's ICV or chaining field is left as it stands, and
        // the conversion starts from it.
        page->OnBnClickedDirection(true);
        page->SourceEdit()->setText(plain);
        page->OnBnClickedConvert();
    }

    VecFile m_scp02;
    VecFile m_scp03;
    std::unique_ptr<CSCP02ViewDlg> m_page02;
    std::unique_ptr<CSCP03ViewDlg> m_page03;
};

// The session is computed first and then used for a chain of commands on the same page, because
// Convert works with the session that the last calculation left behind.
TEST_F(CalculatorTest, Scp02SessionV5GivesItsExternalAuthenticateAndSessionKeys)
{
    const VecRecord *s = Find(m_scp02, "scp02_session", "V5");
    ASSERT_NE(s, nullptr);
    // The INITIALIZE UPDATE of V5 asks for key version 20.
    CSCP02ViewDlg *page = Scp02Session(s, "20");
    page->OnBnClickedCalculate();
    ASSERT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
    EXPECT_EQ(page->ExternalAuthenticateEdit()->text(), Q(s, "ExtAuthCmd"));
    EXPECT_EQ(page->SessionKeyEdit(0)->text(), Q(s, "SessionEnc"));
    EXPECT_EQ(page->SessionKeyEdit(1)->text(), Q(s, "SessionCMac"));
    EXPECT_EQ(page->SessionKeyEdit(2)->text(), Q(s, "SessionDek"));
    // The ICV shown is the chaining value the first later command starts from.
    EXPECT_EQ(page->IcvEdit()->text(), Q(Find(m_scp02, "scp02_wrap", "V5", 1), "Icv"));
    // A successful calculation also saves its two inputs. The refusal cases below check the
    // opposite, that the host challenge entry stays missing.
    EXPECT_EQ(Stored("SecurityChannel", "HostChallenge"), s->Text("HostChallenge"));
    EXPECT_EQ(Stored("SecurityChannel", "InitUpdateRsp"), s->Text("InitUpdateResp"));

    // Each wrap leaves the next command's ICV in the field: the commands chain as on a card.
    page->IcvEdit()->setText(Q(Find(m_scp02, "scp02_wrap", "V5", 2), "Icv"));
    // The first command is left out: the ICV for step 2 was typed in by hand. From there the test
    // doesn't touch the field again, so steps 3 and 4 come out right only if the page itself has
    // moved the ICV on.
    for (int step = 2; step <= 4; ++step) {
        const VecRecord *w = Find(m_scp02, "scp02_wrap", "V5", step);
        ASSERT_NE(w, nullptr);
        Convert(page, Q(w, "Plain"));
        ASSERT_EQ(LastBox(), QStringLiteral("Convert APDU Successful")) << step;
        EXPECT_EQ(page->ResultEdit()->text(), Q(w, "Wrapped")) << step;
        // The last step may have no successor in the vectors. Find then gives nullptr and the ICV
        // left behind goes unchecked.
        if (const VecRecord *next = Find(m_scp02, "scp02_wrap", "V5", step + 1)) {
            EXPECT_EQ(page->IcvEdit()->text(), Q(next, "Icv")) << step;
        }
    }
    // Each conversion overwrites the stored source, so after the loop it is the plain text of step
    // 4.
    EXPECT_EQ(Stored("SecurityChannel", "SCConvertSrcApdu"),
              Find(m_scp02, "scp02_wrap", "V5", 4)->Text("Plain"));
}

// Covers both directions with one command: the plain text is wrapped, then the wrapped text is fed
// back and has to give the plain text again.
TEST_F(CalculatorTest, Scp02SessionV3ConvertsItsFirstCommandAndSecuredBackToPlain)
{
    const VecRecord *s = Find(m_scp02, "scp02_session", "V3");
    const VecRecord *w = Find(m_scp02, "scp02_wrap", "V3", 1);
    ASSERT_TRUE(s && w);
    CSCP02ViewDlg *page = Scp02Session(s, s->Text("KeyVersion"));
    page->OnBnClickedCalculate();
    ASSERT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
    EXPECT_EQ(page->ExternalAuthenticateEdit()->text(), Q(s, "ExtAuthCmd"));
    EXPECT_EQ(page->IcvEdit()->text(), Q(w, "Icv"));
    // Blanks in the source are removed before the check and the store.
    Convert(page, Q(w, "Plain").insert(4, QStringLiteral("  ")));
    // The two blanks were put in after the fourth digit, so 80F22002 would be typed as 80F2  2002.
    // The wrapped result still has to equal the vector, which was made without them.
    ASSERT_EQ(LastBox(), QStringLiteral("Convert APDU Successful"));
    EXPECT_EQ(page->ResultEdit()->text(), Q(w, "Wrapped"));
    // The label counts bytes, not characters: 16 bytes stands for 32 hex digits in the result
    // field.
    EXPECT_EQ(page->ResultLength()->text(), QStringLiteral("16 bytes"));
    const QString chained = page->IcvEdit()->text();
    // Shows that wrapping did move the ICV. Without this, the comparison with the saved value at
    // the end would also hold on a page that never changes the field.
    EXPECT_NE(chained, Q(w, "Icv"));

    // Unwrapping leaves the ICV as it is and gives the plain command back.
    page->OnBnClickedDirection(false);
    // Turning the direction round renames the source field and stores flag 1; plain to secured is
    // stored as 0.
    EXPECT_EQ(page->SourceLabel()->text(), QStringLiteral("Secured Apdu:"));
    EXPECT_EQ(Stored("SecurityChannel", "SCConverFlag"), "1");
    page->SourceEdit()->setText(Q(w, "Wrapped"));
    page->OnBnClickedConvert();
    // Unwrapping succeeds although the ICV field has already moved past the value this command was
    // wrapped with.
    EXPECT_EQ(page->ResultEdit()->text(), Q(w, "Plain"));
    EXPECT_EQ(page->IcvEdit()->text(), chained);
}

// A good calculation comes first so that the fields hold results; otherwise finding them empty
// after the failure would prove nothing.
TEST_F(CalculatorTest, AFailedCalculationEmptiesTheResultsAndConvertAsksForOne)
{
    const VecRecord *s = Find(m_scp02, "scp02_session", "V3");
    CSCP02ViewDlg *page = Scp02Session(s, s->Text("KeyVersion"));
    page->OnBnClickedCalculate();
    ASSERT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
    // One changed key: the card cryptogram no longer matches.
    WriteSysConfig("[KeySet]\r\nKeySetInfo=Vec-01-1-" + QByteArray(32, 'A') +
                   QByteArray::fromStdString(s->Text("KeyMac") + s->Text("KeyDek")) +
                   "|\r\nDefaultKeySetName=Vec\r\n");
    // The same page is clicked again without a refill of its list. That it now fails shows that
    // Calculate takes the keys from the store at the click, not from a copy made when the page was
    // built.
    page->OnBnClickedCalculate();
    EXPECT_EQ(LastBox(), QStringLiteral("Get External Authentication APDU failed!"));
    EXPECT_TRUE(page->ExternalAuthenticateEdit()->text().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(page->SessionKeyEdit(i)->text().isEmpty()) << i;
    // This source has an even number of hex digits and is accepted as a command elsewhere in these
    // tests, so the refusal comes from the lost session and not from the input. A failed
    // calculation therefore also drops the session computed before it.
    Convert(page, QStringLiteral("80F22002024F0000"));
    EXPECT_EQ(LastBox(), QStringLiteral("Please execute security channel calculation first!"));
    EXPECT_TRUE(page->ResultEdit()->text().isEmpty());
}

// One row describes one refusal on either of two paths. A row with a source goes through Convert
// after a good calculation; a row without one goes through Calculate.
struct InputCase
{
    const char *name;
    // Used on the Calculate path alone. Convert rows leave it empty and keep the session's own
    // challenge, since their calculation has to succeed.
    const char *hostChallenge;
    const char *response; // empty: the session's
    // Typed in on both paths, so a row that tests another field needs a valid value here, 16 hex
    // digits.
    const char *icv;
    const char *source; // for Convert after a good calculation; empty: Calculate's own box
    const char *box;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the bytes of the struct. It has to stay in the namespace of InputCase for that.
void PrintTo(const InputCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adding the parameter interface to CalculatorTest keeps its helpers and set-up for the table
// rows.
class Scp02InputTest : public CalculatorTest, public ::testing::WithParamInterface<InputCase>
{
};

TEST_P(Scp02InputTest, RefusesWithItsMessage)
{
    const InputCase &c = GetParam();
    const VecRecord *s = Find(m_scp02, "scp02_session", "V3");
    CSCP02ViewDlg *page = Scp02Session(s, s->Text("KeyVersion"));
    // Tests the first character, so an empty string literal selects the Calculate path. The
    // pointer itself must not be null.
    if (*c.source) {
        page->OnBnClickedCalculate();
        ASSERT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
        // The ICV is typed after the calculation because a successful one writes its own value
        // into that field and would replace the row's.
        page->IcvEdit()->setText(QString::fromLatin1(c.icv));
        Convert(page, QString::fromLatin1(c.source));
        EXPECT_EQ(LastBox(), QString::fromLatin1(c.box));
        // A refused source or ICV leaves the store as it was: the entry for the last source is not
        // created.
        EXPECT_EQ(Stored("SecurityChannel", "SCConvertSrcApdu"), "<missing>");
        return;
    }
    page->HostChallengeEdit()->setText(QString::fromLatin1(c.hostChallenge));
    if (*c.response)
        page->ResponseEdit()->setText(QString::fromLatin1(c.response));
    page->IcvEdit()->setText(QString::fromLatin1(c.icv));
    page->OnBnClickedCalculate();
    // Exactly one box: the first bad field ends the check, and no calculation message follows it.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(LastBox(), QString::fromLatin1(c.box));
    EXPECT_EQ(Stored("SecurityChannel", "HostChallenge"), "<missing>");
}

// Each row breaks one field and keeps the others valid, so the message points to one check.
// ShortChallenge has 15 digits instead of 16. ResponseNotHex keeps the full 56 characters and ends
// in GG, so a length check alone would let it pass. ShortIcvOnConvert has 14 digits, while
// IcvNotHex has 16 characters with a G at the end. Row names become part of the test names, so
// they have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, Scp02InputTest,
    ::testing::Values(
        InputCase{"ShortChallenge", "D5AD539A60CA5E7", "", "0000000000000000", "",
                  "Host Challenge incorrect!"},
        InputCase{"ChallengeNotHex", "D5AD539A60CA5EXX", "", "0000000000000000", "",
                  "Host Challenge incorrect!"},
        InputCase{"ResponseNotHex", "D5AD539A60CA5E72",
                  "000074746E6E6E6262620102069FAA2A0591E73367DD78794D0431GG", "0000000000000000",
                  "", "Initialize Update Response Data incorrect!"},
        InputCase{"EmptyIcv", "D5AD539A60CA5E72", "", "", "", "ICV Data incorrect!"},
        InputCase{"OddSource", "", "", "0000000000000000", "80F22002024F000",
                  "Plaint Apdu incorrect"},
        InputCase{"ShortSource", "", "", "0000000000000000", "80F22002 0", "Plaint Apdu incorrect"},
        InputCase{"SourceNotHex", "", "", "0000000000000000", "80F22002024F00ZZ",
                  "Plaint Apdu incorrect"},
        InputCase{"ShortIcvOnConvert", "", "", "00000000000000", "80F22002024F0000",
                  "ICV Data incorrect!"},
        InputCase{"IcvNotHex", "", "", "000000000000000G", "80F22002024F0000",
                  "ICV Data incorrect!"}),
    [](const ::testing::TestParamInfo<InputCase> &row) { return std::string(row.param.name); });

// SCP03 keeps two running values where the SCP02 page has one: the MAC chaining value and the ICV
// field, which is compared here with the encryption counter. Both have to be in place before the
// first command is wrapped.
TEST_F(CalculatorTest, Scp03SessionAes128GivesItsSessionAndChainsTheFirstCommand)
{
    const VecRecord *s = Find(m_scp03, "scp03_session", "AES128_03");
    const VecRecord *w = Find(m_scp03, "scp03_wrap", "AES128_03", 1);
    ASSERT_TRUE(s && w);
    CSCP03ViewDlg *page = Scp03Session(s);
    page->OnBnClickedCalculate();
    ASSERT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
    EXPECT_EQ(page->ExternalAuthenticateEdit()->text(), Q(s, "ExtAuthCmd"));
    EXPECT_EQ(page->SessionKeyEdit(0)->text(), Q(s, "SessionEnc"));
    EXPECT_EQ(page->SessionKeyEdit(1)->text(), Q(s, "SessionMac"));
    EXPECT_EQ(page->SessionKeyEdit(2)->text(), Q(s, "SessionRMac"));
    EXPECT_EQ(page->MacChainingEdit()->text(), Q(s, "MacChain"));
    EXPECT_EQ(page->IcvEdit()->text(), Q(w, "EncCounter"));
    EXPECT_EQ(page->IcvLength()->text(), QStringLiteral("16 bytes"));
    // The SCP03 page saves its inputs in a section of its own, so the two pages don't overwrite
    // each other's last session.
    EXPECT_EQ(Stored("SecurityChannel_SCP03", "InitUpdateRsp"), s->Text("InitUpdateResp"));

    Convert(page, Q(w, "Plain"));
    ASSERT_EQ(LastBox(), QStringLiteral("Convert APDU Successful"));
    EXPECT_EQ(page->ResultEdit()->text(), Q(w, "Wrapped"));
    // The wrap replaces the chaining value with the one for the next command, as the ICV moves on
    // the SCP02 page.
    EXPECT_EQ(page->MacChainingEdit()->text(), Q(w, "MacChain"));
    // The SCP02 page's flag is not touched.
    EXPECT_EQ(Stored("SecurityChannel_SCP03", "SCConverFlag"), "0");
    EXPECT_EQ(Stored("SecurityChannel", "SCConverFlag"), "<missing>");

    // Chaining values of other than 32 hex digits are refused.
    page->MacChainingEdit()->setText(QStringLiteral("00"));
    // The command is the one that was just accepted, so the two-digit chaining value is the sole
    // reason for refusal. It is reported with the same text as a bad ICV.
    Convert(page, Q(w, "Plain"));
    EXPECT_EQ(LastBox(), QStringLiteral("ICV Data incorrect!"));
}

// The SCP02 page calculates successfully with this same answer, so it is well formed; its length
// is what the SCP03 page refuses. Comparing the whole list of boxes also shows that no second
// message follows.
TEST_F(CalculatorTest, Scp03RefusesAnScp02AnswerOfFiftySixCharacters)
{
    const VecRecord *s = Find(m_scp03, "scp03_session", "AES128_03");
    CSCP03ViewDlg *page = Scp03Session(s);
    page->ResponseEdit()->setText(Q(Find(m_scp02, "scp02_session", "V3"), "InitUpdateResp"));
    page->OnBnClickedCalculate();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Initialize Update Response Data incorrect!"}));
}

TEST_F(CalculatorTest, WithoutADefaultSetCalculateFailsUntilAPick)
{
    const VecRecord *s = Find(m_scp02, "scp02_session", "V3");
    // Two sets and no default name. Other is of rule 0, with one key and a closing 0 field; Vec is
    // of rule 1, with three keys run together. The rule names checked below follow from that
    // digit: 0 shows Disperse Rule, 1 shows Specify Rule.
    WriteSysConfig("[KeySet]\r\nKeySetInfo=Other-01-0-" + QByteArray(32, '1') + "-0|" +
                   DesKeySet("Vec", s, "01") + "\r\n[SecurityChannel]\r\nSecurityLevel=1\r\n");
    CSCP02ViewDlg *page = Page02();
    // The combo shows the first set even though no default is stored. Being shown doesn't make it
    // the default, which is why the calculation below is refused.
    EXPECT_EQ(page->KeySetCombo()->currentText(), QStringLiteral("Other"));
    EXPECT_EQ(page->RuleNameEdit()->text(), QStringLiteral("Disperse Rule"));
    page->HostChallengeEdit()->setText(Q(s, "HostChallenge"));
    page->ResponseEdit()->setText(Q(s, "InitUpdateResp"));
    page->OnBnClickedCalculate();
    EXPECT_EQ(LastBox(), QStringLiteral("Get default KeySet failed!"));
    EXPECT_TRUE(page->ExternalAuthenticateEdit()->text().isEmpty());

    page->KeySetCombo()->setCurrentIndex(1);
    // The selection handler writes the chosen name to the store as the default. Calculate looks
    // the set up by that name.
    page->OnCbnSelchangeKeySet();
    EXPECT_EQ(Stored("KeySet", "DefaultKeySetName"), "Vec");
    EXPECT_EQ(page->RuleNameEdit()->text(), QStringLiteral("Specify Rule"));
    // Challenge and answer are still in their fields from the failed try, so the pick is the one
    // thing that has changed.
    page->OnBnClickedCalculate();
    EXPECT_EQ(LastBox(), QStringLiteral("Calculation successful!"));
    EXPECT_EQ(page->ExternalAuthenticateEdit()->text(), Q(s, "ExtAuthCmd"));
}

// The dialogs are answered by a runner that fills in the fields, calls OnOK and hands back the
// result. One runner serves adding and modifying and tells them apart by the dialog's mode.
TEST_F(CalculatorTest, KeySetsAreAddedModifiedAndDeletedThroughThePages)
{
    CSCP02ViewDlg *page = Page02();
    EXPECT_EQ(page->KeySetCombo()->count(), 0);
    views::SetDialogRunner([](views::CRecordDialog &dialog) {
        // The cast is to a reference, so a dialog of another type throws and fails the test
        // instead of being filled in wrongly.
        auto &d = dynamic_cast<views::CAddModifyKeySetDlg &>(dialog);
        if (d.m_nMode == views::CRecordDialog::kAddMode) {
            d.NameEdit()->setText(QStringLiteral("Mine"));
            d.VersionEdit()->setText(QStringLiteral("21"));
        } else {
            d.RuleGroup()->SetRule(views::KeyRuleGroup::kSpecify);
            d.RuleGroup()->EncKeyEdit()->setText(QString(32, QLatin1Char('1')));
            // The fields of the rule not in use start empty.
            EXPECT_TRUE(d.RuleGroup()->MacKeyEdit()->text().isEmpty());
            d.RuleGroup()->MacKeyEdit()->setText(
                QStringLiteral("9C27E1B05DA83F6612C4E7093BD58A71"));
            d.RuleGroup()->DekKeyEdit()->setText(
                QStringLiteral("9C27E1B05DA83F6612C4E7093BD58A71"));
        }
        d.OnOK();
        return d.result();
    });
    page->OnBnClickedAddKeySet();
    EXPECT_EQ(LastBox(), QStringLiteral("Add Key Set Information Successful"));
    EXPECT_EQ(page->KeySetCombo()->currentText(), QStringLiteral("Mine"));
    // The runner gave just a name and a version, so rule 0, the key and the closing 0 are what the
    // add dialog starts with.
    EXPECT_EQ(Stored("KeySet", "KeySetInfo"), "Mine-21-0-9C27E1B05DA83F6612C4E7093BD58A71-0|");
    page->OnBnClickedModifyKeySet();
    EXPECT_EQ(LastBox(), QStringLiteral("Modify Key Set Information Successfuly"));
    // Name and version survive the change. Rule 1 replaces rule 0, and the three 32-digit keys
    // stand together in the order ENC, MAC, DEK, with the closing 0 field gone.
    EXPECT_EQ(Stored("KeySet", "KeySetInfo"),
              "Mine-21-1-11111111111111111111111111111111"
              "9C27E1B05DA83F6612C4E7093BD58A719C27E1B05DA83F6612C4E7093BD58A71|");
    // The queued Cancel answers the question of the first delete, so the set stays. It is used up
    // by then, and the second delete goes through.
    m_answers = {QMessageBox::Cancel};
    page->OnBnClickedDeleteKeySet();
    EXPECT_EQ(page->KeySetCombo()->count(), 1);
    page->OnBnClickedDeleteKeySet();
    EXPECT_EQ(LastBox(), QStringLiteral("Delete Key Set Information Successful"));
    EXPECT_EQ(page->KeySetCombo()->count(), 0);
    // The entry is still there with an empty text after the last set is deleted; an entry that was
    // never written reads as <missing>.
    EXPECT_EQ(Stored("KeySet", "KeySetInfo"), "");

    CSCP03ViewDlg *aes = Page03();
    views::SetDialogRunner([](views::CRecordDialog &dialog) {
        auto &d = dynamic_cast<views::CAddModifyAESKeySetDlg &>(dialog);
        if (d.m_nMode == views::CRecordDialog::kAddMode)
            d.NameEdit()->setText(QStringLiteral("Aes"));
        else
            for (int i = 0; i < 3; ++i)
                d.Key(i).edit->setText(QString(48, QLatin1Char('A' + i)));
        // When modifying, key 0 is 48 times A, key 1 is B and key 2 is C. Different letters show
        // up a mix-up of the fields, and 48 hex digits make the 24 bytes expected below.
        d.OnOK();
        return d.result();
    });
    aes->OnBnClickedAddKeySet();
    EXPECT_EQ(LastBox(), QStringLiteral("Add Key Set Information Successful"));
    aes->OnBnClickedModifyKeySet();
    EXPECT_EQ(LastBox(), QStringLiteral("Modify Key Set Information Successful"));
    EXPECT_EQ(aes->KeyField(0).length->text(), QStringLiteral("24 bytes"));
    EXPECT_EQ(aes->KeyField(2).edit->text(), QString(48, QLatin1Char('C')));
    // The runner sets no version, so this is the value the add dialog starts with, kept through
    // the modification.
    EXPECT_EQ(aes->VersionEdit()->text(), QStringLiteral("00"));
}

TEST_F(CalculatorTest, AuthenticateOpensTheVirtualCardsChannelsAndFailsWithAWrongSet)
{
    // The virtual card's key sets and domain, as the program's run folder has them.
    const QByteArray aesKey = "7D3A8D6AFD8D2C0DBF5F42134ADCF75FF63490A1C942F5BF4AFE7B0A5EC4213B";
    // The AES record has 20 as its length, hex for 32 bytes, and each copy of aesKey has the
    // matching 64 digits. No default set is named in either list, so each page needs a pick before
    // it can authenticate.
    WriteSysConfig("[KeySet]\r\nKeySetInfo=VirtualCard-20-0-9C27E1B05DA83F6612C4E7093BD58A71-0|\r\n"
                   "[AESKeySet]\r\nKeySetInfo=VirtualCard-30-20-" +
                   aesKey + aesKey + aesKey +
                   "|\r\n[CardManager]\r\nAidSelectMode=0\r\nDefaultSDName=ISD\r\n"
                   "SDInfo=ISD-A000000003000000|\r\n[SecurityChannel]\r\n"
                   "SecurityChannelProtocl=4\r\nSecurityLevel=3\r\nSecurityLevel_SCP03=3\r\n");
    ConnectVirtualReader();
    CSCP02ViewDlg *page = Page02();
    page->KeySetCombo()->setCurrentIndex(0);
    page->OnCbnSelchangeKeySet();
    page->OnBnClickedAuthenticate();
    // Authenticate hands its work to the runner, so the result box has to be waited for before the
    // boxes are read.
    WaitIdle();
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Authentication Successful"));
    EXPECT_EQ(m_boxes.back().caption, QStringLiteral("Security Channel Authentication"));

    // Protocol 5 stands for SCP03. It is written straight to the store because the view with the
    // protocol radios isn't open here.
    ini::WriteString(ini::SysConfigPath(), "SecurityChannel", "SecurityChannelProtocl", "5");
    CSCP03ViewDlg *aes = Page03();
    aes->OnCbnSelchangeKeySet();
    aes->OnBnClickedAuthenticate();
    WaitIdle();
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Authentication Successful"));

    // Goes back to SCP02 before the wrong set is tried, as the store still names SCP03 from the
    // step before.
    ini::WriteString(ini::SysConfigPath(), "SecurityChannel", "SecurityChannelProtocl", "4");
    ini::WriteString(ini::SysConfigPath(), "KeySet", "KeySetInfo",
                     "Wrong-20-0-" + std::string(32, '5') + "-0|");
    // The store was changed behind the page, so its list has to be filled again; otherwise the
    // pick would act on the old VirtualCard entry.
    page->FillKeySetCombo();
    page->OnCbnSelchangeKeySet();
    EXPECT_EQ(Stored("KeySet", "DefaultKeySetName"), "Wrong");
    // The earlier successes are still in the list. Counting first makes sure that the box read
    // below comes from this attempt.
    const size_t before = m_boxes.size();
    page->OnBnClickedAuthenticate();
    WaitIdle();
    ASSERT_GT(m_boxes.size(), before);
    // Only success is ruled out; the wording of the failure is left open.
    EXPECT_NE(m_boxes.back().text, QStringLiteral("Authentication Successful"));
}

} // namespace
