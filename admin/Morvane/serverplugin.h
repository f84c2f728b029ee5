#pragma once

// A server kind of the scheme: a program the supervisor can run, with the colour and shape of its
// items and the number handed to its last new instance ("MaxID" in the supervisor's ini). The
// panel owns the kinds; the action of a kind in the "Add item" menu is the kind's child, so the
// handler finds the kind from the triggering action.

#include <QColor>
#include <QObject>
#include <QString>

class ServerPlugin : public QObject
{
    Q_OBJECT
public:
    explicit ServerPlugin(QObject* parent = nullptr);

    QString name;
    QColor color;
    int shapeKind = 0;          // 1: ellipses, anything else: rectangles
    quint16 instanceCounter = 0; // the supervisor sends and takes it as qint16
};
