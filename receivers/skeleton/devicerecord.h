#pragma once

// The device table of a receiver: device number -> device record.
//
// Every receiver keeps one record per device known to the database. The record holds the
// connection the device is bound to (not owned), where it came from, and the last known state
// that every new record of the device starts from. A receiver derives its own record from
// DeviceRecord and adds its protocol fields; the table owns the records and their addresses stay
// fixed for the table's life, so decoders and connections may keep plain pointers to them.

#include "common/records.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <type_traits>

class QSqlDatabase;
class QTcpSocket;

struct DeviceRecord
{
    virtual ~DeviceRecord() = default;

    int objectId = 0;
    QByteArray modem;                                    // the 'modem' value as stored
    QHostAddress peerAddress = QHostAddress(QHostAddress::LocalHost);
    uint peerPort = 0;                                   // 0: never bound
    quint32 lastActivity = 0xFFFFFFFFu;                  // Unix seconds of the last report
    QTcpSocket* socket = nullptr;                        // bound connection, not owned
    MobData lastState;                                   // base of every new record
    quint32 recordCount = 0;                             // records sent since the table was loaded
};

// What the kernel needs of a table whatever its key type.
class DeviceTableBase
{
public:
    virtual ~DeviceTableBase() = default;
    virtual int size() const = 0;
    // Every record; the pointers stay valid while the table lives.
    virtual QList<DeviceRecord*> records() const = 0;
    // The record of an object (the one loaded last when an object has several devices).
    virtual DeviceRecord* findByObjectId(int objectId) const = 0;
    // Clears socket from every record that holds it; returns how many did.
    virtual int clearSocket(QTcpSocket* socket) = 0;
    // Records with a bound connection.
    virtual int boundCount() const = 0;
};

// Device numbers as the database holds them ('modem' bytes) turned into table keys.
// A value that is empty, not a number, out of range for the key type or 0 is no device number:
// the loader skips its row with a log line, so no packet can bind that object by accident.
bool deviceKeyFromModem(const QByteArray& modem, QByteArray& key);
bool deviceKeyFromModem(const QByteArray& modem, quint16& key);
bool deviceKeyFromModem(const QByteArray& modem, quint32& key);
bool deviceKeyFromModem(const QByteArray& modem, quint64& key);
bool deviceKeyFromModem(const QByteArray& modem, qint32& key);

// The 'modem' rows of "Objects_property" in "Id" order: every one when subdivision is "*", else
// those whose object has a 'subdivision' row LIKE it (bound as a value). row() gets the object id
// and the 'modem' value. False (with the database's text in error) when the query failed.
// The device's last state shows an alarm: its first alarm sensor (type 15) has a non-zero value.
bool alarmInLastState(const DeviceRecord& device);

bool forEachModemRow(const QSqlDatabase& db, const QString& subdivision,
                     const std::function<void(int objectId, const QByteArray& modem)>& row,
                     QString* error = nullptr);

template <class Key, class Record>
class DeviceTable : public DeviceTableBase
{
    static_assert(std::is_base_of<DeviceRecord, Record>::value, "records derive from DeviceRecord");

public:
    DeviceTable() = default;
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;
    ~DeviceTable() override { clear(); }

    // Stores a record under key. A key already present keeps its record object (pointers to it
    // stay valid) and takes the new contents whole, as a reload of the table does.
    // Returns the stored record and whether the key was already there.
    Record* insert(const Key& key, const Record& record, bool* replaced = nullptr)
    {
        Record*& slot = byKey[key];
        const bool had = slot != nullptr;
        if (had) {
            if (slot->objectId != record.objectId && byObject.value(slot->objectId) == slot)
                byObject.remove(slot->objectId);
            *slot = record;
        } else {
            slot = new Record(record);
        }
        byObject.insert(slot->objectId, slot);
        if (replaced)
            *replaced = had;
        return slot;
    }

    Record* find(const Key& key) const { return byKey.value(key, nullptr); }
    bool contains(const Key& key) const { return byKey.contains(key); }

    Record* findObject(int objectId) const { return byObject.value(objectId, nullptr); }

    void clear()
    {
        qDeleteAll(byKey);
        byKey.clear();
        byObject.clear();
    }

    const QHash<Key, Record*>& hash() const { return byKey; }

    int size() const override { return byKey.size(); }
    QList<DeviceRecord*> records() const override
    {
        QList<DeviceRecord*> out;
        out.reserve(byKey.size());
        for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
            out.append(it.value());
        return out;
    }
    DeviceRecord* findByObjectId(int objectId) const override { return findObject(objectId); }
    int clearSocket(QTcpSocket* socket) override
    {
        int n = 0;
        for (auto it = byKey.begin(); it != byKey.end(); ++it) {
            if (it.value()->socket == socket) {
                it.value()->socket = nullptr;
                ++n;
            }
        }
        return n;
    }
    int boundCount() const override
    {
        int n = 0;
        for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
            n += it.value()->socket != nullptr ? 1 : 0;
        return n;
    }

private:
    QHash<Key, Record*> byKey;
    QHash<int, Record*> byObject;
};
