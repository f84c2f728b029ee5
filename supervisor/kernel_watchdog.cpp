// The 1 s tick: settings-load retry, the watchdog of the server processes, the delayed opening of
// the gateway, pings and the closing of silent gateway connections.

#include "supervisor/tkernelkeldrun.h"

#include "supervisor/clientlogin.h"

#include "bus/busframe.h"
#include "bus/dbsession.h"
#include "bus/recordkeepers.h"
#include "common/tlog.h"

#include <QHostAddress>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimerEvent>

#include <iterator>

namespace {

// As long as the client logins' own idle_in_transaction_session_timeout, which a session may lift.
constexpr int kClientIdleTransactionSec = 300;
// Two statements of the logins' own statement_timeout (10 min, the player's transaction), which a
// session may lift too.
constexpr int kClientLongestTransactionSec = 1200;

} // namespace

// Serves two timers, told apart by id: the tick drives loading and the watchdog, the ping timer
// asks the clients for a sign of life. The closing of silent connections at the end runs after
// either of them, so it works even while the settings are not loaded or pings are off.
void TKernelKeldrun::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == tickTimerId) {
        ++tickCount;
        // Logins live a day: those of the users still here get another one every hour.
        if (loaded && tickCount % qMax(1u, unsigned(3600000 / qMax(1, opts.tickMs))) == 0)
            renewClientLogins();
        // The inner qMax keeps the division from a zero tick length, the outer one keeps the
        // modulus from becoming zero. A tick of 250 ms gives every fourth tick; one of 2000 ms
        // gives 0, raised to 1, so every tick.
        if (loaded && tickCount % qMax(1u, unsigned(1000 / qMax(1, opts.tickMs))) == 0)
            watchClientSessions();
        bool goOn = loaded;
        if (!loaded) {
            // Tries on the eleventh tick since the last attempt. goOn stays false even when the
            // load succeeds, so the watchdog begins with the following tick.
            if (++loadRetry > 10) {
                loadRetry = 0;
                loaded = LoadSettings(true);
            }
            goOn = false;
        }
        if (goOn) {
            // Watchdog over a snapshot: a start may run handlers that change the list.
            const QList<TPlugin*> instances = plugins;
            // Becomes the number of servers the gateway waits for: of 5 instances with 2 disabled
            // and stopped, 3 remain. A stopped but enabled one still counts.
            int expected = instances.size();
            for (TPlugin* instance : instances) {
                if (instance->isRunning())
                    continue;
                // An enabled server is started on its eleventh stopped tick. startInstance sets
                // the count back to zero even when it declines, so the next attempt comes only
                // after as many ticks again.
                ++instance->stoppedTicks;
                if (instance->enabled) {
                    if (instance->stoppedTicks > 10)
                        startInstance(instance);
                } else {
                    --expected;
                }
            }
            watchBusLinks();
            trimAllNotices();
            // Servers that took bytes without a word of ours in between (their link's signal
            // came before the count moved) let their waiting connections go on here at the latest.
            sharesMayGoOn();
            // Clients are let in once enough links are on the bus or the delay has run out, so a
            // server that cannot start does not keep the gateway shut for good. After a failed
            // listen the condition still holds, and the next tick tries again.
            if (!adminServer->isListening()
                && (expected <= connector->inConnections.size() || tickCount > unsigned(qMax(0, delayedStartTimeout)))) {
                if (adminServer->listenWide(QHostAddress::AnyIPv4, quint16(adminPort)))
                    log(tr("Admin Server listen from port: %1\n").arg(adminPort));
                else
                    log(tr("Error: Not open admin TCP Port %1\n").arg(adminPort));
            }
        }
    } else if (event->timerId() == pingTimerId) {
        // Sending may close a connection and change adminSockets, so the loop walks a copy and
        // checks that each socket is still in the list before touching it.
        const QList<MySSlSocket*> sockets = adminSockets;
        for (MySSlSocket* socket : sockets) {
            // A login waiting for its password check is no silent client (their number is bounded
            // by the check queue's limit); it is answered once the check is done.
            if (!adminSockets.contains(socket) || !socket->isEncrypted() || socket->loginPending)
                continue;
            // Second and data are empty arrays (count 0) on the wire, not null ones.
            socket->takesNothing = socket->bytesTaken == socket->takenAtPing
                && socket->bytesToWrite() + socket->encryptedBytesToWrite() > 0;
            // Moved on only after the comparison above, which needs the mark of the previous ping.
            // A client with nothing waiting for it is not taken for one that takes nothing.
            socket->takenAtPing = socket->bytesTaken;
            routeEvent(0, QByteArrayLiteral("Ping"), QByteArray(""), QByteArray(""), QColor(Qt::black), socket->userId());
            ++socket->missedCount;
            socket->flush();
        }
    }

    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets) {
        if (!adminSockets.contains(socket))
            continue;
        // A connection still in its handshake gets no pings, so it is counted here at each timer
        // event instead, and judged by its own counter. With a 1 s tick it is closed after about
        // 21 s.
        const bool handshaking = !socket->isEncrypted();
        if (handshaking) {
            ++socket->missedCount;
            ++socket->handshakeChecks;
        }
        if (handshaking ? socket->handshakeChecks > 20 : socket->missedCount > 20) {
            const QString line = tr("SSL-connection with %1:%2 not respond and will be closed")
                                     .arg(socket->peerAddress().toString())
                                     .arg(socket->peerPort());
            log(line);
            // The name and address are fetched before the abort, which clears the peer's data and
            // may take the socket out of the list. A connection without a known user gets only the
            // supervisor's own log line.
            const QString user = userNameById(socket->userId());
            if (!user.isEmpty())
                WriteToLog(tr("User '%1' (IP: %2) will be forced off. Reason: %3")
                               .arg(user, socket->peerText(), line)
                               .toUtf8(),
                           2);
            socket->abort();
        }
    }
}

