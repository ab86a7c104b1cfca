// LOAD, INSTALL and DELETE: fill the request blocks the card views use and run them through the
// global builder, wrapped by whatever channel is current.
#include "scripting/shell/card_command_shell.h"

#include "scripting/shell/shell_host.h"

#include "engine/apdu/apdu.h"
#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations.h"
#include "engine/builder/gp_command_builder.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// The two status words told apart here: plain success, and the answer that the referenced data was
// not found, which a DELETE accepts as an outcome.
constexpr uint16_t kSwOk = 0x9000;
constexpr uint16_t kSwNotFound = 0x6A88;

// One of the executors' failure texts with its numbers.
std::string Formatted(const char *format, int a, int b = 0)
{
    // A longer text is cut at 255 characters and still ends in a null. The second number is passed
    // even when the format names one, since printf-style functions ignore surplus arguments; a
    // format must hold no more than two placeholders, each %d.
    char text[256] = {};
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A hex value of even length that the shell converts: every character a hex digit.
bool IsEvenHex(const std::string &text)
{
    // The empty text is refused here, so an option written with an empty value does not pass as
    // zero bytes.
    return !text.empty() && text.size() % 2 == 0 && IsHexString(text) == 0;
}

} // namespace

// Reads one AID option and tells the caller whether parsing may go on. OptionValue gives 0 for an
// absent option, a negative number for one without usable data and a positive number for a value.
// An absent optional AID is a success that leaves aid as the caller set it. On false the message
// has already gone through Fail, so callers just return 2.
bool CardCommandShell::AidOption(const char *command, const char *option, bool required,
                                 std::vector<uint8_t> &aid)
{
    std::string value;
    const int found = OptionValue(option, value);
    if (found == 0 && required)
        Fail(2, "%s : '%s',cmd format incorrect,'%s' param not exist", kName, command, option);
    else if (found < 0)
        Fail(2, "%s : '%s',cmd format incorrect,'%s' param data not exist or format incorrect",
             kName, command, option);
    else if (found > 0 && !IsAidText(value))
        Fail(2, "%s : '%s',cmd format incorrect,'%s' param data format incorrect", kName, command,
             option);
    else {
        // With found at 0 only an optional option gets this far, and there is nothing to convert.
        if (found > 0)
            aid = FromHex(value);
        return true;
    }
    return false;
}

// An absent option succeeds without touching flag, so a caller has to set the default first; the
// callers here start from 0, which means no.
bool CardCommandShell::YesNoOption(const char *command, const char *option, uint8_t &flag)
{
    std::string value;
    const int found = OptionValue(option, value);
    if (found < 0) {
        Fail(2, "%s : '%s',cmd format incorrect,'%s' param data not exist or format incorrect",
             kName, command, option);
        return false;
    }
    // The comparison is exact: an upper-case Y falls through to the format error below.
    if (found == 0 || value == "y" || value == "n") {
        if (found > 0)
            flag = value == "y" ? 1 : 0;
        return true;
    }
    Fail(2, "%s : '%s',cmd format incorrect,'%s' param data format incorrect", kName, command,
         option);
    return false;
}

// Decides whether a delete loop may go on: 0 continues with the next entry, 1 ends the command. A
// missing object counts as done because the card no longer holds it either way, so deleting the
// same thing twice does not fail. failLine is printed as it stands, so it must bring its own line
// end.
int CardCommandShell::CheckDeleteStatus(uint16_t sw, const std::string &failLine)
{
    if (sw == kSwNotFound) {
        OutputLog("Referenced data not found\r\n");
        return 0;
    }
    if (sw == kSwOk)
        return 0;
    OutputLog("%s", failLine.c_str());
    return 1;
}

