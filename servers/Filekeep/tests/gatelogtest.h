/*
 * Turns answer bytes into BookRecord values and BookRecord values into insert requests, with the
 * stream version pinned to Qt_4_5 in both directions. The two layouts differ: an answer record
 * opens with the time and carries inOut in one byte, while a request puts the key and object first
 * and widens inOut to four.
 */
#pragma once

// Book records as the clients read them, and the request streams they send.

#include <QDataStream>
#include <QList>
#include <QString>
#include <QtTest>

struct BookRecord
{
    qint32 datePost = 0;
    qint32 objectId = 0;
    qint8 inOut = 0;
    qint32 fuel = 0;
    qint32 mileage = 0;
    bool nb = false, swe = false, slf = false;
    QString mechanics;
    bool operator==(const BookRecord& o) const
    {
        return datePost == o.datePost && objectId == o.objectId && inOut == o.inOut && fuel == o.fuel
            && mileage == o.mileage && nb == o.nb && swe == o.swe && slf == o.slf && mechanics == o.mechanics;
    }
};

// QCOMPARE finds this by argument-dependent lookup, so a mismatch prints the fields; the caller
// owns the returned buffer.
inline char* toString(const BookRecord& r)
{
    return QTest::toString(QStringLiteral("(%1 obj %2 io %3 fuel %4 km %5 %6%7%8 %9)")
                               .arg(r.datePost)
                               .arg(r.objectId)
                               .arg(r.inOut)
                               .arg(r.fuel)
                               .arg(r.mileage)
                               .arg(r.nb)
                               .arg(r.swe)
                               .arg(r.slf)
                               .arg(r.mechanics));
}

// Count and records; ok false when the stream does not hold exactly that.
inline QList<BookRecord> readBook(const QByteArray& bytes, bool* ok)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = -1;
    in >> n;
    QList<BookRecord> list;
    for (int i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        BookRecord r;
        in >> r.datePost >> r.objectId >> r.inOut >> r.fuel >> r.mileage >> r.nb >> r.swe >> r.slf >> r.mechanics;
        list.append(r);
    }
    *ok = n >= 0 && in.status() == QDataStream::Ok && in.atEnd() && list.size() == n;
    return list;
}

inline QByteArray insertRequest(qint32 key, const BookRecord& r)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << key << r.objectId << qint32(r.inOut) << r.datePost << r.fuel << r.mileage << r.nb << r.swe << r.slf
        << r.mechanics;
    return bytes;
}
