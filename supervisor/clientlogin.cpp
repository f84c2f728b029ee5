/*
 * Builds the name, password and stored verifier of a user's database login, and picks the sessions
 * to end when one login uses too much memory. The functions share no state: the password reaches
 * scramVerifier only as the text its caller hands on. loginName and sessionsOverMemory must agree
 * on how a name starts, since the second finds a role's sessions by that prefix in the process
 * titles. It returns process ids and ends nothing itself.
 */
#include "supervisor/clientlogin.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QByteArray randomBytes(int count)
{
    // Only whole 32-bit words are filled below, so count must be a multiple of 4; the calls here
    // pass 24 and 16.
    QByteArray bytes(count, '\0');
    // The system generator reads the kernel's CSPRNG (getrandom).
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

} // namespace

QString ClientLogin::loginName(const QString& clientRole, quint32 databaseOid, int userId)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (userId <= 0 || databaseOid == 0 || !plain.match(clientRole).hasMatch())
        return QString();
    const QString name = clientRole + QLatin1Char('_') + QString::number(databaseOid) + QLatin1Char('_')
        + QString::number(userId);
    // PostgreSQL cuts longer names short, which could make two users' logins one. The name is
    // ASCII, so size() counts its bytes.
    return name.size() > 63 ? QString() : name;
}

QString ClientLogin::newPassword()
{
    QByteArray bytes = randomBytes(24);
    const QString text = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    bytes.fill('\0');
    return text;
}

QString ClientLogin::scramVerifier(const QString& password, QByteArray salt, int iterations)
{
    if (salt.isEmpty())
        salt = randomBytes(16);
    // An ASCII password is its own SASLprep form.
    QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                           iterations, 32);
    // Both keys come from the salted password, so they are derived before it is wiped. The server
    // checks a client's proof against StoredKey, from which ClientKey can't be computed.
    const QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    salted.fill('\0');
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

QList<int> ClientLogin::sessionsOverMemory(const QString& clientRole, quint32 databaseOid, const QString& database,
                                           qint64 limitKb, const QString& procDir)
{
    // The closing underscore keeps oid 12 from matching the logins of oid 123.
    const QByteArray prefix = (clientRole + QLatin1Char('_') + QString::number(databaseOid) + QLatin1Char('_')).toUtf8();
    if (clientRole.isEmpty() || databaseOid == 0 || database.isEmpty())
        return {};
    struct Session
    {
        int pid;
        qint64 kb;
    };
    QHash<QByteArray, QList<Session>> byLogin;
    // A parallel worker is titled "parallel worker for PID <leader>": its memory is its
    // leader's session's, and ending the leader ends it.
    QHash<int, qint64> workersKb;
    // Gives kB, or -1 when the process has ended since the listing or its status has no such line;
    // the callers then leave it out. "RssAnon: 5120 kB" gives 5120.
    auto privateKb = [&](const QString& entry) -> qint64 {
        QFile status(procDir + QLatin1Char('/') + entry + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // Private memory only: the shared buffers a session has touched are everyone's.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                return line.mid(8).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    };
    const QStringList entries = QDir(procDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid || pid <= 0)
            continue;
        QFile cmdline(procDir + QLatin1Char('/') + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The title replaces the arguments: "postgres: [cluster: ]login database host(port) activity".
        const QList<QByteArray> words = cmdline.read(1024).replace('\0', ' ').simplified().split(' ');
        if (words.value(0) != "postgres:")
            continue;
        // A cluster name, when set, is one more word ending in a colon and moves the login from
        // word 1 to word 2.
        int at = 1;
        if (words.value(at).endsWith(':'))
            ++at;
        // Filed under the leader's pid and added after the scan, since a worker can be listed
        // before its leader.
        if (words.value(at) == "parallel" && words.value(at + 1) == "worker" && words.value(at + 2) == "for"
            && words.value(at + 3) == "PID") {
            bool isLeader = false;
            const int leader = words.value(at + 4).toInt(&isLeader);
            const qint64 kb = isLeader && leader > 0 ? privateKb(entry) : -1;
            if (kb >= 0)
                workersKb[leader] += kb;
            continue;
        }
        const QByteArray login = words.value(at);
        if (!login.startsWith(prefix) || login.size() == prefix.size() || words.value(at + 1) != database.toUtf8())
            continue;
        const qint64 kb = privateKb(entry);
        if (kb >= 0)
            byLogin[login].append({pid, kb});
    }
    for (auto it = byLogin.begin(); it != byLogin.end(); ++it) {
        for (Session& s : it.value())
            s.kb += workersKb.value(s.pid);
    }
    QList<int> over;
    for (auto it = byLogin.begin(); it != byLogin.end(); ++it) {
        QList<Session>& sessions = it.value();
        std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) { return a.kb > b.kb; });
        qint64 total = 0;
        for (const Session& s : qAsConst(sessions))
            total += s.kb;
        // With limitKb 1000 and sessions of 700, 500 and 200, the total of 1400 drops to 700 once
        // the first is listed, so the other two stay. A total equal to the limit ends nothing.
        for (const Session& s : qAsConst(sessions)) {
            if (total <= limitKb)
                break;
            over << s.pid;
            total -= s.kb;
        }
    }
    // The hash yields logins in no fixed order; sorting by pid makes the result repeatable.
    std::sort(over.begin(), over.end());
    return over;
}
