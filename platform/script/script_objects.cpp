// The native half of the script objects: log, card reset, file reading, and the secure channel and
// security-domain commands. Each command is built by a GPCommandBuilder of its own over the
// script's channel and sent through the reader driver; the engine's global builder and channels
// are never used. Natives report failures as {fail: text} results; the prelude turns them into
// GPError exceptions. Duktape errors (wrong argument types) are thrown as C++ exceptions and
// unwind these frames normally.

#include "platform/script/script_objects.h"

#include "engine/apdu/apdu.h"
#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "engine/settings/security_channel_config.h"
#include "engine/tlv/tlv_list.h"

#include "platform/reader/reader_drive.h"
#include "util/hex.h"
#include "util/random.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace script {

struct ScriptChannel
{
    explicit ScriptChannel(int number) : scp(number) {}
    int scp;             // 2 or 3
    bool opened = false; // the last openSecureChannel succeeded
    GPSCP02 scp02;
    GPSCP03 scp03;
    SecurityChannel *Get() { return scp == 3 ? static_cast<SecurityChannel *>(&scp03) : &scp02; }
};

RunState::RunState() = default;
RunState::~RunState() = default;

namespace {

std::atomic<ScriptLogFunc> g_logFunc{nullptr};

const char *const kReaderNotConnected = "The IC Card Reader not connected yet!";

using Bytes = std::vector<uint8_t>;

RunState &State(duk_context *ctx)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "runState");
    void *state = duk_get_pointer(ctx, -1);
    duk_pop_2(ctx);
    return *static_cast<RunState *>(state);
}

std::string Text(duk_context *ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char *text = duk_safe_to_lstring(ctx, index, &length);
    return std::string(text, length);
}

duk_ret_t PushFail(duk_context *ctx, const std::string &text)
{
    duk_push_object(ctx);
    duk_push_lstring(ctx, text.data(), text.size());
    duk_put_prop_string(ctx, -2, "fail");
    return 1;
}

// A relative path is taken against the run folder.
std::filesystem::path Resolve(const RunState &state, const std::string &path)
{
    const std::filesystem::path p(path);
    if (p.is_absolute() || state.folder.empty())
        return p;
    return std::filesystem::path(state.folder) / p;
}

// One response: data followed by the status word.
struct Reply
{
    Bytes bytes;
    uint16_t sw = 0;
};

// Sends one command with its trace; false and the reason in failText when it could not be sent.
bool Send(const Apdu &command, Reply &reply, std::string &failText)
{
    if (!IsReaderConnected()) {
        failText = kReaderNotConnected;
        return false;
    }
    Log(std::string(" ==> ") + ToHex({command.GetBytes(), command.GetLength()}) + "\r\n");
    uint8_t response[kResponseBufferSize] = {};
    uint32_t length = 0;
    uint8_t sw[2] = {};
    if (SendAPDU(command.GetBytes(), command.GetLength(), response, &length, sw) != 0) {
        char message[kErrorMsgSize] = {};
        GetErrorMsg(message);
        failText = std::string("Send APDU failed : ") + message;
        return false;
    }
    reply.bytes.assign(response, response + std::min<uint32_t>(length, kResponseBufferSize));
    reply.bytes.push_back(sw[0]);
    reply.bytes.push_back(sw[1]);
    reply.sw = static_cast<uint16_t>(sw[0] << 8 | sw[1]);
    Log(std::string(" <== ") + ToHex(reply.bytes) + "\r\n");
    return true;
}

// Sends the commands in order and stops after the first whose status word is not accepted; reply
// holds the last answer.
bool SendSeries(const ApduList &list, const std::vector<uint16_t> &accepted, Reply &reply,
                std::string &failText)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        if (!Send(list.At(i), reply, failText))
            return false;
        if (std::find(accepted.begin(), accepted.end(), reply.sw) == accepted.end())
            return true;
    }
    return true;
}

