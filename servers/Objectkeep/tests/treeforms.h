#pragma once

// The object tree's save as the objects panel sends it and as the server answers it, for the tests
// that drive the kernel in process and the program over the bus.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QString>

namespace TreeForms {

struct Group
{
    qint32 id;
    qint32 parent;
    QByteArray name;
};

// "Save_objects_tree": the groups, the placements (group, object), then the version when given.
inline QByteArray request(const QList<Group>& groups, const QList<QPair<qint32, qint32>>& placements,
                          const QByteArray* version = nullptr)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint32(groups.size());
    for (const Group& g : groups)
        s << g.id << g.parent << g.name;
    s << qint32(placements.size());
    for (const auto& p : placements)
        s << p.first << p.second;
    if (version)
        s << *version;
    return bytes;
}

// The answer of a tree save: why nothing was stored (empty when stored), then the version stored.
inline QString refusal(const QByteArray& answer, QByteArray* version = nullptr)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    QString why;
    QByteArray stored;
    in >> why;
    if (why.isEmpty())
        in >> stored;
    if (in.status() != QDataStream::Ok || !in.atEnd() || (why.isEmpty() && stored.size() != 32))
        return QStringLiteral("<unreadable answer>");
    if (version)
        *version = stored;
    return why;
}

// The version an administrator's full tree ends with (a 32-byte digest); empty when it has none.
inline QByteArray versionOf(const QByteArray& answer)
{
    QDataStream in(answer.right(36));
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray version;
    in >> version;
    return version.size() == 32 ? version : QByteArray();
}

} // namespace TreeForms
