#include "supervisor/clientlogin.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QByteArray randomBytes(int count)
{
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
    const QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey = QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    salted.fill('\0');
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}
