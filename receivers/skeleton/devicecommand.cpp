#include "receivers/skeleton/devicecommand.h"

#include "bus/workingadmcommands.h"
#include "common/dblookup.h"

#include <QDataStream>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

DeviceCommand DeviceCommand::parse(const QByteArray& data)
{
    DeviceCommand cmd;
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    s >> cmd.objectId;
    if (s.status() != QDataStream::Ok) {
        cmd.objectId = 0;
        return cmd;
    }
    s >> cmd.second >> n;
    if (s.status() != QDataStream::Ok) {
        cmd.second = 0;
        return cmd;
    }
    cmd.declaredCount = n;
    // Each pair takes at least 8 bytes: a count beyond what is left cannot be real.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok && !s.atEnd(); ++i) {
        QByteArray name;
        QByteArray value;
        s >> name >> value;
        if (s.status() != QDataStream::Ok)
            break;
        cmd.params.append(qMakePair(name, value));
    }
    return cmd;
}

QByteArray DeviceCommand::encode() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << objectId << second << qint32(params.size());
    for (const auto& p : params)
        s << p.first << p.second;
    return out;
}

QList<QByteArray> DeviceCommand::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& p : params) {
        if (p.first == name)
            out.append(p.second);
    }
    return out;
}

bool userMayRunCommand(int userId, int objectId, const QByteArray& command, const QSqlDatabase& db, QString* why)
{
    if (userId == 0 || userId == -1)
        return true;
    if (userId < 0) {
        if (why)
            *why = QStringLiteral("unknown sender %1").arg(userId);
        return false;
    }
    if (!db.isOpen()) {
        if (why)
            *why = QStringLiteral("no database to check the rights of user %1").arg(userId);
        return false;
    }
    QSqlError error;
    if (userIsAdminByID(uint(userId), db, &error))
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"Commands\" c WHERE c.\"Id_object\" = ? AND c.\"Name\" = ? AND %1 LIMIT 1")
                  .arg(WorkingAdmCommands::commandRightHeld(QStringLiteral("?"))));
    q.addBindValue(objectId);
    q.addBindValue(QString::fromUtf8(command));
    q.addBindValue(userId);
    if (!q.exec()) {
        if (why)
            *why = QStringLiteral("rights of user %1 not readable: %2").arg(userId).arg(q.lastError().text());
        return false;
    }
    if (q.next())
        return true;
    if (why)
        *why = QStringLiteral("user %1 holds no right for command %2 on object %3")
                   .arg(userId)
                   .arg(QString::fromUtf8(command))
                   .arg(objectId);
    return false;
}

bool timeoutParameter(const QByteArray& value, quint16& seconds)
{
    bool ok = false;
    const qlonglong v = value.trimmed().toLongLong(&ok);
    if (!ok) {
        seconds = 0;
        return true;
    }
    if (v < 0 || v > 65535)
        return false;
    seconds = quint16(v);
    return true;
}

bool hostParameter(const QByteArray& value, QByteArray& host)
{
    const int zero = value.indexOf('\0');
    const QByteArray text = zero >= 0 ? value.left(zero) : value;
    if (text.isEmpty() || text.size() > 253)
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok)
            return false;
    }
    host = text;
    return true;
}

bool portParameter(const QByteArray& value, quint16& port)
{
    bool ok = false;
    const qlonglong v = value.trimmed().toLongLong(&ok);
    if (!ok || v < 1 || v > 65535)
        return false;
    port = quint16(v);
    return true;
}