// Keeps at most one hello unanswered per link. A negative askedAt means none is waiting, a
// negative answeredAt that no answer was seen yet; both times are milliseconds of loginClock.
void TKernelKeldrun::watchBusLinks()
{
    const qint64 now = loginClock.elapsed();
    // The watch is keyed by the link's address, which a later link may get again; a stale entry
    // would pass its state on to that one.
    for (auto it = busWatch.begin(); it != busWatch.end();) {
        if (connector->inConnections.contains(it.key()))
            ++it;
        else
            it = busWatch.erase(it);
    }
    const QByteArray hello = BusFrame::encodeHello(connector->GetServerName().toUtf8());
    for (TMyLocalSocket* link : qAsConst(connector->inConnections)) {
        BusLinkWatch& w = busWatch[link];
        if (w.askedAt < 0) {
            // The pause is counted from the last answer, not from the last question: with 10 ticks
            // of 1000 ms, the next hello goes out 10 s after the answer.
            if (w.answeredAt < 0 || now - w.answeredAt >= qint64(opts.busHelloTicks) * opts.tickMs) {
                w.askedAt = now;
                writeToServer(link, hello, ToServer::Own);
            }
        } else if (w.answers && !w.silent && now - w.askedAt >= qint64(opts.busSilenceTicks) * opts.tickMs) {
            // Only a link that has answered a hello before can be reported, so a server that does
            // not know the exchange raises no alarm. The flag limits the report to one per
            // silence, and askedAt stays set until an answer comes.
            w.silent = true;
            tellBusSilence(link, true);
        }
    }
}

void TKernelKeldrun::busHelloAnswered(TMyLocalSocket* link)
{
    BusLinkWatch& w = busWatch[link];
    // A hello while none of ours waits is the server's own on joining, no answer.
    if (w.askedAt >= 0)
        w.answers = true;
    // Cleared for the server's own hello as well, so the next question is timed from this moment
    // in both cases.
    w.askedAt = -1;
    w.answeredAt = loginClock.elapsed();
    if (w.silent) {
        w.silent = false;
        tellBusSilence(link, false);
    }
}

