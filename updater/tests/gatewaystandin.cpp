// A stand-in for the supervisor's daemon as far as the updater's start check sees it: a TLS
// gateway configured as the real one (a client certificate asked for, TLS 1.2 or later), or a
// port that takes connections and never speaks TLS; it ends after the seconds given, and opens
// its port after OPEN_AFTER seconds (0 when not given), as the supervisor waits for its servers.
//
//   gatewaystandin PORT CERT KEY tls|plain SECONDS [OPEN_AFTER]

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

namespace {

class StandIn : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    bool tls = true;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (!tls)
            return; // takes the connection, says nothing
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        QSslConfiguration config = socket->sslConfiguration();
        config.setProtocol(QSsl::TlsV1_2OrLater);
        config.setCaCertificates({certificate});
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setPeerVerifyDepth(1);
        socket->setSslConfiguration(config);
        connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket, &QSslSocket::abort);
        socket->startServerEncryption();
    }
};

QByteArray read(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: gatewaystandin PORT CERT KEY tls|plain SECONDS [OPEN_AFTER]\n");
        return 2;
    }
    StandIn server;
    server.certificate = QSslCertificate(read(argv[2]));
    server.key = QSslKey(read(argv[3]), QSsl::Rsa);
    server.tls = qstrcmp(argv[4], "plain") != 0;
    if (server.tls && (server.certificate.isNull() || server.key.isNull())) {
        std::fprintf(stderr, "gatewaystandin: no certificate or key\n");
        return 2;
    }
    const quint16 port = QByteArray(argv[1]).toUShort();
    QTimer::singleShot(argc == 7 ? QByteArray(argv[6]).toInt() * 1000 : 0, &app, [&server, port] {
        if (!server.listen(QHostAddress::AnyIPv4, port)) {
            std::fprintf(stderr, "gatewaystandin: %s\n", qPrintable(server.errorString()));
            QCoreApplication::exit(2);
        }
    });
    QTimer::singleShot(QByteArray(argv[5]).toInt() * 1000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
