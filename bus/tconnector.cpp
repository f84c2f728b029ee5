#include "bus/tconnector.h"

#include "common/tlog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>
#include <QtEndian>

namespace {

// peerName up to its first zero byte, as the links compare it.
QByteArray cName(const QByteArray& name)
{
    return QByteArray(name.constData());
}

bool isUp(const TMyLocalSocket* link)
{
    return link->state() == QLocalSocket::ConnectedState;
}

} // namespace

TConnector::TConnector(QObject* parent)
    : QObject(parent)
{
    adminConnection = new TMyLocalSocket(this);
    localServer = new TMyLocalServer(this);
    localServer->setSocketOptions(QLocalServer::UserAccessOption);

    connect(adminConnection, SIGNAL(disconnected()), this, SLOT(DisconnectAdminConnection()));
    connect(adminConnection, SIGNAL(connected()), this, SLOT(newOutConnection()));
    connect(adminConnection, SIGNAL(error(QLocalSocket::LocalSocketError)), this,
            SLOT(connectionAdminError(QLocalSocket::LocalSocketError)));
    connect(adminConnection, SIGNAL(NewData(TMyLocalSocket*)), this, SLOT(SlotNewData(TMyLocalSocket*)));
    connect(adminConnection, &TMyLocalSocket::overLimit, this, &TConnector::linkOverLimit);
    // The supervisor link never refuses a frame: past the limit its commands wait (adminHeld).
    connect(adminConnection, &QIODevice::bytesWritten, this, &TConnector::adminMayGoOn);
    connect(localServer, SIGNAL(newConnection(TMyLocalSocket*)), this, SLOT(newInConnection(TMyLocalSocket*)));
    // What our peers took may let frames we received count as taken (records handed on).
    connect(this, &TConnector::dataWritten, this, &TConnector::releaseAllTaken);
}

TConnector::~TConnector()
{
    // The links close while QObject deletes them; their close must not look like a link going down.
    adminConnection->disconnect(this);
    for (TMyLocalSocket* link : qAsConst(outConnections))
        link->disconnect(this);
    for (TMyLocalSocket* link : qAsConst(inConnections))
        link->disconnect(this);
    localServer->disconnect(this);
}

void TConnector::SetServerName(QString name)
{
    serverName = name;
    firstRun = true;
    if (timerId == 0)
        timerId = startTimer(tickMs);
}

void TConnector::setTickInterval(int ms)
{
    tickMs = qMax(1, ms);
    if (timerId != 0) {
        killTimer(timerId);
        timerId = startTimer(tickMs);
    }
}

void TConnector::setPeerQueueLimit(qint64 bytes)
{
    queueLimit = qMax<qint64>(0, bytes);
}

void TConnector::setLinkWriteLimit(qint64 bytes)
{
    linkLimit = qMax<qint64>(0, bytes);
    for (TMyLocalSocket* link : qAsConst(outConnections))
        link->setWriteLimit(linkLimit);
    for (TMyLocalSocket* link : qAsConst(inConnections))
        link->setWriteLimit(linkLimit);
}

void TConnector::setPeerTakesOnly(const QString& name)
{
    takers.insert(cName(name.toUtf8()));
}

void TConnector::setPeerKeepers(const QStringList& names)
{
    keepers.clear();
    for (const QString& name : names)
        keepers.insert(cName(name.toUtf8()));
    keepersKnown = true;
}

bool TConnector::peerTakesOnly(const QByteArray& name) const
{
    if (takers.isEmpty() && !keepersKnown)
        return false;
    const QByteArray peer = cName(name);
    if (takers.contains(peer))
        return true;
    return keepersKnown && !keepers.contains(peer);
}

