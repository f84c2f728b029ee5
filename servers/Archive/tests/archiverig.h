/*
 * Runs a real archive kernel for a test and gives the test the means to feed it and look at the
 * outcome. A test calls start first, since the kernel and the device hub are null until then,
 * sends frames or commands through the hub, and reads the result back with countRows and logText.
 * Storing happens apart from sending, so a test has to wait for the rows before it counts them.
 * quit followed by start replays a restart: journal, logs and hub stay, the kernel is new.
 */
#pragma once

// An archive writer kernel in the test process on its own test database, fed by a hub that plays a
// device receiver over a real bus link.

#include "servers/Archive/tests/busrig.h"
#include "servers/Archive/tkernelarchive.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "testsupport/testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class ArchiveRig
{
public:
    explicit ArchiveRig(const QString& tag)
        : bus(tag)
    {
    }

    // The kernel goes while the bus and the directory with its journal and logs still exist.
    ~ArchiveRig() { kernel.reset(); }

    QString archiveName() const { return bus.name(QStringLiteral("DOvariro1")); }
    QString journalDir() const { return dir.filePath(QStringLiteral("journal")); }
    QString logDir() const { return dir.filePath(QStringLiteral("logs")); }

    // Starts a kernel (again, after stopKernel) and links the device hub to it.
    bool start(const TestDatabase& tdb, int workers = 1,
               const std::function<void(ArchiveWriterConfig&)>& tune = {}, int lastDataMs = 0)
    {
        const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
        // QSettings merges into an existing file, so keys of an earlier start would otherwise
        // stay.
        QFile::remove(ini);
        bus.writeIni(ini, QStringLiteral("DOvariro1"), QString(),
                     {{QStringLiteral("Main/DBConnectionsCount"), workers}}, logDir());
        {
            // The inner block ends before LoadSettings, so the destructor has written these keys
            // to the file by then.
            QSettings s(ini, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
        }
        kernel = std::make_unique<TKernelArchive>();
        kernel->LoadSettings(ini);
        kernel->setJournalDir(journalDir());
        kernel->setExitOnStop(false);
        // Taken after LoadSettings, so the short retry times override what was loaded; tune runs
        // last and can override them too.
        ArchiveWriterConfig cfg = kernel->writerConfig();
        cfg.retryMinMs = 20;
        cfg.retryMaxMs = 200;
        if (tune)
            tune(cfg);
        kernel->setWriterConfig(cfg);
        if (lastDataMs > 0)
            kernel->setLastDataIntervalMs(lastDataMs);
        kernel->Start();
        // After a restart the same hub is kept and has to link to the new kernel, which bears the
        // same bus name.
        if (!device)
            device = bus.addPeer(QStringLiteral("Device"), {archiveName()});
        return BusRig::waitLinked(device, archiveName());
    }

    // "QuitSignal" over the bus, as the supervisor sends it; waits until the kernel has stopped.
    bool quit(int ms = 20000)
    {
        QSignalSpy spy(kernel.get(), &TKernelArchive::stopped);
        device->SetCommand(archiveName(), QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
        // The wait also fails when the signal came before it began, so the spy's list decides.
        if (!spy.wait(ms) && spy.isEmpty())
            return false;
        kernel.reset();
        return true;
    }

    void send(const RecordMessage& msg) { device->SetOutDataAll(BusDataRecord, msg.encode()); }
    void sendRaw(uchar type, const QByteArray& payload) { device->SetOutDataAll(type, payload); }
    void command(const QByteArray& name, const QByteArray& data, int userId)
    {
        device->SetCommand(archiveName(), name, data, userId);
    }

    static RecordMessage record(int id, int time, const QList<Sensor>& sensors = {}, qint8 kind = 'r',
                                const QByteArray& packet = QByteArray())
    {
        RecordMessage m;
        m.record.id = id;
        m.record.time_unix = time;
        m.record.sensors = sensors;
        m.kind = kind;
        m.packet = packet;
        return m;
    }

    QString logText() const
    {
        if (!pLog)
            return QString();
        QFile f(pLog->currentFilePath());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir;
    BusRig bus;
    std::unique_ptr<TKernelArchive> kernel;
    TConnector* device = nullptr;
};

// The where text is appended as it stands, its placeholders filled from binds in order; a failed
// query gives -1, which no expected count matches.
inline qint64 countRows(const TestDatabase& tdb, const QString& where = QString(), const QVariantList& binds = {})
{
    QSqlQuery q(tdb.db());
    q.prepare(QStringLiteral("SELECT count(*) FROM archive.master_table ") + where);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
