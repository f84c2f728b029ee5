#pragma once

// The request of every report, written from plain values (the forms read their widgets, these
// write the bytes): the head (period start, period end, checked objects), then the report's own
// fields, in QDataStream version 11. A writer refuses what the server could only answer with
// nothing or with broken lists: no object, a period whose start is not before its end, and the
// report's own checks; it then returns false with the message for the "Error" box.

#include "servers/reckonengine/motionrecords.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>

struct RequestHead
{
    qint32 from = 0;
    qint32 to = 0; // already clamped to now (clampedEnd)
    QList<int> objects;
};

// Reports 2 and 12.
struct MileageRequest
{
    DateList days;
    qint32 minFuel = 5;
    qint32 minDischarge = 5;
    bool needDisconnect = true;
    bool needSat = true;
    bool needEngine = true;
};

// Reports 3 and 20.
struct FuelDaysRequest
{
    DateList days;
    qint32 minFueling = 5;
    qint32 minDischarge = 5;
};

// Report 9.
struct FuelRequest
{
    DateList days;
    qint32 minFueling = 5;
    qint32 minDischarge = 5;
    bool showAddress = false;
};

// Report 13.
struct ParkingRequest
{
    DateList days;
    qint32 minParking = 15 * 60; // seconds
    qint32 detail = 30 * 60;     // seconds
    bool needDisconnect = true;
    bool needSat = true;
    bool outDisconnect = true;
    bool outSat = true;
};

// The route history ("Get_history4report", verbose for the follow-up of 31 and 33).
struct HistoryRequest
{
    QList<int> objects;
    QList<int> routes;
    qint32 from = 0;
    qint32 to = 0; // not clamped
};

// Report 23.
struct ShipSummaryRequest
{
    DateList days;
    double density = 0.86;
    bool direction = false;
    qint32 minParking = 0;
};

// Report 25.
struct GraphRequest
{
    DateList days;
    QList<bool> curves; // seven
    qint32 detail = 30 * 60;
    bool river = false;
};

// Report 27.
struct RevolutionRequest
{
    bool statistic = true;
    qint32 min = 0;
    qint32 max = 1000;
    qint32 step = 5;
    double density = 0.828;
};

// Report 29: a caption and the sensor number of each ticked box, in box order.
struct SensorGraphRequest
{
    bool needDistance = false;
    bool distanceAsX = false;
    QString distanceCaption;
    QStringList captions;
    QList<qint16> sensors;
};

// Reports 31 and 33: group name to object id, one entry per checked object.
struct RouteStatRequest
{
    qint32 from = 0;
    qint32 to = 0;
    QMultiMap<QString, int> groups;
    DateList days;
};

class ReportRequests
{
    Q_DECLARE_TR_FUNCTIONS(ReportRequests)

public:
    // The period end as sent: now when the edit lies in the future (unsigned comparison).
    static qint32 clampedEnd(quint32 to, quint32 now) { return qint32(now < to ? now : to); }
    // "Report_N", to the report server "Report_Server1".
    static QByteArray command(int report);
    static QByteArray reportServer() { return QByteArrayLiteral("Report_Server1"); }
    // The route history ("Get_history4report", verbose for the follow-up of 31 and 33), to the
    // route-check server "Routewatch1".
    static QByteArray historyCommand(bool verbose)
    {
        return verbose ? QByteArrayLiteral("Get_history4report_verbose") : QByteArrayLiteral("Get_history4report");
    }
    static QByteArray routeServer() { return QByteArrayLiteral("Routewatch1"); }

    static bool report1(const RequestHead& head, const QList<bool>& flags, QByteArray* out, QString* error);
    static bool report2(const RequestHead& head, const MileageRequest& r, QByteArray* out, QString* error); // and 12
    static bool report3(const RequestHead& head, const FuelDaysRequest& r, QByteArray* out, QString* error); // and 20
    static bool report4(const RequestHead& head, qint32 kind, qint32 maxSpeed, QByteArray* out, QString* error);
    static bool report5(const RequestHead& head, bool showAddress, bool showSatLoss, QByteArray* out, QString* error);
    static bool report6(const RequestHead& head, QByteArray* out, QString* error);       // and 28
    static bool report8(const RequestHead& head, const DateList& days, QByteArray* out, QString* error);
    static bool report9(const RequestHead& head, const FuelRequest& r, QByteArray* out, QString* error);
    static bool report13(const RequestHead& head, const ParkingRequest& r, QByteArray* out, QString* error);
    static bool history(const HistoryRequest& r, QByteArray* out, QString* error);
    static bool report17(const RequestHead& head, const DateList& days, double density, QByteArray* out, QString* error);
    static bool report18(const RequestHead& head, const DateList& days, qint32 minParking, QByteArray* out, QString* error);
    static bool report19(const RequestHead& head, const DateList& days, qint32 minParking, qint32 detail, QByteArray* out,
                         QString* error);
    static bool report21(const RequestHead& head, qint32 x, qint32 y, double radius, QByteArray* out, QString* error);
    static bool report23(const RequestHead& head, const ShipSummaryRequest& r, QByteArray* out, QString* error);
    static bool report24(qint32 from, qint32 to, QByteArray* out, QString* error);
    static bool report25(const RequestHead& head, const GraphRequest& r, QByteArray* out, QString* error);
    // limit: seconds; negative when the form's text was no number.
    static bool report26(const RequestHead& head, double limit, QByteArray* out, QString* error);
    static bool report27(const RequestHead& head, const RevolutionRequest& r, QByteArray* out, QString* error);
    // One object only: its sensors are the ones the form lists.
    static bool report29(const RequestHead& head, const SensorGraphRequest& r, QByteArray* out, QString* error);
    // columns: the card columns chosen in the catalogue's dialog, sent and later rendered as sent.
    static bool report30(const RequestHead& head, const QStringList& columns, QByteArray* out, QString* error);
    static bool report31(const RouteStatRequest& r, QByteArray* out, QString* error); // and 33
    static bool report32(const RequestHead& head, const DateList& days, double density, qint32 minParking, QByteArray* out,
                         QString* error);

private:
    // The common checks: objects (when checked) and the period; then the head is written.
    static bool head(const RequestHead& h, bool checkObjects, QDataStream& out, QString* error);
    static bool days(const RequestHead& h, const DateList& d, QDataStream& out, QString* error);
    static bool refuse(const QString& message, QString* error);
};