void TConnector::addOutServerName(QString name)
{
    const QByteArray utf8 = name.toUtf8();
    for (const TMyLocalSocket* link : qAsConst(outConnections)) {
        if (link->peerName == utf8)
            return;
    }
    auto* link = new TMyLocalSocket(this);
    link->peerName = utf8;
    link->setTrackUnsent(true);
    link->setWriteLimit(linkLimit);
    if (confirmingPeers.contains(utf8))
        link->setPeerKnownToConfirm();
    connect(link, SIGNAL(disconnected()), this, SLOT(DisconnectOutConnection()));
    connect(link, SIGNAL(connected()), this, SLOT(newOutConnection()));
    connect(link, SIGNAL(error(QLocalSocket::LocalSocketError)), this,
            SLOT(connectionOutError(QLocalSocket::LocalSocketError)));
    connect(link, SIGNAL(NewData(TMyLocalSocket*)), this, SLOT(SlotNewData(TMyLocalSocket*)));
    // After the link's own trimming of its sent frames (connected first).
    connect(link, &QIODevice::bytesWritten, this, &TConnector::dataWritten);
    connect(link, &TMyLocalSocket::overLimit, this, &TConnector::linkOverLimit);
    // Frames held back while the peer did not read follow as it does.
    connect(link, &QIODevice::bytesWritten, link, [this, link] {
        if (outConnections.contains(link) && queues.contains(link->peerName) && isUp(link))
            flushQueue(link);
    }, Qt::QueuedConnection);
    outConnections.append(link);
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TConnector::writeFrame(TMyLocalSocket* link, const QByteArray& frame)
{
    return link && link->writeFrame(frame);
}

bool TConnector::writeToAdmin(const QByteArray& frame)
{
    return adminConnection->writeFrame(frame);
}

#ifndef TESSIL_BUS_NOGUI
void TConnector::writeAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                             const QColor& colour, int id)
{
    if (isUp(adminConnection))
        adminConnection->writeFrame(BusFrame::encodeAction(command, second, data, colour, id));
}
#endif

void TConnector::writeBusMessage(const QByteArray& first, const QByteArray& second, int id)
{
    if (isUp(adminConnection))
        adminConnection->writeFrame(BusFrame::encodeBusMessage(first, second, id));
}

void TConnector::SetDataAll(uchar type, const QByteArray& data)
{
    writeData(type, data, true, true, nullptr);
}

void TConnector::SetOutDataAll(uchar type, const QByteArray& data)
{
    writeData(type, data, true, false, nullptr);
}

void TConnector::SetData(uchar type, QString name, const QByteArray& data)
{
    const QByteArray utf8 = name.toUtf8();
    writeData(type, data, true, true, &utf8);
}

int TConnector::SetCommand(const QString& name, const QByteArray& command, const QByteArray& data, int id)
{
    const QList<TMyLocalSocket*> targets = links(name);
    if (targets.isEmpty())
        return 0;
    const QByteArray frame = BusFrame::encodeCommand(command, data, id);
    int sent = 0;
    for (TMyLocalSocket* link : targets) {
        if (link->writeFrame(frame))
            ++sent;
    }
    return sent;
}

QList<TMyLocalSocket*> TConnector::links(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    QList<TMyLocalSocket*> found;
    for (TMyLocalSocket* link : outConnections) {
        if (cName(link->peerName) == utf8)
            found.append(link);
    }
    for (TMyLocalSocket* link : inConnections) {
        if (cName(link->peerName) == utf8)
            found.append(link);
    }
    return found;
}

void TConnector::writeData(uchar type, const QByteArray& data, bool toOut, bool toIn, const QByteArray* name)
{
    // One frame, the same bytes to every chosen link. The lists are copied: a write error removes
    // and replaces links while we walk them.
    const QByteArray frame = BusFrame::encodeData(type, data);
    if (toOut) {
        TMyLocalSocket::MarkedFrame marked;
        marked.bytes = frame;
        marked.mark = ++lastMark;
        marked.resent = inResent;
        const QList<TMyLocalSocket*> outs = outConnections;
        for (TMyLocalSocket* link : outs) {
            if (name && cName(link->peerName) != *name)
                continue;
            writeToPeer(link, marked);
        }
    }
    if (toIn) {
        const QList<TMyLocalSocket*> ins = inConnections;
        for (TMyLocalSocket* link : ins) {
            if (name && cName(link->peerName) != *name)
                continue;
            link->writeFrame(frame);
        }
    }
}

void TConnector::writeToPeer(TMyLocalSocket* link, const TMyLocalSocket::MarkedFrame& frame)
{
    const bool queued = !queues.isEmpty() && queues.contains(link->peerName);
    if (isUp(link) && !queued) {
        if (link->hasRoom() && writeMarked(link, frame))
            return;
        logMessage(tr("Peer %1 takes nothing: more than %2 KiB wait for it, its data frames are queued\n")
                       .arg(QString::fromUtf8(link->peerName))
                       .arg(link->writeLimitBytes() / 1024));
    }
    // Down (or still catching up, or not reading): keep it for the link's return.
    enqueue(link->peerName, frame);
    if (isUp(link))
        flushQueue(link);
}

