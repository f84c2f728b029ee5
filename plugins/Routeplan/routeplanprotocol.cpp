/*
 * Writes the check mode request and reads the two answers, judging each body by the stream's
 * status after the last read.
 */
#include "plugins/Routeplan/routeplanprotocol.h"

#include "common/operative/operativerecords.h"

QByteArray RouteplanProtocol::checkModeRequest(quint32 mode, const QList<int>& ids)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    operative::setProtocolVersion(out);
    // The count precedes the ids: mode 1 for rules 4 and 9 goes out as 1, 2, 4, 9.
    out << qint32(mode) << qint32(ids.size());
    for (int id : ids)
        out << qint32(id);
    return body;
}

bool RouteplanProtocol::readCheckMode(QDataStream& in, quint32* moment, QList<int>* ids)
{
    qint32 t = 0;
    in >> t;
    operative::readIntList(in, *ids);
    *moment = in.status() == QDataStream::Ok ? quint32(t) : 0;
    return in.status() == QDataStream::Ok;
}

bool RouteplanProtocol::readSectionStates(QDataStream& in, int* ruleId, QList<QPair<int, int>>* states)
{
    states->clear();
    qint32 id = 0, section = 0;
    in >> id >> section;
    *ruleId = id;
    // Each number is read ahead of its state, so the end mark needs none: 5, 1, 2, 0 is rule 5
    // with the pair (1, 2).
    while (in.status() == QDataStream::Ok && section > 0) {
        qint32 state = 0;
        in >> state;
        if (in.status() != QDataStream::Ok)
            break;
        states->append(qMakePair(int(section), int(state)));
        in >> section;
    }
    return in.status() == QDataStream::Ok;
}
