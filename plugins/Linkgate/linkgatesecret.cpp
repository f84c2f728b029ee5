#include "plugins/Linkgate/linkgatesecret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace {

const QString kProtectedPrefix = QStringLiteral("enc1:");

} // namespace

LinkgateSecret::LinkgateSecret(const QString& keyPath)
    : path(keyPath)
{
}

QByteArray LinkgateSecret::key(bool create) const
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray k = f.read(crypto_secretbox_KEYBYTES + 1);
        if (k.size() == crypto_secretbox_KEYBYTES)
            return k;
        qWarning("Linkgate: %s is not a key; stored passwords cannot be read", qPrintable(path));
        return QByteArray();
    }
    if (!create || sodium_init() < 0)
        return QByteArray();
    QByteArray k(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(k.data(), size_t(k.size()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QByteArray();
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(k);
    return out.commit() ? k : QByteArray();
}

QString LinkgateSecret::protect(const QString& plain) const
{
    if (plain.isEmpty())
        return QString();
    const QByteArray k = key(true);
    if (k.isEmpty() || sodium_init() < 0) {
        qWarning("Linkgate: no key for stored passwords; the password is not saved");
        return QString();
    }
    const QByteArray msg = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          quint64(msg.size()), nonce, reinterpret_cast<const unsigned char*>(k.constData()));
    return kProtectedPrefix + QString::fromLatin1(out.toBase64());
}

QString LinkgateSecret::reveal(const QString& stored) const
{
    if (!stored.startsWith(kProtectedPrefix))
        return stored;
    const QByteArray box = QByteArray::fromBase64(stored.mid(kProtectedPrefix.size()).toLatin1());
    const QByteArray k = key(false);
    if (k.isEmpty() || sodium_init() < 0 || box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray plain(box.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES), '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData()))
        != 0) {
        qWarning("Linkgate: a stored password does not open with the key");
        return QString();
    }
    return QString::fromUtf8(plain);
}
