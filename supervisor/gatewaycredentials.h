#pragma once

// The gateway's CA list, certificate and key, read from its Certificates folder. Parsing them
// costs about a millisecond (the key most of it), which a flood of connects sending one byte each
// would pay per connect; they are read again only when one of the files has changed, so a
// replaced file still takes effect with the next connection.

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <array>

class GatewayCredentials
{
public:
    // Reads dir's ca.pem, server.pem and server-key.pem again if any of them changed since the
    // last call (or dir is another one).
    void refresh(const QString& dir);

    const QList<QSslCertificate>& caList() const { return ca; }
    const QSslCertificate& certificate() const { return cert; }
    const QSslKey& key() const { return privateKey; }
    // How many times the files were read; for the tests.
    int reads() const { return readCount; }

private:
    // What tells a file replaced or rewritten apart from the one read (0s when missing).
    struct Stamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs
                && changedNs == o.changedNs;
        }
    };
    static Stamp stampOf(const QString& path);

    QString folder;
    std::array<Stamp, 3> stamps;
    bool loaded = false;
    int readCount = 0;
    QList<QSslCertificate> ca;
    QSslCertificate cert;
    QSslKey privateKey;
};
