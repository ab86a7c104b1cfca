// Loading a CAP file's load file and the INSTALL variants.

#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_internal.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/security_channel.h"

#include "util/log.h"
#include "util/text.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using namespace cardops;

namespace {

// Limits in bytes that FieldFits applies to the request fields. 1024 is far above the 255 data
// bytes of a short APDU, so a field that passes here may still be refused when the command is
// built.
constexpr size_t kAidCapacity = 100;
constexpr size_t kPrivilegesCapacity = 3;
constexpr size_t kHashCapacity = 128;
constexpr size_t kParametersCapacity = 1024;
constexpr size_t kTokenCapacity = 1024;

// The components of a load file in LOAD order, as the builder sends them.
constexpr std::array<std::string_view, 10> kLoadComponents = {
    "Header.cap", "Directory.cap",   "Import.cap", "Applet.cap",       "Class.cap",
    "Method.cap", "StaticField.cap", "Export.cap", "ConstantPool.cap", "RefLocation.cap"};

// Rounds up by adding divisor - 1 before dividing: 248 bytes in blocks of 247 give 494 / 247 = 2,
// and 0 bytes give 0, so an empty component costs no command. The divisor must not be zero.
uint32_t CeilDiv(uint64_t value, uint32_t divisor)
{
    return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

// The number of LOAD commands the builder makes for the CAP file at the given level: the Header
// carries C4 and the BER length of the whole file in front; no block spans two components.
uint64_t LoadCommandCount(const CapFile &cap, uint32_t level)
{
    // The room for data in one command depends on the level, so the count holds only for the level
    // passed in.
    const uint32_t block = GPCommandBuilder::MaxDataLength(level);
    uint64_t total = 0;
    for (std::string_view name : kLoadComponents)
        total += cap.GetComponentSize(name);
    // BerLengthSize gets a 32-bit value. A larger sum returns the highest possible count instead,
    // which the caller's limit check refuses, so a truncated length is never used.
    if (total > 0xFFFFFFFFu)
        return UINT64_MAX;
    const uint32_t lengthField = static_cast<uint32_t>(BerLengthSize(static_cast<uint32_t>(total)));
    uint64_t blocks = 0;
    bool first = true;
    for (std::string_view name : kLoadComponents) {
        uint64_t size = cap.GetComponentSize(name);
        // The prefix is charged to the first table entry, so Header.cap has to stay first in
        // kLoadComponents. With a 20-byte Header and 300 bytes in all, the BER length is 82 01 2C
        // and the Header counts as 20 + 1 + 3 = 24 bytes.
        if (first)
            size += 1 + lengthField;
        first = false;
        // Rounding happens per component and not on the total: two components of 10 bytes take two
        // commands although one block could hold both.
        blocks += CeilDiv(size, block);
    }
    return blocks;
}

// One field of a request with its capacity and the name its refusal logs.
struct RequestField
{
    OpBytes bytes;
    size_t capacity;
    const char *name;
};

// Checks the fields in order (the first too long one is logged and refuses) and then opens the
// secure channel. true when both went well.
bool FieldsFitThenOpen(std::initializer_list<RequestField> fields)
{
    // The sizes are checked before the channel opens, so an oversized request is turned down
    // without any exchange with the card.
    for (const RequestField &field : fields)
        if (!FieldFits(field.bytes, field.capacity, field.name))
            return false;
    return GpOpenSecurityChannel(1) == 0;
}

// Passes SwCheck::Any and no status-word text, unlike InstallStep: the card's answer to DELETE is
// not a reason to stop, so an AID that is absent from the card does not end the caller's
// operation. The reply itself is dropped.
int DeleteStep(const char *start, const char *buildFail, const char *transportFail, OpBytes aid,
               uint8_t related)
{
    CardReply reply;
    return RunStep(
        {start, Logged(buildFail), Logged(transportFail), {}},
        [&](Apdu &a) { return g_pCommandBuilder->BuildDelete(aid, related, a); }, SwCheck::Any,
        reply);
}

// One INSTALL command of the named variant, its texts made from the name; announce logs
// "Install for <name>..." first.
int InstallStep(const std::string &name, bool announce, const std::function<int(Apdu &)> &build)
{
    // The step below takes raw c_str() pointers into these strings, so they are kept as locals
    // that outlive the RunStep call.
    const std::string start = "\r\nInstall for " + name + "...\r\n";
    const std::string buildFail = "Get Install for " + name + " APDU failed(%d)\r\n";
    const std::string transportFail = "Executing Install for " + name + " APDU failed!\r\n";
    const std::string swFail = "Executing Install for " + name + " APDU SW incorrect!\r\n";
    CardReply reply;
    return RunStep({announce ? start.c_str() : nullptr, Logged(buildFail.c_str()),
                    Logged(transportFail.c_str()), Logged(swFail.c_str())},
                   build, SwCheck::Ok, reply);
}

} // namespace

// Runs the whole load in one secure channel: optional DELETE, INSTALL for load, then the LOAD
// series. Returns 0 when all steps went well and 1 at the first failure. Nothing is rolled back:
// if the LOAD series fails, an earlier DELETE stays in effect.
int GpLoadElf(uint8_t deleteSameElf, const LoadRequest &request, const CapFile &cap)
{
    OperationScope scope;
    // Without a Header component there is no package AID to load (an empty archive parses):
    // refused before any command reaches the card.
    if (cap.GetComponentSize("Header.cap") == 0) {
        OutputLog("Load file has no Header component!\r\n");
        return 1;
    }
    if (!FieldsFitThenOpen({{request.sdAid, kAidCapacity, "security domain AID"},
                            {request.hash, kHashCapacity, "load file data block hash"},
                            {request.parameters, kParametersCapacity, "load parameters"},
                            {request.token, kTokenCapacity, "load token"}}))
        return 1;
    const OpBytes package(cap.GetPackageAid(), cap.GetPackageAidLength());

    // A load file too big for one LOAD series is refused before anything changes on the card.
    const SecurityChannel *channel = g_pCommandBuilder->GetSecurityChannel();
    // Counted after the channel is open, because the level it was opened with decides the block
    // size. Without a channel, level 0 is assumed.
    const uint64_t needed = LoadCommandCount(cap, channel ? channel->GetSecurityLevel() : 0);
    if (needed > static_cast<uint64_t>(ApduList::kCapacity)) {
        OutputLog("Load file needs %llu LOAD commands, more than %d!\r\n",
                  static_cast<unsigned long long>(needed), ApduList::kCapacity);
        // Logs the same line as a failing BuildLoad further down, with the builder's own code for
        // too many commands.
        OutputLog("Get Load APDU failed(%d)\r\n", GPCommandBuilder::kTooManyCommands);
        return 1;
    }

    // The final 1 asks for related objects to be deleted as well. This comes before INSTALL for
    // load because the card would not accept a package AID that it still holds.
    if (deleteSameElf != 0 &&
        DeleteStep("\r\nDelete Same ELF Aid...\r\n", "Get Delete Aid APDU failed(%d)\r\n",
                   "Executing Delete Aid APDU failed!\r\n", package, 1) != 0)
        return 1;

    CardReply reply;
    // The status word is checked here, unlike for DELETE: the card takes LOAD blocks only after it
    // has accepted this command.
    if (RunStep(
            {"\r\nInstall for Load...\r\n", Logged("Get Install for load APDU failed(%d)\r\n"),
             Logged("Executing Install for load APDU failed!\r\n"),
             Logged("Executing Install for load APDU SW incorrect!\r\n")},
            [&](Apdu &a) {
                return g_pCommandBuilder->BuildInstallForLoad(package, request.sdAid, request.hash,
                                                              request.parameters, request.token, a);
            },
            SwCheck::Ok, reply) != 0)
        return 1;

    ApduList list;
    // Built only once INSTALL for load was accepted. The earlier count keeps a list beyond
    // ApduList::kCapacity from getting this far, where the old package may already have been
    // deleted.
    const int built = g_pCommandBuilder->BuildLoad(cap, list);
    if (built != 0) {
        OutputLog("Get Load APDU failed(%d)\r\n", built);
        return 1;
    }
    OutputLog("Load Apdu count : %d\r\n", list.GetCount());
    if (SendSeries(list, "Executing Load APDU (%d) failed!\r\n",
                   "Executing Load APDU (%d) SW incorrect!\r\n") != 0)
        return 1;
    OutputLog("Load %d Apdus Successful\r\n", list.GetCount());
    return 0;
}

// Installs an application from a loaded module, optionally clearing an instance with the same AID
// first. Returns 1 when a field is too long, the channel does not open or a DELETE step fails;
// otherwise the result is that of the INSTALL step.
int GpInstallForInstall(uint8_t deleteSameApp, const InstallRequest &request)
{
    OperationScope scope;
    if (!FieldsFitThenOpen({{request.elfAid, kAidCapacity, "load file AID"},
                            {request.moduleAid, kAidCapacity, "module AID"},
                            {request.applicationAid, kAidCapacity, "application AID"},
                            {request.privileges, kPrivilegesCapacity, "privileges"},
                            {request.parameters, kParametersCapacity, "install parameters"},
                            {request.token, kTokenCapacity, "install token"}}))
        return 1;
    // Two deletes are sent for the same AID, first without and then with related objects. Since
    // DeleteStep accepts any status word, the second is still sent when the card rejects the
    // first, or when the first has already removed the instance.
    if (deleteSameApp != 0) {
        if (DeleteStep("\r\nDelete (not related) Same App Instance Aid...\r\n",
                       "Get Delete (not related) Aid APDU failed(%d)\r\n",
                       "Executing Delete (not related) Aid APDU failed!\r\n",
                       request.applicationAid, 0) != 0)
            return 1;
        if (DeleteStep("\r\nDelete (related) Same App Instance Aid...\r\n",
                       "Get Delete (related) Aid APDU failed(%d)\r\n",
                       "Executing Delete (related) Aid APDU failed!\r\n", request.applicationAid,
                       1) != 0)
            return 1;
    }
    // makeSelectable is reduced to 0 or 1, and only the exact value 1 turns it on: a 2 in the
    // request is sent as 0.
    return InstallStep("Install", true, [&](Apdu &a) {
        return g_pCommandBuilder->BuildInstallForInstall(
            request.elfAid, request.moduleAid, request.applicationAid, request.privileges,
            request.parameters, request.token, request.makeSelectable == 1 ? 1 : 0, a);
    });
}

int GpInstallForMakeSelectable(const MakeSelectableRequest &request)
{
    OperationScope scope;
    if (!FieldsFitThenOpen({{request.applicationAid, kAidCapacity, "application AID"},
                            {request.privileges, kPrivilegesCapacity, "privileges"},
                            {request.parameters, kParametersCapacity, "parameters"},
                            {request.token, kTokenCapacity, "token"}}))
        return 1;
    // Passing false leaves out the "Install for Make Selectable..." line; the failure texts are
    // still logged.
    return InstallStep("Make Selectable", false, [&](Apdu &a) {
        return g_pCommandBuilder->BuildInstallForMakeSelectable(
            request.applicationAid, request.privileges, request.parameters, request.token, a);
    });
}

// Takes a bare AID, since this variant has no privileges, parameters or token to check or send.
int GpInstallForPersonalization(OpBytes applicationAid)
{
    OperationScope scope;
    if (!FieldsFitThenOpen({{applicationAid, kAidCapacity, "application AID"}}))
        return 1;
    return InstallStep("Persionalization", true, [&](Apdu &a) {
        return g_pCommandBuilder->BuildInstallForPersonalization(applicationAid, a);
    });
}

// Sends both the application AID and the security domain AID, and checks all five fields before
// the channel opens. The result is 0 only if the card accepts the command.
int GpInstallForRegistryUpdate(const RegistryUpdateRequest &request)
{
    OperationScope scope;
    if (!FieldsFitThenOpen({{request.applicationAid, kAidCapacity, "application AID"},
                            {request.sdAid, kAidCapacity, "security domain AID"},
                            {request.privileges, kPrivilegesCapacity, "privileges"},
                            {request.parameters, kParametersCapacity, "parameters"},
                            {request.token, kTokenCapacity, "token"}}))
        return 1;
    return InstallStep("Registry Update", true, [&](Apdu &a) {
        return g_pCommandBuilder->BuildInstallForRegistryUpdate(
            request.applicationAid, request.sdAid, request.privileges, request.parameters,
            request.token, a);
    });
}

// Names the object to move in aid and its new security domain in sdAid; swapping the two would
// still pass the size checks, as both have the same limit. There is no privileges field in this
// variant.
int GpInstallForExtradition(const ExtraditionRequest &request)
{
    OperationScope scope;
    if (!FieldsFitThenOpen({{request.aid, kAidCapacity, "AID"},
                            {request.sdAid, kAidCapacity, "security domain AID"},
                            {request.parameters, kParametersCapacity, "parameters"},
                            {request.token, kTokenCapacity, "token"}}))
        return 1;
    return InstallStep("Extradition", true, [&](Apdu &a) {
        return g_pCommandBuilder->BuildInstallForExtradition(request.aid, request.sdAid,
                                                             request.parameters, request.token, a);
    });
}
