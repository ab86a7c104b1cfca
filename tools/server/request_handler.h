#pragma once
// The general endpoint's answers: one request frame in, one answer frame out (without the length
// prefix). Every answer has the header 00 00, version 00 01, the server's own id, the request's
// code, the mode-0 credential 01 01 00 02 00 03 00 and the options 01 01 00 03 01 00, and a
// result record whose text element is always present; its digest is SHA-1 of that header, the
// body as sent and the result record. Answer fields travel in clear.
//
// Codes served: "SSI", "VIG", "VLO", "SULO", "VSI", "SUSI", "VLOF", "SULOF", "GLVI", "RCCG",
// "RCLSC", and the account rows "GSCC", "SUSU", "SUNR", "SUPR" (fields to the server's RSA keys,
// or in clear: "GSCC" may come before any "SSI") and "GUCC", "SUDIM", "SUPM" (authenticated,
// system users only; visitors are refused), whose rules are AccountService's. A good "SUPM" ends
// every login of the account and the account log-out hook tells its other lines. Failed logins
// count towards AccountService's limits. "RCCG" hands out a new connect code ("1" and 9 random
// digits, unique) for the reader named in 0xB014, bound to the login's kind and name and enabled at
// once. "RCLSC" and the 0xB025 of "VLO", "SULO", "VSI" and "SUSI" replace the login's set of
// enabled codes with the non-empty fields of that "|"-separated list (codes the login does not own
// are ignored). Others, and every refusal, get a result other than 0 with a text, unsigned (sign
// type 0). Requests of the authenticated kind must carry a header credential whose token is the MAC
// of the message id under a live login's token key, and a trailer MAC under that login's MAC key; a
// repeated (login, id, token) is refused. Thread-safe: one handler serves every connection.

#include "tools/server/account_service.h"
#include "tools/server/account_store.h"
#include "tools/server/server_keys.h"
#include "tools/server/server_result.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct ReleaseInfo
{
    uint8_t major = 1;
    uint8_t minor = 3;
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::array<uint8_t, 20> kitDigest = {};
    std::string notes;
    std::string date = "20260101000000"; // YYYYMMDDhhmmss
    std::string signInTexts;             // "first|second", sent with the sign-in when set
};

class RequestHandler
{
public:
    RequestHandler(AccountStore &store, const ServerKeys &keys, ReleaseInfo release);
    // peer: the address the request came from (for the limits), empty when unknown.
    std::vector<uint8_t> Handle(const uint8_t *frame, size_t length,
                                const std::string &peer = std::string());
    // The account rules, to configure before serving.
    AccountService &Accounts() { return m_accounts; }
    // Called once per request with "request CODE result N" (CODE "ERR" when the header does not
    // parse). Set before serving; the function must be thread-safe.
    void SetLog(std::function<void(const std::string &line)> log);

    // The user endpoint's timing, sent with every line-on answer (0x3021, 0x3022).
    struct LineTiming
    {
        uint32_t intervalMs = 30000;
        uint32_t timeoutMs = 10000;
    };
    void SetLineTiming(LineTiming timing) { m_lineTiming = timing; }
    LineTiming GetLineTiming() const { return m_lineTiming; }
    // A line-on ("SULO") or ping ("SUPOP") from the user endpoint: the answer to push back, and
    // the login it proved (token, MAC, no replay, authorisation code 0xB024) when it was good.
    struct LineRequest
    {
        std::string code;
        std::optional<Login> login;
        std::vector<uint8_t> answer;
    };
    // bound: the login the line is bound to (pings are checked against it alone), or null.
    LineRequest HandleLine(const uint8_t *frame, size_t length, const Login *bound = nullptr);
    // A refusal of a line message with the given text.
    static std::vector<uint8_t> RefuseLine(const std::string &code, const std::string &text);
    // The "SULOFN" notice for a login: its authorisation code and the reason, under its MAC.
    static std::vector<uint8_t> LineOffNotice(const Login &login, const std::string &reason);
    // Called with a login's id when a log-off ended it. Set before serving.
    void SetLoginEndedHook(std::function<void(int64_t)> hook) { m_loginEnded = std::move(hook); }
    // Called when a password change ends every login of an account (system-user logins of that
    // name): tell their lines other than keptLogin's (the one that asked) with reason. Set before
    // serving.
    using AccountLogOutHook =
        std::function<void(const std::string &name, int64_t keptLogin, const std::string &reason)>;
    void SetAccountLogOutHook(AccountLogOutHook hook) { m_accountLogOut = std::move(hook); }
    // How long a system user's login lives (visitors' never expire).
    static constexpr int64_t kUserLoginSeconds = 30 * 24 * 3600;

private:
    struct Request;
    bool ParseRequest(const uint8_t *frame, size_t length, Request &request,
                      std::vector<uint8_t> &refusal);
    void Log(const std::string &code) const;
    // The login the request proves (token, MAC, no replay), its body deciphered; else refusal. A
    // line's pings are checked against the login it is bound to (bound), without the store.
    std::optional<Login> Authenticate(Request &request, int kind, std::vector<uint8_t> &refusal,
                                      const Login *bound = nullptr);
    static bool AuthCodeMatches(const Request &request, const Login &login);
    std::vector<uint8_t> Dispatch(Request &request);
    std::vector<uint8_t> SignIn(Request &request);
    std::vector<uint8_t> VisitorGenerate(Request &request);
    std::vector<uint8_t> LoginOn(Request &request, bool user);
    std::vector<uint8_t> Authenticated(Request &request, bool user, bool logOff);
    std::vector<uint8_t> Version(Request &request);
    std::vector<uint8_t> ConnectCodeRequest(Request &request, bool generate);
    // "GSCC", "SUSU", "SUNR", "SUPR": the body is already deciphered.
    std::vector<uint8_t> OpenAccountRequest(Request &request);
    // "GUCC", "SUDIM", "SUPM".
    std::vector<uint8_t> UserAccountRequest(Request &request);
    static Caller CallerOf(const Request &request);
    // The login's enabled codes := the non-empty fields of the list in 0xB025, when present.
    void ApplyEnabledCodes(const Request &request, int kind, const std::string &owner);
    bool SeenBefore(int64_t login, const std::array<uint8_t, 9> &id, const std::string &token);

    AccountStore &m_store;
    const ServerKeys &m_keys;
    ReleaseInfo m_release;
    std::mutex m_replayMutex;
    std::set<std::string> m_seen;
    std::deque<std::string> m_seenOrder;
    std::function<void(const std::string &)> m_log;
    std::function<void(int64_t)> m_loginEnded;
    AccountLogOutHook m_accountLogOut;
    AccountService m_accounts;
    LineTiming m_lineTiming;
};