// Checks the options before opening the CAP file, and reads the file before sending anything, so a
// mistyped line or unreadable file leaves the card untouched. A bad option gives 2, a file or card
// failure gives 3, and action becomes Done only when everything succeeded.
uint32_t CardCommandShell::ParseLoad(ShellAction &action)
{
    ShowConsole();
    const char *const cmd = "Load";
    std::string path;
    int found = OptionValue("-path", path);
    if (found == 0)
        return Fail(2, "%s : '%s',cmd format incorrect,'-path' not exist", kName, cmd);
    if (found < 0)
        return Fail(2,
                    "%s : '%s',cmd format incorrect,'-path' param data (ELF Path) not exist or "
                    "format incorrect",
                    kName, cmd);
    if (path.empty())
        return Fail(2,
                    "%s : '%s',cmd format incorrect,'-path' param data (ELF Path) format incorrect",
                    kName, cmd);

    LoadRequest request;
    std::string lp;
    found = OptionValue("-lp", lp);
    if (found < 0)
        return Fail(2,
                    "%s : '%s',cmd format incorrect,'-lp' param data (Load Param) not exist or "
                    "format incorrect",
                    kName, cmd);
    if (found > 0) {
        // Two digits make one byte, so ten digits count as five bytes against the limit. An odd
        // count has been refused before the division could round it down.
        if (!IsEvenHex(lp) || lp.size() / 2 > kMaxParameterBytes)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'-lp' param data (Load Param) format "
                        "incorrect",
                        kName, cmd);
        request.parameters = FromHex(lp);
    }

    uint8_t deleteFlag = 0;
    // The checks stop at the first option that fails, so its message is not replaced by a later
    // one.
    if (!AidOption(cmd, "-sdaid", false, request.sdAid) || !YesNoOption(cmd, "-delete", deleteFlag))
        return 2;

    CapFile cap;
    if (const int code = cap.Load(path); code != 0) {
        Fail(3, "Parse ELF failed(%d)", code);
        // The text Fail has just formatted is read back through m_pError to show it on the console
        // too.
        OutputLog("%s\r\n", m_pError->c_str());
        return 3;
    }
    if (ExecLoad(deleteFlag, request, cap) != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

// Runs the card side of a load in a fixed order: the optional delete, INSTALL [for load], then the
// LOAD commands. Each step starts only when the one before it let it pass; the first failure
// returns a nonzero value and nothing already done is rolled back.
int CardCommandShell::ExecLoad(uint8_t deleteSameElf, const LoadRequest &request,
                               const CapFile &cap)
{
    GPCommandBuilder *builder = Builder();
    if (!builder)
        return ExecutorFailed(
            Formatted("Get Install for load APDU failed(%d)", GPCommandBuilder::kNoChannel));
    // The AID comes from the CAP file itself, so the delete and the INSTALL [for load] name the
    // very package that is about to be loaded.
    const GPCommandBuilder::Bytes packageAid(cap.GetPackageAid(), cap.GetPackageAidLength());
    Apdu command;
    uint16_t sw = 0;
    if (deleteSameElf) {
        OutputLog("\r\n");
        OutputLog("Delete Same ELF Aid...\r\n");
        // The 1 asks for related objects as well, so applet instances made from the package go
        // with it. The status word of this delete is not looked at: a card that never held the
        // package answers with an error and the load still goes on. Only a failed build or
        // exchange stops here.
        if (const int rc = builder->BuildDelete(packageAid, 1, command); rc != 0)
            return ExecutorFailed(Formatted("Get Delete Aid APDU failed(%d)", rc));
        if (Exchange(command, "Executing Delete Aid APDU failed!", sw) != 0)
            return 1;
    }

    OutputLog("\r\n");
    OutputLog("Install for Load...\r\n");
    if (const int rc = builder->BuildInstallForLoad(packageAid, request.sdAid, {},
                                                    request.parameters, {}, command);
        rc != 0)
        return ExecutorFailed(Formatted("Get Install for load APDU failed(%d)", rc));
    if (Exchange(command, "Executing Install for load APDU failed!", sw) != 0)
        return 1;
    // Unlike the delete, this step must answer 9000, because the card accepts LOAD commands only
    // after it.
    if (sw != kSwOk) {
        OutputLog("Executing Install for load APDU SW incorrect!\r\n");
        return 1;
    }

    ApduList list;
    // Splits the whole file into commands before the first one is sent, so the count is known and
    // a build failure cannot leave a half-sent file.
    if (const int rc = builder->BuildLoad(cap, list); rc != 0)
        return ExecutorFailed(Formatted("Get Load APDU failed(%d)", rc));
    OutputLog("Load Apdu count : %d\r\n", list.GetCount());
    // The blocks are numbered parts of one file and must go out in list order, so the first one
    // refused ends the load. The index in the messages starts at 0: trouble with the third block
    // reads "(2)".
    for (int i = 0; i < list.GetCount(); ++i) {
        if (Exchange(list.At(i), Formatted("Executing Load APDU (%d) failed!", i), sw) != 0)
            return 1;
        if (sw != kSwOk) {
            OutputLog("Executing Load APDU (%d) SW incorrect!\r\n", i);
            return 1;
        }
    }
    OutputLog("Load %d Apdus Successful\r\n", list.GetCount());
    ShellAppendApduLog("Load ELF complete\r\n");
    return 0;
}

// Gathers the hex options, then the AIDs and the delete flag, and packs them into one request
// before ExecInstall talks to the card. The results follow ParseLoad: 2 for a bad option, 3 for a
// failed run, 0 with action set to Done.
uint32_t CardCommandShell::ParseInstall(ShellAction &action)
{
    ShowConsole();
    const char *const cmd = "Install";
    // Hex options with their byte limits: install and other parameters, privileges, token.
    std::string isp, iop, privilege = "000000", token;
    // Pairs an option name with the string it fills, so the four options can share one loop.
    struct HexOption
    {
        const char *name;
        std::string *value;
    };
    for (const HexOption &o : {HexOption{"-isp", &isp}, HexOption{"-iop", &iop},
                               HexOption{"-privilege", &privilege}, HexOption{"-token", &token}}) {
        std::string value;
        const int found = OptionValue(o.name, value);
        if (found < 0)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'%s' param data (Install Param) not exist "
                        "or format incorrect",
                        kName, cmd, o.name);
        // An absent option keeps its starting value: three zero bytes for the privileges, nothing
        // for the others.
        if (found == 0)
            continue;
        // The address of the target string tells the privileges apart, as they have fixed sizes
        // instead of an upper limit: "04" and "040000" pass as one and three bytes, "0400" is
        // refused.
        const bool privileges = o.value == &privilege;
        const bool sizeOk = privileges ? (value.size() == 2 || value.size() == 6)
                                       : value.size() / 2 <= kMaxParameterBytes;
        if (!IsEvenHex(value) || !sizeOk)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'%s' param data (Install Param) format "
                        "incorrect",
                        kName, cmd, o.name);
        *o.value = value;
    }

    InstallRequest request;
    // -sdaid is checked like the other AIDs; an install request names no security domain.
    std::vector<uint8_t> sdAid;
    uint8_t deleteFlag = 0;
    if (!AidOption(cmd, "-efaid", true, request.elfAid) ||
        !AidOption(cmd, "-emaid", true, request.moduleAid) ||
        !AidOption(cmd, "-appaid", true, request.applicationAid) ||
        !AidOption(cmd, "-sdaid", false, sdAid) || !YesNoOption(cmd, "-delete", deleteFlag))
        return 2;

    // C9, the BER length of the -isp bytes, the -isp bytes, then the -iop bytes.
    const std::vector<uint8_t> ispBytes = FromHex(isp);
    const std::vector<uint8_t> iopBytes = FromHex(iop);
    // Five bytes hold the longest BER form of a 32-bit length: one prefix byte and four length
    // bytes.
    uint8_t length[5] = {};
    int lengthCount = 0;
    EncodeBerLength(static_cast<uint32_t>(ispBytes.size()), length, &lengthCount);
    // For example, -isp A1B2 with -iop 0506 gives C9 02 A1 B2 05 06. The -iop bytes are added as
    // typed, so they must already carry their own tags. Without -isp the C9 field is still sent,
    // with length zero.
    request.parameters.push_back(0xC9);
    request.parameters.insert(request.parameters.end(), length, length + lengthCount);
    request.parameters.insert(request.parameters.end(), ispBytes.begin(), ispBytes.end());
    request.parameters.insert(request.parameters.end(), iopBytes.begin(), iopBytes.end());
    // The loop above tested each option alone, but the tag, the length and both values share one
    // field. An -isp of exactly kMaxParameterBytes passes there and is refused here, since the tag
    // and length no longer fit. The message names -iop when it was given, else -isp.
    if (request.parameters.size() > kMaxParameterBytes)
        return Fail(
            2, "%s : '%s',cmd format incorrect,'%s' param data (Install Param) format incorrect",
            kName, cmd, iop.empty() ? "-isp" : "-iop");
    request.privileges = FromHex(privilege);
    request.token = FromHex(token);
    request.makeSelectable = 0;

    if (ExecInstall(deleteFlag, request) != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

// Sends the optional deletes and then INSTALL [for install]. Returns 0 only when that last command
// answered 9000.
int CardCommandShell::ExecInstall(uint8_t deleteSameApp, const InstallRequest &request)
{
    GPCommandBuilder *builder = Builder();
    if (!builder)
        return ExecutorFailed(
            Formatted("Get Install for Install APDU failed(%d)", GPCommandBuilder::kNoChannel));
    Apdu command;
    uint16_t sw = 0;
    if (deleteSameApp) {
        OutputLog("\r\n");
        OutputLog("Delete (not related) Same App Instance Aid...\r\n");
        // The instance is deleted twice, first alone (0) and then together with its related
        // objects (1). Neither status word is tested, so an instance that does not exist yet does
        // not block the install, while a failed build or exchange does.
        if (const int rc = builder->BuildDelete(request.applicationAid, 0, command); rc != 0)
            return ExecutorFailed(Formatted("Get Delete (not related) Aid APDU failed(%d)", rc));
        if (Exchange(command, "Executing Delete (not related) Aid APDU failed", sw) != 0)
            return 1;
        OutputLog("\r\n");
        OutputLog("Delete (related) Same App Instance Aid...\r\n");
        if (const int rc = builder->BuildDelete(request.applicationAid, 1, command); rc != 0)
            return ExecutorFailed(Formatted("Get Delete (related) Aid APDU failed(%d)", rc));
        if (Exchange(command, "Executing Delete (related) Aid APDU failed", sw) != 0)
            return 1;
    }

    OutputLog("\r\n");
    OutputLog("Install for Install...\r\n");
    if (const int rc = builder->BuildInstallForInstall(
            request.elfAid, request.moduleAid, request.applicationAid, request.privileges,
            request.parameters, request.token, request.makeSelectable, command);
        rc != 0)
        return ExecutorFailed(Formatted("Get Install for Install APDU failed(%d)", rc));
    if (Exchange(command, "Executing Install for Install APDU failed", sw) != 0)
        return 1;
    // Here the status word decides: anything but 9000 means that the instance was not installed as
    // asked.
    if (sw != kSwOk) {
        OutputLog("Executing Install for Install APDU SW incorrect!\r\n");
        return 1;
    }
    OutputLog("Executing Install application instance Successful!\r\n");
    ShellAppendApduLog("Executing Install application instance complete\r\n");
    return 0;
}

// Handles two forms chosen by -t: "aid" takes one AID and an optional -delrelate, "key" takes a
// key version and a key identifier. Each form builds a list with a single entry, because the
// executors work on lists.
uint32_t CardCommandShell::ParseDelete(ShellAction &action)
{
    ShowConsole();
    const char *const cmd = "Delete";
    std::string type;
    const int found = OptionValue("-t", type);
    // A line without "-t" names neither form: refused like any other missing option.
    if (found == 0)
        return Fail(2, "%s : '%s',cmd format incorrect,'-t' param not exist", kName, cmd);
    if (found < 0)
        return Fail(2,
                    "%s : '%s',cmd format incorrect,'%s' param data not exist or format incorrect",
                    kName, cmd, "-t");
    if (type != "aid" && type != "key")
        return Fail(2, "%s : '%s',cmd format incorrect,'%s' param data format incorrect", kName,
                    cmd, "-t");

    if (type == "aid") {
        AidListEntry entry;
        uint8_t related = 0;
        if (!AidOption(cmd, "-aid", true, entry.aid) || !YesNoOption(cmd, "-delrelate", related))
            return 2;
        if (ExecDeleteAid({entry}, related) != 0)
            return 3;
        action = ShellAction::Done;
        return 0;
    }

    // The order of names fixes the meaning of numbers: index 0 is the key version, index 1 the key
    // identifier. Both options are required.
    uint8_t numbers[2] = {};
    const char *const names[2] = {"-kcv", "-kid"};
    for (int i = 0; i < 2; ++i) {
        std::string value;
        const int present = OptionValue(names[i], value);
        if (present == 0)
            return Fail(2, "%s : '%s',cmd format incorrect,'%s' param not exist", kName, cmd,
                        names[i]);
        if (present < 0)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'%s' param data not exist or format "
                        "incorrect",
                        kName, cmd, names[i]);
        // KeyNumber returns either the number or one of two markers. Once both markers are ruled
        // out, the value lies in 0 to 127 and the cast to one byte loses nothing.
        const int number = KeyNumber(value);
        if (number == kNotDecimal)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'%s' param data must be a decimal Number",
                        kName, cmd, names[i]);
        if (number == kAbove127)
            return Fail(2,
                        "%s : '%s',cmd format incorrect,'%s' param data must in the range 0 ~ "
                        "127,set '00' in case of key set version is 'FF'",
                        kName, cmd, names[i]);
        numbers[i] = static_cast<uint8_t>(number);
    }
    KeyInfoRecord key;
    key.SetKeyVersion(numbers[0]);
    key.SetKeyId(numbers[1]);
    if (ExecDeleteKey({key}) != 0)
        return 3;
    action = ShellAction::Done;
    return 0;
}

