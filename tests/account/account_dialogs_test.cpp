// The sign-up and user information dialogs offscreen, without a server: what they open with, what
// the boxes take, the checks that stop a press before anything is sent, the country choice, and
// the information form's "Modify" button and check-code controls.
#include "account_dialog_fixture.h"

#include "app/account/country_area_select_dlg.h"
#include "app/account/user_info_more_modify_dlg.h"
#include "app/account/user_sign_up_dlg.h"
#include "controls/hyper_link_static.h"
#include "controls/length_validator.h"
#include "server/messages/sign_in_state.h"
#include "server/wire/session_credential.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// The box's limit in UTF-8 bytes, or -1 when it has no LengthValidator or one that counts in
// another unit. The -1 makes the comparison with the expected limit fail instead of dereferencing
// null.
int ByteLimit(const QLineEdit *box)
{
    const auto *v = qobject_cast<const controls::LengthValidator *>(box->validator());
    if (v == nullptr || v->CountUnit() != controls::LengthValidator::Unit::Utf8Bytes)
        return -1;
    return v->MaxLength();
}

// Adds nothing to the fixture; it gives the sign-up tests a suite name of their own.
class SignUpDialog : public AccountDialogTest
{
};

TEST_F(SignUpDialog, OpensWithBoyCheckedAndBoxesLimitedToTheirFields)
{
    CUserSignUpDlg dlg;
    EXPECT_TRUE(dlg.BoyButton()->isChecked());
    EXPECT_FALSE(dlg.GirlButton()->isChecked());
    EXPECT_TRUE(dlg.CountryBox()->isReadOnly());
    EXPECT_EQ(dlg.CheckCodeButton()->text(), QStringLiteral("Get Check Code"));
    EXPECT_TRUE(dlg.CheckCodeButton()->isEnabled());
    // These limits are in bytes, so a name of two-byte characters holds at most 49 of them in its
    // 99 bytes. The box name is there for the trace.
    struct Case
    {
        const char *box;
        QLineEdit *edit;
        int bytes;
    };
    for (const Case &c : {Case{"name", dlg.NameBox(), 99}, Case{"email", dlg.EmailBox(), 99},
                          Case{"phone", dlg.PhoneBox(), 99}, Case{"company", dlg.CompanyBox(), 199},
                          Case{"address", dlg.AddressBox(), 199}}) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(ByteLimit(c.edit), c.bytes);
    }
    // The passwords are limited by the line edit's own maxLength, which counts characters, so
    // ByteLimit does not apply. Of the 26 letters typed, a to t remain.
    for (QLineEdit *password : {dlg.PasswordBox(), dlg.ConfirmationBox()}) {
        EXPECT_EQ(password->maxLength(), 20);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(password->text(), QStringLiteral("abcdefghijklmnopqrst"));
    }
    // Typed blanks are refused, and the code stops at eight characters.
    QTest::keyClicks(dlg.CheckCodeBox(), QStringLiteral("12 34\t5678 9"));
    // Without its blanks the typed text is 123456789, and the ninth digit no longer fits.
    EXPECT_EQ(dlg.CheckCodeBox()->text(), QStringLiteral("12345678"));
}

