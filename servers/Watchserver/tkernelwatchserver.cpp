#include "servers/Watchserver/tkernelwatchserver.h"

#include "bus/dbsession.h"

#include "common/dblookup.h"
#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

using namespace Watch;

namespace {

const QString kHeadingTime = QStringLiteral("Time GPS not actual");
const QString kHeadingHash = QStringLiteral("Hash not modified");
const QString kHeadingUnknown = QStringLiteral("ID unknown");
const QString kRetranslator = QStringLiteral("Retranslator1");
const QString kRoutewatch = QStringLiteral("Routewatch1");
const QString kArchive = QStringLiteral("VuduvAvavero1");

} // namespace

TKernelWatchserver::TKernelWatchserver(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    watchTimer.setParent(this);
    statsTimer.setParent(this);
    connect(&watchTimer, &QTimer::timeout, this, &TKernelWatchserver::TimerEvent);
    connect(&statsTimer, &QTimer::timeout, this, &TKernelWatchserver::PrintCountPackets);
    watchTimer.start(15000);
    statsTimer.start(10000);
    detailTime = kHeadingTime;
    detailHash = kHeadingHash;
    detailUnknown = kHeadingUnknown;
}

TKernelWatchserver::~TKernelWatchserver()
{
    if (segment.isAttached())
        segment.detach();
}

qint64 TKernelWatchserver::now() const
{
    return clockFn ? clockFn() : QDateTime::currentSecsSinceEpoch();
}

bool TKernelWatchserver::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);

    QSettings ini(path, QSettings::IniFormat);
    checkSettingsStruct(ini);
    ini.beginGroup(QStringLiteral("SharedMemory"));
    shmEnabled = ini.value(QStringLiteral("Enabled"), QStringLiteral("false")).toBool();
    shmPeriod = ini.value(QStringLiteral("SensorsUpdatePeriod"), QStringLiteral("-1")).toInt();
    shmSize = ini.value(QStringLiteral("SegmentSize"), QStringLiteral("0")).toInt();
    const QString prefix = ini.value(QStringLiteral("KeyPrefix"), QString()).toString();
    ini.endGroup();

    dbConnectionName = QStringLiteral("Browser1");
    const bool dbOk = openDataBaseBySettings(dbConnectionName, ini, QStringLiteral("Base"), QString());

    // The table's load reports corrected sensors to the supervisor: its link must be up first.
    while (!connector->adminConnection || connector->adminConnection->state() != QLocalSocket::ConnectedState) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }

    LoadKalmoObjStructure();

    if (shmEnabled && shmPeriod != 0)
        setupSharedMemory(prefix);
    else
        shmEnabled = false;
    return dbOk;
}

void TKernelWatchserver::checkSettingsStruct(QSettings& ini)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("SharedMemory"));
    templ->setValue(QStringLiteral("Enabled"), QStringLiteral("false"));
    templ->setValue(QStringLiteral("SensorsUpdatePeriod"), QStringLiteral("30"));
    templ->setValue(QStringLiteral("SegmentSize"), QStringLiteral("1024"));
    templ->setValue(QStringLiteral("KeyPrefix"), QString());
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(ini, *templ);
}

// ---------------------------------------------------------------------------------------------
// Statistics and information messages

void TKernelWatchserver::dropDetail(QString& text, int& lines, quint32 id)
{
    // A flood of drops must not grow the report past what the supervisor link accepts.
    if (lines < MaxDetailLines)
        text += QStringLiteral("\nKey: %1").arg(id);
    else if (lines == MaxDetailLines)
        text += QStringLiteral("\n...");
    ++lines;
}