// Tells the log and the authorized clients. For a silence askedAt must still hold the time of the
// question, since the reported seconds are counted from it.
void TKernelKeldrun::tellBusSilence(TMyLocalSocket* link, bool silent)
{
    const QString name = QString::fromUtf8(link->peerName);
    if (silent)
        log(tr("Server %1 has not answered its hello on the bus for %2 s: it is not answering\n")
                .arg(name)
                .arg((loginClock.elapsed() - busWatch.value(link).askedAt) / 1000));
    else
        log(tr("Server %1 answers on the bus again\n").arg(name));
    // A link may belong to a server the scheme does not hold; its event then carries number 0 and
    // is known by the name alone.
    const TPlugin* instance = findInstance(name);
    writeToAuthorized(encodeEventFrame(instance ? instance->number : 0,
                                       silent ? QByteArrayLiteral("NotAnswering_Plugin") : QByteArrayLiteral("Answering_Plugin"),
                                       link->peerName, QByteArray(""), QColor(255, 255, 255, 255)));
}

// The ini is completed first because prepareArguments reads its links from it. The call may end
// without a start, when a keeper is not linked.
void TKernelKeldrun::startInstance(TPlugin* instance)
{
    checkIniFile(instance);
    instance->stoppedTicks = 0;
    // Only the peers that store records hold the start back (a relay, the monitoring server or
    // the route check stopped, hung or failing holds nothing back).
    const QStringList keepers = prepareArguments(instance);
    for (const QString& needed : qAsConst(keepers)) {
        const QByteArray name = needed.toUtf8();
        bool linked = false;
        for (const TMyLocalSocket* link : qAsConst(connector->inConnections)) {
            if (link->peerName == name) {
                linked = true;
                break;
            }
        }
        // One missing keeper is enough to put the start off; the watchdog comes back to it after
        // its usual count of ticks.
        if (!linked) {
            log(tr("Skeep start %1: %2 is not runnig.").arg(instance->serverName, needed));
            return;
        }
    }
    // The outcome arrives later through the process signals, in PluginStarted or PluginError.
    instance->startProgram(opts.appDir);
}

void TKernelKeldrun::PluginStarted()
{
    auto* instance = qobject_cast<TPlugin*>(sender());
    if (!instance)
        return;
    log(tr("Start Plugin: %1\n").arg(instance->serverName));
    writeToAuthorized(encodeEventFrame(instance->number, QByteArrayLiteral("Start_Plugin"), QByteArray(""),
                                       QByteArray(""), QColor(255, 255, 255, 255)));
}

// Restarts nothing: the watchdog finds the process stopped and counts its ticks. The exit code is
// logged only for a normal end, as it means nothing after a crash.
void TKernelKeldrun::PluginFinished(int exitCode, QProcess::ExitStatus status)
{
    auto* instance = qobject_cast<TPlugin*>(sender());
    if (!instance)
        return;
    if (status == QProcess::CrashExit)
        log(tr("Crashed Plugin: %1\n").arg(instance->name));
    else
        log(tr("Finished Plugin: %1, exit code %2\n").arg(instance->name).arg(exitCode));
    writeToAuthorized(encodeEventFrame(instance->number, QByteArrayLiteral("Finished_Plugin"), QByteArray(""),
                                       QByteArray(""), QColor(255, 255, 255, 255)));
}

// When a program could not be started at all, QProcess sends no finished signal, so this line is
// the only trace of it.
void TKernelKeldrun::PluginError(QProcess::ProcessError error)
{
    auto* instance = qobject_cast<TPlugin*>(sender());
    if (!instance)
        return;
    log(tr("ProcessError in Plugin %1: code %2\n").arg(instance->serverName).arg(int(error)));
}

