#include "supervisor/usershare.h"

#include <algorithm>

void UserShare::sent(const void* link, qint64 end, qint64 bytes)
{
    requests[link].append(Request{end, bytes});
}

void UserShare::adopt(UserShare& other)
{
    for (auto it = other.requests.cbegin(); it != other.requests.cend(); ++it) {
        QList<Request>& list = requests[it.key()];
        list += it.value();
        // Each link's in the order its server takes them.
        std::sort(list.begin(), list.end(), [](const Request& a, const Request& b) { return a.end < b.end; });
    }
    other.requests.clear();
}

qint64 UserShare::requestsWaiting(const std::function<qint64(const void*)>& taken)
{
    qint64 waiting = 0;
    for (auto it = requests.begin(); it != requests.end();) {
        const qint64 upTo = taken(it.key());
        QList<Request>& list = it.value();
        // A link that went took nothing more: its requests are no longer anyone's wait.
        while (!list.isEmpty() && (upTo < 0 || list.first().end <= upTo))
            list.removeFirst();
        if (list.isEmpty()) {
            it = requests.erase(it);
            continue;
        }
        // The oldest one may be partly taken.
        waiting += qMin(list.first().bytes, list.first().end - upTo);
        for (int i = 1; i < list.size(); ++i)
            waiting += list.at(i).bytes;
        ++it;
    }
    return waiting;
}

bool UserShare::over(const Limits& limits, qint64 answersWaiting, const std::function<qint64(const void*)>& taken)
{
    return answersWaiting > limits.answerBytes || requestsWaiting(taken) > limits.requestBytes;
}