void TKernelWatchserver::PrintCountPackets()
{
    if (count.droppedHash != 0)
        detailHash += QLatin1Char('\n');
    else
        detailHash.clear();
    if (count.droppedTime != 0)
        detailTime += QLatin1Char('\n');
    else
        detailTime.clear();
    if (count.droppedUnknown != 0)
        detailUnknown += QLatin1Char('\n');
    else
        detailUnknown.clear();

    const QString text = tr("Reseived %1 packets\nDropped by hash %2 packets\n%3Dropped by time %4 packets\n%5Dropped by "
                            "unknown ID %6 packets\n%7Send %8 Packets\n")
                             .arg(QString::number(count.received), QString::number(count.droppedHash), detailHash,
                                  QString::number(count.droppedTime), detailTime,
                                  QString::number(count.droppedUnknown), detailUnknown, QString::number(count.sent));
    SetAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), QColor(Qt::blue), -1);
    if (count.malformed != 0)
        logMessage(tr("%1 record frames too short to hold a record were dropped").arg(count.malformed));

    count = Counters();
    detailHash = kHeadingHash;
    detailTime = kHeadingTime;
    detailUnknown = kHeadingUnknown;
    linesHash = linesTime = linesUnknown = 0;
}

void TKernelWatchserver::WriteToLog(const MobData& record, const QByteArray& text, quint8 level)
{
    QByteArray bytes;
    bytes.reserve(mobImageSize(record) + text.size() + 8);
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record << text << level;
    if (hasLink("VuduvAvavero1"))
        connector->SetData(BusDataInformation, kArchive, bytes);
    if (hasLink("Routewatch1"))
        connector->SetData(BusDataInformation, kRoutewatch, bytes);
}

// ---------------------------------------------------------------------------------------------
// The live object table

void TKernelWatchserver::putObject(const KalmoObj& obj)
{
    const quint32 id = quint32(obj.objectId);
    auto it = objectTable.find(id);
    if (it != objectTable.end()) {
        it->second = obj;
        return;
    }
    KalmoObj& stored = objectTable.emplace(id, obj).first->second;
    objectIndex.insert(id, &stored);
}

void TKernelWatchserver::GetLastData(MobData& record)
{
    readLatestState(record, QSqlDatabase::database(dbConnectionName, false));
}

void TKernelWatchserver::LoadKalmoObjStructure()
{
    QSqlDatabase db = liveDatabase(dbConnectionName);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isOpen() || !q.exec(QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = 'name'"))) {
        // Held objects stay as they are: a dead database must not empty the live table.
        logMessage(tr("Object list not read: %1").arg(db.isOpen() ? q.lastError().text() : tr("database not open")));
        return;
    }
    QVector<quint32> ids;
    QSet<quint32> seen;
    while (q.next()) {
        bool ok = false;
        const int id = q.value(0).toInt(&ok);
        if (!ok || seen.contains(quint32(id)))
            continue;
        seen.insert(quint32(id));
        ids.append(quint32(id));
    }
    q.finish();

    for (const quint32 id : qAsConst(ids))
        LoadKalmoObj(id);
    // Objects whose name row is gone leave the table with a rebuild.
    for (auto it = objectTable.begin(); it != objectTable.end();) {
        if (!seen.contains(it->first)) {
            objectIndex.remove(it->first);
            it = objectTable.erase(it);
        } else {
            ++it;
        }
    }
}

