// Listing the card's content, deleting content and keys, SET STATUS and the card's life cycle.

#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_internal.h"
#include "engine/operations/engine_globals.h"

#include "util/log.h"

#include <string>
#include <vector>

using namespace cardops;

namespace {

// Lists the card's load files and applications, deletes them and keys, and changes life cycle
// states; the operations that send commands open a secure channel first and stop at the first
// failure. Listing joins the data of successive GET STATUS answers in one buffer, which the
// caller's table then parses as a whole. The helpers leave the status word unchecked in RunStep
// and judge it themselves, because 6A 88 is an empty result for a listing, no obstacle for a
// deletion and a failure for SET STATUS. The functions at the end send nothing and only translate
// between state bytes and texts.
constexpr size_t kAidEntryCapacity = 20;

// A tag list is a run of bytes without separators: 9F 70 is one two-byte tag, since a first byte
// whose low five bits are all set continues in the next byte.
const uint8_t kLoadFileTags[] = {0x4F, 0x9F, 0x70, 0xCC};
const uint8_t kApplicationTags[] = {0x4F, 0x9F, 0x70, 0xC5, 0xC4, 0xCC};

// The texts of one GET STATUS listing; the step's texts are made from the listing's name.
struct StatusTexts
{
    // The name becomes part of buildFail, which is later used as a format taking the builder's
    // code, so it must not contain a percent sign.
    StatusTexts(const std::string &name, const char *moreDataText, const char *otherSwText)
        : start("\r\nGetStatus (" + name + ")...\r\n"),
          buildFail("Get GetStatus (" + name + ") APDU failed(%d)\r\n"),
          transportFail("Executing GetStatus (" + name + ") APDU failed!\r\n"),
          parseFail("Parse GetStatus (" + name + ") response fail!\r\n"), moreData(moreDataText),
          otherSw(otherSwText)
    {
    }
    std::string start;
    std::string buildFail;
    std::string transportFail;
    std::string parseFail;
    // Held as pointers, not copied, so the texts passed in must outlive this object; the callers
    // here pass literals.
    const char *moreData;
    const char *otherSw;
};

// Refused is kept apart from Failed so that ListLoadFiles can try another P1 when the card
// answered, but not when the exchange itself broke down.
enum class Gathered { Done, Refused, Failed };

// One GET STATUS listing: asks with P1, follows 63 10 (P2 | 01) and gathers the answers' data in
// out (emptied first). Done on 90 00 or 6A 88, Refused on another status word (logged), Failed
// on a build or transport failure or when a bound is crossed (logged).
Gathered GatherStatus(const StatusTexts &texts, uint8_t p1, uint32_t format, OpBytes tags,
                      std::vector<uint8_t> &out)
{
    out.clear();
    uint8_t next = 0;
    for (int round = 0;; ++round) {
        // round counts from 0, so kMaxStatusRounds + 1 commands go out before the stop: with a
        // bound of 2, rounds 0, 1 and 2 are sent and round 3 ends the listing. Without it a card
        // that keeps answering 63 10 would hold the loop forever.
        if (round > kMaxStatusRounds) {
            OutputLog("GetStatus still has more data after %d answers, listing stopped!\r\n",
                      kMaxStatusRounds + 1);
            return Gathered::Failed;
        }
        CardReply reply;
        // SwCheck::Any, because 63 10 and 6A 88 are regular outcomes here and must not be reported
        // as a failed step.
        if (RunStep(
                {texts.start.c_str(),
                 Logged(texts.buildFail.c_str()),
                 Logged(texts.transportFail.c_str()),
                 {}},
                [&](Apdu &a) {
                    return g_pCommandBuilder->BuildGetStatus(p1, static_cast<uint8_t>(format), next,
                                                             tags, a);
                },
                SwCheck::Any, reply) != 0)
            return Gathered::Failed;
        const bool more = reply.Is(0x63, 0x10);
        if (more || reply.Ok()) {
            // Tested before the append, so out never grows past the bound; an answer that fills it
            // exactly is still taken.
            if (out.size() + reply.length > kMaxStatusAnswerBytes) {
                OutputLog("GetStatus answer exceeds %zu bytes, listing stopped!\r\n",
                          kMaxStatusAnswerBytes);
                return Gathered::Failed;
            }
            out.insert(out.end(), reply.data, reply.data + reply.length);
        }
        if (more) {
            OutputLog("%s", texts.moreData);
            // Stays 1 for the rest of the listing; going back to 0 would ask for the first part
            // again.
            next = 1;
            continue;
        }
        if (reply.Ok()) {
            OutputLog("Execution successful\r\n");
            return Gathered::Done;
        }
        // After earlier 63 10 answers this keeps what was already gathered, so Done does not tell
        // whether out is empty.
        if (reply.Is(0x6A, 0x88)) {
            OutputLog("Referenced data not found\r\n");
            return Gathered::Done;
        }
        OutputLog("%s", texts.otherSw);
        return Gathered::Refused;
    }
}

// The P1 that finally succeeded is also handed to Parse, so the table reads the answer as the kind
// of listing that was really asked for. A refusal of the second attempt fails like any other
// error.
int ListLoadFiles(ElfStatusTable &table, uint32_t format, uint32_t flags)
{
    const StatusTexts texts("Executable Load Files and Executable Modules",
                            "More data available,Continue process\r\n",
                            "Execution fail,SW incorrect\r\n");
    const OpBytes tags = (flags & kAskLoadFileTags) ? OpBytes(kLoadFileTags) : OpBytes();
    std::vector<uint8_t> gathered;
    uint8_t p1 = ElfStatusTable::kLoadFilesAndModules;
    Gathered result = GatherStatus(texts, p1, format, tags, gathered);
    if (result == Gathered::Refused) {
        // A card that cannot list modules is asked for the load files alone, from an empty answer.
        p1 = ElfStatusTable::kLoadFilesOnly;
        result = GatherStatus(texts, p1, format, tags, gathered);
    }
    if (result != Gathered::Done)
        return 1;
    // Nothing gathered (6A 88 at once) is an empty listing.
    if (!gathered.empty() &&
        table.Parse(format, gathered.data(), static_cast<uint32_t>(gathered.size()), p1) != 0) {
        OutputLog("%s", texts.parseFail.c_str());
        return 1;
    }
    return 0;
}

// Unlike the load file listing there is no second P1 to fall back on, so Refused and Failed both
// end in 1.
int ListApplications(AppStatusTable &table, uint32_t format, uint32_t flags)
{
    const StatusTexts texts("Applications and Supplementary Security Domains",
                            "More data available,Continue proccess\r\n", "Execution fail\r\n");
    const OpBytes tags = (flags & kAskApplicationTags) ? OpBytes(kApplicationTags) : OpBytes();
    std::vector<uint8_t> gathered;
    if (GatherStatus(texts, 0x40, format, tags, gathered) != Gathered::Done)
        return 1;
    if (!gathered.empty() &&
        table.Parse(format, gathered.data(), static_cast<uint32_t>(gathered.size())) != 0) {
        OutputLog("%s", texts.parseFail.c_str());
        return 1;
    }
    return 0;
}

// One DELETE of a list: 90 00 and 6A 88 go on.
int DeleteOne(const std::string &what, int index, const std::function<int(Apdu &)> &build)
{
    // index counts from 1 and appears in each text: "Key" with 2 gives "Get Delete (Key 2)
    // APDU...".
    const std::string item = what + " " + std::to_string(index);
    const std::string start = "Get Delete (" + item + ") APDU...\r\n";
    const std::string buildFail = "Get Delete (" + item + ") APDU failed(%d)\r\n";
    const std::string transportFail = "Executing Delete (" + item + ") APDU failed!\r\n";
    OutputLog("\r\n");
    CardReply reply;
    if (RunStep({start.c_str(), Logged(buildFail.c_str()), Logged(transportFail.c_str()), {}},
                build, SwCheck::Any, reply) != 0)
        return 1;
    if (reply.Ok())
        return 0;
    // An object that is already absent needs no deletion, so the list goes on and repeating a
    // partly completed request can succeed.
    if (reply.Is(0x6A, 0x88)) {
        OutputLog("Referenced data not found\r\n");
        return 0;
    }
    OutputLog("Execute Delete (%s) APDU failed,SW incorrect!!\r\n", item.c_str());
    return 1;
}

// Needs a channel opened by the caller, which also chooses how the domain was selected before it.
int SetStatusOnOpenChannel(OpBytes aid, uint8_t statusType, uint8_t state)
{
    CardReply reply;
    if (RunStep(
            {"\r\nGet Set Status APDU...\r\n",
             Logged("Get Set Status APDU failed(%d)\r\n"),
             Logged("Executing Set Status APDU failed!\r\n"),
             {}},
            [&](Apdu &a) { return g_pCommandBuilder->BuildSetStatus(aid, statusType, state, a); },
            SwCheck::Any, reply) != 0)
        return 1;
    if (reply.Ok()) {
        OutputLog("\r\nExecute Set Status Successful!!!\r\n");
        return 0;
    }
    // A failure here, unlike in DeleteOne: without the object the requested state was not set.
    if (reply.Is(0x6A, 0x88)) {
        OutputLog("Referenced Content not found\r\n");
        return 1;
    }
    OutputLog("Execute Set Status APDU failed,SW incorrect!!\r\n");
    return 1;
}

// One selectable state under two spellings, with and without the leading code, and the byte to
// send for it.
struct StateChoice
{
    const char *coded;
    const char *plain;
    int value;
};

// Compares the whole text, case included, with one spelling chosen by mode. The values are bytes
// from 0 to 0xFF, so -1 cannot be mistaken for a state, whereas 0 is a valid result ("Previous
// State").
int ParseChoice(const StateChoice *choices, size_t count, uint32_t mode, std::string_view text)
{
    for (size_t i = 0; i < count; ++i)
        if (text == (mode != 0 ? choices[i].coded : choices[i].plain))
            return choices[i].value;
    return -1;
}

} // namespace

