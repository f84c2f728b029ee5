#pragma once

// The scheme payloads between the panel and the supervisor, apart from the diagram and the link:
// "PluginsInfo" (the server kinds), "Shema" (the servers and their connections) and the request
// "Save_shema". Stream version 11; counts are qint16 read as unsigned; names are UTF-8 both ways
// (a name ends at its first zero byte). A reader stops at the end of the bytes: a count never
// reads past them, and what a cut-off answer held whole is kept.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

struct SchemeKind
{
    QString name;
    int shapeKind = 0; // 1: ellipse (any non-zero byte), 0: rectangle
    quint16 counter = 0;
    QColor colour;
};

struct SchemeServer
{
    quint16 number = 0; // the supervisor's record number; 0 for a server placed in the panel
    QString kind;
    QString name;
    QRect rect;
    QPoint pos;
    bool running = false;
    QStringList links; // servers this one sends data to
};

class SchemeCodec
{
public:
    static QList<SchemeKind> readKinds(const QByteArray& data);
    // version: what follows the servers, the version of the stored scheme (empty from an older
    // supervisor).
    static QList<SchemeServer> readServers(const QByteArray& data, QByteArray* version = nullptr);
    // hub: the supervisor's bus name; counters: one per kind in the order of the kinds list;
    // version: the one the scheme was loaded from, sent after the counters when known.
    static QByteArray writeSave(const QByteArray& hub, const QList<SchemeServer>& servers,
                                const QList<quint16>& counters, const QByteArray& version = QByteArray());
    // A save written without a version, with version after it as writeSave puts it.
    static QByteArray withVersion(const QByteArray& save, const QByteArray& version);
    // The answer to "Save_shema": why the supervisor did not store it (empty when it did) and the
    // version the supervisor now holds.
    static QString readSaveAnswer(const QByteArray& data, QByteArray* version);
    // "Add_new_plugin": program, kind name, shape (1 circle, 0 rectangle), colour.
    static QByteArray writeNewKind(const QString& program, const QString& name, bool circle, const QColor& colour);
    // The program name of a path from the supervisor's program list: its last part after '/',
    // up to its first '.' ("bin/watch.run" gives "watch").
    static QString programOfPath(const QString& path);
    // A box in whole pixels: x, y, width and height each rounded half up.
    static QRect wholeRect(const QRectF& box);
    // A name off the wire: UTF-8 up to the first zero byte.
    static QString nameOf(const QByteArray& bytes);
    // Why the supervisor would refuse this server of a "Save_shema" (it drops the whole request);
    // empty when it takes it.
    static QString refusal(const SchemeServer& server);
};
