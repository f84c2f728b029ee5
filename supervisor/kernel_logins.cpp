// The login: the password check on a pool thread and its verdict, accepting, refusing, and
// forcing an older connection of the same user off.

#include "supervisor/tkernelkeldrun.h"

#include "bus/dbsession.h"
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

namespace {

struct LoginCandidate
{
    int id = 0;
    QString stored;
};

} // namespace

struct LoginVerdict
{
    bool cancelled = false; // the connection went before the check began
    bool accepted = false;
    int id = 0;
    QString newHash; // set when the stored form must be replaced
    QString verified; // the stored form the password matched
};

namespace {

// Runs on a pool thread: the password hash is slow on purpose and must not stall the gateway.
// Every check verifies one hash of each stored cost: the candidate's own at its cost, a dummy at
// the others. The time of the answer then tells neither whether the login exists nor how old its
// hash is.
LoginVerdict verifyCandidates(const QList<LoginCandidate>& candidates, const QString& password,
                              const std::shared_ptr<PendingLogin>& job, const QList<PasswordCost>& costs,
                              const std::shared_ptr<TKernelKeldrun::HashTally>& tally)
{
    LoginVerdict verdict;
    if (job->cancelled) {
        verdict.cancelled = true;
        return verdict;
    }
    auto count = [&tally](const PasswordCost& cost) {
        ++tally->checks;
        tally->work += qint64(cost.memoryBytes >> 10) * qint64(cost.passes);
    };
    QList<PasswordCost> left = costs;
    for (const LoginCandidate& c : candidates) {
        PasswordCost cost;
        if (storedPasswordCost(c.stored, &cost)) {
            count(cost);
            left.removeOne(cost);
        }
        bool rehash = false;
        if (verifyPassword(password, c.stored, &rehash)) {
            verdict.accepted = true;
            verdict.id = c.id;
            verdict.verified = c.stored;
            if (rehash)
                verdict.newHash = hashPassword(password);
            break;
        }
    }
    for (const PasswordCost& cost : qAsConst(left)) {
        count(cost);
        verifyPassword(password, dummyPasswordHash(cost));
    }
    return verdict;
}

} // namespace

bool TKernelKeldrun::login(MySSlSocket* socket, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(Gateway::StreamVersion);
    auto job = std::make_shared<PendingLogin>();
    in >> job->login >> job->password >> job->revision >> job->fromPanel;
    job->address = socket->peerAddress().toString();

    // Repeated failures of one name from one address: its attempts wait their turn, one at a time,
    // on a wait list of their own; only a check about to run takes a place in the check queue.
    const qint64 delay = loginDelay(job->throttleKey());
    job->clean = failureCount(job->throttleKey()) == 0 && addressFailuresOf(job->address) == 0;
    // Behind one router, a colleague's login vouches for the address while nothing fails there,
    // for loginVouchedAtOnce names strange to it at a time: those under way may be failing, and a
    // wave under many names sent at once gets no more vouched. The rest go in turn.
    const bool ownPair = loggedInFrom(job->throttleKey());
    job->ownAddress = ownPair;
    job->vouched = !ownPair && job->clean && vouchedChecksFrom.value(job->address) < opts.loginVouchedAtOnce
        && loggedInFrom(job->address);
    job->known = ownPair || job->vouched;
    if (delay > 0) {
        LoginFailures& f = loginFailures[job->throttleKey()];
        if (f.turns.size() >= opts.loginWaitingPerLogin) {
            if (floodLineDue(heldRefusals)) {
                log(tr("Too many logins from %1 waiting after failed ones: connection closed\n").arg(socket->peerText()));
                heldRefusals.count = 0;
            }
            socket->abort();
            return false;
        }
        if (!roomToHold(socket, job->address))
            return false;
        job->slot = loginClock.elapsed() + delay;
        loginFailures[job->throttleKey()].turns.append(job->slot);
        job->waiting = true;
        countHeld(job->address, 1);
    } else if (checkQueueFull(socket)) {
        return false;
    }

    socket->loginPending = true;
    socket->pendingLogin = job;
    if (delay > 0)
        QTimer::singleShot(int(delay), socket, [this, socket, job]() { startLoginCheck(socket, job); });
    else
        startLoginCheck(socket, job);
    return false;
}

