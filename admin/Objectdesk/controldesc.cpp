#include "admin/Objectdesk/controldesc.h"

#include <QDataStream>

namespace {
// Smallest stream form of a ParamDesc: two empty byte arrays, an empty string, two ints.
constexpr int kMinParamDescBytes = 4 + 4 + 4 + 4 + 4;
} // namespace

bool ControlDesc::read(QDataStream& in)
{
    in >> cmd;
    if (in.status() != QDataStream::Ok)
        return false;
    params.clear();
    for (qint32 i = 0; i < cmd.NumParams; ++i) {
        if (in.atEnd()) {
            in.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        ParamDesc p;
        in >> p;
        if (in.status() != QDataStream::Ok)
            return false;
        params.append(p);
    }
    return true;
}

void ControlDesc::write(QDataStream& out) const
{
    CmdDesc head = cmd;
    head.NumParams = params.size();
    out << head;
    for (const ParamDesc& p : params)
        out << p;
}

QString ControlDesc::paramsText(const QList<ParamDesc>& params)
{
    QStringList parts;
    for (const ParamDesc& p : params)
        parts.append(QStringLiteral("%1: %2").arg(p.Description, QString::fromUtf8(p.Value)));
    return parts.join(QStringLiteral("; "));
}

QList<ControlDesc> ControlDesc::readObjectList(QDataStream& in)
{
    QList<ControlDesc> rows;
    qint32 id = 0;
    qint32 n = 0;
    in >> id >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        ControlDesc row;
        if (!row.read(in))
            break;
        rows.append(row);
    }
    return rows;
}

QList<ControlDesc> ControlDesc::readExamples(QDataStream& in)
{
    QList<ControlDesc> rows;
    qint32 remaining = 0;
    in >> remaining;
    while (remaining > 0 && in.status() == QDataStream::Ok && !in.atEnd()) {
        ControlDesc row;
        in >> row.cmd;
        readCheckedList(in, row.params, kMinParamDescBytes);
        in >> row.hardware;
        if (in.status() != QDataStream::Ok)
            break;
        row.cmd.NumParams = row.params.size();
        rows.append(row);
        remaining -= row.params.isEmpty() ? 1 : row.params.size();
    }
    return rows;
}
