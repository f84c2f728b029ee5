#pragma once

// A generated day of 1 s records for the track players' tests and benchmark, written into the
// archive as the archive writer stores them: archive.master_table rows of kind 'r' interleaved by
// time (object order within a second), the objects' "Sensors" rows for the fix (13, kind 'i'),
// heater (143) and engine (145) (kind 'e', "off;on"), and log lines in archive."Logs" with an
// event code in braces.
//
// Every object drives the same day, each on its own meridian (x = kX0 + index * kXStep):
//
//   00:00:00 - 07:59:59  standing at home (y = kY0), heater on from 07:30:00
//   08:00:00 - 09:59:59  driving north at 36 km/h, y + 900 a second
//   10:00:00 - 10:29:59  standing, heater on
//   10:30:00 - 11:59:59  driving south at 36 km/h, y - 900 a second
//   12:00:00 - 12:29:59  no records at all (the link is lost)
//   12:30:00 - 12:30:59  records without a position (sens_1 = sens_2 = 0, no satellites)
//   12:31:00 - 12:59:59  standing
//   13:00:00 - 13:59:59  driving south at 18 km/h, y - 450 a second, home again at 13:59:59
//   14:00:00 - 23:59:59  standing at home
//
// Two seconds are stored twice (the device sent the record again): 08:20:00 and 13:20:00, the
// same values each time. Courses: 0 until 10:29:59, 180 from 10:30:00 to 13:59:59, 0 after.
// A record at second k of the day has time kT0 + k; y moves in the
// second it is stored in, so the first driving record (08:00:00) is already 900 units north.
//
//   DayGen day;
//   day.objects = {1, 2};
//   QVERIFY2(day.write(tdb.db(), &error), qPrintable(error));

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DayGen
{
public:
    static constexpr int kT0 = 1702252800; // 11 Dec 2023 00:00:00 UTC
    static constexpr int kDay = 86400;
    static constexpr int kX0 = 370000000;  // 37 deg E, the first object's meridian
    static constexpr int kXStep = 100000;  // 0.01 deg between objects
    static constexpr int kY0 = 550000000;  // 55 deg N, home

    // Seconds of the day where the phases begin (see the table above).
    static constexpr int kNorthFrom = 28800, kStop2From = 36000, kSouthFrom = 37800, kGapFrom = 43200,
                         kNoFixFrom = 45000, kStop3From = 45060, kSlowFrom = 46800, kHomeFrom = 50400;
    static constexpr int kHeaterFrom = 27000;
    static constexpr int kRepeated[2] = {30000, 48000};

    // Units of 1e-7 deg a second while driving.
    static constexpr int kFastStep = 900, kSlowStep = 450;
    static constexpr int kFastSpeed = 36, kSlowSpeed = 18;
    // Sensor 13 as receivers store it: 1 with a valid fix, 0 (status 15) without; the route
    // data server counts distance only over records whose 13 is 1.
    static constexpr int kFix = 1, kNoFixStatus = 15;

    // Rows of one object: 86400 seconds less the 1800 of the gap, plus the two repeats; of them
    // 60 have no position (12:30:00 - 12:30:59).
    static constexpr int kRowsPerObject = 86400 - 1800 + 2;      // 84602
    static constexpr int kPositionRowsPerObject = kRowsPerObject - 60; // 84542

    // Stops as the archive's route function finds them (a run of speed-0 rows with a position,
    // length = last row - first row), each >= 1739 s; with a minimum up to that length:
    //   00:00:00, 28799 s (rows 0..28799)
    //   10:00:00, 1799 s  (36000..37799)
    //   12:31:00, 1739 s  (45060..46799: the rows without a position are not part of it)
    //   14:00:00, 35999 s (50400..86399)
    struct Stop
    {
        int start; // second of the day
        int length;
    };
    static constexpr Stop kStops[4] = {{0, 28799}, {36000, 1799}, {45060, 1739}, {50400, 35999}};
    // Route rows of one object with a minimum of at most 1739 s: the four stop rows, then the
    // driving rows with the repeats: 7200 + 1 north, 5400 south, 3600 + 1 slow = 16206.
    static constexpr int kRouteRowsPerObject = 4 + 7201 + 5400 + 3601;

    // Distances along the meridian, in units of 1e-7 deg: north 7200 x 900 = 6 480 000; south
    // 5400 x 900 = 4 860 000; slow 3600 x 450 = 1 620 000; the day 12 960 000. In metres on the
    // track drawing's sphere (radius 6 378 140 m): units x 1e-7 x pi / 180 x 6 378 140, i.e.
    // units x 0.0111319543 m: north 72 135.1 m, south 54 101.3 m, slow 18 033.8 m, the day
    // 144 270.1 m; 900 units (one fast second) 10.0188 m. A sum of the per-second distances
    // (acos of cosines near 1) comes within a metre of these.
    static constexpr int kNorthUnits = 6480000, kSouthUnits = 4860000, kSlowUnits = 1620000;
    static constexpr double kMetresPerUnit = 0.0111319543;

    // Log lines: per object "Engine started {101}" (level 0) at 08:00:00 and "Parking {102}"
    // (level 1) at 10:00:00; one line of object 0, "Receiver link lost {7}" (level 2), at 12:00:00.
    static constexpr int kEngineLogAt = 28800, kParkingLogAt = 36000, kServerLogAt = 43200;

    // Set before write().
    QList<int> objects;        // object ids; the index in this list picks the meridian
    bool sensorRows = true;    // "Sensors" rows 13, 143, 145 for each object
    bool logLines = true;

    // Runs the statements; false with the failed statement's error.
    bool write(const QSqlDatabase& db, QString* error) const;
    // The same as SQL text (no bound values: ids and times are numbers of the test).
    QStringList statements() const;

    // The generated record of object index i at second k of the day, for expectations.
    static int x(int index) { return kX0 + index * kXStep; }
    static int y(int second);
    static int speed(int second);
    static bool hasPosition(int second) { return second < kNoFixFrom || second >= kStop3From; }
    static bool stored(int second) { return second < kGapFrom || second >= kNoFixFrom; }
};