// Deletes the entries one after another and stops at the first failure, so the entries before it
// stay deleted. An empty list sends nothing, succeeds and leaves out the count line.
int CardCommandShell::ExecDeleteAid(const std::vector<AidListEntry> &entries, uint32_t related)
{
    GPCommandBuilder *builder = Builder();
    int number = 0;
    for (const AidListEntry &entry : entries) {
        // Counted before use, so messages number entries from 1, unlike the LOAD blocks.
        ++number;
        OutputLog("\r\n");
        OutputLog("Get Delete APDU...\r\n");
        Apdu command;
        // A missing builder is turned into an error code here, so it takes the same path as a
        // failed build and is reported with the entry's number.
        const int rc = builder ? builder->BuildDelete(entry.aid, related ? 1 : 0, command)
                               : GPCommandBuilder::kNoChannel;
        if (rc != 0)
            return ExecutorFailed(Formatted("Get Delete (%d) APDU failed(%d)", number, rc));
        uint16_t sw = 0;
        // The status word is judged only after the exchange itself worked; before that sw still
        // holds its initial 0.
        if (Exchange(command, Formatted("Executing Delete (%d) APDU failed!", number), sw) != 0 ||
            CheckDeleteStatus(
                sw, Formatted("Execute Delete (%d) APDU failed,SW incorrect!!\r\n", number)) != 0)
            return 1;
    }
    ShellAppendApduLog("Execute Delete Card Contend complete\r\n");
    OutputLog("\r\n");
    OutputLog("Execute Delete Card Contend Successful\r\n");
    if (!entries.empty())
        OutputLog("Delete Card Contend count : %d\r\n", static_cast<int>(entries.size()));
    return 0;
}

