#pragma once

// What the servers' user lists and "Fix_user" answers carry for editors that know versions, read
// for tests.

#include <QByteArray>
#include <QDataStream>
#include <QString>

namespace AccountVersions {

// The version a user list gives for account id after its rows (contacts: rows with e-mail and
// phone); an empty but not null array when it gives none, so that a test still sends it as one.
inline QByteArray listed(const QByteArray& list, int id, bool contacts)
{
    QDataStream in(list);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n; ++i) {
        qint32 rowId = 0;
        QString login, password, description, email, phone;
        bool admin = false;
        in >> rowId >> login >> password >> description >> admin;
        if (contacts)
            in >> email >> phone;
    }
    qint32 versions = 0;
    in >> versions;
    for (qint32 i = 0; i < versions && in.status() == QDataStream::Ok; ++i) {
        qint32 rowId = 0;
        QByteArray version;
        in >> rowId >> version;
        if (rowId == id)
            return version;
    }
    return QByteArray("");
}

// A "Fix_user" answer: why nothing was changed (empty when it was), then, after a stored change
// that came with a version, the account's id and its version now.
struct FixAnswer
{
    QString why = QStringLiteral("<unreadable answer>");
    qint32 id = 0;
    QByteArray version;
};

inline FixAnswer fixAnswer(const QByteArray& bytes)
{
    FixAnswer a;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    in >> a.why;
    if (!in.atEnd())
        in >> a.id >> a.version;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        a.why = QStringLiteral("<unreadable answer>");
    return a;
}

} // namespace AccountVersions
