#pragma once

// One personal-setup request out at a time, for the permission editors: a setup answer names no
// user, so an answer counts only when it answers the request for the user chosen now; one for
// another user is dropped and the chosen user's setup asked for again.

class PersonSetupRequests
{
public:
    enum class Answer { Unasked, Current, Stale };

    // True when the request for user is to leave now; false while one is out (its answer then
    // asks again for whoever is current).
    bool ask(int user)
    {
        if (out)
            return false;
        out = true;
        askedFor = user;
        return true;
    }
    // A setup answer came: not asked for, for the current user, or for one chosen before.
    Answer take(int current)
    {
        if (!out)
            return Answer::Unasked;
        out = false;
        return askedFor == current ? Answer::Current : Answer::Stale;
    }
    bool pending() const { return out; }
    int askedUser() const { return askedFor; }
    void reset(int none)
    {
        out = false;
        askedFor = none;
    }

private:
    bool out = false;
    int askedFor = 0;
};