// A null table skips its listing. Load files come first, and a failure there leaves the
// applications unasked.
int GpGetCardContent(ElfStatusTable *loadFiles, AppStatusTable *applications, uint32_t format,
                     uint32_t tagFlags)
{
    OperationScope scope;
    if (GpOpenSecurityChannel(1) != 0)
        return 1;
    if (loadFiles && ListLoadFiles(*loadFiles, format, tagFlags) != 0)
        return 1;
    if (applications && ListApplications(*applications, format, tagFlags) != 0)
        return 1;
    return 0;
}

int GpDeleteCardContent(std::span<const AidListEntry> applications,
                        std::span<const AidListEntry> loadFiles, int32_t related)
{
    OperationScope scope;
    // Both lists are checked before the channel opens, so an oversized AID near the end cannot
    // stop the run after earlier entries were already deleted.
    for (const AidListEntry &e : applications)
        if (!FieldFits(e.aid, kAidEntryCapacity, "application AID"))
            return 1;
    for (const AidListEntry &e : loadFiles)
        if (!FieldFits(e.aid, kAidEntryCapacity, "load file AID"))
            return 1;
    if (GpOpenSecurityChannel(1) != 0)
        return 1;
    // Applications go before load files, so instances named in the same request are gone when the
    // load file they came from is deleted.
    int index = 0;
    for (const AidListEntry &e : applications) {
        ++index;
        if (DeleteOne("Application Instance", index,
                      [&](Apdu &a) { return g_pCommandBuilder->BuildDelete(e.aid, 0, a); }) != 0)
            return 1;
    }
    index = 0;
    for (const AidListEntry &e : loadFiles) {
        ++index;
        // Any non-zero related becomes 1; applications are always deleted with 0. The numbering
        // restarts for this list.
        if (DeleteOne("Executable Load File", index, [&](Apdu &a) {
                return g_pCommandBuilder->BuildDelete(e.aid, related != 0 ? 1 : 0, a);
            }) != 0)
            return 1;
    }
    // Reached with two empty lists as well, once the channel has opened. The counts are the
    // entries requested, including those the card answered with 6A 88.
    OutputLog("\r\nExecute Delete Card Contend Successful!!!\r\n");
    if (!applications.empty())
        OutputLog("Delete Application Instance count : %d\r\n",
                  static_cast<int>(applications.size()));
    if (!loadFiles.empty())
        OutputLog("Delete Executable Load File count : %d\r\n", static_cast<int>(loadFiles.size()));
    return 0;
}

