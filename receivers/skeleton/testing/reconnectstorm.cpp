/*
 * Drives many non-blocking sockets from one thread through a small state machine per device, with
 * poll() deciding which one moves next. Connections are opened first, and a handshake that is
 * already complete gets its login sent on the spot. The main loop then counts answer bytes to move
 * each device from login to backlog to done. The poll entry and the device state share one index,
 * which is also the number passed to the login and backlog callbacks.
 */
#include "receivers/skeleton/testing/reconnectstorm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

struct Device
{
    enum Stage { Connecting, LoggingIn, SendingBacklog, Done, Failed } stage = Connecting;
    QByteArray out;     // bytes still to send
    qint64 received = 0;
};

// Meaningful only after poll() has reported the socket: a non-blocking connect leaves its outcome
// in SO_ERROR, and writability alone does not tell success from refusal.
bool connectedNow(int fd)
{
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

// Sends what the device still has to send; false when the connection failed.
bool pushOut(int fd, Device& d)
{
    // A send may take only part: of 700 bytes with 500 accepted, the last 200 stay at the front of
    // out for the next round. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
    // a SIGPIPE that would end the process.
    while (!d.out.isEmpty()) {
        const ssize_t n = ::send(fd, d.out.constData(), size_t(d.out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            d.out.remove(0, int(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

} // namespace

StormResult runReconnectStorm(quint16 port, const StormDevices& spec, int count, int limitMs,
                              const std::function<void(const StormResult&)>& during)
{
    StormResult r;
    r.devices = count;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // poll() ignores entries with a negative descriptor, so failed devices keep their slot and the
    // indexes stay aligned.
    std::vector<pollfd> polled(size_t(count), pollfd{-1, POLLOUT, 0});
    std::vector<Device> devices(static_cast<size_t>(count));
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < polled.size(); ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            devices[i].stage = Device::Failed;
            continue;
        }
        polled[i].fd = fd;
        ++r.opened;
        // A device sends its login as soon as it is connected: on loopback at once while the
        // listening queue has room (a connection that stays silent counts towards the flood guard).
        pollfd now{fd, POLLOUT, 0};
        if (::poll(&now, 1, 0) == 1 && connectedNow(fd)) {
            devices[i].out = spec.login(int(i));
            devices[i].stage = Device::LoggingIn;
            if (!pushOut(fd, devices[i])) {
                ::close(fd);
                polled[i].fd = -1;
                devices[i].stage = Device::Failed;
                --r.opened;
                continue;
            }
            polled[i].events = short(POLLIN | (devices[i].out.isEmpty() ? 0 : POLLOUT));
        }
    }
    const int backlogBytes = spec.backlog ? spec.backlogAnswerBytes : 0;
    // Devices that failed while opening are settled already; with 4990 of 5000 opened the loop
    // starts at 10.
    int settled = count - r.opened; // done or failed
    while (settled < count && t.elapsed() < limitMs) {
        ::poll(polled.data(), nfds_t(polled.size()), 5);
        for (size_t i = 0; i < polled.size(); ++i) {
            pollfd& p = polled[i];
            Device& d = devices[i];
            if (p.fd < 0 || p.revents == 0 || d.stage == Device::Done)
                continue;
            bool ok = true;
            if (d.stage == Device::Connecting && (p.revents & POLLOUT)) {
                ok = connectedNow(p.fd);
                if (ok) {
                    d.out = spec.login(int(i));
                    d.stage = Device::LoggingIn;
                }
            }
            if (ok && (p.revents & POLLIN)) {
                char sink[4096];
                const ssize_t n = ::recv(p.fd, sink, sizeof sink, MSG_DONTWAIT);
                if (n > 0)
                    d.received += n;
                else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    ok = false;
            }
            // The received count is never reset, so the thresholds add up: with answers of 7 and
            // 700 bytes the login is complete at 7 and the device at 707. Without a backlog both
            // steps happen in the same pass.
            if (ok && d.stage == Device::LoggingIn && d.received >= spec.loginAnswerBytes) {
                ++r.loginsAnswered;
                if (r.loginsAnswered == r.opened) {
                    r.loginsMs = double(t.nsecsElapsed()) / 1e6;
                    r.backlogsAtLastLogin = r.backlogsAnswered;
                }
                d.stage = Device::SendingBacklog;
                if (backlogBytes > 0)
                    d.out += spec.backlog(int(i));
            }
            if (ok && d.stage == Device::SendingBacklog && d.received >= spec.loginAnswerBytes + backlogBytes) {
                d.stage = Device::Done;
                ++r.backlogsAnswered;
                ++settled;
                if (r.backlogsAnswered == count)
                    r.backlogsMs = double(t.nsecsElapsed()) / 1e6;
            }
            if (ok && d.stage != Device::Connecting)
                ok = pushOut(p.fd, d);
            if (!ok) {
                // A device that became done earlier in this pass has been counted already;
                // counting it twice would end the loop early.
                if (d.stage != Device::Done)
                    ++settled;
                d.stage = Device::Failed;
                ::close(p.fd);
                p.fd = -1;
                continue;
            }
            // POLLOUT is requested only while bytes remain, since an idle connected socket is
            // nearly always writable and would keep poll() from waiting.
            p.events = short(d.stage == Device::Done ? 0 : (POLLIN | (d.out.isEmpty() ? 0 : POLLOUT)));
        }
        if (during)
            during(r);
        QCoreApplication::processEvents();
    }
    for (pollfd& p : polled) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    return r;
}
