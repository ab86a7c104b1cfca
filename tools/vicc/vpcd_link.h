#pragma once
// The vpcd side of quorvane-vicc: vsmartcard's vpcd reader driver (inside pcscd) and a virtual
// card talk over one TCP connection. Every message is framed by a 2-byte big-endian length. A
// message of one byte from vpcd is a control: 00 power off, 01 power on, 02 reset, 04 send the
// ATR (the card answers with the ATR); any longer message is a command APDU that the card answers
// with its response APDU. Power and reset controls get no answer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The card that answers vpcd. Called on the link's thread only.
class ViccCard
{
public:
    virtual ~ViccCard() = default;
    virtual std::vector<uint8_t> Atr() = 0;
    virtual void PowerOn() = 0;
    virtual void PowerOff() = 0;
    virtual void Reset() = 0;
    // The response APDU, status word last.
    virtual std::vector<uint8_t> Transmit(const std::vector<uint8_t> &command) = 0;
};

constexpr uint8_t kVpcdPowerOff = 0x00;
constexpr uint8_t kVpcdPowerOn = 0x01;
constexpr uint8_t kVpcdReset = 0x02;
constexpr uint8_t kVpcdGetAtr = 0x04;
constexpr uint16_t kVpcdDefaultPort = 35963;

// The frame of a message: its length in two bytes, big endian, then the bytes. false when the
// message is empty or longer than 65535 bytes.
bool EncodeVpcdFrame(const std::vector<uint8_t> &message, std::vector<uint8_t> &frame);

// Collects the bytes read from the connection and gives back whole messages in order.
class VpcdFrameReader
{
public:
    void Append(const uint8_t *bytes, size_t count);
    // true with the next whole message; false when more bytes are needed.
    bool Next(std::vector<uint8_t> &message);

private:
    std::vector<uint8_t> m_buffer;
};

// Serves one message from vpcd: true with the answer to send back, false when the message needs
// none (power and reset controls, an empty or unknown control).
bool HandleVpcdMessage(ViccCard &card, const std::vector<uint8_t> &message,
                       std::vector<uint8_t> &answer);

struct VpcdLinkOptions
{
    std::string host = "127.0.0.1";
    uint16_t port = kVpcdDefaultPort;
};

// Connects to vpcd and serves the card until stop becomes true. A refused or dropped connection
// (pcscd not running yet, or restarted) is retried every second. progress gets one line per
// connection change (nullptr: silent). Returns 0 when stopped, 1 when the host is not an IPv4
// address.
int RunVpcdLink(const VpcdLinkOptions &options, ViccCard &card, const std::atomic<bool> &stop,
                void (*progress)(const char *line));