void PutReply(duk_context *ctx, const Reply &reply)
{
    duk_push_uint(ctx, reply.sw);
    duk_put_prop_string(ctx, -2, "sw");
    const std::string hex = ToHex(reply.bytes);
    duk_push_string(ctx, hex.c_str());
    duk_put_prop_string(ctx, -2, "rsp");
}

ScriptChannel *ChannelById(duk_context *ctx, duk_idx_t index)
{
    RunState &state = State(ctx);
    const duk_int_t id = duk_require_int(ctx, index);
    if (id < 0 || static_cast<size_t>(id) >= state.channels.size())
        return nullptr;
    return state.channels[static_cast<size_t>(id)].get();
}

// The arguments of one command: an array of hex texts, numbers and booleans.
class Args
{
public:
    Args(duk_context *ctx, duk_idx_t index) : m_ctx(ctx), m_index(index)
    {
        duk_require_object(ctx, index);
    }
    std::string Str(duk_uarridx_t i) const
    {
        duk_get_prop_index(m_ctx, m_index, i);
        std::string s = Text(m_ctx, -1);
        duk_pop(m_ctx);
        return s;
    }
    Bytes Hex(duk_uarridx_t i) const { return FromHex(Str(i)); }
    bool Bool(duk_uarridx_t i) const
    {
        duk_get_prop_index(m_ctx, m_index, i);
        const bool b = duk_to_boolean(m_ctx, -1) != 0;
        duk_pop(m_ctx);
        return b;
    }
    // A whole number from 0 to max; false otherwise.
    bool Number(duk_uarridx_t i, uint32_t max, uint32_t &out) const
    {
        duk_get_prop_index(m_ctx, m_index, i);
        const double d = duk_is_number(m_ctx, -1) ? duk_get_number(m_ctx, -1) : -1;
        duk_pop(m_ctx);
        if (!(d >= 0 && d <= max) || d != static_cast<double>(static_cast<uint32_t>(d)))
            return false;
        out = static_cast<uint32_t>(d);
        return true;
    }

private:
    duk_context *m_ctx;
    duk_idx_t m_index;
};

