#pragma once

// The user's profile arrives with every login, silent re-logins included. A plug-in places its
// windows and views from it once per user, so a re-login keeps what the operator made of them; a
// new host (a new session) or another user's login applies it again.

#include <QString>

#include "common/interfaces.h"

class ProfileOnce
{
public:
    void reset() { applied = false; }
    // True when the profile that just came is to be applied.
    bool take(KernelInterface* kernel)
    {
        ConnectionInterface* link = kernel ? kernel->GetConnectionInterface() : nullptr;
        const QString user = link ? link->GetLogin() : QString();
        if (applied && user == login)
            return false;
        applied = true;
        login = user;
        return true;
    }

private:
    bool applied = false;
    QString login;
};
