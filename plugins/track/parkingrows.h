#pragma once

// The parking rows both track players keep: one three-cell row per stop, added at row 0 (so the
// model lists stops in the reverse order of insertion), read back by the track drawer and by
// Player's parking table through the roles of TraceViewer::ParkingRole:
//   column 0 start:    the time as text, role 33 the time (uint), a check box;
//   column 1 object:   role 42 the object id;
//   column 2 duration: "[Nd ]hh:mm:ss ", role 33 x, 34 y (uint, bit for bit), 35 seconds (int),
//                      37 whether "View parking" applies; 36 stays free for the drawer's icon.
//
// Usage:
//   Rushtrack: ParkingRows::insertRoute(parkingModel, point, end - start);
//   Player:    ParkingRows::insertPlayer(modelParking, point, length, computed, createObjItem(id));
// Translations: add plugins/track/parkingrows.cpp to the player's .ts sources.

#include <QCoreApplication>
#include <QString>

#include "plugins/track/playdata.h"

class QStandardItem;
class QStandardItemModel;

class ParkingRows
{
    Q_DECLARE_TR_FUNCTIONS(ParkingRows)
public:
    // Every stop of the fast player: a box the operator may tick, never "View parking".
    static void insertRoute(QStandardItemModel* model, const PlayData& point, uint duration);
    // A stop computed from black-box records is already whole: ticked for good, "View parking"
    // applies. One from the archive gets a box the operator may tick to load its points.
    // objectCell: the player's object item holding the id in role 42 (owned by the model after
    // the call); null makes a plain one showing the id.
    static void insertPlayer(QStandardItemModel* model, const PlayData& point, qint64 duration, bool computed,
                             QStandardItem* objectCell);

    // "[Nd ]hh:mm:ss " of a duration in seconds; a negative one reads as 0.
    static QString durationText(qint64 seconds);

private:
    static QStandardItem* startCell(const PlayData& point, bool userCheckable, bool checked);
    static QStandardItem* durationCell(const PlayData& point, qint64 duration, bool viewFlag);
};
