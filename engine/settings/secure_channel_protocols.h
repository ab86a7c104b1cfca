#pragma once
// The secure-channel protocol choices of [SecurityChannel] SecurityChannelProtocl, in one table:
// the name the opener writes to the Console log, the channel it opens and whether that channel
// enciphers the chained ICV. Read by the opener, the setting's range check and the views and
// commands that offer the choice.

#include <array>

struct SecureChannelProtocol
{
    int number;         // the stored value
    const char *name;   // the trace name; null for 0, the unset choice
    int scp;            // the channel opened: 2 (GPSCP02) or 3 (GPSCP03)
    bool icvEncryption; // SCP02: the chained C-MAC is enciphered before it is used as the ICV
};

// 1 opens the SCP02 channel with i=05 behaviour, as SCP01 hosts and cards chain the plain C-MAC;
// 0 opens SCP02 with the channel's default (enciphered ICV).
inline constexpr std::array<SecureChannelProtocol, 6> kSecureChannelProtocols = {{
    {0, nullptr, 2, true},
    {1, "SCP01 i=05", 2, false},
    {2, "SCP02 i=05", 2, false},
    {3, "SCP02 i=15", 2, true},
    {4, "SCP02 i=55", 2, true},
    {5, "SCP03", 3, false},
}};

// The entry of a stored number; null outside the table.
constexpr const SecureChannelProtocol *FindSecureChannelProtocol(int number)
{
    for (const SecureChannelProtocol &p : kSecureChannelProtocols)
        if (p.number == number)
            return &p;
    return nullptr;
}

// The protocol a stored number opens: its entry, or the unset choice's for a number outside the
// table (a value stored by hand).
constexpr const SecureChannelProtocol &SecureChannelProtocolOf(int number)
{
    const SecureChannelProtocol *p = FindSecureChannelProtocol(number);
    return p ? *p : kSecureChannelProtocols[0];
}

static_assert(SecureChannelProtocolOf(5).scp == 3 && !SecureChannelProtocolOf(2).icvEncryption &&
              SecureChannelProtocolOf(9).number == 0);
