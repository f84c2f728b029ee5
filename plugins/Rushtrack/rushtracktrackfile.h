#pragma once

// The fast track player's "*.dat" track file: the request period, the checked objects and eight
// of the ten route-data tables, a plain QDataStream of version 12 (floats as 8-byte doubles), no
// header. Saving goes through QSaveFile, so a failed save leaves the old file whole.

#include "plugins/Rushtrack/rushtrackroutedata.h"

#include <QList>
#include <QString>

class QIODevice;

class RushtrackTrackFile
{
public:
    uint from = 0;
    uint to = 0;
    QList<int> objects;

    // The file form on the caller's stream or device.
    void write(QDataStream& s, const RushtrackRouteData& data) const;
    bool save(const QString& path, const RushtrackRouteData& data, QString* error = nullptr) const;

    // Reads as far as the bytes allow: the period when both times are whole, the objects up to
    // the end, and the tables into data (a failed table and those after it empty, the plain
    // distance table empty, the link time-out kept). False when anything was cut or corrupt.
    bool read(QIODevice* device, RushtrackRouteData* data, QString* error = nullptr);
    bool load(const QString& path, RushtrackRouteData* data, QString* error = nullptr);
};