// Asking has an effect: each process id returned is noted as told to end, and later calls leave it
// out. The caller therefore has to pass the list on to endClientSessions.
QStringList TKernelKeldrun::heavyClientSessions()
{
    // A session told to end holds its memory until it is gone: told once, not at every look.
    const qint64 now = loginClock.elapsed();
    // After 10 s the note lapses, so a session that is still there is told again, and a new one
    // that got the same process id is not overlooked.
    for (auto it = heavyEnded.begin(); it != heavyEnded.end();)
        it = now - it.value() > 10000 ? heavyEnded.erase(it) : std::next(it);
    QStringList heavy;
    for (const int pid : ClientLogin::sessionsOverMemory(clientSqlLogin, dbOid,
                                                         QSqlDatabase::database(dbConnectionName, false).databaseName(),
                                                         opts.clientMemoryKb)) {
        if (heavyEnded.contains(pid))
            continue;
        heavyEnded.insert(pid, now);
        heavy << QString::number(pid);
    }
    return heavy;
}

// Looks at memory alone and queries the database only when a session is over the bound, unlike
// watchClientSessions. It needs a known dbOid.
void TKernelKeldrun::watchClientMemory()
{
    if (!loaded || clientSqlLogin.isEmpty() || dbOid == 0)
        return;
    const QStringList heavy = heavyClientSessions();
    if (!heavy.isEmpty())
        endClientSessions(heavy);
}

void TKernelKeldrun::watchClientSessions()
{
    if (clientSqlLogin.isEmpty())
        return;
    databaseOid();
    // Runs even with an empty list, because the query also looks for idle and overlong
    // transactions.
    endClientSessions(heavyClientSessions());
}

void TKernelKeldrun::endClientSessions(const QStringList& heavy)
{
    QSqlQuery query;
    // The ids become a PostgreSQL array literal: 101 and 202 give "{101,202}", none gives the
    // empty array "{}". The two bounds are passed as "300 seconds" and "1200 seconds".
    if (!execLive(query, dbConnectionName,
                  QStringLiteral("SELECT login, pid, reason FROM api.client_sessions_end(?::interval, ?::interval, ?::integer[])"),
                  {QStringLiteral("%1 seconds").arg(kClientIdleTransactionSec),
                   QStringLiteral("%1 seconds").arg(kClientLongestTransactionSec),
                   QStringLiteral("{%1}").arg(heavy.join(QLatin1Char(',')))})) {
        if (!clientWatchFailing)
            log(tr("The client logins' sessions cannot be watched: %1\n").arg(query.lastError().text()));
        // Only the first failure of a row is logged, since the watch runs about once a second; the
        // next success clears the flag.
        clientWatchFailing = true;
        return;
    }
    clientWatchFailing = false;
    while (query.next()) {
        // The reasons are compared word for word with what the database function returns, so both
        // sides have to change together. A text not listed here is reported as an idle
        // transaction.
        const QString why = query.value(2).toString();
        const QString reason = why == QLatin1String("blocks a server")
            ? tr("it kept a server's session waiting for a lock")
            : why == QLatin1String("uses too much memory")
            ? tr("its login's sessions held more than %1 MB of memory").arg(opts.clientMemoryKb / 1024)
            : why == QLatin1String("too many client sessions")
            ? tr("the client logins held more of the database cluster's connections than the servers leave them")
            : why == QLatin1String("holds the notification queue")
            ? tr("it could hold the notification queue, which grows on disk")
            : why == QLatin1String("runs too long")
            ? tr("its transaction was open for more than %1 s").arg(kClientLongestTransactionSec)
            : why == QLatin1String("writes too many temporary files")
            ? tr("its temporary files with those of its parallel workers passed its login's limit")
            : why == QLatin1String("keeps temporary files")
            ? tr("it kept temporary files while idle for more than %1 s").arg(kClientIdleTransactionSec)
            : tr("it stayed idle in a transaction for more than %1 s").arg(kClientIdleTransactionSec);
        log(tr("Session %1 of the database login %2 ended: %3\n")
                .arg(query.value(1).toInt())
                .arg(query.value(0).toString(), reason));
    }
}
