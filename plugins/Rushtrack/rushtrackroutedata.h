#pragma once

// The ten route-data tables of one "Get_routes" answer as the fast track player keeps them, with
// the answer's reader and the track file's table forms. Readers take whatever the bytes hold:
// a count never reserves more than the rest of the stream can carry, and a table whose reading
// fails is left empty with every table after it.

#include "common/records.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QMap>

class RushtrackRouteData
{
public:
    // The link time-out the server uses for an object without its own setting, and so the
    // value before any answer (a track file does not carry it).
    static constexpr int kDefaultLinkTimeout = 2;

    QMap<int, QList<short>> sensorTypes;                 // 1
    QMap<int, QMap<uint, QMap<int, New_Sens>>> samples;  // 2
    QMap<int, QHash<int, double>> distance;              // 3
    QMap<int, QList<MessageProp>> messages;              // 4
    int linkTimeout = kDefaultLinkTimeout;               // 5, minutes
    QMap<int, QHash<int, double>> plainDistance;         // 6
    QMap<int, QHash<int, int>> engineTime;               // 7
    QMap<int, QHash<int, int>> heaterTime;               // 8
    QMap<int, int> startFlags;                           // 9
    QMap<int, int> currentFlags;                         // 10

    // The tables an update empties before it asks (the others stay until replaced).
    void clearForRequest();

    // Replaces all ten tables from an answer (stream version 11). False when the answer ended
    // early or was corrupt; the tables read whole before that point are kept, the rest are empty
    // and the link time-out keeps its previous value.
    bool readAnswer(const QByteArray& answer, QString* error = nullptr);
    // The answer form of the tables, as the server writes it (for tests and tools).
    QByteArray answer() const;

    // The eight tables a track file keeps (items 1 to 4 and 7 to 10), on the caller's stream.
    void writeFileTables(QDataStream& s) const;
    // Replaces those eight tables and empties the plain distance table, which a file does not
    // carry; the link time-out stays. False when the stream ended early or was corrupt.
    bool readFileTables(QDataStream& s);

private:
    void clearAll();
    static bool readSensorTypes(QDataStream& s, QMap<int, QList<short>>& out);
    static bool readSamples(QDataStream& s, QMap<int, QMap<uint, QMap<int, New_Sens>>>& out);
    static bool readMessages(QDataStream& s, QMap<int, QList<MessageProp>>& out);
    template <typename V>
    static bool readTotals(QDataStream& s, QMap<int, QHash<int, V>>& out);
    static bool readFlags(QDataStream& s, QMap<int, int>& out);
};
