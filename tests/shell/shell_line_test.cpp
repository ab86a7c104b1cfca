// ExecuteLine without a card: the tokenizer's edge cases, every command's format checks and
// messages, the refusals of sizes and non-hex values, and the values a refused line keeps.
#include "shell_test_support.h"

#include "engine/operations/engine_globals.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/settings/system_settings.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace shelltest;

namespace {

// Runs command lines through the shell with no card reader and checks what comes back: a result
// code, an action, an APDU and a message. One table holds a row per line, and a parameterized test
// gives each row its own shell, so no row sees values left by another. A second group of tests
// keeps one shell across several lines, because it looks at what a line leaves behind, such as the
// security level or the key sets. Both rest on a fixture that sets up the engine's globals and the
// log capture before a test body and takes them down after it. The last test checks the echo text
// and needs no fixture.
struct LineCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made only of
    // letters, digits or underscores; GoogleTest rejects the suite otherwise.
    const char *name;
    // Quotes matter here: '' still counts as a token, so "/send '' -t wrap" is refused for its
    // APDU and not for its format. In "/select 'A0 00 00 00 03' don't" the lone apostrophe stays
    // inside the last word, while a line whose quotes cannot be closed at all gives result 1.
    const char *line; // "<unit*n>" stands for unit repeated n times
    // The table expects 0 for an accepted line and 2 for a wrong option or argument. It expects 1
    // for a line that is empty, too long or left with an open quote, and also for several
    // malformed set-key arguments. An unknown command, or a well-formed one that then fails, gives
    // 3, as with a load file that does not exist.
    uint32_t result;
    // A row with a non-zero result has None here. A row with result 0 names what the caller has to
    // do next, or Done where the shell has already finished the work, as for set-key.
    ShellAction action;
    // Hex text compared with case, because the shell passes the digits on as typed: "/select 3f00
    // -t fid" gives 00A40000023f00. It is empty unless the action is SendApdu, and it may hold a
    // repeated unit like the line above.
    const char *apdu;
    // The whole message, compared exactly and empty on success. It shows which check refused the
    // line, so a row also fixes the order of checks when its line breaks more than one rule.
    // Repeated units are expanded here too.
    const char *error;
};

// Copies the text before each run, then the unit n times, and goes on with what follows the run.
// "00A40400FF<A0*255>" becomes the ten header digits and 510 more. Text without a run comes back
// unchanged, so the test can pass every line, APDU and message through here.
std::string Expand(const char *text)
{
    // Group 1 is the unit and group 2 the count. The unit cannot contain '*', '<' or '>', so a
    // match never reaches across two runs such as "<0*400> -iop <0*120>". Being static, the
    // pattern is compiled once and not for each of the many calls.
    static const std::regex run("<([^*<>]+)\\*([0-9]+)>");
    std::string out;
    std::string rest = text;
    std::smatch m;
    // The match results hold iterators into rest, so rest must stay as it is until the last use of
    // m in the loop body.
    while (std::regex_search(rest, m, run)) {
        out += m.prefix();
        // A count of 0 would drop the unit. The count is converted with stoi, so it has to fit an
        // int.
        for (int i = 0; i < std::stoi(m[2]); ++i)
            out += m[1];
        // The suffix is first converted to a temporary string and only then moved into rest, so it
        // is read before the characters it points at are replaced. Each pass shortens rest by at
        // least the run, which ends the loop.
        rest = m.suffix();
    }
    return out + rest;
}

// The engine's global objects without a reader, and a capture of the log.
class NoCardTest : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test body, so each table row starts with new globals and
    // an empty capture of its own.
    void SetUp() override
    {
        // Comes before the globals are created, so that anything logged while they are set up
        // already goes to the capture.
        m_log = LogCapture::Install();
        CreateEngineGlobals();
    }
    // Undoes SetUp in reverse order, also after a failed assertion in the test body.
    void TearDown() override
    {
        // The globals go first, while the log sink is still installed, so their last messages
        // still have somewhere to go.
        DeleteEngineGlobals();
        // The sink is process-wide, so it has to be cleared here; otherwise this test's capture
        // would go on receiving the log of whatever runs next.
        SetLogSink(nullptr);
    }
    // Shared so that the test body can read the capture while it serves as the sink. The fixture
    // is destroyed after TearDown, so this reference outlives the capture's use as the sink.
    std::shared_ptr<LogCapture> m_log;
};

// Takes WithParamInterface and not TestWithParam, because NoCardTest already derives from
// ::testing::Test and TestWithParam would bring in a second copy of that base.
class ShellLineTest : public NoCardTest, public ::testing::WithParamInterface<LineCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LineCase. Without it a failure would print the raw bytes of the struct, which are mostly
// pointers.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

