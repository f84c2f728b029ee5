#include "plugins/Report/answers/reportrequests.h"

#include <QDataStream>
#include <QMap>

namespace {

// Writes the request with fill, which returns false after a refusal; out gets the bytes only
// when everything was written.
template <typename F>
bool build(QByteArray* out, F fill)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    if (!fill(s))
        return false;
    if (out)
        *out = bytes;
    return true;
}

} // namespace

QByteArray ReportRequests::command(int report)
{
    return QByteArrayLiteral("Report_") + QByteArray::number(report);
}

bool ReportRequests::refuse(const QString& message, QString* error)
{
    if (error)
        *error = message;
    return false;
}

bool ReportRequests::head(const RequestHead& h, bool checkObjects, QDataStream& out, QString* error)
{
    if (checkObjects && h.objects.isEmpty())
        return refuse(tr("Incorrect objects selection."), error);
    // From = to gives empty day lists, and an inverted period intervals that end before they start.
    if (h.from >= h.to)
        return refuse(tr("Incorrect period."), error);
    out << h.from << h.to << h.objects;
    return true;
}

bool ReportRequests::days(const RequestHead& h, const DateList& d, QDataStream& out, QString* error)
{
    bool ok = d.count() > 0 && d.starts.size() == d.ends.size() && d.begin(0) >= h.from && d.end(d.count() - 1) <= h.to;
    for (int i = 0; ok && i < d.count(); ++i)
        ok = d.begin(i) < d.end(i);
    if (!ok)
        return refuse(tr("Incorrect period."), error);
    out << d;
    return true;
}

bool ReportRequests::report1(const RequestHead& h, const QList<bool>& flags, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!flags.contains(true))
            return refuse(tr("No flags selected."), error);
        if (!head(h, true, s, error))
            return false;
        s << flags;
        return true;
    });
}

bool ReportRequests::report2(const RequestHead& h, const MileageRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        s << r.minFuel << r.minDischarge << r.needDisconnect << r.needSat << r.needEngine;
        return true;
    });
}

bool ReportRequests::report3(const RequestHead& h, const FuelDaysRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        s << r.minFueling << r.minDischarge;
        return true;
    });
}

bool ReportRequests::report4(const RequestHead& h, qint32 kind, qint32 maxSpeed, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        s << kind << maxSpeed;
        return true;
    });
}

bool ReportRequests::report5(const RequestHead& h, bool showAddress, bool showSatLoss, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        s << showAddress << showSatLoss;
        return true;
    });
}

bool ReportRequests::report6(const RequestHead& h, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) { return head(h, true, s, error); });
}

bool ReportRequests::report8(const RequestHead& h, const DateList& d, QByteArray* out, QString* error)
{
    // The system messages are the server's own: an empty selection is sent as it is.
    return build(out, [&](QDataStream& s) { return head(h, false, s, error) && days(h, d, s, error); });
}

bool ReportRequests::report9(const RequestHead& h, const FuelRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        s << r.minFueling << r.minDischarge << r.showAddress;
        return true;
    });
}

bool ReportRequests::report13(const RequestHead& h, const ParkingRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        if (r.minParking < 0)
            return refuse(tr("Incorrect value of minimum parking time."), error);
        if (r.detail <= 0)
            return refuse(tr("Incorrect value of motion detalization."), error);
        s << r.minParking << r.detail << r.needDisconnect << r.needSat << (r.needDisconnect && r.outDisconnect)
          << (r.needSat && r.outSat);
        return true;
    });
}

bool ReportRequests::history(const HistoryRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (r.objects.isEmpty())
            return refuse(tr("Incorrect objects selection."), error);
        if (r.routes.isEmpty())
            return refuse(tr("Incorrect route selection."), error);
        if (r.from >= r.to)
            return refuse(tr("Incorrect period."), error);
        s << r.objects << r.routes << r.from << r.to;
        return true;
    });
}

bool ReportRequests::report17(const RequestHead& h, const DateList& d, double density, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, d, s, error))
            return false;
        s << density;
        return true;
    });
}

bool ReportRequests::report18(const RequestHead& h, const DateList& d, qint32 minParking, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, d, s, error))
            return false;
        s << minParking;
        return true;
    });
}

bool ReportRequests::report19(const RequestHead& h, const DateList& d, qint32 minParking, qint32 detail, QByteArray* out,
                              QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, d, s, error))
            return false;
        if (minParking <= 0)
            return refuse(tr("Incorrect value of minimum parking time."), error);
        if (detail <= 0)
            return refuse(tr("Incorrect value of motion detalization."), error);
        s << minParking << detail;
        return true;
    });
}

bool ReportRequests::report21(const RequestHead& h, qint32 x, qint32 y, double radius, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        if (x <= 0 || y <= 0)
            return refuse(tr("No accident."), error);
        if (!(radius > 0))
            return refuse(tr("Incorrect radius."), error);
        s << x << y << radius;
        return true;
    });
}

bool ReportRequests::report23(const RequestHead& h, const ShipSummaryRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        s << r.density << r.direction << r.minParking;
        return true;
    });
}

bool ReportRequests::report24(qint32 from, qint32 to, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (from >= to)
            return refuse(tr("Incorrect period."), error);
        s << from << to;
        return true;
    });
}

bool ReportRequests::report25(const RequestHead& h, const GraphRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, r.days, s, error))
            return false;
        s << r.curves << r.detail << r.river;
        return true;
    });
}

bool ReportRequests::report26(const RequestHead& h, double limit, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        if (!(limit >= 0))
            return refuse(tr("Incorrect value."), error);
        s << limit;
        return true;
    });
}

bool ReportRequests::report27(const RequestHead& h, const RevolutionRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        s << r.statistic << r.min << r.max << r.step << r.density;
        return true;
    });
}

bool ReportRequests::report29(const RequestHead& h, const SensorGraphRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        if (h.objects.size() > 1)
            return refuse(tr("You have chosen more than one object"), error);
        if ((!r.needDistance || r.distanceAsX) && r.sensors.isEmpty())
            return refuse(tr("No flags selected."), error);
        // The answer holds one curve per caption: a caption without its number would shift them.
        if (r.captions.size() != r.sensors.size())
            return refuse(tr("Incorrect sensor selection."), error);
        s << r.needDistance << r.distanceAsX << r.distanceCaption << r.captions << r.sensors;
        return true;
    });
}

bool ReportRequests::report30(const RequestHead& h, const QStringList& columns, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error))
            return false;
        // No column list before the catalogue has made the column dialog.
        if (columns.isEmpty())
            return refuse(tr("Incorrect columns selection."), error);
        s << columns;
        return true;
    });
}

bool ReportRequests::report31(const RouteStatRequest& r, QByteArray* out, QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (r.groups.isEmpty())
            return refuse(tr("Incorrect objects selection."), error);
        const RequestHead h{r.from, r.to, {}};
        if (r.from >= r.to)
            return refuse(tr("Incorrect period."), error);
        s << r.from << r.to << static_cast<const QMap<QString, int>&>(r.groups);
        return days(h, r.days, s, error);
    });
}

bool ReportRequests::report32(const RequestHead& h, const DateList& d, double density, qint32 minParking, QByteArray* out,
                              QString* error)
{
    return build(out, [&](QDataStream& s) {
        if (!head(h, true, s, error) || !days(h, d, s, error))
            return false;
        s << density << minParking;
        return true;
    });
}
