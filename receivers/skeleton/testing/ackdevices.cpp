/*
 * Plays devices that keep each record until the receiver answers it, over loopback sockets driven
 * by the event loop. Connecting sends the login, the login answer releases the first record, and
 * each record answer raises `acknowledged`, which is also the index of the record to send next. A
 * lost connection therefore resumes with the unanswered record. The group adds up its devices and
 * compares their counts with the database.
 */
#include "receivers/skeleton/testing/ackdevices.h"

#include "receivers/skeleton/testing/receiverharness.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTimer>

AckDevice::AckDevice(quint16 port, QByteArray login, int records, int gapMs)
    : port(port)
    , login(std::move(login))
    , records(records)
    , gapMs(gapMs)
{
    // `this->login` is the member; the parameter of the same name has been moved from and is gone
    // when the lambda runs.
    connect(&socket, &QTcpSocket::connected, this, [this] { socket.write("#L#" + this->login + ";x\r\n"); });
    connect(&socket, &QTcpSocket::readyRead, this, &AckDevice::read);
    // A lost connection, or none at all while the receiver is away: try again shortly.
    retry.setSingleShot(true);
    retry.setInterval(200);
    connect(&retry, &QTimer::timeout, this, &AckDevice::open);
    connect(&socket, &QTcpSocket::disconnected, &retry, qOverload<>(&QTimer::start));
    connect(&socket, &QAbstractSocket::errorOccurred, &retry, qOverload<>(&QTimer::start));
    open();
}

qint64 AckDevice::baseTime()
{
    // Cut to the whole minute, then an hour back: 1000030 gives 1000020 - 3600 = 996420. Static,
    // so records sent early and late in a run, and the check in storedOnce(), share one base.
    static const qint64 t = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600;
    return t;
}

QByteArray AckDevice::wialonData(int j)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(baseTime() + j, Qt::UTC);
    return "#D#" + t.toString(QStringLiteral("ddMMyy;hhmmss")).toLatin1() + ";5530.0000;N;03730.0000;E;"
        + QByteArray::number(j % 100) + ";90;150;8;1;0;0;;NA;\r\n";
}

qint64 AckDevice::longestWaitMs() const
{
    // `sent` is read only while a record waits, so a record that never gets its answer still shows
    // up here.
    return qMax(longestDone, waiting ? sent.elapsed() : 0);
}

void AckDevice::open()
{
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    // The login and any half line belong to the old connection. `waiting` and `sent` stay as they
    // are, so the wait goes on across the reconnect.
    loggedIn = false;
    pending.clear();
    socket.connectToHost(QHostAddress::LocalHost, port);
}

void AckDevice::read()
{
    pending += socket.readAll();
    int end;
    // A read may hold several lines or part of one: "#AL#1\r\n#AD" yields one line and leaves
    // "#AD" for the next read.
    while ((end = pending.indexOf("\r\n")) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 2);
        if (line == "#AL#1") {
            loggedIn = true;
            sendNext();
        } else if (line == "#AD#1") {
            // Raised before sendNext(), which uses it as the index of the next record.
            ++acknowledged;
            waiting = false;
            longestDone = qMax(longestDone, sent.elapsed());
            if (gapMs > 0)
                QTimer::singleShot(gapMs, this, &AckDevice::sendNext);
            else
                sendNext();
        }
    }
}

void AckDevice::sendNext()
{
    // The gap timer can fire after the connection dropped; the next login answer then calls this
    // again.
    if (!loggedIn || acknowledged >= records || socket.state() != QAbstractSocket::ConnectedState)
        return;
    // A record sent again after a reconnect waits from its first sending.
    if (!waiting) {
        waiting = true;
        sent.start();
    }
    socket.write(wialonData(acknowledged));
}

AckDevices::AckDevices(quint16 port, const QList<QByteArray>& logins, int perDevice, int gapMs)
{
    for (const QByteArray& login : logins)
        devices.push_back(std::make_unique<AckDevice>(port, login, perDevice, gapMs));
    total = logins.size() * perDevice;
}

int AckDevices::acknowledged() const
{
    int n = 0;
    for (const auto& d : devices)
        n += d->acknowledged;
    return n;
}

qint64 AckDevices::longestWaitMs() const
{
    qint64 most = 0;
    for (const auto& d : devices)
        most = qMax(most, d->longestWaitMs());
    return most;
}

void AckDevices::resetLongestWait()
{
    for (const auto& d : devices)
        d->resetLongestWait();
}

bool AckDevices::storedOnce(TestDatabase& tdb, const QList<int>& objects, QString* why, int waitMs) const
{
    const QString distinct = QStringLiteral("SELECT count(DISTINCT time_unix) FROM archive.master_table "
                                            "WHERE id_object = ? AND time_unix >= ? AND time_unix < ?");
    for (int k = 0; k < objects.size() && k < int(devices.size()); ++k) {
        const int object = objects.at(k);
        const int acked = devices[size_t(k)]->acknowledged;
        // Half open: with 15 acknowledged, offsets 0 to 14 count, and a record sent but not yet
        // answered stays outside.
        const QVariantList binds{object, AckDevice::baseTime(), AckDevice::baseTime() + acked};
        if (!waitForCondition([&] { return tdb.scalar(distinct, binds).toInt() == acked; }, waitMs)) {
            *why = QStringLiteral("object %1: %2 of %3 acknowledged records stored")
                       .arg(object)
                       .arg(tdb.scalar(distinct, binds).toInt())
                       .arg(acked);
            return false;
        }
    }
    // Looks at the whole table, not just these objects. The count above is DISTINCT and cannot
    // show doubles; a record stored three times counts once here.
    const int doubled = tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM archive.master_table "
                                                  "GROUP BY id_object, time_unix HAVING count(*) > 1) d"))
                            .toInt();
    if (doubled != 0) {
        *why = QStringLiteral("%1 records stored twice").arg(doubled);
        return false;
    }
    return true;
}