TEST_F(SignUpDialog, ARefusedFormShowsItsTextAndSendsNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(CUserSignUpDlg &)> fill;
        const char *text;
    };
    // A form with every required box filled. Most cases start from it and spoil one box, so the
    // text shown can be traced to that box.
    const auto full = [](CUserSignUpDlg &d) {
        FillSignUpForm(d, QStringLiteral("carol"), QStringLiteral("carol@example.org"),
                       QStringLiteral("123456"));
    };
    // The untouched form lacks nearly everything yet must give one box, about the name: the checks
    // stop at the first failure, and the name comes before the others.
    const Case cases[] = {
        {"empty", [](CUserSignUpDlg &) {}, "Please input your developer name"},
        {"no country",
         [&](CUserSignUpDlg &d) {
             full(d);
             // Read-only stops the user's typing, not clear(), so the country can be emptied from
             // here.
             d.CountryBox()->clear();
         },
         "Please select your country or area"},
        {"e-mail x",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.EmailBox()->setText("x");
         },
         "Email format incorrect"},
        {"e-mail begins with @",
         [&](CUserSignUpDlg &d) {
             full(d);
             // Has a domain but nothing before the @, which the plain "x" does not cover.
             d.EmailBox()->setText("@e.org");
         },
         "Email format incorrect"},
        {"no code",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.CheckCodeBox()->clear();
         },
         "Please input check code"},
        {"no company",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.CompanyBox()->clear();
         },
         "Please input your company name"},
        {"no address",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.AddressBox()->clear();
         },
         "Please input your contact address"},
        {"no password",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.PasswordBox()->clear();
         },
         "Please input your password"},
        {"no confirmation",
         [&](CUserSignUpDlg &d) {
             full(d);
             d.ConfirmationBox()->clear();
         },
         "Please input your password confirmation"},
        {"case differs",
         [&](CUserSignUpDlg &d) {
             full(d);
             // Differs from "Tr0ub4dor" in the first letter's case alone, so a comparison that
             // ignores case would let it through.
             d.ConfirmationBox()->setText("tr0ub4dor");
         },
         "Password confirmation incorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture collects boxes for the whole test, so they are cleared to leave one case's
        // box for the comparison. The popup steps are not cleared, which lets the check after the
        // loop cover all cases.
        m_boxes.clear();
        CUserSignUpDlg dlg(RecordingHooks());
        c.fill(dlg);
        EXPECT_FALSE(dlg.OnOK());
        EXPECT_EQ(m_boxes, (std::vector<Box>{{QString::fromUtf8(c.text), AppName()}}));
        // A refused press must not leave the dialog marked as busy.
        EXPECT_FALSE(dlg.IsWorking());
    }
    EXPECT_TRUE(PopupSteps().empty());
}

TEST_F(SignUpDialog, GetCheckCodeRefusesAMissingOrMalformedAddressWithoutCounting)
{
    // The empty address has a text of its own; "carol" lacks the @ and "carol@" lacks what follows
    // it.
    for (const auto &[email, text] :
         std::vector<std::pair<QString, QString>>{{"", "Please input email address"},
                                                  {"carol", "Email format incorrect"},
                                                  {"carol@", "Email format incorrect"}}) {
        SCOPED_TRACE(email.toStdString());
        m_boxes.clear();
        CUserSignUpDlg dlg(RecordingHooks());
        dlg.EmailBox()->setText(email);
        EXPECT_FALSE(dlg.OnGetCheckCode());
        EXPECT_EQ(m_boxes, (std::vector<Box>{{text, AppName()}}));
        // The button stays usable and the countdown does not start, so the user can correct the
        // address and press again at once.
        EXPECT_TRUE(dlg.CheckCodeButton()->isEnabled());
        EXPECT_FALSE(dlg.CountdownTimer()->isActive());
    }
    EXPECT_TRUE(PopupSteps().empty());
}

