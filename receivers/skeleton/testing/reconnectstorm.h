#pragma once

// Devices that all come back at once, as after a restart of a receiver (library receiver_testing):
// non-blocking connections opened in a row; each device sends its login as soon as its handshake
// completes and, once the login is answered, its backlog in one write. The devices are plain
// sockets, so the load side costs little beside the receiver.
//
//   StormDevices d;
//   d.login = [](int i) { ... };  d.loginAnswerBytes = 7;
//   d.backlog = [](int i) { ... };  d.backlogAnswerBytes = 700;
//   const StormResult r = runReconnectStorm(h.port(), d, 5000, 120000);

#include <QByteArray>

#include <functional>

struct StormDevices
{
    std::function<QByteArray(int)> login;   // what device i sends first
    std::function<QByteArray(int)> backlog; // what it sends once the login is answered (none: empty)
    int loginAnswerBytes = 1;               // bytes of the login's answer
    int backlogAnswerBytes = 0;             // bytes of the answers to the whole backlog
};

struct StormResult
{
    int devices = 0;
    int opened = 0;           // connections that were not refused
    int loginsAnswered = 0;
    int backlogsAnswered = 0;
    double loginsMs = -1;     // from the first connect until the last login was answered; -1: not all were
    double backlogsMs = -1;   // the same for the last backlog
    int backlogsAtLastLogin = -1; // backlogs wholly answered when the last login was answered
    bool finished() const { return backlogsAnswered == devices; }
};

// Runs the storm against a loopback port and turns the event loop meanwhile. Gives up after
// limitMs. `during` runs on every turn with the figures so far (a command sent mid-storm).
// The connections are closed on return.
StormResult runReconnectStorm(quint16 port, const StormDevices& devices, int count, int limitMs,
                              const std::function<void(const StormResult&)>& during = {});
