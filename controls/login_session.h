#pragma once
// What the login-state pane reads of the user's session: the login state, the online flag and the
// two names. The server client implements it; until one is installed the pane is never refreshed.
// The pane reads it on the GUI thread without a lock, so an implementation returns plain copies.

#include <string>

class ILoginSession
{
public:
    virtual ~ILoginSession() = default;
    // 0 nobody signed in, 1 visitor, 2 system user.
    virtual int LoginState() const = 0;
    // Whether the line to the user server is on.
    virtual bool IsOnline() const = 0;
    // The signed-in account or visitor name; empty when nobody is signed in.
    virtual std::string CredentialName() const = 0;
    // The stored visitor name; empty when none is stored.
    virtual std::string VisitorName() const = 0;
};
