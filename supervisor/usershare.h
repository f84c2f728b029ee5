#pragma once

// One gateway connection's share of the servers: its requests written to the servers' bus links
// that the servers have not taken yet, and the bytes waiting for it (answers, events). While
// either is past its bound the connection's further frames wait unread, in its socket and then in
// the network (back-pressure on it alone): one user's stream of requests never queues before
// everyone else's at a server, nor makes a server's answers pile up in the supervisor. The
// requests the servers have not taken go with its user to his next connection (adopt).

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <functional>

class UserShare
{
public:
    struct Limits
    {
        qint64 requestBytes = 256 * 1024;
        qint64 answerBytes = 4 * 1024 * 1024;
    };

    // A request of bytes written to a link, whose count of bytes handed in then reached end.
    void sent(const void* link, qint64 end, qint64 bytes);
    // Bytes of its requests not yet taken; taken(link) says how far a link's server has taken
    // (its count of bytes handed in less those still waiting), -1 for a link that is gone.
    qint64 requestsWaiting(const std::function<qint64(const void*)>& taken);
    // Takes over other's requests not yet taken (another connection of the same user's), leaving
    // it none: what the servers still have of a user's stays his on his next connection.
    void adopt(UserShare& other);
    bool empty() const { return requests.isEmpty(); }
    // Whether it is past either bound with answersWaiting bytes waiting for it.
    bool over(const Limits& limits, qint64 answersWaiting, const std::function<qint64(const void*)>& taken);

    // Its frames wait unread (set and cleared by the kernel).
    bool held = false;

private:
    struct Request
    {
        qint64 end = 0;
        qint64 bytes = 0;
    };
    QHash<const void*, QList<Request>> requests;
};