bool TConnector::writeMarked(TMyLocalSocket* link, const TMyLocalSocket::MarkedFrame& frame)
{
    // A frame the peer may have taken already is announced as such, so that a keeper takes it once.
    if (frame.resent && !link->writeFrame(BusFrame::encodeTaken(BusFrame::ResentNext, 1)))
        return false;
    return link->writeFrame(frame.bytes, frame.mark);
}

void TConnector::enqueue(const QByteArray& name, const TMyLocalSocket::MarkedFrame& frame, bool front, std::size_t behind)
{
    PeerQueue& q = queues[name];
    if (front)
        q.frames.insert(q.frames.begin() + std::ptrdiff_t(qMin(behind, q.frames.size())), frame);
    else
        q.frames.push_back(frame);
    q.bytes += frame.bytes.size();
    if (q.bytes > queueLimit && queueBounded(name))
        trimQueue(q);
    if (q.frames.empty() && q.droppedFrames == 0)
        queues.remove(name);
}

TMyLocalSocket* TConnector::outLink(const QByteArray& name) const
{
    for (TMyLocalSocket* link : outConnections) {
        if (link->peerName == name)
            return link;
    }
    return nullptr;
}

bool TConnector::queueBounded(const QByteArray& name) const
{
    // A frame dropped for a keeper would count as done: its record answered to the device while
    // no keeper has it. A keeper away holds the mark instead, and the writers hold back on the
    // backlog (peerBacklogBytes); that bounds what waits for it.
    return peerTakesOnly(name);
}

void TConnector::trimQueue(PeerQueue& q)
{
    // Oldest first: the newest records matter most once the peer is back.
    while (q.bytes > queueLimit && !q.frames.empty()) {
        q.bytes -= q.frames.front().bytes.size();
        q.droppedBytes += q.frames.front().bytes.size();
        ++q.droppedFrames;
        q.frames.pop_front();
    }
}

void TConnector::flushQueue(TMyLocalSocket* link)
{
    const QByteArray name = link->peerName;
    reportDrops();
    bool wrote = false;
    for (;;) {
        auto it = queues.find(name);
        if (it == queues.end())
            break;
        if (it->frames.empty() || !isUp(link) || !link->hasRoom()) {
            if (it->frames.empty() && it->droppedFrames == 0)
                queues.erase(it);
            break;
        }
        const TMyLocalSocket::MarkedFrame frame = it->frames.front();
        it->frames.pop_front();
        it->bytes -= frame.bytes.size();
        if (it->frames.empty() && it->droppedFrames == 0)
            queues.erase(it);
        // A write error reported from inside the write puts the link's earlier frames back at the
        // front (saveUnsent): this one, refused, goes right after them (what the queue's bound
        // dropped of them meanwhile aside), so the peer still gets them in order.
        const auto dropped = [this, &name] {
            const auto q = queues.constFind(name);
            return q == queues.constEnd() ? qint64(0) : q->droppedFrames;
        };
        const qint64 requeuedBefore = requeued;
        const qint64 droppedBefore = dropped();
        if (!writeMarked(link, frame)) {
            const qint64 ahead = (requeued - requeuedBefore) - (dropped() - droppedBefore);
            enqueue(name, frame, true, std::size_t(qMax<qint64>(0, ahead)));
            break;
        }
        wrote = true;
    }
    if (wrote)
        emit dataWritten();
}

quint64 TConnector::writtenMark() const
{
    quint64 oldest = 0; // the oldest data frame still held in this process, on any peer link
    const auto older = [&oldest](quint64 mark) {
        if (mark != 0 && (oldest == 0 || mark < oldest))
            oldest = mark;
    };
    for (TMyLocalSocket* link : outConnections) {
        if (peerTakesOnly(link->peerName))
            continue;
        older(link->oldestUnsentMark());
        const auto q = queues.constFind(link->peerName);
        if (q == queues.constEnd())
            continue;
        for (const TMyLocalSocket::MarkedFrame& f : q->frames) {
            if (f.mark != 0) {
                older(f.mark);
                break;
            }
        }
    }
    return oldest == 0 ? lastMark : oldest - 1;
}

qint64 TConnector::peerBacklogBytes() const
{
    qint64 most = 0;
    for (const TMyLocalSocket* link : outConnections) {
        if (peerTakesOnly(link->peerName))
            continue;
        const auto q = queues.constFind(link->peerName);
        most = qMax(most, link->heldBytes() + (q == queues.constEnd() ? 0 : q->bytes));
    }
    return most;
}

