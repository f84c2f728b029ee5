#pragma once

// The sealed form of the passwords kept in Settings/Linkgate.ini: each is sealed with a random key
// held in a file beside it (owner-readable only) and stored as "enc1:" and the base64 of nonce and
// box. Used by the plug-in's settings and by linkgate_storepassword, which seals a password for
// unattended runs without ever writing it in the clear.

#include <QByteArray>
#include <QString>

class LinkgateSecret
{
public:
    explicit LinkgateSecret(const QString& keyPath);

    // Empty for an empty password or when no key can be made (logged).
    QString protect(const QString& plain) const;
    // A value without the "enc1:" mark was written by hand in the clear and is passed through;
    // empty when the box does not open with the key (logged).
    QString reveal(const QString& stored) const;

private:
    QByteArray key(bool create) const;

    QString path;
};
