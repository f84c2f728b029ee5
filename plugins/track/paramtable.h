#pragma once

// The current-point parameter table both track players show beside the map: a two-column model
// ("Parameter" / "Value") rebuilt from nothing for every point shown, with position, course,
// speed, one row per sensor (kind, status colour and the rules of sensors 13, 30, 52, 55, 56) and
// the point's time. Holds no state; GUI thread only; the sensor catalogue is only read.
//
// Usage:
//   Rushtrack: ParamTable::fillRoute(modelParams, tableParams, objectId, time,
//                                    routeData.samples, routeData.sensorTypes,
//                                    kernel->GetSensorsCatalog());
//   Player:    ParamTable::fillPoint(modelParams, tableParams, point, showCoordinates,
//                                    kernel->GetSensorsCatalog());
//              (fill point.sensors first where the track has none)
// The view may be null (no row heights or header mode then). Translations: add
// plugins/track/paramtable.cpp to the player's .ts sources.

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "common/records.h"
#include "plugins/track/playdata.h"

class QStandardItem;
class QStandardItemModel;
class QTableView;

class ParamTable
{
    Q_DECLARE_TR_FUNCTIONS(ParamTable)
public:
    using Catalog = QMap<int, QHash<short, SensorInfo>>;
    using Samples = QMap<int, QMap<uint, QMap<int, New_Sens>>>; // object, time, sensor number

    // Rushtrack: the sample of (objectId, time); a missing sample reads as value 0, status 0.
    static void fillRoute(QStandardItemModel* model, QTableView* view, int objectId, uint time,
                          const Samples& samples, const QMap<int, QList<short>>& sensorTypes,
                          const Catalog* catalog);
    // Player: the point as given; sensors without a description get no row.
    static void fillPoint(QStandardItemModel* model, QTableView* view, const PlayData& point,
                          bool showCoordinates, const Catalog* catalog);

    // The value cell of a described sensor (steps kind text, status colour, number rules).
    static QStandardItem* sensorCell(int number, float value, int status, const SensorInfo& d, uint time);
    static QString kindText(float value, const SensorInfo& d);
    // A description not in the catalogue: no texts, Quality 0, Type and Vid -1.
    static SensorInfo emptyDescription();

    static QColor statusColor() { return QColor(255, 0, 0, 125); }
    static QColor attentionColor() { return QColor(238, 255, 43, 125); }
    static constexpr int kRowHeight = 15;

    // A float truncated toward zero: NaN 0, beyond the range clamped.
    static qint32 toInt(float value);
    // The 'i' kind: truncated via 64 bits, then taken as unsigned 32 bits (-5 reads 4294967291).
    static quint32 toUInt32(float value);
    // Sensors 30, 55, 56 carry a Unix time in the float's bits.
    static quint32 timeWord(float value);

private:
    static void begin(QStandardItemModel* model, QTableView* view);
    static void addRow(QStandardItemModel* model, QTableView* view, const QString& name, QStandardItem* value);
    static void addRow(QStandardItemModel* model, QTableView* view, const QString& name, const QString& value);
    static void addPosition(QStandardItemModel* model, QTableView* view, double x, double y);
    static void addSensor(QStandardItemModel* model, QTableView* view, int number, float value, int status,
                          const SensorInfo& d, uint time);
    static void finish(QStandardItemModel* model, QTableView* view, uint time);
    static QString sinceText(quint32 word, uint time);
    static QString readingText(const QString& kind, quint32 word, int status);
    static QString localTime(uint t, const QString& pattern);
};