// Limits come in pairs where possible: 522 digits are 261 bytes and pass, 524 are 262 and do not.
// "/send " and 1018 zeros make 1024 characters, one over the limit. The message for 1000 x is
// itself cut at 1023 characters: 32 of opening text and 991 x, without the closing quote. An -isp
// of 200 bytes and an -iop of 60 are each short enough, but their sum of 260 is refused at -iop.
// Key set versions 1 and 12 must count as different, so a comparison of the first digit would not
// do.
const LineCase kCases[] = {
    LineCase{"CommandInAnyCase", "ClEaR", 0, ShellAction::ClearLog, "", ""},
    LineCase{"EmptyLine", "", 1, ShellAction::None, "", "quorshell : This command incorrect"},
    LineCase{"BlanksOnly", "   ", 1, ShellAction::None, "", "quorshell : This command incorrect"},
    LineCase{"UnknownCommandInItsCase", "FroB -x", 3, ShellAction::None, "",
             "quorshell : No such command -- 'FroB'"},
    LineCase{"OptionInAnotherCaseIsNotTheOption", "/send -T wrap 00A4040000", 2, ShellAction::None,
             "", "quorshell : '/Send', The APDU must be '0'~'F'"},
    LineCase{"QuoteRetryDropsTheFailedTokens", "/select \"A000 x'y 0003\"", 2, ShellAction::None,
             "", "quorshell : '/Select', The AID must be '0'~'F'"},
    LineCase{"UnclosedQuoteEverywhere", "/select 'A0 \"00 x", 1, ShellAction::None, "",
             "quorshell : This command incorrect"},
    LineCase{"EmptyQuotedTokenCounts", "/send '' -t wrap", 2, ShellAction::None, "",
             "quorshell : '/Send', The APDU must be '0'~'F'"},
    LineCase{"ApostropheInTheLastWord", "/select 'A0 00 00 00 03' don't", 2, ShellAction::None, "",
             "quorshell : '/Select',cmd format incorrect,2 count param,but '-t' not exist or "
             "position incorrect"},
    LineCase{"LongerThan1023Characters", "/send <0*1018>", 1, ShellAction::None, "",
             "quorshell : The command line is longer than 1023 characters"},
    LineCase{"UnknownCommandOf1000Characters", "<x*1000>", 3, ShellAction::None, "",
             "quorshell : No such command -- '<x*991>"},
    LineCase{"Clear", "clear", 0, ShellAction::ClearLog, "", ""},
    LineCase{"ClearWithAToken", "clear x", 2, ShellAction::None, "",
             "quorshell : 'Clear', This command can not any param"},
    LineCase{"Atr", "/atr", 0, ShellAction::ConnectReader, "", ""},
    LineCase{"AtrWithAToken", "/ATR now", 2, ShellAction::None, "",
             "quorshell : '/atr', This command can not any param"},
    LineCase{"Select", "select", 0, ShellAction::SendApdu, "00A4040000", ""},
    LineCase{"SelectWithAToken", "select x", 2, ShellAction::None, "",
             "quorshell : 'Select', Select cmd format incorrect"},
    LineCase{"SelectFiveByteAid", "/select A000000003", 0, ShellAction::SendApdu,
             "00A4040005A000000003", ""},
    LineCase{"SelectFid", "/select -t fid 3F00", 0, ShellAction::SendApdu, "00A40000023F00", ""},
    LineCase{"SelectFidAfterTheId", "/select 3f00 -t fid", 0, ShellAction::SendApdu,
             "00A40000023f00", ""},
    LineCase{"SelectTypeAid", "/select -t aid A000000003", 0, ShellAction::SendApdu,
             "00A4040005A000000003", ""},
    LineCase{"SelectCardManager", "/select -t cm", 0, ShellAction::SendApdu, "00A4040000", ""},
    LineCase{"SelectQuotedAidWithBlanks", "/select 'A0 00 00 00 03'", 0, ShellAction::SendApdu,
             "00A4040005A000000003", ""},
    LineCase{"SelectCardManagerWithAnAid", "/select -t cm A000000003", 2, ShellAction::None, "",
             "quorshell : '/Select',cmd format incorrect,'-t' param incorrect"},
    LineCase{"SelectThreeTokensWithoutT", "/select -x cm", 2, ShellAction::None, "",
             "quorshell : '/Select',cmd format incorrect,2 count param,but '-t' not exist or "
             "position incorrect"},
    LineCase{
        "SelectThreeTokensNotCm", "/select -t aid", 2, ShellAction::None, "",
        "quorshell : '/Select',cmd format incorrect,2 count param,but '-t' param data incorrect"},
    LineCase{"SelectFourTokensWithoutT", "/select a b c", 2, ShellAction::None, "",
             "quorshell : '/Select',cmd format incorrect,'-t' not exist"},
    LineCase{"SelectNoArgument", "/select", 2, ShellAction::None, "",
             "quorshell : '/Select',cmd format incorrect"},
    LineCase{"SelectEmptyId", "/select '' -t aid", 2, ShellAction::None, "",
             "quorshell : '/Select', Not contain AID"},
    LineCase{"SelectOddId", "/select A00", 2, ShellAction::None, "",
             "quorshell : '/Select', The length of AID must be a even number"},
    LineCase{"SelectIdOver255Bytes", "/select <A0*256>", 2, ShellAction::None, "",
             "quorshell : '/Select', The length of AID must not exceed 255 bytes"},
    LineCase{"SelectId255Bytes", "/select <A0*255>", 0, ShellAction::SendApdu, "00A40400FF<A0*255>",
             ""},
    LineCase{"Send", "/send 00a4040000", 0, ShellAction::SendApdu, "00a4040000", ""},
    LineCase{"SendSpacedApdu", "/send '00 A4 04 00 00'", 2, ShellAction::None, "",
             "quorshell : '/Send', The APDU must be '0'~'F'"},
    LineCase{"SendThreeTokens", "/send 00A4040000 -t", 2, ShellAction::None, "",
             "quorshell : '/Send', /Send cmd format incorrect"},
    LineCase{"SendFourTokensNoT", "/send 00A4040000 x y", 0, ShellAction::SendApdu, "00A4040000",
             ""},
    LineCase{"SendOtherT", "/send -t foo 00A4040000", 2, ShellAction::None, "",
             "quorshell : '/Send', /Send cmd format incorrect,'-t' param data not exist or format "
             "incorrect"},
    LineCase{"SendWrapAtStateZero", "/send -t wrap 80F28000024F00", 2, ShellAction::None, "",
             "quorshell : '/Send', The state of Security Channel not satisfied to 'wrap'"},
    LineCase{"SendWrapAfterTheApdu", "/send 80F28000024F00 -t wrap", 2, ShellAction::None, "",
             "quorshell : '/Send', The state of Security Channel not satisfied to 'wrap'"},
    LineCase{"SendOdd", "/send 00A", 2, ShellAction::None, "",
             "quorshell : '/Send', The length of APDU must be a even number"},
    LineCase{"SendOver261Bytes", "/send <0*524>", 2, ShellAction::None, "",
             "quorshell : '/Send', The length of APDU must not exceed 261 bytes"},
    LineCase{"Send261Bytes", "/send <0*522>", 0, ShellAction::SendApdu, "<0*522>", ""},
    LineCase{"InitUpdateSingleNonDecimal", "init-update -scp", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,The default '-kcv' param data must be "
             "a decimal Number"},
    LineCase{"InitUpdateSingle128", "init-update 128", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,The default '-kcv' param data must in "
             "the range 0 ~ 127,set '00' in case of key set version is 'FF'"},
    LineCase{"InitUpdateKcvMissing", "init-update -scp 02 -kcv", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,'-kcv' param data not exist or format "
             "incorrect"},
    LineCase{"InitUpdateKcvNotDecimal", "init-update -kcv -1 -scp 02", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,'-kcv' param data must be a decimal "
             "Number"},
    LineCase{"InitUpdateKcv200", "init-update -kcv 200 -scp 02", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,'-kcv' param data must in the range 0 "
             "~ 127,set '00' in case of key set version is 'FF'"},
    LineCase{"InitUpdateScpMissing", "init-update -kcv 1 -scp", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,'-scp' param data not exist or format "
             "incorrect"},
    LineCase{"InitUpdateScpOther", "init-update -kcv 1 -scp 04", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,the protocol for '-scp' param data "
             "specify not support"},
    LineCase{"InitUpdateSdAidMissing", "init-update -kcv 1 -sdaid", 2, ShellAction::None, "",
             "quorshell : 'Init-update', Select cmd format incorrect,'-sdaid' param data not exist "
             "or format incorrect"},
    LineCase{"InitUpdateSdAidShort", "init-update -kcv 1 -sdaid A0000000", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,'-sdaid' param data SD AID incorrect"},
    LineCase{"InitUpdateSdAidNotHex", "init-update -kcv 1 -sdaid A0000000ZZ", 2, ShellAction::None,
             "",
             "quorshell : 'Init-update',cmd format incorrect,'-sdaid' param data SD AID incorrect"},
    LineCase{"InitUpdateSdAid17Bytes",
             "init-update -kcv 1 -sdaid A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0", 2, ShellAction::None,
             "",
             "quorshell : 'Init-update',cmd format incorrect,'-sdaid' param data SD AID incorrect"},
    LineCase{"InitUpdateScp03WithoutSdAid", "init-update -kcv 1 -scp 03", 2, ShellAction::None, "",
             "quorshell : 'Init-update',cmd format incorrect,when 'SCP03' must have SD AID specify "
             "by '-sdaid' param data"},
    LineCase{"ExtAuthLevelMissing", "ext-auth -sl", 2, ShellAction::None, "",
             "quorshell : 'Ext-Auth',cmd format incorrect,'-sl' param data not exist or format "
             "incorrect"},
    LineCase{"ExtAuthLevelOther", "ext-auth -sl mac", 2, ShellAction::None, "",
             "quorshell : 'Ext-Auth',cmd format incorrect,the protocol for '-sl' param data "
             "specify not support"},
    LineCase{"ExtAuthWithoutInitUpdate", "ext-auth -sl cmac", 3, ShellAction::None, "",
             "Security Channel State not initialize,can't execute authentication"},
    LineCase{
        "AuthTMissing", "auth -t", 2, ShellAction::None, "",
        "quorshell : 'Auth',cmd format incorrect,'-t' param data not exist or format incorrect"},
    LineCase{"AuthTOther", "auth -t sd", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,'-t' param data incorrect"},
    LineCase{
        "AuthKcvMissing", "auth -t cm -kcv", 2, ShellAction::None, "",
        "quorshell : 'Auth',cmd format incorrect,'-kcv' param data not exist or format incorrect"},
    LineCase{"AuthKcvNotDecimal", "auth -kcv 0x1", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,'-kcv' param data must be a decimal Number"},
    LineCase{"AuthKcv128", "auth -kcv 128", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,'-kcv' param data must in the range 0 ~ "
             "127,set '00' in case of key set version is 'FF'"},
    LineCase{
        "AuthLevelMissing", "auth -sl", 2, ShellAction::None, "",
        "quorshell : 'Auth',cmd format incorrect,'-sl' param data not exist or format incorrect"},
    LineCase{"AuthLevelOther", "auth -sl CMAC", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,the protocol for '-sl' param data specify "
             "not support"},
    LineCase{
        "AuthScpMissing", "auth -scp", 2, ShellAction::None, "",
        "quorshell : 'Auth',cmd format incorrect,'-scp' param data not exist or format incorrect"},
    LineCase{"AuthScpOther", "auth -scp 01", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,the protocol for '-scp' param data specify "
             "not support"},
    LineCase{"AuthSdAidMissing", "auth -sdaid", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,'-sdaid' param data not exist or format "
             "incorrect"},
    LineCase{"AuthSdAidOdd", "auth -sdaid A00000000", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,'-sdaid' param data SD AID incorrect"},
    LineCase{"AuthNcmScp03WithoutSdAid", "auth -t ncm -scp 03", 2, ShellAction::None, "",
             "quorshell : 'Auth',cmd format incorrect,when 'SCP03' and not auto select Card "
             "Manager must have SD AID specify by '-sdaid' param data"},
    LineCase{"LoadWithoutPath", "load -delete y", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-path' not exist"},
    LineCase{"LoadPathMissing", "load -path", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-path' param data (ELF Path) not exist or "
             "format incorrect"},
    LineCase{
        "LoadPathEmpty", "load -path '' -delete y", 2, ShellAction::None, "",
        "quorshell : 'Load',cmd format incorrect,'-path' param data (ELF Path) format incorrect"},
    LineCase{"LoadLpMissing", "load -path x.cap -lp", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-lp' param data (Load Param) not exist or "
             "format incorrect"},
    LineCase{
        "LoadLpOdd", "load -path x.cap -lp EF0", 2, ShellAction::None, "",
        "quorshell : 'Load',cmd format incorrect,'-lp' param data (Load Param) format incorrect"},
    LineCase{
        "LoadLpNotHex", "load -path x.cap -lp EFGG", 2, ShellAction::None, "",
        "quorshell : 'Load',cmd format incorrect,'-lp' param data (Load Param) format incorrect"},
    LineCase{
        "LoadLpOver255Bytes", "load -path x.cap -lp <0*512>", 2, ShellAction::None, "",
        "quorshell : 'Load',cmd format incorrect,'-lp' param data (Load Param) format incorrect"},
    LineCase{"LoadSdAidMissing", "load -path x.cap -sdaid", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-sdaid' param data not exist or format "
             "incorrect"},
    LineCase{"LoadSdAidShort", "load -path x.cap -sdaid A000", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-sdaid' param data format incorrect"},
    LineCase{"LoadSdAidNotHex", "load -path x.cap -sdaid A00000000X", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-sdaid' param data format incorrect"},
    LineCase{"LoadDeleteMissing", "load -path x.cap -delete", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-delete' param data not exist or format "
             "incorrect"},
    LineCase{"LoadDeleteOther", "load -path x.cap -delete Y", 2, ShellAction::None, "",
             "quorshell : 'Load',cmd format incorrect,'-delete' param data format incorrect"},
    LineCase{"LoadFileMissing", "load -path /nonexistent/x.cap", 3, ShellAction::None, "",
             "Parse ELF failed(1)"},
    LineCase{"InstallIspMissing",
             "install -efaid A000000001 -emaid A000000002 -appaid A000000003 -isp", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-isp' param data (Install Param) not "
             "exist or format incorrect"},
    LineCase{"InstallIspOdd",
             "install -isp 123 -efaid A000000001 -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-isp' param data (Install Param) format "
             "incorrect"},
    LineCase{"InstallIopNotHex",
             "install -iop C9XX -efaid A000000001 -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-iop' param data (Install Param) format "
             "incorrect"},
    LineCase{"InstallPrivilegeOfFour",
             "install -privilege 0000 -efaid A000000001 -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-privilege' param data (Install Param) "
             "format incorrect"},
    LineCase{"InstallPrivilegeNotHex",
             "install -privilege GG -efaid A000000001 -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-privilege' param data (Install Param) "
             "format incorrect"},
    LineCase{"InstallTokenOver255Bytes",
             "install -token <0*512> -efaid A000000001 -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-token' param data (Install Param) "
             "format incorrect"},
    LineCase{
        "InstallParametersOver255Bytes",
        "install -isp <0*400> -iop <0*120> -efaid A000000001 -emaid A000000002 -appaid A000000003",
        2, ShellAction::None, "",
        "quorshell : 'Install',cmd format incorrect,'-iop' param data (Install Param) format "
        "incorrect"},
    LineCase{"InstallWithoutEfaid", "install -emaid A000000002 -appaid A000000003", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-efaid' param not exist"},
    LineCase{"InstallEmaidMissing", "install -efaid A000000001 -appaid A000000003 -emaid", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-emaid' param data not exist or format "
             "incorrect"},
    LineCase{"InstallAppaidShort", "install -efaid A000000001 -emaid A000000002 -appaid A0000000",
             2, ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-appaid' param data format incorrect"},
    LineCase{
        "InstallAppaid17Bytes",
        "install -efaid A000000001 -emaid A000000002 -appaid A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0", 2,
        ShellAction::None, "",
        "quorshell : 'Install',cmd format incorrect,'-appaid' param data format incorrect"},
    LineCase{"InstallSdAidNotHex",
             "install -efaid A000000001 -emaid A000000002 -appaid A000000003 -sdaid A0000000QQ", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-sdaid' param data format incorrect"},
    LineCase{"InstallDeleteOther",
             "install -efaid A000000001 -emaid A000000002 -appaid A000000003 -delete yes", 2,
             ShellAction::None, "",
             "quorshell : 'Install',cmd format incorrect,'-delete' param data format incorrect"},
    LineCase{"DeleteWithoutT", "delete -aid A000000003", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-t' param not exist"},
    LineCase{
        "DeleteTMissing", "delete -aid A000000003 -t", 2, ShellAction::None, "",
        "quorshell : 'Delete',cmd format incorrect,'-t' param data not exist or format incorrect"},
    LineCase{"DeleteTOther", "delete -t app -aid A000000003", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-t' param data format incorrect"},
    LineCase{"DeleteWithoutAid", "delete -t aid", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-aid' param not exist"},
    LineCase{"DeleteAidMissing", "delete -t aid -aid", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-aid' param data not exist or format "
             "incorrect"},
    LineCase{"DeleteAidOdd", "delete -t aid -aid A00000000", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-aid' param data format incorrect"},
    LineCase{"DeleteAidNotHex", "delete -t aid -aid A0000000XY", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-aid' param data format incorrect"},
    LineCase{"DeleteDelrelateMissing", "delete -t aid -aid A000000003 -delrelate", 2,
             ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-delrelate' param data not exist or "
             "format incorrect"},
    LineCase{"DeleteDelrelateOther", "delete -t aid -aid A000000003 -delrelate 1", 2,
             ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-delrelate' param data format incorrect"},
    LineCase{"DeleteKeyWithoutKcv", "delete -t key -kid 1", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-kcv' param not exist"},
    LineCase{"DeleteKeyWithoutKid", "delete -t key -kcv 1", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-kid' param not exist"},
    LineCase{"DeleteKeyKidMissing", "delete -t key -kcv 1 -kid", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-kid' param data not exist or format "
             "incorrect"},
    LineCase{
        "DeleteKeyKcvNotDecimal", "delete -t key -kcv 1a -kid 1", 2, ShellAction::None, "",
        "quorshell : 'Delete',cmd format incorrect,'-kcv' param data must be a decimal Number"},
    LineCase{"DeleteKeyKcv128BeforeKid", "delete -t key -kcv 128", 2, ShellAction::None, "",
             "quorshell : 'Delete',cmd format incorrect,'-kcv' param data must in the range 0 ~ "
             "127,set '00' in case of key set version is 'FF'"},
    LineCase{"SetKeyTwoKeys",
             "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
             "1/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
             2, ShellAction::None, "",
             "quorshell : 'set-key',cmd format incorrect,param data cnt must be 4"},
    LineCase{"SetKeyFourKeys", "set-key a a a a", 2, ShellAction::None, "",
             "quorshell : 'set-key',cmd format incorrect,param data cnt must be 4"},
    LineCase{
        "SetKeyVersionsDifferFirst",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "2/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF 3/3/x",
        2, ShellAction::None, "",
        "quorshell : 'set-key',cmd format incorrect,the key set version of every one must same"},
    LineCase{"SetKeyThreePieces",
             "set-key 1/1/DES-ECB 1/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
             "1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
             1, ShellAction::None, "",
             "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA"},
    LineCase{
        "SetKeyTypesDiffer",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "1/2/AES-ECB/0123456789ABCDEF0123456789ABCDEF 1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
        1, ShellAction::None, "",
        "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The 'TYPE' of every one "
        "must same"},
    LineCase{
        "SetKeySetsDiffer",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "12/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
        2, ShellAction::None, "",
        "quorshell : 'set-key',cmd format incorrect,the key set version of every one must same"},
    LineCase{
        "SetKeySetNotDecimal",
        "set-key x/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "x/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF x/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
        2, ShellAction::None, "",
        "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,ID param data must be a "
        "decimal Number"},
    LineCase{"SetKeySet128",
             "set-key 128/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
             "128/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
             "128/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
             2, ShellAction::None, "",
             "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,ID param data must "
             "in the range 0 ~ 127,set '00' in case of key set version is 'FF'"},
    LineCase{"SetKeyDataLengthsDiffer",
             "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
             "1/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF00 "
             "1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
             1, ShellAction::None, "",
             "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The length of "
             "'DATA' of every one must same"},
    LineCase{
        "SetKeyDesNot16Bytes",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCD "
        "1/2/DES-ECB/0123456789ABCDEF0123456789ABCD 1/3/DES-ECB/0123456789ABCDEF0123456789ABCD",
        1, ShellAction::None, "",
        "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,When 'TYPE' is "
        "'DES-ECB' the length of 'DATA' must be 16 bytes"},
    LineCase{"SetKeyAes20Bytes",
             "set-key 1/1/AES-ECB/0123456789ABCDEF0123456789ABCDEF00000000 "
             "1/2/AES-ECB/0123456789ABCDEF0123456789ABCDEF00000000 "
             "1/3/AES-ECB/0123456789ABCDEF0123456789ABCDEF00000000",
             1, ShellAction::None, "",
             "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,When 'TYPE' is "
             "'AES-ECB' the length of 'DATA' must be 16 bytes or 24 bytes or 32 bytes"},
    LineCase{"SetKeyOtherType",
             "set-key 1/1/RSA/0123456789ABCDEF0123456789ABCDEF "
             "1/2/RSA/0123456789ABCDEF0123456789ABCDEF 1/3/RSA/0123456789ABCDEF0123456789ABCDEF",
             1, ShellAction::None, "",
             "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA,The 'TYPE' must be "
             "'DES-ECB' or 'AES-ECB'"},
    LineCase{
        "SetKeyDataNotHex",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEG "
        "1/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF 1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
        1, ShellAction::None, "",
        "quorshell : 'set-key',Malformed key - expecting: SET/ID/TYPE/DATA"},
    LineCase{
        "SetKeyDes",
        "set-key 1/1/DES-ECB/0123456789ABCDEF0123456789ABCDEF "
        "1/2/DES-ECB/0123456789ABCDEF0123456789ABCDEF 1/3/DES-ECB/0123456789ABCDEF0123456789ABCDEF",
        0, ShellAction::Done, "", ""},
};

// Checks everything one line returns, not just its code, so a refusal for the wrong reason fails
// as well. The checks are EXPECT, which lets one run show all the differences of a row.
TEST_P(ShellLineTest, ResultActionApduAndMessage)
{
    const LineCase &c = GetParam();
    // A new shell for each row matters for rows that rely on the starting state:
    // SendWrapAtStateZero needs a channel that is not open, and InitUpdateScp03WithoutSdAid needs
    // an SD AID that no earlier line has stored.
    CardCommandShell shell;
    const LineResult r = Execute(shell, Expand(c.line));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.action, c.action);
    // An APDU is expected only with SendApdu, so for the other actions this also proves that
    // nothing was left in the field.
    EXPECT_EQ(r.apdu, Expand(c.apdu));
    // Ties the count to the action: exactly 1 when the line yields an APDU, and 0 for refusals and
    // for accepted lines such as clear or set-key. The suffix u keeps both sides of the comparison
    // unsigned.
    EXPECT_EQ(r.count, r.action == ShellAction::SendApdu ? 1u : 0u);
    // For an accepted line the expected text is empty, so a stray message on success fails the
    // row.
    EXPECT_EQ(r.error, Expand(c.error));
    // Nothing is sent for a refused line.
    EXPECT_EQ(m_log->Console().find(" ==> "), std::string::npos) << m_log->Console();
}

// ValuesIn copies the rows, which is cheap and sound because their pointers refer to string
// literals. The lambda replaces the default index with the row's name, so a single row can be
// chosen with a filter such as Table/ShellLineTest.ResultActionApduAndMessage/SelectFid.
INSTANTIATE_TEST_SUITE_P(Table, ShellLineTest, ::testing::ValuesIn(kCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Keeps one shell for the whole test, so a later line sees what earlier ones stored, and adds a
// host that counts how often the console is shown. Each TEST_F still gets its own fixture, so
// nothing carries over from one test to the next.
class ShellStateTest : public NoCardTest
{
protected:
    // Overrides the base version, so it has to call it; GoogleTest would otherwise run only this
    // one and leave out the log capture and the engine globals.
    void SetUp() override
    {
        NoCardTest::SetUp();
        // The host is installed for the whole process, which is why the shell does not receive it
        // as an argument and why TearDown has to take it out again.
        SetShellHost(m_host);
    }
    // Reverse order of SetUp: the host is detached while the engine globals still exist, and the
    // base class finishes.
    void TearDown() override
    {
        // Keeps a later test from reporting to this fixture's recorder.
        SetShellHost(nullptr);
        NoCardTest::TearDown();
    }
    // Created together with the fixture, so it is ready when SetUp installs it. The test keeps
    // this reference to read the counter.
    std::shared_ptr<RecordingHost> m_host = std::make_shared<RecordingHost>();
    // A member is constructed before SetUp runs and destroyed after TearDown. The shell's
    // constructor and destructor therefore run here without the engine globals, unlike the shell
    // in the table test, which is built inside the test body. A change that makes the constructor
    // need the globals would break these tests.
    CardCommandShell m_shell;
};

// Options are handled from left to right and stored as they are read, and a refusal does not undo
// them. The test pins this down, because a later line on the same shell can depend on the kept
// values.
TEST_F(ShellStateTest, ARefusedLineKeepsTheValuesStoredBeforeItsFailingCheck)
{
    // "-sl cmac" is valid and comes first; "-scp 04" is what gets the line refused.
    EXPECT_EQ(Execute(m_shell, "auth -sl cmac -scp 04").result, 2u);
    // 1 is the level stored for cmac. It stays although the line as a whole returned 2.
    EXPECT_EQ(m_shell.SecurityLevel(), 1u);
    // A0000000 is only 4 bytes, a length the table's InitUpdateSdAidShort row shows being refused.
    EXPECT_EQ(Execute(m_shell, "init-update -sdaid A0000000 -scp 03").result, 2u);
    // The text is stored before its length is judged, so even the value that caused the refusal is
    // kept.
    EXPECT_EQ(m_shell.SdAid(), "A0000000");
    // The SD AID kept from the refused line satisfies a later SCP03 INIT-UPDATE: it gets as far
    // as the card (there is none).
    const LineResult r = Execute(m_shell, "init-update -scp 03 -kcv 48");
    // 3 and not 2 means the format checks were passed and the failure came later. On a new shell,
    // SCP03 without an SD AID is refused with 2, as the InitUpdateScp03WithoutSdAid row shows, so
    // the kept value made the difference.
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.error, "Executing Authentication initialize update APDU failed");
    // The protocol is still set after the card step failed, so result 3 does not roll back what
    // the line stored either.
    EXPECT_EQ(m_shell.Protocol(), CardCommandShell::kProtocolScp03);
}

// Checks a new shell twice: first with the built-in defaults, then after both default keys have
// been changed in the settings. The two passes read different keys of the sets, since one default
// value has to fill each of them.
TEST_F(ShellStateTest, DefaultKeySetsComeFromTheSystemSection)
{
    EXPECT_EQ(m_shell.DesKeySet().Name(), "Specify rule DES key set");
    // The version is kept as two hex digits, so 0 reads "00".
    EXPECT_EQ(m_shell.DesKeySet().Version(), "00");
    EXPECT_EQ(m_shell.DesKeySet().GetRule(), KeySetRecord::kSpecifyRule);
    // One string serves all the getters below. The equality checks hold only if a getter replaces
    // the old content and does not append to it.
    std::string hex;
    m_shell.DesKeySet().GetEncHex(hex);
    EXPECT_EQ(hex, SystemSettings::kDefaultDesKey);
    m_shell.AesKeySet().GetDekHex(hex);
    EXPECT_EQ(hex, SystemSettings::kDefaultAesKey);
    // The length is in bytes, so the default AES key is 64 hex digits.
    EXPECT_EQ(m_shell.AesKeySet().GetKeyLength(), 32u);

    // 32 digits, which is the 16 bytes a DES-ECB key must have.
    const std::string des = "00112233445566778899AABBCCDDEEFF";
    // 48 digits, or 24 bytes: a valid AES length that differs on purpose from the 32 of the
    // default, so the length check below cannot pass by chance.
    const std::string aes = "000102030405060708090A0B0C0D0E0F1011121314151617";
    SystemSettings settings;
    // Setters return 0 on success. ASSERT stops the test here, because the checks that follow mean
    // nothing if the key was not stored.
    ASSERT_EQ(settings.SetDefaultDesKey(des), 0);
    ASSERT_EQ(settings.SetDefaultAesKey(aes), 0);
    // Has to be constructed after the settings change, since the fixture's m_shell was built
    // earlier and started from the defaults.
    CardCommandShell configured;
    configured.DesKeySet().GetMacHex(hex);
    EXPECT_EQ(hex, des);
    configured.AesKeySet().GetEncHex(hex);
    EXPECT_EQ(hex, aes);
    // The set's length follows the configured key, and is not fixed at the default's 32.
    EXPECT_EQ(configured.AesKeySet().GetKeyLength(), 24u);
    // The keys were written to a settings file. Left in place, it would give later shells these
    // keys, and the default checks at the top of this test would fail on the next run.
    std::remove(settings.GetPath().c_str());
}

// The type named in the arguments picks the set to replace, DES or AES. The three keys of the
// first command differ, so a mix-up between key IDs 1 and 3 would show.
TEST_F(ShellStateTest, SetKeyReplacesOneKeySetAndLeavesTheOther)
{
    const std::string k1 = "11111111111111111111111111111111";
    const std::string k2 = "22222222222222222222222222222222";
    const std::string k3 = "33333333333333333333333333333333";
    // The command is in capitals because command names match in any case. The version is given in
    // decimal here.
    ASSERT_EQ(Execute(m_shell,
                      "SET-KEY 32/1/DES-ECB/" + k1 + " 32/2/DES-ECB/" + k2 + " 32/3/DES-ECB/" + k3)
                  .result,
              0u);
    std::string hex;
    m_shell.DesKeySet().GetEncHex(hex);
    // Key ID 1 is the encryption key.
    EXPECT_EQ(hex, k1);
    m_shell.DesKeySet().GetDekHex(hex);
    // Key ID 3 is the DEK.
    EXPECT_EQ(hex, k3);
    // Decimal 32 on the line is stored as hex 20.
    EXPECT_EQ(m_shell.DesKeySet().Version(), "20");
    m_shell.AesKeySet().GetEncHex(hex);
    // The AES set still holds its default, so the DES command did not touch it.
    EXPECT_EQ(hex, SystemSettings::kDefaultAesKey);

    // 48 hex digits are 24 bytes, which shows that a replacement can also change the length of the
    // AES set, from 32 to 24.
    const std::string a48(48, 'A');
    ASSERT_EQ(Execute(m_shell,
                      "set-key 5/1/AES-ECB/" + a48 + " 5/2/AES-ECB/" + a48 + " 5/3/AES-ECB/" + a48)
                  .result,
              0u);
    EXPECT_EQ(m_shell.AesKeySet().GetKeyLength(), 24u);
    EXPECT_EQ(m_shell.AesKeySet().Version(), "05");
    m_shell.DesKeySet().GetEncHex(hex);
    // The other direction: the AES command leaves the DES keys of the first command in place.
    EXPECT_EQ(hex, k1);
    // A refused line changes neither set.
    EXPECT_EQ(Execute(m_shell, "set-key 6/1/AES-ECB/" + a48 + " 6/2/AES-ECB/" + a48 +
                                   " 6/3/AES-ECB/" + a48.substr(0, 47) + "G")
                  .result,
              1u);
    // The refused line has two good keys, and a third of the right length, 47 digits and a G, so
    // only the hex check can stop it. A version of 05 and not 06 shows that the set is replaced
    // after all three keys have been checked, not key by key.
    EXPECT_EQ(m_shell.AesKeySet().Version(), "05");
}

// Uses lines with bad or absent arguments, such as "-kcv x", for the commands that must raise the
// console. An increase despite the refusal proves that the console comes up before the checks, so
// the user sees the message.
TEST_F(ShellStateTest, TheParsersThatTalkToTheCardBringTheConsoleToTheFrontFirst)
{
    struct Case
    {
        const char *line;
        // How many times this one line has to show the console, not a running total.
        int shown;
    };
    // The last three lines expect 0: "/send" and "/atr" only hand an action back to the caller,
    // and set-key only changes stored keys, so none of them may take the front.
    const Case cases[] = {{"init-update -kcv x -scp 02", 1},
                          {"ext-auth -sl x", 1},
                          {"auth -t x", 1},
                          {"load", 1},
                          {"install", 1},
                          {"delete", 1},
                          {"/send 00A4040000", 0},
                          {"set-key a b c", 0},
                          {"/atr", 0}};
    for (const Case &c : cases) {
        // The recorder counts on through the whole loop, so the value before the line is
        // subtracted to get the share of this line.
        const int before = m_host->ConsoleShown();
        Execute(m_shell, c.line);
        // Prints the line on failure, since all cases share this one check.
        EXPECT_EQ(m_host->ConsoleShown() - before, c.shown) << c.line;
    }
}

// One input for the echo, the switch that allows keys to be seen, and the exact text to be
// displayed.
struct EchoCase
{
    const char *line;
    // When true, the text is returned as typed, key data included.
    bool showKeys;
    const char *echo;
};

// A plain TEST, because the echo text is worked out from its two arguments with neither a shell
// nor the engine globals.
TEST(ShellEcho, SetKeyDataIsMaskedUnlessKeysMayBeShown)
{
    // Each character of key data becomes one asterisk, so 0011 gives 4 and 00112233 gives 8, and
    // the length stays visible. Blanks, quotes and the case of the command are kept:
    // '1/2/AES-ECB/44' ends in ** and its quote, and the lone x without slashes is left alone.
    // "/send 1/2/3/4" has the same shape as a key but stays as it is, because only set-key is
    // masked. An empty line gives empty text.
    const EchoCase cases[] = {
        {"set-key 1/1/DES-ECB/0011 1/2/DES-ECB/2233 1/3/DES-ECB/4455", false,
         "set-key 1/1/DES-ECB/**** 1/2/DES-ECB/**** 1/3/DES-ECB/****"},
        {"  SET-KEY  1/1/AES-ECB/00112233  '1/2/AES-ECB/44' x", false,
         "  SET-KEY  1/1/AES-ECB/********  '1/2/AES-ECB/**' x"},
        {"set-key 1/1/DES-ECB/0011 1/2/DES-ECB/2233 1/3/DES-ECB/4455", true,
         "set-key 1/1/DES-ECB/0011 1/2/DES-ECB/2233 1/3/DES-ECB/4455"},
        {"/send 1/2/3/4", false, "/send 1/2/3/4"},
        {"", false, ""},
    };
    for (const EchoCase &c : cases)
        EXPECT_EQ(ShellEchoText(c.line, c.showKeys), c.echo) << c.line;
}

} // namespace