// A failure stops at that key and returns 1; the keys before it stay deleted, as nothing here
// restores them.
int GpDeleteKeys(std::span<const KeyInfoRecord> keys)
{
    OperationScope scope;
    if (GpOpenSecurityChannel(1) != 0)
        return 1;
    int index = 0;
    for (const KeyInfoRecord &key : keys) {
        ++index;
        if (DeleteOne("Key", index,
                      [&](Apdu &a) { return g_pCommandBuilder->BuildDeleteKey(key, a); }) != 0)
            return 1;
    }
    OutputLog("\r\nExecute Delete Key Successful!!!\r\n");
    OutputLog("Delete Key count : %d\r\n", static_cast<int>(keys.size()));
    return 0;
}

int GpSetApplicationStatus(OpBytes aid, uint8_t statusType, uint8_t state)
{
    OperationScope scope;
    if (GpOpenSecurityChannel(1) != 0)
        return 1;
    return SetStatusOnOpenChannel(aid, statusType, state);
}

// Selects first because the caller names no AID: the one learned from the selection serves both
// the channel opening and SET STATUS.
int GpSetCardStatus(uint8_t state)
{
    OperationScope scope;
    uint8_t aid[GPCommandBuilder::kMaxSdAidLength] = {};
    uint32_t length = 0;
    if (GpSelectSecurityDomain(aid, length) != 0)
        return 1;
    // The opening below does not select again; it takes the selected domain's AID from the
    // builder (SCP03 checks a pseudo-random card challenge against it).
    g_pCommandBuilder->ClearSdAid();
    g_pCommandBuilder->SetSdAid(OpBytes(aid, length));
    // 0 keeps the selection made above, where the other operations pass 1.
    if (GpOpenSecurityChannel(0) != 0)
        return 1;
    return SetStatusOnOpenChannel(OpBytes(aid, length), 0x80, state);
}