void TKernelKeldrun::startLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job)
{
    const bool heldByName = job->waiting;
    const bool heldByAddress = job->addressWaiting;
    const bool heldAcrossAddresses = job->nameWaiting;
    releaseLoginSlot(job);
    if (heldByName) {
        auto it = loginFailures.find(job->throttleKey());
        if (it != loginFailures.end())
            it->lastStart = loginClock.elapsed();
    }
    if (heldByAddress) {
        addressHolds.started(job->address, loginClock.elapsed());
    }
    if (heldAcrossAddresses)
        nameHolds.started(job->login, loginClock.elapsed());
    if (job->cancelled)
        return;
    // Its turn has come: now it needs a place in the check queue.
    const bool held = heldByName || heldByAddress || heldAcrossAddresses;
    if (held && loginChecks >= opts.loginQueueLimit) {
        socket->loginPending = false;
        socket->pendingLogin.reset();
        checkQueueFull(socket);
        return;
    }

    QList<LoginCandidate> candidates;
    if (!job->login.isNull()) {
        // A login must not wait out the pause between two attempts to reopen the database.
        reopenDatabaseSoon(dbConnectionName, 500);
        QSqlQuery query;
        if (execSql(query, QStringLiteral("SELECT \"Id\", \"Password\" FROM \"Connections\" WHERE \"Login\" = ? ORDER BY \"Id\""),
                    {job->login})) {
            while (query.next())
                candidates.append(LoginCandidate{query.value(0).toInt(), query.value(1).toString()});
            job->userId = candidates.isEmpty() ? 0 : candidates.first().id;
        } else {
            // Refused, but not the user's failure: the address is not slowed down for it.
            job->databaseFailed = true;
        }
    }
    if (job->databaseFailed) {
        finishLoginCheck(socket, job, LoginVerdict());
        return;
    }
    if (holdForAddress(socket, job) || holdForName(socket, job))
        return;

    // Its turn: one after its address's last one still waiting, and
    // after those begun, so a wave from a few addresses does not queue a login from elsewhere
    // behind all of it, and a flood from ever new addresses does not put a second login from one
    // address (operators behind one router) off for as long as it lasts.
    if (loginChecks == 0)
        checkOrder.restart();
    job->turn = checkOrder.take(job->address);
    countCheck(job, 1);
    // The verdict comes back on this thread; until then the connection's further frames wait.
    // Not the socket's: a check whose connection went still reports its verdict.
    auto* watcher = new QFutureWatcher<LoginVerdict>(this);
    const QPointer<MySSlSocket> guard(socket);
    connect(watcher, &QFutureWatcher<LoginVerdict>::finished, this, [this, guard, watcher, job]() {
        const LoginVerdict verdict = watcher->result();
        watcher->deleteLater();
        if (!guard && !job->cancelled) {
            job->cancelled = true;
            countCheck(job, -1);
        }
        finishLoginCheck(guard.data(), job, verdict);
    });
    // Until the stored costs are read, today's stands for them.
    const QList<PasswordCost> costs = storedCosts.isEmpty() ? QList<PasswordCost>{passwordCost()} : storedCosts;
    QFutureInterface<LoginVerdict> verdict;
    verdict.reportStarted();
    watcher->setFuture(verdict.future());
    const qint64 lag = held ? opts.loginHeldLagTurns : job->clean ? 0 : opts.loginUncleanLagTurns;
    const int priority = CheckOrder::priority(job->known && !held, job->turn + lag);
    const QString password = job->password;
    const std::shared_ptr<HashTally> tally = hashTally;
    loginPool->start(
        [verdict, candidates, password, job, costs, tally]() mutable {
            verdict.reportResult(verifyCandidates(candidates, password, job, costs, tally));
            verdict.reportFinished();
        },
        priority);
}