// Works like ExecDeleteAid with key records: one command per record, missing keys pass, and the
// first real failure ends the run. The count at the end is the number of records asked for,
// including keys the card did not have.
int CardCommandShell::ExecDeleteKey(const std::vector<KeyInfoRecord> &records)
{
    GPCommandBuilder *builder = Builder();
    int number = 0;
    for (const KeyInfoRecord &record : records) {
        ++number;
        OutputLog("\r\n");
        OutputLog("Get Delete (Key %d) APDU...\r\n", number);
        Apdu command;
        const int rc =
            builder ? builder->BuildDeleteKey(record, command) : GPCommandBuilder::kNoChannel;
        if (rc != 0)
            return ExecutorFailed(Formatted("Get Delete (Key %d) APDU failed(%d)", number, rc));
        uint16_t sw = 0;
        if (Exchange(command, Formatted("Executing Delete (Key %d) APDU failed!", number), sw) !=
                0 ||
            CheckDeleteStatus(
                sw, Formatted("Execute Delete (Key %d) APDU failed,SW incorrect!!\r\n", number)) !=
                0)
            return 1;
    }
    ShellAppendApduLog("Execute Delete Key complete\r\n");
    OutputLog("\r\n");
    OutputLog("Execute Delete Key Successful!!!\r\n");
    OutputLog("Delete Key count : %d\r\n", static_cast<int>(records.size()));
    return 0;
}
