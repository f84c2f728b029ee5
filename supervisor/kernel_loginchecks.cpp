// The bounds on the password checks of logins: failures counted per name and address and per
// address, the logins held after them and their turns, and the names that logged in from an address
// (which go first and vouch for colleagues).

#include "supervisor/tkernelkeldrun.h"

#include "common/password.h"
#include "common/records.h"
#include "common/tlog.h"

#include <QDateTime>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QPointer>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>

int TKernelKeldrun::loginFailuresOf(const QString& address, const QString& login)
{
    return failureCount(PendingLogin::keyOf(address, login));
}

qint64 TKernelKeldrun::loginWaitOf(const QString& address, const QString& login)
{
    return loginDelay(PendingLogin::keyOf(address, login));
}

int TKernelKeldrun::loginChecksOf(const QString& address, const QString& login) const
{
    return checksOfName.value(PendingLogin::keyOf(address, login)).count;
}

int TKernelKeldrun::addressFailuresOf(const QString& address)
{
    return addressHolds.failures(address, loginClock.elapsed());
}

qint64 TKernelKeldrun::turnDelay(int beyondFree, qint64 lastFailure, qint64 lastStart, const QList<qint64>& turns) const
{
    return LoginHolds::turnDelay(beyondFree, lastFailure, lastStart, turns, loginClock.elapsed(), opts.loginFailureDelayMs,
                                 opts.loginMaxDelayMs);
}

bool TKernelKeldrun::holdForAddress(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job)
{
    // Known names and unknown ones alike: the time of the answer must not tell them apart.
    if (job->addressHeld || loggedInFrom(job->throttleKey()))
        return false;
    const qint64 delay = addressHolds.delay(job->address, loginClock.elapsed());
    if (delay <= 0)
        return false;
    job->addressHeld = true;
    if (heldFrom.value(job->address) >= opts.loginWaitingPerAddress) {
        if (floodLineDue(heldRefusals)) {
            log(tr("Too many logins from %1 waiting after failed ones under many names: connection closed\n")
                    .arg(socket->peerText()));
            heldRefusals.count = 0;
        }
        socket->abort();
        return true;
    }
    if (!roomToHold(socket, job->address))
        return true;
    job->addressSlot = addressHolds.hold(job->address, loginClock.elapsed(), delay);
    job->addressWaiting = true;
    countHeld(job->address, 1);
    QTimer::singleShot(int(delay), socket, [this, socket, job]() { startLoginCheck(socket, job); });
    return true;
}

bool TKernelKeldrun::holdForName(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job)
{
    // Its own addresses go first as ever; only the addresses it never logged in from share the
    // name's bound, however many of them a guesser has.
    if (job->nameHeld || job->ownAddress || job->login.isEmpty())
        return false;
    const qint64 now = loginClock.elapsed();
    const qint64 delay = nameHolds.delay(job->login, now);
    if (delay <= 0)
        return false;
    job->nameHeld = true;
    if (nameHolds.held(job->login) >= opts.loginWaitingPerName) {
        if (floodLineDue(strangeNameRefusals)) {
            log(tr("Logins of %1 from addresses it never logged in from are held after failed ones: %2 more closed "
                   "unanswered, the last from %3\n")
                    .arg(nameInLog(*job))
                    .arg(strangeNameRefusals.count)
                    .arg(socket->peerText()));
            strangeNameRefusals.count = 0;
        }
        socket->abort();
        return true;
    }
    if (!roomToHold(socket, job->address))
        return true;
    job->nameSlot = nameHolds.hold(job->login, now, delay);
    job->nameWaiting = true;
    countHeld(job->address, 1);
    QTimer::singleShot(int(delay), socket, [this, socket, job]() { startLoginCheck(socket, job); });
    return true;
}

QString TKernelKeldrun::nameInLog(const PendingLogin& job) const
{
    // A name that is no user's may be a password typed into the login field: never logged.
    return job.userId > 0 ? tr("user %1").arg(job.userId) : tr("a login name of no user");
}

int TKernelKeldrun::failureCount(const QString& key)
{
    auto it = loginFailures.find(key);
    if (it == loginFailures.end())
        return 0;
    if (it->turns.isEmpty() && loginClock.elapsed() - it->lastFailure > opts.loginForgetMs) {
        loginFailures.erase(it);
        return 0;
    }
    return it->count;
}

qint64 TKernelKeldrun::loginDelay(const QString& key)
{
    const NameChecks checking = checksOfName.value(key);
    const int count = failureCount(key) + checking.count;
    if (count < opts.loginFreeFailures || count == 0)
        return 0;
    const LoginFailures f = loginFailures.value(key);
    const qint64 lastStart = checking.count > 0 ? qMax(f.lastStart, checking.lastStart) : f.lastStart;
    return turnDelay(count - opts.loginFreeFailures, f.lastFailure, lastStart, f.turns);
}