void TKernelKeldrun::finishLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job,
                                      const LoginVerdict& verdict)
{
    if (verdict.cancelled)
        return; // counted off when the connection went, before its check began
    if (job->cancelled) {
        // Counted off when the connection went (the socket may be gone). Its hash was worked all
        // the same: a wrong one is a failure, or closing before each answer would keep a name
        // unslowed and an address clean for good.
        if (!verdict.accepted && !job->databaseFailed)
            loginFailed(*job);
        return;
    }
    job->password.fill(QLatin1Char(' '));
    checkOrder.done(job->turn);
    countCheck(job, -1);
    socket->loginPending = false;
    socket->pendingLogin.reset();
    if (!adminSockets.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (job->databaseFailed) {
        // Not the user's failure: his client says the server is unavailable and comes again.
        log(tr("Login from %1 not checked: the database does not answer\n").arg(socket->peerText()));
        answerAndClose(socket, QByteArrayLiteral("Login_unavailable"));
        return;
    }
    if (!verdict.accepted) {
        loginFailed(*job);
        refuseLogin(socket);
        return;
    }
    // The failures stay counted: a good login must not give a guesser at the same name its free
    // attempts back.
    if (!verdict.newHash.isEmpty())
        storeHash(verdict.id, verdict.newHash, verdict.verified);
    rememberLogin(job->throttleKey());
    rememberLogin(job->address);
    acceptLogin(socket, verdict.id, job->login, job->revision, job->fromPanel);
    readFrames(socket);
}

void TKernelKeldrun::dropLoginCheck(MySSlSocket* socket)
{
    const std::shared_ptr<PendingLogin> job = socket->pendingLogin;
    if (!job)
        return;
    socket->pendingLogin.reset();
    job->cancelled = true;
    job->password.fill(QLatin1Char(' '));
    countCheck(job, -1);
    releaseLoginSlot(job);
}

void TKernelKeldrun::storeHash(int userId, const QString& hashed, const QString& replaced)
{
    // Older rows hold the password itself (or a weaker hash): store today's salted hash. Only over
    // the form that was checked: a password an administrator changed meanwhile stays.
    QSqlQuery update;
    if (!execSql(update, QStringLiteral("UPDATE \"Connections\" SET \"Password\" = ? WHERE \"Id\" = ? AND \"Password\" = ?"),
                 {hashed, userId, replaced}))
        log(tr("Cannot store the password hash of user %1\n").arg(userId));
}

void TKernelKeldrun::answerAndClose(MySSlSocket* socket, const QByteArray& command)
{
    // A second login on a logged-in connection, refused: the connection leaves under the refused
    // id, which names no one, so the session it held ends here.
    const int session = socket->authorized ? socket->userId() : 0;
    socket->setUserId(-2);
    socket->authorized = true;
    answer(socket, command, QByteArray(""));
    socket->authorized = false;
    if (session > 0) {
        sessionEnded(session);
        SendConnectionList();
    }
    socket->flush();
    socket->close();
}

void TKernelKeldrun::refuseLogin(MySSlSocket* socket)
{
    answerAndClose(socket, QByteArrayLiteral("Passwd_false"));
    noticeStrangerGone(socket->userId(), false);
}

void TKernelKeldrun::acceptLogin(MySSlSocket* socket, int userId, const QString& loginName, const QString& revision,
                                 bool fromPanel)
{
    socket->setUserId(-10);
    socket->authorized = true;
    socket->revision = revision;
    socket->fromPanel = fromPanel;
    answer(socket, QByteArrayLiteral("Passwd_true"), QByteArray(""));
    socket->flush();

    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* other : sockets) {
        if (other != socket && adminSockets.contains(other) && other->authorized && other->userId() == userId)
            forceOff(other, socket, loginName, userId);
    }

    socket->setUserId(userId);
    socket->loginName = loginName;
    shareJoined(socket);
    noteAdministrator(userId);
    WriteToLog(tr("User '%1' (IP: %2) logged on to the system").arg(loginName, socket->peerText()).toUtf8(), 0);
    SendConnectionList();
}

void TKernelKeldrun::noteAdministrator(int userId)
{
    // An account made outside the editors (the command-line tool) sends no notice: its flag is
    // read at its login, so that an administrator's panel gets the editors' notices at once.
    QSqlQuery query;
    if (!execSql(query, QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"), {userId}) || !query.next())
        return;
    const bool admin = query.value(0).toBool();
    if (admin && !adminIds.contains(userId))
        adminIds.append(userId);
    else if (!admin)
        adminIds.removeAll(userId);
}

void TKernelKeldrun::forceOff(MySSlSocket* older, MySSlSocket* newer, const QString& loginName, int newId)
{
    older->setUserId(-2);
    const QString notice = tr("User with same name login from %0").arg(newer->peerText());
    MobData stamp;
    stamp.time_unix = int(QDateTime::currentSecsSinceEpoch());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << stamp;
    routeEvent(0, QByteArrayLiteral("Information"), notice.toUtf8(), data, QColor(Qt::black), -2);
    // Push the notice out before the abort; no event loop runs here.
    older->flush();
    WriteToLog(tr("User '%1' (IP: %2) will be forced off. Reason: %3").arg(loginName, older->peerText(), notice).toUtf8(), 1);
    older->setUserId(newId);
    shareLeft(older);
    // The older session's database password must not outlive it: the newer one asks anew.
    endClientLogin(newId);
    older->abort();
}

