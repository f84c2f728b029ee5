/*
 * Sends queued records over one TCP connection and keeps each until the peer confirms it.
 * enqueue() appends and pump() writes while the window has room; onReadyRead() lets the protocol
 * parse the answers, confirm() marks records, and pump() runs again to refill the window. The
 * items before sentUpTo are out on the present connection, and outstanding counts those of them
 * not yet confirmed. Failures of an established connection end in resetConnection(), which puts
 * everything back to waiting, and the tick timer then reconnects.
 */
#include "servers/relaycore/relaylink.h"

#include <QHostAddress>

#include <algorithm>

namespace {
// Answers that never complete a unit are a broken platform, not a reason to grow.
constexpr int MaxAnswerBuffer = 1 << 20;
}

RelayLink::RelayLink(RelayProtocol* protocol, QObject* parent)
    : QObject(parent)
    , proto(protocol)
    , sock(this)
{
    connect(&sock, &QTcpSocket::connected, this, &RelayLink::onConnected);
    connect(&sock, &QTcpSocket::readyRead, this, &RelayLink::onReadyRead);
    connect(&sock, &QTcpSocket::disconnected, this, &RelayLink::onDisconnected);
    connect(&sock, &QAbstractSocket::errorOccurred, this, &RelayLink::onError);
    connect(&tickTimer, &QTimer::timeout, this, &RelayLink::onTick);
    confirmTimer.setSingleShot(true);
    connect(&confirmTimer, &QTimer::timeout, this, &RelayLink::onConfirmTimeout);
    overflowTimer.setSingleShot(true);
    connect(&overflowTimer, &QTimer::timeout, this, &RelayLink::onOverflowReport);
}

RelayLink::~RelayLink()
{
    // The socket outlives the other members: it must not call back into them as it closes.
    sock.disconnect(this);
    // abort() closes at once and discards unsent bytes; the signals it raises find no slot here
    // any more.
    sock.abort();
}

void RelayLink::setLimits(const RelayLimits& limits)
{
    lim = limits;
    // The lower bound of 1 matters: with a size of 0 the loop in enqueue() would go on with an
    // empty queue, and with a window of 0 pump() would never send.
    lim.queueSize = qMax(1, lim.queueSize);
    lim.window = qMax(1, lim.window);
    lim.confirmTimeoutMs = qMax(1, lim.confirmTimeoutMs);
    lim.reconnectMs = qMax(1, lim.reconnectMs);
    lim.overflowReportMs = qMax(1, lim.overflowReportMs);
    tickTimer.setInterval(lim.reconnectMs);
    confirmTimer.setInterval(lim.confirmTimeoutMs);
    overflowTimer.setInterval(lim.overflowReportMs);
    while (waiting() > lim.queueSize)
        dropOldest();
}

void RelayLink::setPeer(const QString& host, quint16 port)
{
    peerHost = host;
    peerPort = port;
}

void RelayLink::start()
{
    running = true;
    tickTimer.start(lim.reconnectMs);
    // A second start() leaves a connection that is up or being made alone.
    if (state == Down)
        connectNow();
}

void RelayLink::stop()
{
    running = false;
    tickTimer.stop();
    // The records stay queued, so a later start() sends them.
    if (state != Down)
        resetConnection(QString());
}

void RelayLink::connectNow()
{
    sock.abort();
    state = Connecting;
    inBuffer.clear();
    // A numeric address only: the platform is one configured address, never looked up.
    sock.connectToHost(QHostAddress(peerHost), peerPort);
}

void RelayLink::onTick()
{
    if (!running)
        return;
    // An attempt still pending after a whole interval is given up and begun afresh. Handshake and
    // Ready are left to the confirm timer.
    if (state == Down || state == Connecting)
        connectNow();
}

void RelayLink::onConnected()
{
    if (state != Connecting)
        return;
    sock.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectedToPeer();
    const QByteArray opening = proto->handshake();
    if (opening.isEmpty()) {
        state = Ready;
        pump();
        return;
    }
    state = Handshake;
    sock.write(opening);
    sock.flush();
    emit traffic(tr("Connection established."), proto->shownOpening(opening), true);
    // The same timer guards the opening and, later, the packets; onConfirmTimeout() tells them
    // apart by the state.
    confirmTimer.start();
}

void RelayLink::onReadyRead()
{
    const QByteArray bytes = sock.readAll();
    if (bytes.isEmpty() || state == Down)
        return;
    emit traffic(tr("Received data from %1:%2").arg(sock.peerAddress().toString()).arg(sock.peerPort()), bytes, false);
    inBuffer.append(bytes);
    RelayAnswers answers;
    proto->parse(inBuffer, answers);
    for (const QString& n : qAsConst(answers.notes))
        emit logLine(n);
    // confirm() has to run before the reset, since it looks only at items before sentUpTo, which
    // the reset sets to 0.
    if (!answers.problem.isEmpty()) {
        // What the answers before the damaged one confirmed stays confirmed: no duplicates.
        if (state == Ready)
            confirm(answers);
        resetConnection(tr("Answer of %1:%2 not understood (%3): reconnecting").arg(peerHost).arg(peerPort).arg(answers.problem));
        return;
    }
    if (inBuffer.size() > MaxAnswerBuffer) {
        resetConnection(tr("%1:%2 sent %3 bytes that make no answer: reconnecting").arg(peerHost).arg(peerPort).arg(inBuffer.size()));
        return;
    }
    // Confirmations that arrive together with the accepted opening are still counted, as the state
    // changes before the check for Ready below.
    if (state == Handshake && answers.handshakeDone) {
        state = Ready;
        confirmTimer.stop();
    }
    if (state == Ready)
        confirm(answers);
    pump();
}