// The three version and index bytes that lead the arguments of every key command.
bool KeyBytes(const Args &args, uint8_t out[3])
{
    for (duk_uarridx_t i = 0; i < 3; ++i) {
        uint32_t v = 0;
        if (!args.Number(i, 0xFF, v))
            return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// ENC, MAC and DEK of an SCP02 set derived from one master key: the key itself three times without
// diversification; for CPG202 and CPG212 the keys diversified from the data of the SCP02 session
// the script opened. Empty and a reason when it cannot be derived.
Bytes DeriveKeySet(ScriptChannel *channel, const Bytes &kmc, uint32_t mode, std::string &failText)
{
    if (kmc.size() != GPSCP02::kKeyLength) {
        failText = "the master key must have 16 bytes";
        return {};
    }
    Bytes keys;
    if (mode != GPSCP02::kDiversifyCpg202 && mode != GPSCP02::kDiversifyCpg212) {
        for (int i = 0; i < 3; ++i)
            keys.insert(keys.end(), kmc.begin(), kmc.end());
        return keys;
    }
    if (!channel || channel->scp != 2 || !channel->opened) {
        failText = "a diversified key set needs an opened SCP02 channel";
        return {};
    }
    // A copy of the session holds its INITIALIZE UPDATE answer, whose diversification data the
    // derivation takes; the script's own channel keeps its keys.
    GPSCP02 derivation = channel->scp02;
    derivation.SetBaseKey(kmc.data(), mode);
    derivation.DiversifyCardKeys();
    for (const uint8_t *key :
         {derivation.GetCardEncKey(), derivation.GetCardMacKey(), derivation.GetCardDekKey()})
        keys.insert(keys.end(), key, key + GPSCP02::kKeyLength);
    return keys;
}

// The AID of the security domain from a SELECT answer's FCI (6F / 84), empty when absent.
std::string FciAid(const Reply &reply)
{
    if (reply.bytes.size() < 2)
        return {};
    BerTlvList outer;
    outer.Parse(reply.bytes.data(), static_cast<int>(reply.bytes.size() - 2));
    const uint8_t fciTag = 0x6F;
    uint32_t fciLength = 0;
    const uint8_t *fci = outer.FindValueByTag(&fciTag, 1, &fciLength);
    if (!fci)
        return {};
    BerTlvList inner;
    inner.Parse(fci, static_cast<int>(fciLength));
    const uint8_t aidTag = 0x84;
    uint32_t aidLength = 0;
    const uint8_t *aid = inner.FindValueByTag(&aidTag, 1, &aidLength);
    if (!aid || aidLength < GPCommandBuilder::kMinSdAidLength ||
        aidLength > GPCommandBuilder::kMaxSdAidLength)
        return {};
    return ToHex({aid, aidLength});
}

// What one command op needs besides its arguments.
struct CommandJob
{
    const RunState &state;
    ScriptChannel *channel;
    GPCommandBuilder &builder;
    const std::vector<uint16_t> &accepted;
    Reply reply;
    std::string failText;
    std::string selectedAid;
};

std::string BuildFailed(int code)
{
    return "building the command failed (code " + std::to_string(code) + ")";
}

bool SendBuilt(CommandJob &job, const Apdu &command)
{
    return Send(command, job.reply, job.failText);
}

bool SendBuilt(CommandJob &job, const ApduList &series)
{
    return SendSeries(series, job.accepted, job.reply, job.failText);
}

// Builds one command (Built = Apdu) or a series (Built = ApduList) with build and sends it.
template <typename Built, typename Build> bool BuildAndSend(CommandJob &job, Build build)
{
    Built built;
    if (const int rc = build(built); rc != 0) {
        job.failText = BuildFailed(rc);
        return false;
    }
    return SendBuilt(job, built);
}

template <typename Build> bool One(CommandJob &job, Build build)
{
    return BuildAndSend<Apdu>(job, build);
}

template <typename Build> bool Series(CommandJob &job, Build build)
{
    return BuildAndSend<ApduList>(job, build);
}

// what names the load file in a failure text.
bool LoadCap(CommandJob &job, const CapFile &cap, int rc, const std::string &what)
{
    if (rc != CapFile::kOk) {
        job.failText = what + " is not a usable CAP file (code " + std::to_string(rc) + ")";
        return false;
    }
    return Series(job, [&](ApduList &list) { return job.builder.BuildLoad(cap, list); });
}

bool RunCommand(CommandJob &job, const std::string &op, const Args &a)
{
    GPCommandBuilder &b = job.builder;
    if (op == "select") {
        const Bytes aid = a.Hex(0);
        if (aid.empty()) {
            b.ClearSdAid();
        } else if (b.SetSdAid(aid) != 0) {
            job.failText = "the security domain AID must have 5 to 16 bytes";
            return false;
        }
        if (!One(job, [&](Apdu &apdu) { return b.BuildSelectSd(apdu); }))
            return false;
        if (aid.empty() && job.reply.sw == 0x9000)
            job.selectedAid = FciAid(job.reply);
        return true;
    }
    if (op == "delete")
        return One(job,
                   [&](Apdu &apdu) { return b.BuildDelete(a.Hex(0), a.Bool(1) ? 1 : 0, apdu); });
    if (op == "installForLoad")
        return One(job, [&](Apdu &apdu) {
            return b.BuildInstallForLoad(a.Hex(0), a.Hex(1), a.Hex(2), a.Hex(3), a.Hex(4), apdu);
        });
    if (op == "installForInstall")
        return One(job, [&](Apdu &apdu) {
            return b.BuildInstallForInstall(a.Hex(0), a.Hex(1), a.Hex(2), a.Hex(3), a.Hex(4),
                                            a.Hex(5), a.Bool(6) ? 1 : 0, apdu);
        });
    if (op == "load") {
        const Bytes data = a.Hex(0);
        CapFile cap;
        const int rc = cap.LoadBytes(data.data(), data.size());
        return LoadCap(job, cap, rc, "the load file data");
    }
    if (op == "loadFile") {
        CapFile cap;
        const std::string path = a.Str(0);
        const int rc = cap.Load(Resolve(job.state, path).string());
        return LoadCap(job, cap, rc, path);
    }

    // The key commands: current (or old) version, new version, key index (or first key id).
    uint8_t k[3] = {};
    if (!KeyBytes(a, k)) {
        job.failText = "versions and key indexes must be numbers from 0 to 255";
        return false;
    }
    if (op == "putSetDes" || op == "putSetKmc") {
        Bytes keys;
        if (op == "putSetDes") {
            keys = a.Hex(3);
        } else {
            uint32_t mode = 0;
            a.Number(4, 0xFF, mode);
            keys = DeriveKeySet(job.channel, a.Hex(3), mode, job.failText);
            if (keys.empty())
                return false;
        }
        return One(job,
                   [&](Apdu &apdu) { return b.BuildPutKeySetDes(k[0], k[2], k[1], keys, apdu); });
    }
    if (op == "putSetAes") {
        uint32_t keyLength = 0;
        a.Number(4, 32, keyLength);
        return One(job, [&](Apdu &apdu) {
            return b.BuildPutKeySetAes(k[0], k[2], k[1], a.Hex(3), keyLength, apdu);
        });
    }
    if (op == "putDes")
        return One(job,
                   [&](Apdu &apdu) { return b.BuildPutKeyDes(k[0], k[2], k[1], a.Hex(3), apdu); });
    if (op == "putAes")
        return One(job,
                   [&](Apdu &apdu) { return b.BuildPutKeyAes(k[0], k[2], k[1], a.Hex(3), apdu); });
    if (op == "putRsaPublic")
        return Series(job, [&](ApduList &list) {
            return b.BuildPutKeyRsaPublic(k[0], k[1], k[2], a.Hex(3), a.Hex(4), list);
        });
    if (op == "putRsaPrivate")
        // The modulus of a private key is public: it travels in clear, the exponent enciphered.
        return Series(job, [&](ApduList &list) {
            return b.BuildPutKeyRsaPrivate(k[0], k[1], k[2], a.Hex(3), a.Hex(4), 1, list);
        });
    if (op == "putRsaCrt")
        return Series(job, [&](ApduList &list) {
            return b.BuildPutKeyRsaPrivateCrt(k[0], k[1], k[2], a.Hex(3), a.Hex(4), a.Hex(5),
                                              a.Hex(6), a.Hex(7), list);
        });
    job.failText = "unknown command " + op;
    return false;
}

// --- Natives ---

duk_ret_t NativeLog(duk_context *ctx)
{
    Log(Text(ctx, 0) + "\r\n");
    return 0;
}

duk_ret_t NativeReset(duk_context *ctx)
{
    if (!IsReaderConnected())
        return PushFail(ctx, kReaderNotConnected);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t length = 0;
    if (ResetReaderDrive(1, atr, &length) != 0)
        return PushFail(ctx, "Reset Reader Drive failed!!");
    duk_push_object(ctx);
    const std::string hex = ToHex({atr, std::min<uint32_t>(length, kAtrBufferSize)});
    duk_push_string(ctx, hex.c_str());
    duk_put_prop_string(ctx, -2, "atr");
    return 1;
}

duk_ret_t NativeReadFile(duk_context *ctx)
{
    const std::string path = Text(ctx, 0);
    std::ifstream in(Resolve(State(ctx), path), std::ios::binary);
    if (!in)
        return PushFail(ctx, "cannot open " + path);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return PushFail(ctx, "cannot read " + path);
    duk_push_object(ctx);
    const std::string hex = ToHex(data);
    duk_push_lstring(ctx, hex.data(), hex.size());
    duk_put_prop_string(ctx, -2, "hex");
    return 1;
}

duk_ret_t NativeNewChannel(duk_context *ctx)
{
    RunState &state = State(ctx);
    state.channels.push_back(std::make_unique<ScriptChannel>(duk_require_int(ctx, 0) == 3 ? 3 : 2));
    duk_push_uint(ctx, static_cast<duk_uint_t>(state.channels.size() - 1));
    return 1;
}

// The hex text of a property of the keys object at index, as bytes.
Bytes KeyProperty(duk_context *ctx, duk_idx_t index, const char *name)
{
    duk_get_prop_string(ctx, index, name);
    Bytes bytes = duk_is_string(ctx, -1) ? FromHex(duk_get_string(ctx, -1)) : Bytes();
    duk_pop(ctx);
    return bytes;
}

// Sets the channel's static or base keys from the keys object at index; false and a reason when
// they do not fit the protocol.
bool SetChannelKeys(duk_context *ctx, ScriptChannel &channel, duk_idx_t index, const Bytes &aid,
                    std::string &failText)
{
    const Bytes enc = KeyProperty(ctx, index, "enc");
    const Bytes mac = KeyProperty(ctx, index, "mac");
    const Bytes dek = KeyProperty(ctx, index, "dek");
    if (channel.scp == 3) {
        channel.scp03.Reset();
        const size_t n = enc.size();
        if (mac.size() != n || dek.size() != n ||
            channel.scp03.SetStaticKeys(enc.data(), mac.data(), dek.data(),
                                        static_cast<uint32_t>(n)) != 0) {
            failText = "SCP03 keys must be three keys of 16, 24 or 32 bytes";
            return false;
        }
        // For the check of a pseudo-random card challenge.
        channel.scp03.SetAid(aid.data(), static_cast<uint32_t>(aid.size()));
        return true;
    }
    channel.scp02.Reset();
    // The i=05 variants chain the plain C-MAC, as the program's settings choose for its own
    // channel; every other one enciphers it.
    const int protocol = g_pSecurityChannelConfig ? g_pSecurityChannelConfig->GetProtocol() : 0;
    channel.scp02.SetIcvEncryption(protocol != 1 && protocol != 2);
    const Bytes base = KeyProperty(ctx, index, "base");
    const size_t k = GPSCP02::kKeyLength;
    if (!base.empty()) {
        duk_get_prop_string(ctx, index, "mode");
        const duk_int_t mode = duk_to_int(ctx, -1);
        duk_pop(ctx);
        if (base.size() != k) {
            failText = "the SCP02 base key must have 16 bytes";
            return false;
        }
        channel.scp02.SetBaseKey(base.data(), static_cast<uint32_t>(mode));
        return true;
    }
    if (enc.size() != k || mac.size() != k || dek.size() != k) {
        failText = "SCP02 keys must have 16 bytes each";
        return false;
    }
    channel.scp02.SetStaticKeys(enc.data(), mac.data(), dek.data());
    return true;
}

// INITIALIZE UPDATE and EXTERNAL AUTHENTICATE through one channel type.
template <typename Channel>
bool Authenticate(Channel &channel, uint8_t version, uint32_t level, Reply &reply,
                  uint8_t &keyVersion, std::string &failText)
{
    uint8_t challenge[8];
    GetRandomBytes(8, challenge);
    Apdu init;
    channel.BuildInitializeUpdate(version, challenge, init);
    if (!Send(init, reply, failText))
        return false;
    if (reply.sw != 0x9000)
        return true;
    const uint32_t length = static_cast<uint32_t>(reply.bytes.size() - 2);
    keyVersion = length > 10 ? reply.bytes[10] : 0;
    Apdu external;
    const int rc = channel.OpenChannel(level, reply.bytes.data(), length, external);
    if (rc != 0) {
        failText = rc != 3                       ? "the INITIALIZE UPDATE answer is not usable"
                   : channel.GetScpNumber() == 3 ? "the card challenge or cryptogram does not match"
                                                 : "the card cryptogram does not match";
        return false;
    }
    return Send(external, reply, failText);
}

duk_ret_t NativeOpen(duk_context *ctx)
{
    ScriptChannel *channel = ChannelById(ctx, 0);
    const Bytes aid = FromHex(Text(ctx, 1));
    const duk_int_t level = duk_to_int(ctx, 2);
    const double version = duk_to_number(ctx, 3);
    duk_require_object(ctx, 4);
    if (!channel)
        return PushFail(ctx, "no such secure channel");
    if (!(version >= 0 && version <= 255))
        return PushFail(ctx, "the key version must be a number from 0 to 255");
    std::string failText;
    channel->opened = false;
    if (!SetChannelKeys(ctx, *channel, 4, aid, failText))
        return PushFail(ctx, failText);
    Reply reply;
    uint8_t keyVersion = 0;
    const auto v = static_cast<uint8_t>(version);
    const auto l = static_cast<uint32_t>(level);
    const bool ok = channel->scp == 3
                        ? Authenticate(channel->scp03, v, l, reply, keyVersion, failText)
                        : Authenticate(channel->scp02, v, l, reply, keyVersion, failText);
    if (!ok)
        return PushFail(ctx, failText);
    channel->opened = reply.sw == 0x9000;
    duk_push_object(ctx);
    PutReply(ctx, reply);
    duk_push_uint(ctx, keyVersion);
    duk_put_prop_string(ctx, -2, "keyVersion");
    return 1;
}

duk_ret_t NativeCommand(duk_context *ctx)
{
    const std::string op = Text(ctx, 0);
    const duk_int_t id = duk_require_int(ctx, 1);
    const Bytes aid = FromHex(Text(ctx, 2));
    std::vector<uint16_t> accepted;
    duk_require_object(ctx, 3);
    const duk_size_t count = duk_get_length(ctx, 3);
    for (duk_uarridx_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, 3, i);
        accepted.push_back(static_cast<uint16_t>(duk_to_uint32(ctx, -1)));
        duk_pop(ctx);
    }
    const Args args(ctx, 4);

    ScriptChannel *channel = id >= 0 ? ChannelById(ctx, 1) : nullptr;
    GPCommandBuilder builder;
    if (aid.size() >= GPCommandBuilder::kMinSdAidLength &&
        aid.size() <= GPCommandBuilder::kMaxSdAidLength)
        builder.SetSdAid(aid);
    builder.SetSecurityChannel(channel ? channel->Get() : nullptr);
    CommandJob job{State(ctx), channel, builder, accepted, {}, {}, {}};
    if (!RunCommand(job, op, args))
        return PushFail(ctx, job.failText);
    duk_push_object(ctx);
    PutReply(ctx, job.reply);
    if (!job.selectedAid.empty()) {
        duk_push_string(ctx, job.selectedAid.c_str());
        duk_put_prop_string(ctx, -2, "aid");
    }
    return 1;
}

} // namespace

void SetLogFunc(ScriptLogFunc func)
{
    g_logFunc.store(func);
}

void Log(const std::string &text)
{
    if (ScriptLogFunc func = g_logFunc.load())
        func("%s", text.c_str());
}

void InstallScriptObjects(duk_context *ctx, RunState &state)
{
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, &state);
    duk_put_prop_string(ctx, -2, "runState");
    duk_pop(ctx);

    duk_push_string(ctx, kPreludeName);
    duk_compile_string_filename(ctx, DUK_COMPILE_EVAL, kPreludeSource);
    duk_call(ctx, 0);
    duk_push_global_object(ctx);
    static const duk_function_list_entry natives[] = {
        {"log", NativeLog, 1},           {"reset", NativeReset, 0},
        {"readFile", NativeReadFile, 1}, {"newChannel", NativeNewChannel, 1},
        {"open", NativeOpen, 5},         {"command", NativeCommand, 5},
        {nullptr, nullptr, 0},
    };
    duk_push_object(ctx);
    duk_put_function_list(ctx, -1, natives);
    duk_call(ctx, 2);
    duk_pop(ctx);
}

} // namespace script