void TKernelWatchserver::LoadKalmoObj(quint32 id)
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    KalmoObj* held = find(id);

    MobData rec;
    rec.id = int(id);
    QList<SensorText> texts;
    {
        // The sensor list is read here first so that a failed read can be told from an object
        // without sensors: a held object is then kept as it is.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = db.isOpen()
            && q.prepare(QStringLiteral("SELECT \"Type\", \"Name\", \"Enum\" FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Id\""));
        if (ok) {
            q.addBindValue(qint64(id));
            ok = q.exec();
        }
        if (!ok && held) {
            logMessage(tr("Object %1 not reloaded: %2").arg(id).arg(db.isOpen() ? q.lastError().text() : tr("database not open")));
            return;
        }
        while (ok && q.next()) {
            const qint16 type = qint16(q.value(0).toInt());
            rec.sensors.append(Sensor(255, type, 0.0f, 0));
            bool known = false;
            for (const SensorText& t : qAsConst(texts))
                known = known || t.type == type;
            if (!known)
                texts.append(SensorText{type, q.value(1).toString(), q.value(2).toString()});
        }
    }
    GetLastData(rec);

    quint32 timeConnect = KalmoObj::DefaultTimeConnect;
    quint32 timeWork = KalmoObj::DefaultTimeWork;
    quint32 timeParking = 0;
    quint32 maxSpeed = 0;
    QString name;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = db.isOpen()
            && q.prepare(QStringLiteral("SELECT \"Name\", \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" IN "
                                        "('time_connect', 'time_work', 'time_parking', 'max_speed', 'name') ORDER BY \"Id\""));
        if (ok) {
            q.addBindValue(qint64(id));
            ok = q.exec();
        }
        if (!ok && held) {
            logMessage(tr("Object %1 not reloaded: %2").arg(id).arg(db.isOpen() ? q.lastError().text() : tr("database not open")));
            return;
        }
        while (ok && q.next()) {
            const QString key = q.value(0).toString();
            const QByteArray value = q.value(1).toByteArray();
            bool usable = true;
            if (key == QLatin1String("time_connect"))
                usable = parseLimitMinutes(value, &timeConnect);
            else if (key == QLatin1String("time_work"))
                usable = parseLimitMinutes(value, &timeWork);
            else if (key == QLatin1String("time_parking"))
                usable = parseLimitMinutes(value, &timeParking);
            else if (key == QLatin1String("max_speed"))
                usable = parseSpeedLimit(value, &maxSpeed);
            else if (key == QLatin1String("name"))
                name = QString::fromUtf8(value);
            if (!usable)
                logMessage(tr("Object %1: property '%2' value \"%3\" is not a whole number; the default is kept")
                               .arg(id)
                               .arg(key, QString::fromUtf8(value)));
        }
    }

    const qint64 t = now();
    bool actual = false;
    qint64 age = 0;
    if (held) {
        // The archive's last state is written only now and then: the state held in memory is
        // newer. Sensor values of the types still configured, base values, time and connection
        // stay as they are; only name, limits and the sensor list come from the database.
        for (Sensor& s : rec.sensors) {
            for (const Sensor& h : qAsConst(held->state.sensors)) {
                if (h.type == s.type) {
                    s.value = h.value;
                    s.status = h.status;
                    break;
                }
            }
        }
        rec.sens_1 = held->state.sens_1;
        rec.sens_2 = held->state.sens_2;
        rec.sens_3 = held->state.sens_3;
        rec.sens_4 = held->state.sens_4;
        rec.time_unix = held->state.time_unix;
        actual = held->actual;
    } else {
        age = qMax<qint64>(0, t - qint64(rec.time_unix));
        actual = age <= qint64(timeConnect);
    }

    for (Sensor& s : rec.sensors) {
        if (s.type == ConnectionState) {
            if (!held && !actual) {
                s.value = 0.0f;
                s.status = 15;
                SendChangedSensor(id, s);
            }
        } else if (s.type == WorkState) {
            if (!held && age >= qint64(timeWork)) {
                s.value = 5.0f;
                SendChangedSensor(id, s);
            }
        } else if (s.type == Navigation) {
            s.status = isNonZero(s.value) ? 0 : 15;
            SendChangedSensor(id, s);
        }
    }

    KalmoObj obj(rec, int(id), name, timeConnect, timeWork, timeParking, maxSpeed, t);
    obj.sensorTexts = texts;
    obj.actual = actual;
    if (held)
        obj.lastReceived = held->lastReceived;
    putObject(obj);
}

// ---------------------------------------------------------------------------------------------
// Record intake

