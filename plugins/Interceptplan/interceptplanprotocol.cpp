/*
 * Turns plan commands into request bodies and reads section records back. The builders share one
 * helper that sets the stream version before anything is written, so field order and integer width
 * are all they decide.
 */
#include "plugins/Interceptplan/interceptplanprotocol.h"

#include "common/operative/operativerecords.h"

#include <functional>

namespace {

QByteArray write(const std::function<void(QDataStream&)>& fill)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    operative::setProtocolVersion(out);
    fill(out);
    return body;
}

} // namespace

QByteArray InterceptplanProtocol::onOffRequest(quint32 mode, int planId)
{
    // A list is written as its count, then its items: mode 1 for plan 50 gives 1, 1, 50, 50, each
    // in four bytes.
    return write([&](QDataStream& out) { out << qint32(mode) << QList<int>{planId} << qint32(planId); });
}

QByteArray InterceptplanProtocol::sectionRequest(int planId, int section, const QString& text, qint32 closed)
{
    return write([&](QDataStream& out) { out << qint32(planId) << qint32(section) << text << closed; });
}

QByteArray InterceptplanProtocol::closingRequest(int planId, int section, const QString& patrol, qint32 closed,
                                                 const QString& from)
{
    return write([&](QDataStream& out) { out << qint32(planId) << qint32(section) << patrol << closed << from; });
}

QByteArray InterceptplanProtocol::textRequest(int planId, int section, const QString& text, const QString& from)
{
    return closingRequest(planId, section, text, 0, from);
}

// Records are appended as they are read, so the caller keeps the whole ones even when this returns
// false; the refusal is then left untouched.
bool InterceptplanProtocol::readSectionRecords(QDataStream& in, QList<SectionRecord>* records, QString* refused)
{
    bool more = false;
    for (in >> more; more && in.status() == QDataStream::Ok; in >> more) {
        SectionRecord r;
        in >> r.planId >> r.section >> r.patrol >> r.closed >> r.late;
        if (in.status() != QDataStream::Ok)
            break;
        records->append(r);
    }
    // A marker missing at the body's end can read as false, so the stream status is checked too.
    if (in.status() != QDataStream::Ok || more)
        return false;
    QString reason;
    if (!in.atEnd())
        in >> reason;
    if (in.status() != QDataStream::Ok)
        return false;
    if (refused)
        *refused = reason;
    return true;
}

// The sign is tested first because division drops the fraction: -30 / 60 is 0 and would show as 1.
QString InterceptplanProtocol::lateText(qint32 lateSeconds)
{
    return lateSeconds < 0 ? QString() : QString::number(lateSeconds / 60 + 1);
}
