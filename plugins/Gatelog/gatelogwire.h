#pragma once

// GatelogWire: the byte forms the Gatelog plug-in exchanges with the log-book server
// ("Gatelog_Server1") and the profile server, and the bounds of the current shift. Parsing stays
// apart from the plug-in: every function here is static and touches no widget.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QDataStream;

class GatelogWire
{
public:
    // One journal row of a list answer ("GedOvariro", "ClearArchive").
    struct Record
    {
        quint32 date = 0;
        qint32 objectId = 0;
        qint8 direction = 0;
        qint32 fuel = 0;
        qint32 mileage = 0;
        bool nb = false, swe = false, slf = false;
        QString responsible;
    };

    // The answer to "InsertNewRow": the object's latest arrival before the departure just stored.
    struct Arrival
    {
        qint32 row = 0;
        quint32 date = 0;
        qint32 fuel = 0;
        qint32 mileage = 0;
        bool nb = false, swe = false, slf = false;
    };

    // The request "InsertNewRow".
    struct Entry
    {
        qint32 row = 0;
        qint32 objectId = 0;
        qint32 direction = 0;
        quint32 time = 0;
        qint32 fuel = 0;
        qint32 mileage = 0;
        bool nb = false, swe = false, slf = false;
        QString responsible;
    };

    // Manual criteria of the "GedOvariro" mode 6 request.
    struct Manual
    {
        QString name;
        quint32 from = 0, to = 0;
        bool onlyOut = false, onlyIn = false, nbBad = false, sweBad = false, slfBad = false;
    };

    static QByteArray insertRequest(const Entry& e);
    // Modes 2 to 5: the latest row of each object, one criterion.
    static QByteArray quickRequest(qint8 mode);
    static QByteArray manualRequest(const Manual& m);
    static QByteArray periodRequest(quint32 from, quint32 to);
    // "Save_profile" with the single entry "Gatelog_users".
    static QByteArray usersProfile(const QStringList& users);
    // The value of "Gatelog_users": the strings read before the end of the data.
    static QStringList readUsers(const QByteArray& value);

    // The records of a list answer, read only while whole records remain: a count never reads
    // past the bytes present. false when the answer stopped short of its count.
    static bool readList(const QByteArray& data, QList<Record>* records);
    static bool readArrival(const QByteArray& data, Arrival* arrival);

    // The shift around now (local time): from 08:00:00 of the day it began to 07:59:59 of the
    // next day by the clock, which is 23 or 25 hours later across a change of daylight saving.
    static void shiftBounds(const QDateTime& now, QDateTime* start, QDateTime* end);

    // Whether the fuel of a departure fell by 10 or more since the arrival (unsigned values).
    static bool fuelDropped(quint32 departureFuel, quint32 arrivalFuel)
    {
        return departureFuel < arrivalFuel && arrivalFuel - departureFuel > 9;
    }
};
