// quorvane-vicc: attaches a virtual GlobalPlatform card to a running pcscd through vsmartcard's
// vpcd driver, so that any PC/SC program sees it in the "Virtual PCD" reader.
//
//   quorvane-vicc [--host ADDRESS] [--port N] [--profile FILE] [--state FILE]
//
// The card is made from the profile file (default: the bundled default profile); its state lives
// in memory, or in the state file when one is given (what becomes of a state file that cannot be
// read or written is printed once, naming the files). The program connects to vpcd at
// 127.0.0.1:35963 unless told otherwise, reconnects whenever pcscd restarts, and ends cleanly on
// SIGTERM or SIGINT.

#include "tools/vicc/vpcd_link.h"

#include "platform/vcard/card_profile.h"
#include "platform/vcard/virtual_card.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

void Progress(const char *line)
{
    std::fprintf(stderr, "quorvane-vicc: %s\n", line);
}

// What the card has to say about its state file is printed once.
void ReportStateNotice(vcard::VirtualCard &card)
{
    const std::string notice = card.TakeStateNotice();
    if (!notice.empty())
        Progress(notice.c_str());
}

class VirtualCardLink final : public ViccCard
{
public:
    explicit VirtualCardLink(vcard::VirtualCard &card) : m_card(card) {}

    // vpcd asks for the ATR to see whether the card is present: answer without resetting it.
    std::vector<uint8_t> Atr() override { return m_card.GetProfile().atr; }
    void PowerOn() override { m_card.Reset(); }
    void PowerOff() override {}
    void Reset() override { m_card.Reset(); }
    std::vector<uint8_t> Transmit(const std::vector<uint8_t> &command) override
    {
        std::vector<uint8_t> response = m_card.ProcessApdu(command);
        ReportStateNotice(m_card);
        return response;
    }

private:
    vcard::VirtualCard &m_card;
};

int Usage()
{
    std::fprintf(stderr, "usage: quorvane-vicc [--host ADDRESS] [--port N] [--profile FILE] "
                         "[--state FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    VpcdLinkOptions options;
    std::string profilePath;
    std::string statePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--port") {
            char *end = nullptr;
            const unsigned long port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port == 0 || port > 65535)
                return Usage();
            options.port = uint16_t(port);
        } else if (arg == "--profile") {
            profilePath = value;
        } else if (arg == "--state") {
            statePath = value;
        } else {
            return Usage();
        }
    }

    vcard::CardProfile profile;
    std::string error;
    const int parsed =
        profilePath.empty()
            ? vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName),
                                      profile, &error)
            : vcard::LoadCardProfile(profilePath, profile, &error);
    if (parsed != 0) {
        std::fprintf(stderr, "quorvane-vicc: cannot use the profile%s%s: %s\n",
                     profilePath.empty() ? "" : " ", profilePath.c_str(), error.c_str());
        return 1;
    }
    vcard::VirtualCard card(std::move(profile));
    if (!statePath.empty())
        card.AttachStateFile(statePath);
    ReportStateNotice(card);

    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    VirtualCardLink link(card);
    return RunVpcdLink(options, link, g_stop, Progress);
}
