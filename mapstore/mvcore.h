// The map store's common ground: its log, live-object counters, object numbers and the planar
// geometry on the sphere (R = dEarthRadius) that the graphic objects and queries use.
// Coordinates are int in units of 1e-7 degree, x longitude, y latitude.

#pragma once

#include "mapstore/codec/mapcodec.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>

// ---- log ----

// Appends "dd.MM.yyyy hh:mm:ss.z text", a line end and an empty line to mapvault_log.txt in the
// application's directory. Whole entries: concurrent callers never interleave.
void make_log_record(QString text);
void make_log_records(QString function, QStringList messages);
// The log file's path; tests point it elsewhere.
QString mapvault_log_path();
void set_mapvault_log_path(const QString& path);

// ---- live-object counters ----

extern std::atomic<int> iGC; // live semantic objects
extern std::atomic<int> iGO; // live graphic objects

// A new object number (Graph_Id, Sem_Id, journal key): bytes 8..15 of a fresh UUID.
qint64 GenerateNO();

// ---- geometry ----

class MGeoPoint
{
public:
    MGeoPoint(int x_ = 0, int y_ = 0) : x(x_), y(y_) {}
    int x;
    int y;
};

class MGeoPolygon
{
public:
    MGeoPolygon() = default;
    ~MGeoPolygon();
    MGeoPolygon(const MGeoPolygon&) = delete;
    MGeoPolygon& operator=(const MGeoPolygon&) = delete;
    void append(int x, int y) { points.append(new MGeoPoint(x, y)); }
    QList<MGeoPoint*> points;
};

bool get_extreems(QList<MGeoPoint*>* points, MGeoPoint* min, MGeoPoint* max);
void clear_points(QList<MGeoPoint*>* points);

struct M2DSector
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Angle in [0, 2pi) from vector (x1,y1)-(x2,y2) to (x3,y3)-(x4,y4), counter-clockwise; 0 when
// either has zero length; exactly 0, pi/2, pi or 3pi/2 when the sine or cosine is exactly 0.
double get_angle_on_plane(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
// Common part of two segments (a point, or the overlap of collinear ones) owned by the caller;
// null when they have none.
M2DSector* get_sections_intersection(M2DSector a, M2DSector b);
bool segments_meet(qint64 ax, qint64 ay, qint64 bx, qint64 by, qint64 cx, qint64 cy, qint64 dx, qint64 dy);
bool point_belongs_to_rectangle(int x, int y, int x1, int y1, int x2, int y2);

// Great-circle distance in metres (law of cosines on the colatitudes).
double Distance(int x1, int y1, int x2, int y2);
int CalculateScale(int x1, int y1, int x2, int y2);
int CalculateScale(QList<QPoint> points);
int GetExtreems(int* points, int n, int* minX, int* minY, int* maxX, int* maxY);
// Planar centimetres (east, north) from an origin to geographic coordinates.
void FromPlanarToGeo(int east, int north, int* x, int* y, int originX, int originY);
// Geographic to planar centimetres from an origin; x scaled by the cosine of the point's latitude.
void FromGeoToPlanar(int x, int y, int* east, int* north, int originX, int originY);
// Closed outline of the band halfWidth metres to either side of a polyline.
bool LineAsPolygon(QList<QPoint> line, QList<QPoint>* outline, double halfWidth);
// Scale level 1..7 of a scale denominator; 1 below 1000.
int WhatScale(int denominator);