void TConnector::reportDrops()
{
    for (auto it = queues.begin(); it != queues.end();) {
        if (it->droppedFrames > 0) {
            const TMyLocalSocket* link = outLink(it.key());
            const QString why = !link || !isUp(link) ? tr("is not connected")
                : link->takesNothingFor(awayMs)      ? tr("takes nothing")
                                                     : tr("only takes and falls behind");
            logMessage(tr("Peer %1 %2: %3 data frames (%4 bytes) dropped from its queue\n")
                           .arg(QString::fromUtf8(it.key()), why)
                           .arg(it->droppedFrames)
                           .arg(it->droppedBytes));
            it->droppedFrames = 0;
            it->droppedBytes = 0;
        }
        if (it->frames.empty())
            it = queues.erase(it);
        else
            ++it;
    }
}

void TConnector::saveUnsent(TMyLocalSocket* link)
{
    const QList<TMyLocalSocket::MarkedFrame> frames = link->takeUnsent();
    requeued += frames.size();
    for (int i = frames.size() - 1; i >= 0; --i)
        enqueue(link->peerName, frames.at(i), true);
}

int TConnector::queuedFrames(const QString& name) const
{
    auto it = queues.constFind(name.toUtf8());
    return it == queues.constEnd() ? 0 : int(it->frames.size());
}

