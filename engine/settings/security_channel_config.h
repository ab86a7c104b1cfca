#pragma once
// Section [SecurityChannel] of SysConfig.ini: the secure-channel protocol to open and the security
// levels of SCP02 and SCP03.
//
//   SecurityLevel           SCP02 level: 0 none, 1 C-MAC, 3 C-MAC and C-ENC (2 characters read)
//   SecurityLevel_SCP03     SCP03 level, the same values
//   SecurityChannelProtocl  0 to 5, the choices of kSecureChannelProtocols
//                           (secure_channel_protocols.h; the key is spelled this way)
//
// Values are read atoi-style (leading digits, none gives 0); a value stored by hand outside the
// accepted ones is returned as it reads. Nothing is cached and nothing is logged.

#include <string>

class SecurityChannelConfig
{
public:
    // Works on the given INI file; the default is ini::SysConfigPath().
    SecurityChannelConfig();
    explicit SecurityChannelConfig(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    int GetSecurityLevel() const;
    int GetSecurityLevelSCP03() const;
    // 1 (nothing written) unless the level is 0, 1 or 3; 2 when the file cannot be written; else
    // the level is written with "%d" and 0 returned.
    int SetSecurityLevel(int level) const;
    int SetSecurityLevelSCP03(int level) const;

    // The protocol number, 0 when absent.
    int GetProtocol() const;
    // 1 (nothing written) unless a number of kSecureChannelProtocols; 2 when the file cannot be
    // written; else 0.
    int SetProtocol(int protocol) const;

private:
    std::string m_strPath;
};
