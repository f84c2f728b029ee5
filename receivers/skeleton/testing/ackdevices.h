#pragma once

// Wialon devices with a black box for record-road tests (library receiver_testing): each sends
// its records one at a time, the next once the last is acknowledged, and after a lost connection
// logs in again and sends the unanswered one again. Record j of a device is dated
// AckDevice::baseTime() + j. Every answer is counted, and how long each record waited for it.
//
//   AckDevices fleet(port, {"7000", "7001"}, 15);
//   QVERIFY(waitForCondition([&] { return fleet.done(); }, 60000));
//   QVERIFY2(fleet.storedOnce(tdb, objects, &why), qPrintable(why));

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

class TestDatabase;

class AckDevice : public QObject
{
public:
    // gapMs: a pause between an answer and the next record (0: at once).
    AckDevice(quint16 port, QByteArray login, int records, int gapMs = 0);

    static qint64 baseTime();
    static QByteArray wialonData(int j);

    bool done() const { return acknowledged >= records; }
    // Sends nothing after the record it is sending now.
    void stopAfterCurrent() { records = acknowledged + (waiting ? 1 : 0); }
    // The longest a record has waited for its answer since the last reset, the one waiting now
    // included.
    qint64 longestWaitMs() const;
    void resetLongestWait() { longestDone = 0; }

    int acknowledged = 0;

private:
    void open();
    void read();
    void sendNext();

    quint16 port;
    QByteArray login;
    int records;
    int gapMs;
    bool loggedIn = false;
    bool waiting = false;
    QElapsedTimer sent;
    qint64 longestDone = 0;
    QByteArray pending;
    QTcpSocket socket;
    QTimer retry;
};

class AckDevices
{
public:
    AckDevices(quint16 port, const QList<QByteArray>& logins, int perDevice, int gapMs = 0);

    int acknowledged() const;
    bool done() const { return acknowledged() >= total; }
    qint64 longestWaitMs() const;
    void resetLongestWait();
    // Every record acknowledged to device k is in archive.master_table for objects[k] once,
    // and no record of any object twice; otherwise why says what is missing or doubled.
    bool storedOnce(TestDatabase& tdb, const QList<int>& objects, QString* why, int waitMs = 30000) const;

    std::vector<std::unique_ptr<AckDevice>> devices;
    int total = 0;
};