qint64 TConnector::queuedBytes(const QString& name) const
{
    auto it = queues.constFind(name.toUtf8());
    return it == queues.constEnd() ? 0 : it->bytes;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TConnector::SlotNewData(TMyLocalSocket* link)
{
    QPointer<TMyLocalSocket> guard(link);
    // One word to the peer for what this read took, not one per frame.
    struct TakenAtEnd
    {
        TConnector* self;
        QPointer<TMyLocalSocket>& link;
        ~TakenAtEnd()
        {
            if (link && link->countsData && !link->pendingTaken.empty())
                self->releaseTaken(link, self->gateDue ? self->gateDue() : self->writtenMark());
        }
    } takenAtEnd{this, guard};
    // Handlers run inside this loop and may close or delete the link (deleteLater), so check it
    // before every frame.
    while (guard) {
        if (link == adminConnection && adminHeld())
            return;
        if (link->pendingSize == 0) {
            if (link->bytesAvailable() < BusFrame::LengthSize)
                return;
            char head[BusFrame::LengthSize];
            if (link->read(head, BusFrame::LengthSize) != BusFrame::LengthSize)
                return;
            const qint32 length = qFromBigEndian<qint32>(head);
            // 0 or below: only the length is consumed; reads as an empty data frame, which is ignored.
            if (length <= 0)
                continue;
            link->pendingSize = length;
        }
        const qint32 size = link->pendingSize;
        if (qint64(size) > link->bytesAvailable()) {
            if (size > frameLimit) {
                logMessage(tr("Frame of %1 bytes from %2 is too long: link aborted\n")
                               .arg(size)
                               .arg(QString::fromUtf8(link->peerName)));
                link->abort();
            }
            return;
        }
        link->pendingSize = 0;

        // Data frames: take the payload straight out of the socket buffer.
        if (size >= 5) {
            char head[5];
            if (link->peek(head, 5) == 5) {
                const uchar type = uchar(head[0]);
                const quint32 n = qFromBigEndian<quint32>(head + 1);
                if (!BusFrame::isControlType(type) && n != 0xFFFFFFFFu && qint64(n) + 5 == qint64(size)) {
                    link->skip(5);
                    QByteArray data = link->read(n);
                    dispatchData(link, type, data);
                    continue;
                }
            }
        }
        const QByteArray body = link->read(size);
        dispatch(link, body.constData(), body.size());
    }
}

void TConnector::dispatch(TMyLocalSocket* link, const char* body, int size)
{
    BusFrame f = BusFrame::decodeBody(body, size);
    switch (f.type) {
    case BusFrame::Hello:
        if (link == adminConnection) {
            // The supervisor asks whether we still answer: our name again.
            link->writeFrame(BusFrame::encodeHello(serverName.toUtf8()));
            break;
        }
        link->peerName = f.command;
        // Said at once, so that the sender knows from the start that we say what we take and never
        // counts a frame as taken merely written, however long we then stay silent.
        if (link->countsData && isUp(link))
            link->writeLatest(BusFrame::encodeTaken(BusFrame::TakenUpTo, link->takenSent));
        emit PeerHello(link);
        break;
    case BusFrame::Action:
#ifndef TESSIL_BUS_NOGUI
        emit NewAction(f.command, f.second, f.data, f.colour, f.id, link);
#else
        emit NewAction(f.command, f.second, f.data, f.id, link);
#endif
        break;
    case BusFrame::Command:
        if (f.command == "Watch_Arrow_On") {
            watchArrow = true;
        } else if (f.command == "Watch_Arrow_Off") {
            watchArrow = false;
        } else {
            emit NewCommand(f.command, f.data, f.id, link);
        }
        break;
    case BusFrame::BusMessage:
        emit NewBusMessage(f.command, f.second, f.id);
        break;
    default:
        dispatchData(link, f.type, f.data);
        break;
    }
}

void TConnector::dispatchData(TMyLocalSocket* link, uchar type, QByteArray& data)
{
    if (type == BusFrame::Taken) {
        takeTaken(link, data);
        return;
    }
    if (!link->countsData) {
        if (!data.isEmpty())
            emitData(link, type, data);
        return;
    }
    ++link->dataReceived;
    const quint64 markBefore = lastMark;
    QPointer<TMyLocalSocket> guard(link);
    if (!data.isEmpty()) {
        inResent = link->resentAhead > 0;
        if (inResent)
            --link->resentAhead;
        emitData(link, type, data);
        inResent = false;
    } else if (link->resentAhead > 0) {
        --link->resentAhead;
    }
    if (guard)
        noteHandled(link, markBefore);
}

void TConnector::takeTaken(TMyLocalSocket* link, const QByteArray& data)
{
    BusFrame::TakenKind kind;
    quint64 count = 0;
    if (!BusFrame::decodeTaken(data, &kind, &count))
        return;
    if (kind == BusFrame::ResentNext) {
        if (link->countsData)
            link->resentAhead += count;
        return;
    }
    if (!outConnections.contains(link))
        return;
    if (!confirmingPeers.contains(link->peerName)) {
        confirmingPeers.insert(link->peerName);
        link->setPeerKnownToConfirm();
    }
    link->peerTook(count);
    emit dataWritten();
}

void TConnector::noteHandled(TMyLocalSocket* link, quint64 markBefore)
{
    const quint64 ticket = gateTicket ? gateTicket() : (lastMark != markBefore ? lastMark : 0);
    std::deque<TMyLocalSocket::PendingTaken>& pending = link->pendingTaken;
    if (!pending.empty() && pending.back().ticket == ticket)
        pending.back().count = link->dataReceived;
    else
        pending.push_back({link->dataReceived, ticket});
}

void TConnector::releaseTaken(TMyLocalSocket* link, quint64 due)
{
    std::deque<TMyLocalSocket::PendingTaken>& pending = link->pendingTaken;
    quint64 taken = link->takenSent;
    while (!pending.empty() && pending.front().ticket <= due) {
        taken = pending.front().count;
        pending.pop_front();
    }
    // Only the newest count matters: one waits for a peer that does not read.
    if (taken != link->takenSent && isUp(link)) {
        link->takenSent = taken;
        link->writeLatest(BusFrame::encodeTaken(BusFrame::TakenUpTo, taken));
    }
}

void TConnector::releaseAllTaken()
{
    bool any = false;
    for (const TMyLocalSocket* link : qAsConst(inConnections))
        any = any || !link->pendingTaken.empty();
    if (!any)
        return;
    const quint64 due = gateDue ? gateDue() : writtenMark();
    const QList<TMyLocalSocket*> ins = inConnections;
    for (TMyLocalSocket* link : ins) {
        if (!link->pendingTaken.empty())
            releaseTaken(link, due);
    }
}

void TConnector::setTakenGate(std::function<quint64()> ticket, std::function<quint64()> due)
{
    gateTicket = std::move(ticket);
    gateDue = std::move(due);
}

void TConnector::takenProgress()
{
    releaseAllTaken();
}

void TConnector::stopTaking()
{
    localServer->close();
    const QList<TMyLocalSocket*> ins = inConnections;
    for (TMyLocalSocket* link : ins) {
        if (inConnections.contains(link)) {
            // What the system still buffers for the link as well.
            link->waitForReadyRead(0);
            SlotNewData(link);
        }
    }
}

void TConnector::emitData(TMyLocalSocket* link, uchar type, QByteArray& data)
{
    if (watchArrow) {
#ifndef TESSIL_BUS_NOGUI
        writeAction(QByteArrayLiteral("Watch_Arrow"), QByteArray::number(type), data, QColor(Qt::blue), -1);
#else
        if (isUp(adminConnection))
            adminConnection->writeFrame(
                BusFrame::encodeActionRed(QByteArrayLiteral("Watch_Arrow"), QByteArray::number(type), data, -1));
#endif
    }
    emit NewData(type, data, link);
}

// ---------------------------------------------------------------------------------------------
// The tick

void TConnector::timerEvent(QTimerEvent*)
{
    tick();
}

bool TConnector::connectLink(TMyLocalSocket* link, const QByteArray& hello)
{
    link->flush();
    link->disconnectFromServer();
    if (link->state() != QLocalSocket::UnconnectedState)
        link->waitForDisconnected(waitMs);
    link->connectToServer(QString::fromUtf8(cName(link->peerName)), QIODevice::ReadWrite);
    if (!link->waitForConnected(waitMs)) {
        link->abort();
        return false;
    }
    QString why;
    if (!TMyLocalSocket::peerIsSameUser(link->socketDescriptor(), &why)) {
        logMessage(tr("Connection to %1 refused: %2\n").arg(QString::fromUtf8(link->peerName), why));
        // Not a link going down (which would end the program for the supervisor link): the next
        // tick simply tries again.
        const bool blocked = link->blockSignals(true);
        link->abort();
        link->blockSignals(blocked);
        return false;
    }
    link->startLink();
    link->writeFrame(hello);
    return true;
}

void TConnector::tick()
{
    reportDrops();
    // A supervisor that has taken nothing at all for that long with our answers waiting is hung:
    // its link goes as its loss does (it starts us again once it runs).
    if (adminPaused && adminConnection->takesNothingFor(AdminHungMs)) {
        logMessage(tr("Supervisor %1 has taken nothing for %2 s: link closed\n")
                       .arg(QString::fromUtf8(adminConnection->peerName))
                       .arg(AdminHungMs / 1000));
        adminConnection->abort();
    }
    const QByteArray hello = BusFrame::encodeHello(serverName.toUtf8());

    const QList<TMyLocalSocket*> outs = outConnections;
    // The start-up waits for the keeping peers only.
    int needed = 0;
    int up = 0;
    bool legacy = false;
    for (TMyLocalSocket* link : outs) {
        if (!outConnections.contains(link))
            continue; // replaced while an earlier link was being connected
        const bool keeps = !peerTakesOnly(link->peerName);
        if (keeps)
            ++needed;
        if (isUp(link)) {
            if (keeps)
                ++up;
            if (link->checkLegacy(silenceMs)) {
                legacy = true;
                logMessage(tr("Peer %1 does not say what it takes: its frames count once written\n")
                               .arg(QString::fromUtf8(link->peerName)));
            }
            continue;
        }
        if (connectLink(link, hello))
            flushQueue(link);
    }
    if (legacy)
        emit dataWritten();
    if (up < needed && firstRun)
        return;

    if (adminConnection && !isUp(adminConnection) && !adminConnection->peerName.isEmpty()) {
        connectLink(adminConnection, hello);
        if (firstRun)
            return;
    }

    if (!localServer->isListening()) {
        QLocalServer::removeServer(serverName);
        if (localServer->listen(serverName)) {
            logMessage(tr("Start server: %1 Ok!!!! \n").arg(serverName));
        } else {
            logMessage(tr("Start Error: %1\n").arg(localServer->errorString()));
            localServer->close();
        }
    }
    firstRun = false;
}

// ---------------------------------------------------------------------------------------------
// Link events

void TConnector::newInConnection(TMyLocalSocket* link)
{
    connect(link, SIGNAL(disconnected()), this, SLOT(DisconnectInConnection()));
    connect(link, SIGNAL(error(QLocalSocket::LocalSocketError)), this,
            SLOT(connectionInError(QLocalSocket::LocalSocketError)));
    connect(link, SIGNAL(NewData(TMyLocalSocket*)), this, SLOT(SlotNewData(TMyLocalSocket*)));
    connect(link, &TMyLocalSocket::overLimit, this, &TConnector::linkOverLimit);
    link->countsData = true;
    link->setWriteLimit(linkLimit);
    inConnections.append(link);
    logMessage(tr("New In Connection %0\n").arg(QString::fromUtf8(link->peerName)));
    // Frames may already wait in the socket (a hello written right after connecting).
    if (link->bytesAvailable() > 0)
        SlotNewData(link);
}

void TConnector::dropInLink(TMyLocalSocket* link)
{
    inConnections.removeAll(link);
    link->disconnect(this);
    link->setParent(nullptr);
    link->deleteLater();
}

void TConnector::DisconnectInConnection()
{
    auto* link = qobject_cast<TMyLocalSocket*>(sender());
    if (!link || !inConnections.contains(link))
        return;
    dropInLink(link);
    logMessage(tr("Connection in disconnection: %0\n").arg(QString::fromUtf8(link->peerName)));
}

void TConnector::connectionInError(QLocalSocket::LocalSocketError)
{
    auto* link = qobject_cast<TMyLocalSocket*>(sender());
    if (!link || !inConnections.contains(link))
        return;
    dropInLink(link);
    link->abort();
    logMessage(tr("Connection In Error: %0\n").arg(QString::fromUtf8(link->peerName)));
}

void TConnector::newOutConnection()
{
    logMessage(tr("New Out Connnection\n"));
}

void TConnector::DisconnectOutConnection()
{
    auto* link = qobject_cast<TMyLocalSocket*>(sender());
    if (!link || !outConnections.contains(link))
        return;
    logMessage(tr("Connnection Disconnect: %0\n").arg(QString::fromUtf8(link->peerName)));
    saveUnsent(link);
    link->disconnect(this);
    link->abort();
    outConnections.removeAll(link);
    addOutServerName(QString::fromUtf8(link->peerName));
    link->deleteLater();
}

void TConnector::connectionOutError(QLocalSocket::LocalSocketError)
{
    auto* link = qobject_cast<TMyLocalSocket*>(sender());
    if (!link || !outConnections.contains(link))
        return;
    logMessage(tr("Connnection Out Error: %1 %2\n").arg(QString::fromUtf8(link->peerName), link->errorString()));
    // Before abort() drops the write buffer: frames that have not left go back to the queue.
    saveUnsent(link);
    link->abort();
}

void TConnector::linkOverLimit(TMyLocalSocket* link)
{
    const bool in = inConnections.contains(link);
    if (!in && link != adminConnection && !outConnections.contains(link))
        return;
    logMessage(tr("Peer %1 takes nothing: more than %2 KiB wait for it, link closed\n")
                   .arg(QString::fromUtf8(link->peerName))
                   .arg(link->writeLimitBytes() / 1024));
    if (in) {
        dropInLink(link);
    } else if (link != adminConnection) {
        // Before abort() drops the write buffer, as on a write error.
        saveUnsent(link);
    }
    link->abort();
}

bool TConnector::adminHeld()
{
    if (adminPaused)
        return true;
    if (linkLimit <= 0 || adminConnection->bytesToWrite() < linkLimit)
        return false;
    // The supervisor reads our answers slower than it sends commands: the commands wait in the
    // link (our read buffer kept small, so the supervisor sees it) until it has read them. Our
    // answers are never refused and the link stays: a slow supervisor is no gone one.
    adminPaused = true;
    adminConnection->setReadBufferSize(65536);
    logMessage(tr("Supervisor %1 reads slower than it sends: more than %2 KiB wait for it, its commands wait\n")
                   .arg(QString::fromUtf8(adminConnection->peerName))
                   .arg(linkLimit / 1024));
    return true;
}

void TConnector::adminMayGoOn()
{
    if (!adminPaused || adminConnection->bytesToWrite() >= linkLimit / 2)
        return;
    adminPaused = false;
    adminConnection->setReadBufferSize(0);
    logMessage(tr("Supervisor %1 has read what waited for it: its commands are read again\n")
                   .arg(QString::fromUtf8(adminConnection->peerName)));
    QMetaObject::invokeMethod(this, [this] { SlotNewData(adminConnection); }, Qt::QueuedConnection);
}

void TConnector::DisconnectAdminConnection()
{
    logMessage(tr("Admin connection is closed. Stopping application."));
    QCoreApplication::exit(5);
}

void TConnector::connectionAdminError(QLocalSocket::LocalSocketError)
{
    adminConnection->abort();
}