int ElfStateName(uint32_t state, std::string &out)
{
    out = state == 0x01 ? "LOADED" : "Unknow";
    return 0;
}

// The order of the tests matters. 0x87 and 0xFF have bits 0x83 set and are LOCKED, though their
// low three bits would also match the application specific test; 0x0F gives 0x03 under mask 0x83,
// falls through and is "Application Specific"; 0x01 matches nothing.
int AppStateName(uint32_t state, std::string &out)
{
    if (state == 0x03)
        out = "INSTALLED";
    else if (state == 0x07)
        out = "SELECTABLE";
    else if ((state & 0x83) == 0x83)
        out = "LOCKED";
    else if ((state & 0x07) == 0x07)
        out = "Application Specific";
    else
        out = "Unknow";
    return 0;
}

// Only 0x0F is named beyond the common states, so 0x1F is "Unknow" here while AppStateName calls
// it "Application Specific"; 0x8F is LOCKED.
int SdStateName(uint32_t state, std::string &out)
{
    if (state == 0x03)
        out = "INSTALLED";
    else if (state == 0x07)
        out = "SELECTABLE";
    else if (state == 0x0F)
        out = "PERSONALIZED";
    else if ((state & 0x83) == 0x83)
        out = "LOCKED";
    else
        out = "Unknow";
    return 0;
}

// With mode 1 "80,LOCKED" gives 0x83, with mode 0 "LOCKED" does. The application specific range is
// represented by its upper end, 0x7F.
int ParseAppStatusChoice(uint32_t mode, std::string_view text)
{
    static const StateChoice kChoices[] = {
        {"03,INSTALLED", "INSTALLED", 0x03},
        {"07,SELECTABLE", "SELECTABLE", 0x07},
        {"80,LOCKED", "LOCKED", 0x83},
        {"07~7F,Application Specific", "Application Specific", 0x7F},
        {"00,Previous State", "Previous State", 0x00},
    };
    return ParseChoice(kChoices, std::size(kChoices), mode, text);
}

int ParseSdStatusChoice(uint32_t mode, std::string_view text)
{
    static const StateChoice kChoices[] = {
        {"03,INSTALLED", "INSTALLED", 0x03},           {"07,SELECTABLE", "SELECTABLE", 0x07},
        {"0F,PERSONALIZED", "PERSONALIZED", 0x0F},     {"80,LOCKED", "LOCKED", 0x83},
        {"00,Previous State", "Previous State", 0x00},
    };
    return ParseChoice(kChoices, std::size(kChoices), mode, text);
}

// The map holds single values, not masks: an application state of 0x0F has a name in AppStateName
// but no entry here. lockedAs83 decides which one key stands for LOCKED.
int FillAppStateMap(uint32_t lockedAs83, std::map<uint32_t, std::string> &map)
{
    map.clear();
    map[0x03] = "INSTALLED";
    map[0x07] = "SELECTABLE";
    map[0x7F] = "Application Specific";
    map[lockedAs83 != 0 ? 0x83 : 0x80] = "LOCKED";
    return 0;
}

int FillSdStateMap(uint32_t lockedAs83, std::map<uint32_t, std::string> &map)
{
    map.clear();
    map[0x03] = "INSTALLED";
    map[0x07] = "SELECTABLE";
    map[0x0F] = "PERSONALIZED";
    map[lockedAs83 != 0 ? 0x83 : 0x80] = "LOCKED";
    return 0;
}

// Earlier content is dropped first, so a map can be reused for another kind of state.
int FillCardStateMap(std::map<uint32_t, std::string> &map)
{
    map.clear();
    map[0x01] = "OP_Ready";
    map[0x07] = "Initilalized";
    map[0x0F] = "Secured";
    map[0x7F] = "Card_Locked";
    map[0xFF] = "Terminated";
    return 0;
}
