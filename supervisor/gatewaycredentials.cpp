/*
 * Parses the gateway's PEM files into the CA list, certificate and key, and skips that work while
 * stat() reports the same device, inode, size and times for all three.
 */
#include "supervisor/gatewaycredentials.h"

#include <QFile>

#include <sys/stat.h>

namespace {

const char* const fileNames[3] = {"ca.pem", "server.pem", "server-key.pem"};

// A file that cannot be opened gives an empty array, so refresh() then drops the former CA list,
// certificate or key instead of keeping it.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

GatewayCredentials::Stamp GatewayCredentials::stampOf(const QString& path)
{
    Stamp s;
    struct stat st {};
    // Size stays -1, which no existing file has, so appearing or vanishing changes the stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

void GatewayCredentials::refresh(const QString& dir)
{
    std::array<Stamp, 3> now;
    // Joined without a separator: dir must end with a slash.
    for (int i = 0; i < 3; ++i)
        now[i] = stampOf(dir + QLatin1String(fileNames[i]));
    if (loaded && dir == folder && now == stamps)
        return;
    // Stamped before reading: a file rewritten while being read is read again next time.
    folder = dir;
    stamps = now;
    loaded = true;
    ++readCount;
    ca = QSslCertificate::fromData(readWhole(dir + QLatin1String(fileNames[0])), QSsl::Pem);
    cert = QSslCertificate(readWhole(dir + QLatin1String(fileNames[1])), QSsl::Pem);
    privateKey = QSslKey(readWhole(dir + QLatin1String(fileNames[2])), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey,
                         QByteArray());
}