void RelayLink::confirm(const RelayAnswers& answers)
{
    bool progress = false;
    int inOrder = answers.inOrder;
    // Records already confirmed by key are passed over without using up a confirmation, and
    // confirmations beyond the packets that are out are ignored.
    for (int i = 0; i < sentUpTo && inOrder > 0; ++i) {
        Item& it = items[size_t(i)];
        if (!it.confirmed) {
            it.confirmed = true;
            --outstanding;
            --inOrder;
            ++confirmedCount;
            progress = true;
        }
    }
    for (quint32 key : answers.keys) {
        for (int i = 0; i < sentUpTo; ++i) {
            Item& it = items[size_t(i)];
            if (!it.confirmed && it.key == key) {
                it.confirmed = true;
                --outstanding;
                ++confirmedCount;
                progress = true;
                break;
            }
        }
    }
    // Answers that confirm nothing new, such as a repeated key, do not extend the deadline.
    if (!progress)
        return;
    popConfirmed();
    if (outstanding > 0)
        confirmTimer.start();
    else
        confirmTimer.stop();
}

// Only the front can leave. With A, B, C out and B confirmed by key, nothing is removed; once A is
// confirmed both go, and sentUpTo falls from 3 to 1.
void RelayLink::popConfirmed()
{
    while (!items.empty() && items.front().confirmed) {
        items.pop_front();
        if (sentUpTo > 0)
            --sentUpTo;
    }
}

void RelayLink::pump()
{
    if (state != Ready)
        return;
    bool wrote = false;
    while (outstanding < lim.window && sentUpTo < int(items.size())) {
        Item& it = items[size_t(sentUpTo)];
        ++sentUpTo;
        // Confirmed by key before a reconnect but stuck behind an older record: passed over, not
        // sent twice.
        if (it.confirmed)
            continue;
        if (it.wire.isEmpty())
            it.wire = proto->encode(it.record, it.key);
        sock.write(it.wire);
        ++outstanding;
        ++sentCount;
        wrote = true;
        emit traffic(tr("Sent data"), it.wire, true);
        // Not restarted while it runs, or steady sending would keep postponing the timeout of a
        // silent peer.
        if (!confirmTimer.isActive())
            confirmTimer.start();
    }
    if (wrote)
        sock.flush();
}

void RelayLink::enqueue(const RecordMessage& record)
{
    // A reconnect puts the records that were out back among those waiting: trimmed here.
    while (waiting() >= lim.queueSize)
        dropOldest();
    Item it;
    it.record = record;
    items.push_back(std::move(it));
    pump();
}

int RelayLink::waiting() const
{
    return int(items.size()) - sentUpTo;
}

// Needs waiting() > 0. With 5 items and sentUpTo 2, the item at index 2 goes.
void RelayLink::dropOldest()
{
    // The oldest record not out on this connection: one that is out is still to be confirmed
    // (or sent again after a reconnect), so it is not lost.
    const auto oldest = items.begin() + sentUpTo;
    const bool delivered = oldest->confirmed; // confirmed by key before a reconnect
    items.erase(oldest);
    if (delivered)
        return;
    ++droppedCount;
    ++burstDrops;
    // Later drops do not restart the timer, so the report comes overflowReportMs after the first
    // drop and counts all until then.
    if (!overflowTimer.isActive())
        overflowTimer.start();
}

void RelayLink::onOverflowReport()
{
    if (burstDrops == 0)
        return;
    emit logLine(tr("Queue for %1:%2 full (%3 records): the %4 oldest records were dropped")
                     .arg(peerHost)
                     .arg(peerPort)
                     .arg(lim.queueSize)
                     .arg(burstDrops));
    burstDrops = 0;
}

void RelayLink::onConfirmTimeout()
{
    if (state == Handshake)
        resetConnection(tr("%1:%2 did not answer the opening within %3 ms: reconnecting")
                            .arg(peerHost)
                            .arg(peerPort)
                            .arg(lim.confirmTimeoutMs));
    else if (state == Ready && outstanding > 0)
        resetConnection(tr("%1:%2 confirmed none of %3 packets within %4 ms: reconnecting")
                            .arg(peerHost)
                            .arg(peerPort)
                            .arg(outstanding)
                            .arg(lim.confirmTimeoutMs));
}

void RelayLink::resetConnection(const QString& why)
{
    const bool wasUp = state == Handshake || state == Ready;
    // Set before abort(), which can emit disconnected() at once: onDisconnected() then returns
    // instead of resetting again.
    state = Down;
    confirmTimer.stop();
    // All items count as waiting again but keep their wire bytes, key and confirmed flag, which
    // pump() relies on when resending.
    sentUpTo = 0;
    outstanding = 0;
    inBuffer.clear();
    sock.abort();
    if (!why.isEmpty())
        emit logLine(why);
    else if (wasUp && running)
        emit logLine(tr("Connection to %1:%2 lost; %3 records wait").arg(peerHost).arg(peerPort).arg(items.size()));
}

void RelayLink::onDisconnected()
{
    if (state == Down)
        return;
    resetConnection(QString());
}

void RelayLink::onError(QAbstractSocket::SocketError error)
{
    emit traffic(tr("Socket error: %1").arg(int(error)), QByteArray(), false);
    // A lost connection is reset and logged; a failed attempt only goes back to Down, and the next
    // tick tries again.
    if (state == Handshake || state == Ready)
        resetConnection(QString());
    else if (state == Connecting)
        state = Down;
}