void TKernelKeldrun::loginFailed(const PendingLogin& job)
{
    const QString key = job.throttleKey();
    const int before = failureCount(key);
    LoginFailures& f = loginFailures[key];
    f.count = before + 1;
    f.lastFailure = loginClock.elapsed();
    // The name is not logged: a password typed into the login field must not reach the log.
    if (f.count == opts.loginFreeFailures)
        log(tr("%1 failed logins from %2 under one login name: its further attempts are slowed down\n")
                .arg(f.count)
                .arg(job.address));
    // The address's failures across names; a good login of any name clears none of them.
    if (addressHolds.fail(job.address, f.lastFailure))
        log(tr("%1 failed logins from %2 under various login names: its attempts at unknown or failing names "
               "are slowed down\n")
                .arg(opts.loginAddressFailures)
                .arg(job.address));
    // The name's failures across the addresses it never logged in from (a guesser with many).
    if (!job.ownAddress && !job.login.isEmpty() && nameHolds.fail(job.login, f.lastFailure))
        log(tr("%1 failed logins of %2 within %3 s from addresses it never logged in from: its attempts from such "
               "addresses are slowed down, one at a time; from its own addresses they are not\n")
                .arg(opts.loginNameFailures)
                .arg(nameInLog(job))
                .arg(opts.loginNameWindowMs / 1000));
    // Names that stopped failing long ago are forgotten; the table stays small.
    if (loginFailures.size() > 4096) {
        const qint64 now = f.lastFailure;
        for (auto it = loginFailures.begin(); it != loginFailures.end();) {
            if (it->turns.isEmpty() && now - it->lastFailure > opts.loginForgetMs)
                it = loginFailures.erase(it);
            else
                ++it;
        }
    }
}

void TKernelKeldrun::releaseLoginSlot(const std::shared_ptr<PendingLogin>& job)
{
    // The turn goes back: the next attempt need not wait for a connection that has gone.
    if (job->waiting) {
        job->waiting = false;
        countHeld(job->address, -1);
        auto it = loginFailures.find(job->throttleKey());
        if (it != loginFailures.end())
            it->turns.removeOne(job->slot);
    }
    if (job->addressWaiting) {
        job->addressWaiting = false;
        countHeld(job->address, -1);
        addressHolds.release(job->address, job->addressSlot);
    }
    if (job->nameWaiting) {
        job->nameWaiting = false;
        countHeld(job->address, -1);
        nameHolds.release(job->login, job->nameSlot);
    }
}

void TKernelKeldrun::countHeld(const QString& address, int change)
{
    heldLogins += change;
    int& from = heldFrom[address];
    from += change;
    if (from <= 0)
        heldFrom.remove(address);
}

bool TKernelKeldrun::roomToHold(MySSlSocket* socket, const QString& address)
{
    const int from = heldFrom.value(address);
    if (from < opts.loginWaitingPerAddress && heldLogins < opts.loginWaitingLimit)
        return true;
    if (floodLineDue(heldRefusals)) {
        log(tr("Logins waiting after failed ones: %1 from %2, %3 in all; %4 more closed unanswered, the last from %5\n")
                .arg(from)
                .arg(address)
                .arg(heldLogins)
                .arg(heldRefusals.count)
                .arg(socket->peerText()));
        heldRefusals.count = 0;
    }
    socket->abort();
    return false;
}

void TKernelKeldrun::countCheck(const std::shared_ptr<PendingLogin>& job, int change)
{
    if (job->counted == (change > 0))
        return;
    job->counted = change > 0;
    loginChecks += change;
    int& from = checksFrom[job->address];
    from += change;
    if (from <= 0) {
        checksFrom.remove(job->address);
        checkOrder.forget(job->address);
    }
    if (job->vouched) {
        int& vouched = vouchedChecksFrom[job->address];
        vouched += change;
        if (vouched <= 0)
            vouchedChecksFrom.remove(job->address);
    }
    if (!job->ownAddress && !job->login.isEmpty())
        nameHolds.checking(job->login, change);
    NameChecks& name = checksOfName[job->throttleKey()];
    name.count += change;
    if (change > 0)
        name.lastStart = loginClock.elapsed();
    if (name.count <= 0)
        checksOfName.remove(job->throttleKey());
}

bool TKernelKeldrun::checkQueueFull(MySSlSocket* socket)
{
    if (loginChecks < opts.loginQueueLimit)
        return false;
    // Honest clients in a burst (a restart's) come again a moment later.
    if (floodLineDue(busyAnswers)) {
        log(tr("Too many logins waiting for their password check (%1): %2 login(s) answered busy, the last "
               "from %3\n")
                .arg(loginChecks)
                .arg(busyAnswers.count)
                .arg(socket->peerText()));
        busyAnswers.count = 0;
    }
    answerAndClose(socket, QByteArrayLiteral("Login_busy"));
    return true;
}

