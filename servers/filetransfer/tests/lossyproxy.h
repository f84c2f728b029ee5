#pragma once

// A UDP relay on loopback that loses, duplicates and reorders datagrams by a seeded generator,
// both ways. The client sends to port(); the proxy forwards from a socket of its own to the
// server, and the server's answers back to the client that last spoke.

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>

#include <random>

class LossyProxy : public QObject
{
public:
    LossyProxy(const QHostAddress& server, quint16 serverPort, quint32 seed, double loss, double duplicate,
               double reorder, const QHostAddress& bindAddress = QHostAddress::LocalHost, QObject* parent = nullptr)
        : QObject(parent)
        , target(server)
        , targetPort(serverPort)
        , rng(seed)
        , lossRate(loss)
        , dupRate(duplicate)
        , reorderRate(reorder)
    {
        front.bind(QHostAddress(QHostAddress::LocalHost), 0);
        back.bind(bindAddress, 0);
        connect(&front, &QUdpSocket::readyRead, this, &LossyProxy::fromClient);
        connect(&back, &QUdpSocket::readyRead, this, &LossyProxy::fromServer);
    }

    quint16 port() const { return front.localPort(); }
    int dropped = 0;
    int passed = 0;

    // Changes the rates (e.g. a clean link for the end of a test).
    void setRates(double loss, double duplicate, double reorder)
    {
        lossRate = loss;
        dupRate = duplicate;
        reorderRate = reorder;
    }

private:
    struct Held
    {
        QByteArray bytes;
        bool toServer = true;
        bool valid = false;
    };

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

    void forward(const QByteArray& bytes, bool toServer)
    {
        if (chance(lossRate)) {
            ++dropped;
            return;
        }
        ++passed;
        const int copies = chance(dupRate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            if (!held.valid && chance(reorderRate)) {
                held = {bytes, toServer, true}; // goes out after the next one
                continue;
            }
            send(bytes, toServer);
            if (held.valid) {
                const Held h = held;
                held.valid = false;
                send(h.bytes, h.toServer);
            }
        }
    }

    void send(const QByteArray& bytes, bool toServer)
    {
        if (toServer)
            back.writeDatagram(bytes, target, targetPort);
        else if (clientPort != 0)
            front.writeDatagram(bytes, client, clientPort);
    }

    void fromClient()
    {
        while (front.hasPendingDatagrams()) {
            const QNetworkDatagram d = front.receiveDatagram();
            client = d.senderAddress();
            clientPort = quint16(d.senderPort());
            forward(d.data(), true);
        }
    }

    void fromServer()
    {
        while (back.hasPendingDatagrams()) {
            const QNetworkDatagram d = back.receiveDatagram();
            forward(d.data(), false);
        }
    }

    QUdpSocket front;
    QUdpSocket back;
    QHostAddress target;
    quint16 targetPort;
    QHostAddress client;
    quint16 clientPort = 0;
    std::mt19937 rng;
    double lossRate;
    double dupRate;
    double reorderRate;
    Held held;
};
