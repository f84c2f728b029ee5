#pragma once

// The whole track of one object: its points in time order, cut into parts of at most 9999 points
// (one map polyline each, with the joining point in front), and a cursor (part, index) that
// playback moves, searches by time and by place, and that the peak filter edits in place.
// (k, -1) stands before the first point of part k; (-1, -1) is a new track. No signals.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "plugins/track/playdata.h"

namespace MapQt {
class MapCar;
}

class PlayRoute : public QObject
{
public:
    // A part holds at most this many points, so that with its joining point it stays within the
    // 10000 points the map draws of one trace.
    static constexpr int kPartLimit = 9999;

    PlayRoute(int id, const QString& name);
    ~PlayRoute() override = default;

    int count() const { return parts.size(); }
    int count(int part) const;
    PlayData getByIndex(int part, int index) const;
    PlayData current() const { return getByIndex(curPart, curIndex); }
    // The first point of the current point's second: of several records in one second the
    // first gives the values, as the archive's first by arrival does.
    PlayData firstOfSecond() const;
    // The points of one part, or null out of range; for readers that walk a whole part.
    const QList<PlayData>* partAt(int part) const;

    void appendPart();
    // Always to the end of the track (a new part when the last one is full), the cursor on it.
    void append(const PlayData& point);
    // A part of its own in time order; the cursor keeps naming the same point. True when the new
    // part is the last one.
    bool insertPart(const QList<PlayData>& list);
    void remove(int part, int index, int count);

    bool gotoNext();
    bool gotoPrev();
    bool hasNext() const;
    bool hasPrev() const;
    int gotoNextCoord();
    bool searchByTime(uint t);
    QPair<int, int> searchByXY(int x, int y, bool* isEnd) const;

    int id = 0;
    QString name;
    QIcon icon;
    QColor color;                    // invalid: the drawing's generated colour
    MapQt::MapCar* marker = nullptr; // owned by the drawing's marker object
    int followMap = -1;              // map sub-window keeping this object centred
    int curPart = -1;
    int curIndex = -1;

private:
    QList<QList<PlayData>> parts;
};