TEST_F(SignUpDialog, TheChosenRowGivesTheCountryTextAndSelectShowsThePickerBesideIt)
{
    CUserSignUpDlg dlg;
    // A narrow dialog in the corner leaves room for the picker to the right of the label. Without
    // that room the picker would be moved, and the exact position expected below would not hold.
    dlg.resize(400, dlg.height());
    dlg.move(0, 0);
    dlg.show();
    dlg.NameBox()->setText(QStringLiteral("typed"));
    QTest::mouseClick(dlg.SelectLabel(), Qt::LeftButton);
    EXPECT_FALSE(dlg.Picker()->isHidden());
    EXPECT_EQ(dlg.Picker()->pos(),
              dlg.SelectLabel()->mapToGlobal(dlg.SelectLabel()->rect().topRight()));
    // Opening the picker has already taken the typed name into the members, without OK being
    // pressed.
    EXPECT_EQ(dlg.Members().name, "typed");
    // Near the screen's right edge the popup is moved back onto the screen.
    dlg.Picker()->hide();
    const QRect screen = dlg.screen()->availableGeometry();
    // Puts the dialog against the right edge: on a screen from 0 to 799 a dialog 400 wide goes to
    // x = 399 and ends at 798, which leaves no room beside it.
    dlg.move(screen.right() - dlg.width(), 0);
    dlg.OnSelectClicked();
    EXPECT_TRUE(screen.contains(dlg.Picker()->frameGeometry()));
    struct Case
    {
        int row;
        const char *text;
    };
    // The cases share one dialog and their order matters: -1 means no row and must keep the choice
    // made just before it, so it expects the text of row 1 again.
    for (const Case &c : {Case{0, "Afghanistan,the Islamic Republic of Afghanistan"},
                          Case{1, "AlandIslands"}, Case{-1, "AlandIslands"}}) {
        SCOPED_TRACE(c.row);
        // Real rows go through the picker's list, as a user's choice would; -1 is handed to the
        // dialog directly.
        if (c.row >= 0) {
            dlg.Picker()->List()->setCurrentCell(c.row, 0);
            dlg.Picker()->TakeSelection();
        } else {
            dlg.OnCountrySelected(c.row);
        }
        EXPECT_EQ(dlg.CountryBox()->text(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(dlg.CountryRow(), 1);
    // The choice keeps what was typed meanwhile.
    EXPECT_EQ(dlg.NameBox()->text(), QStringLiteral("typed"));
}

// Runs the information dialog against a user record placed in the process-wide credential. That
// credential and the login state outlive a test, so SetUp saves both and TearDown puts them back;
// otherwise a later test would start with this suite's user.
class InfoDialog : public AccountDialogTest
{
protected:
    void SetUp() override
    {
        AccountDialogTest::SetUp();
        m_state = GetLoginState();
        m_credential = GetGlobalCredential();
    }
    void TearDown() override
    {
        SetLoginState(m_state);
        // Plain assignment restores every member. CopyFrom would leave the token flag and the data
        // to sign as the test left them, and would clear the token text.
        UpdateGlobalCredential([this](SessionCredential &c) { c = m_credential; });
        AccountDialogTest::TearDown();
    }
    // Makes "bob" the registered user without a server. Call it before constructing the dialog,
    // which takes its opening contents from this record. Sex 0 shows as boy and 1 as girl; code
    // "040" is row 14 of the country table.
    static void LogIn(const std::string &country = "040", uint32_t sex = 0)
    {
        UserRecord r;
        r.SetName("bob");
        r.SetSex(sex);
        r.SetCountry(country);
        r.SetPhone("4312345");
        r.SetEmail("bob@example.org");
        r.SetCompany("Velmor");
        r.SetAddress("1 Main Street");
        UpdateGlobalCredential([&](SessionCredential &c) { c.SetUserRecord(r); });
        // State 2 is the one in which the form shows the record; the tests below expect an empty
        // form for 0 and 1.
        SetLoginState(2);
    }

    int m_state = 0;
    SessionCredential m_credential;
};

TEST_F(InfoDialog, OpensWithTheStoredRecordModifyDisabledAndTheCodeHidden)
{
    // Sex 1 rather than the default, so that the girl button is seen to follow the record.
    LogIn("040", 1);
    CUserInforMoreModifyDlg dlg;
    EXPECT_EQ(dlg.NameBox()->text(), QStringLiteral("bob"));
    EXPECT_TRUE(dlg.NameBox()->isReadOnly());
    EXPECT_TRUE(dlg.GirlButton()->isChecked());
    EXPECT_FALSE(dlg.BoyButton()->isChecked());
    EXPECT_EQ(dlg.CountryBox()->text(), QStringLiteral("Austria,the Republic of Austria"));
    EXPECT_EQ(dlg.EmailBox()->text(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(dlg.PhoneBox()->text(), QStringLiteral("4312345"));
    EXPECT_EQ(dlg.CompanyBox()->text(), QStringLiteral("Velmor"));
    EXPECT_EQ(dlg.AddressBox()->text(), QStringLiteral("1 Main Street"));
    EXPECT_FALSE(dlg.ModifyButton()->isEnabled());
    // isHidden works here although the dialog is not shown. isVisible would be false for any child
    // of an unshown dialog and would prove nothing.
    EXPECT_TRUE(dlg.CheckCodeBox()->isHidden());
    EXPECT_TRUE(dlg.CheckCodeButton()->isHidden());
    EXPECT_EQ(dlg.Picker()->List()->currentRow(), 14);
    EXPECT_EQ(ByteLimit(dlg.EmailBox()), 99);
    EXPECT_EQ(ByteLimit(dlg.PhoneBox()), 99);
    EXPECT_EQ(ByteLimit(dlg.CompanyBox()), 199);
    EXPECT_EQ(ByteLimit(dlg.AddressBox()), 199);
}

TEST_F(InfoDialog, AStoredCodeNotInTheTableShowsUnKnowAndSelectsNoRow)
{
    // The form must open without a matching row, and the missing row must not count as a change
    // that enables "Modify".
    LogIn("999");
    CUserInforMoreModifyDlg dlg;
    EXPECT_EQ(dlg.CountryBox()->text(), QStringLiteral("UnKnow"));
    EXPECT_TRUE(dlg.Picker()->List()->selectedItems().isEmpty());
    EXPECT_FALSE(dlg.ModifyButton()->isEnabled());
}

TEST_F(InfoDialog, WithoutARegisteredUserTheFormIsEmptyAndNeitherSexChecked)
{
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        // LogIn stores a full record and the state is then lowered, so the empty form results from
        // the state and not from a missing record.
        LogIn();
        SetLoginState(state);
        CUserInforMoreModifyDlg dlg;
        for (QLineEdit *box : {dlg.NameBox(), dlg.CountryBox(), dlg.EmailBox(), dlg.PhoneBox(),
                               dlg.CompanyBox(), dlg.AddressBox()})
            EXPECT_TRUE(box->text().isEmpty());
        EXPECT_FALSE(dlg.BoyButton()->isChecked());
        EXPECT_FALSE(dlg.GirlButton()->isChecked());
        EXPECT_FALSE(dlg.ModifyButton()->isEnabled());
        // The button compares with the empty form here, so a single letter is enough to enable it.
        QTest::keyClicks(dlg.CompanyBox(), QStringLiteral("V"));
        EXPECT_TRUE(dlg.ModifyButton()->isEnabled());
    }
}

TEST_F(InfoDialog, ModifyFollowsEveryEditAgainstTheStoredRecord)
{
    struct Case
    {
        const char *name;
        std::function<void(CUserInforMoreModifyDlg &)> edit;
        bool enabled;
    };
    // The button depends on whether the contents differ from the record, not on whether something
    // was touched: edits that end at the stored values must leave it disabled.
    const Case cases[] = {
        {"phone typed", [](auto &d) { QTest::keyClicks(d.PhoneBox(), "9"); }, true},
        {"phone typed and erased",
         [](auto &d) {
             QTest::keyClicks(d.PhoneBox(), "9");
             // The 9 goes to the end of 4312345 and Backspace takes it off again, which restores
             // the stored number.
             QTest::keyClick(d.PhoneBox(), Qt::Key_Backspace);
         },
         false},
        {"company", [](auto &d) { QTest::keyClicks(d.CompanyBox(), "x"); }, true},
        {"address", [](auto &d) { d.AddressBox()->setText("2 Main Street"); }, true},
        {"girl", [](auto &d) { QTest::mouseClick(d.GirlButton(), Qt::LeftButton); }, true},
        {"girl then boy",
         [](auto &d) {
             QTest::mouseClick(d.GirlButton(), Qt::LeftButton);
             QTest::mouseClick(d.BoyButton(), Qt::LeftButton);
         },
         false},
        {"stored country again", [](auto &d) { d.OnCountrySelected(14); }, false},
        {"another country", [](auto &d) { d.OnCountrySelected(0); }, true},
        {"new e-mail", [](auto &d) { d.EmailBox()->setText("bob@example.net"); }, true},
        // A tab is dropped from the box at once, so the text is the stored one again.
        {"tab in the phone", [](auto &d) { d.PhoneBox()->setText("43123\t45"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is stored anew and a fresh dialog built, so no edit carries over to the next
        // case.
        LogIn();
        CUserInforMoreModifyDlg dlg;
        dlg.show();
        c.edit(dlg);
        EXPECT_EQ(dlg.ModifyButton()->isEnabled(), c.enabled);
    }
}

TEST_F(InfoDialog, ANewAddressShowsTheCodeControlsTheStoredOneHidesThem)
{
    LogIn();
    CUserInforMoreModifyDlg dlg;
    struct Step
    {
        const char *email;
        bool shown;
    };
    // An address not in e-mail form leaves the controls as they were.
    for (const Step &s :
         {Step{"bob@example.ne", true}, Step{"bob@", true}, Step{"bob@example.org", false},
          Step{"bob", false}, Step{"b@e", true}, Step{"bob@example.org", false}}) {
        SCOPED_TRACE(s.email);
        dlg.EmailBox()->setText(QString::fromUtf8(s.email));
        EXPECT_EQ(!dlg.CheckCodeBox()->isHidden(), s.shown);
        EXPECT_EQ(!dlg.CheckCodeButton()->isHidden(), s.shown);
        // The member must agree with what is on screen, since a code that is required but hidden
        // could not be entered.
        EXPECT_EQ(dlg.Members().codeRequired, s.shown);
    }
    // Blanks in a pasted code vanish from the box.
    dlg.EmailBox()->setText(QStringLiteral("bob@example.net"));
    dlg.CheckCodeBox()->setText(QStringLiteral(" 12 3456"));
    dlg.UpdateModifyButton();
    EXPECT_EQ(dlg.CheckCodeBox()->text(), QStringLiteral("123456"));
}

TEST_F(InfoDialog, TheCountryRowAndTheEmailBoxKeepTheirPlaceWhetherTheCodeControlsShowOrNot)
{
    LogIn();
    CUserInforMoreModifyDlg dlg;
    dlg.show();
    // Lets the layout settle before the places are recorded. The address is still the stored one,
    // so they are the places with the code controls hidden.
    QCoreApplication::processEvents();
    QWidget *const still[] = {dlg.CountryBox(), dlg.SelectLabel(), dlg.EmailBox()};
    std::vector<QRect> places;
    for (QWidget *widget : still)
        places.push_back(widget->geometry());
    // Goes from shown to hidden to shown again. The last address must be a new one, because the
    // position checks after the loop need the code controls laid out.
    for (const char *email : {"bob@example.net", "bob@example.org", "b@e"}) {
        SCOPED_TRACE(email);
        dlg.EmailBox()->setText(QString::fromLatin1(email));
        // Without this the geometry read below could date from before the controls changed, and a
        // shift would go unnoticed.
        QCoreApplication::processEvents();
        const bool shown = dlg.Members().codeRequired;
        // The dialog is shown in this test, so isVisible tells what the user really sees.
        EXPECT_EQ(dlg.CheckCodeBox()->isVisible(), shown);
        EXPECT_EQ(dlg.CheckCodeButton()->isVisible(), shown);
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(still[i]->geometry(), places[i]) << still[i]->metaObject()->className();
    }
    // Shown, the code controls lie between the e-mail box and the dialog's right edge.
    EXPECT_GT(dlg.CheckCodeBox()->x(), dlg.EmailBox()->geometry().right());
    EXPECT_GT(dlg.CheckCodeButton()->x(), dlg.CheckCodeBox()->geometry().right());
}

TEST_F(InfoDialog, ModifyRefusesAFormThatFailsItsChecks)
{
    struct Case
    {
        const char *name;
        std::function<void(CUserInforMoreModifyDlg &)> edit;
        const char *text;
    };
    // The texts differ from the sign-up form's even for the same mistake: an empty company is
    // "Company name incorrect" here and "Please input your company name" there.
    const Case cases[] = {
        {"phone 1234", [](auto &d) { d.PhoneBox()->setText("1234"); }, "Phone number incorrect"},
        {"no company", [](auto &d) { d.CompanyBox()->clear(); }, "Company name incorrect"},
        {"no address", [](auto &d) { d.AddressBox()->clear(); }, "Address incorrect"},
        {"bad e-mail", [](auto &d) { d.EmailBox()->setText("bob@"); }, "Email format incorrect"},
        {"new e-mail without code", [](auto &d) { d.EmailBox()->setText("bob@example.net"); },
         "Please input check code"},
        {"new then invalid e-mail",
         [](auto &d) {
             // The first address calls for a check code and none is entered. The second is
             // malformed, and its message must win, so the e-mail form is checked before the code.
             d.EmailBox()->setText("bob@example.net");
             d.EmailBox()->setText("bob.example.net@");
         },
         "Email format incorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        LogIn();
        CUserInforMoreModifyDlg dlg(RecordingHooks());
        c.edit(dlg);
        // Called directly rather than through a click, so the refusal comes from the checks and
        // not from a disabled button.
        EXPECT_FALSE(dlg.OnModify());
        EXPECT_EQ(m_boxes, (std::vector<Box>{{QString::fromUtf8(c.text), AppName()}}));
    }
    // No busy popup appeared in any of the cases, so each press was stopped before the work began.
    EXPECT_TRUE(PopupSteps().empty());
}

} // namespace