void TKernelWatchserver::NewData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    if (type != BusDataRecord) {
        if (hasLink("Routewatch1"))
            connector->SetData(type, kRoutewatch, data);
        return;
    }
    takeRecord(data);
}

bool TKernelWatchserver::hasLink(const char* name) const
{
    for (const TMyLocalSocket* link : qAsConst(connector->outConnections)) {
        if (qstrcmp(link->peerName.constData(), name) == 0)
            return true;
    }
    for (const TMyLocalSocket* link : qAsConst(connector->inConnections)) {
        if (qstrcmp(link->peerName.constData(), name) == 0)
            return true;
    }
    return false;
}

void TKernelWatchserver::takeRecord(const QByteArray& data)
{
    ++count.received;
    ++totalIn;
    MobData record;
    QByteArray packet;
    qint8 kind = 0;
    qint8 flag = 0;
    if (!decodeRecordMessage(data, record, packet, kind, flag)) {
        ++count.malformed;
        return;
    }
    const quint32 id = quint32(record.id);
    KalmoObj* obj = find(id);
    if (!obj) {
        ++count.droppedUnknown;
        dropDetail(detailUnknown, linesUnknown, id);
        return;
    }
    const bool live = kind == RecordMessage::KindLive;
    // A live record from a clock far ahead would stamp the object's state with that time.
    if (live && qint64(record.time_unix) > now() + FutureTolerance) {
        ++count.droppedTime;
        dropDetail(detailTime, linesTime, id);
        return;
    }
    const QByteArray digest = record.hash();
    if (live && obj->hash == digest) {
        ++count.droppedHash;
        dropDetail(detailHash, linesHash, id);
        return;
    }
    obj->hash = digest;
    ++totalAcceptedIn;

    if (flag == 0 && hasLink("Retranslator1"))
        connector->SetData(BusDataRecord, kRetranslator, data);

    if (live) {
        CheckStatusOfBus(record);
        AnaliseSensors(record);
        CheckMessageFromModem(obj->name, record);
        if (!obj->actual)
            CheckActual(obj->name, true, obj->actual, AddInfoIntoMobData(record));

        // The fuel and driving rules read the merged state; it is built only for an event.
        int fuel = 0;
        if (fuelReadingMerged(obj->state, record, &fuel)) {
            const FuelEvents ev = fuelStep(*obj, fuel, record.time_unix, record.sens_3);
            if (ev.filled || ev.drained)
                CheckFillingDischarge(AddInfoIntoMobData(record), ev);
        }
        if (obj->timeParking != 0 || obj->maxSpeed != 0) {
            Sensor nav;
            const bool noPosition = mergedSensor(obj->state, record, Navigation, &nav) && !isNonZero(nav.value);
            const DrivingEvents ev = drivingStep(*obj, noPosition, record.sens_3, record.time_unix);
            if (ev.standstill || ev.overspeed)
                CheckSpeedMode(AddInfoIntoMobData(record), ev);
        }

        AddDataToStructure(record, false);
        CheckStartMode(record);
    }
    // Live records go on as the merged state, the others as they came; both in the outgoing form.
    if (!connector->outConnections.isEmpty())
        connector->SetOutDataAll(BusDataRecord, encodeRecordMessage(live ? obj->state : record, true, packet, kind, flag));
    ++count.sent;
}

MobData TKernelWatchserver::AddInfoIntoMobData(const MobData& record) const
{
    const KalmoObj* obj = object(quint32(record.id));
    if (!obj)
        return record;
    return mergedCopy(obj->state, record);
}

void TKernelWatchserver::AddDataToStructure(const MobData& record, bool keepBase)
{
    KalmoObj* obj = find(quint32(record.id));
    if (!obj)
        return;
    const qint64 t = now();
    obj->actual = true;
    obj->lastReceived = t;
    if (mergeIntoState(obj->state, record, keepBase, t))
        obj->lastType13Time = t;
}
