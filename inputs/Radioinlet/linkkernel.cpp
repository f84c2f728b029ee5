/*
 * Gathers bytes from a serial line and from UDP senders and turns them into bus traffic. Both
 * inputs meet in takeBytes(), which keeps one buffer per source, runs the decoder over it and
 * passes the result to applyOutput(). ControlCore() opens and reopens the port and the socket, so
 * nothing arrives until a derived class has started the control timer and the bus is joined.
 */
#include "inputs/Radioinlet/linkkernel.h"

#include "common/recordmessage.h"
#include "common/tlog.h"

#include <QNetworkDatagram>

namespace {
// UDP sources are keyed as "address:port", so this key cannot collide with one of them.
const QString Serial = QStringLiteral("serial");
}

TLinkKernel::TLinkKernel(QObject* parent)
    : TDeviceKernel(parent)
{
    quitFromSupervisorOnly = true;
    controlTimer = new QTimer(this);
    connect(&udpSocket, &QUdpSocket::readyRead, this, &TLinkKernel::udpDatagram);
    connect(controlTimer, &QTimer::timeout, this, &TLinkKernel::ControlCore);
}

TLinkKernel::~TLinkKernel()
{
    // The socket is a member and is destroyed after this body, so its signals are cut off while
    // the slots can still be named.
    udpSocket.disconnect(this);
}

void TLinkKernel::makeSerialPort(const QString& path, qint32 speed)
{
    // Only creates and configures the port; ControlCore() opens it. With an empty path comPort
    // stays null, which the code using it checks.
    portName = path;
    if (path.isEmpty()) {
        logMessage(tr("No serial port set (ComPort is empty): base stations are taken over UDP only"));
        return;
    }
    comPort = new ComPort(path, this);
    comPort->setLine8N1(speed);
    connect(comPort, &ComPort::ComData, this, &TLinkKernel::OnComData);
    connect(comPort, &ComPort::openFailed, this, &TLinkKernel::serialOpenFailed);
    connect(comPort, &ComPort::portFailed, this, &TLinkKernel::serialFailed);
}

void TLinkKernel::ControlCore()
{
    // Nothing is opened before this program has joined the bus.
    if (connector->firstRun)
        return;
    if (udpSocket.state() != QAbstractSocket::BoundState) {
        udpSocket.close();
        if (udpSocket.bind(QHostAddress::AnyIPv4, udpPort)) {
            // Re-arms the log line, so a later loss of the port is reported once more.
            udpFailureReported = false;
        } else if (!udpFailureReported) {
            udpFailureReported = true;
            logMessage(tr("Error: Cannot open UDP port!!!") + QStringLiteral(" %1: %2").arg(udpPort).arg(udpSocket.errorString()));
        }
    }
    if (comPort)
        comPort->keepOpen(QIODevice::ReadOnly);
}

void TLinkKernel::serialOpenFailed(QString why)
{
    logMessage(tr("Serial port %1 cannot be opened (%2); retrying").arg(portName, why));
}

void TLinkKernel::serialFailed(QString why)
{
    sources.remove(Serial); // its partial frame is lost with the line
    logMessage(tr("Serial port %1 failed (%2): closed, reopening").arg(portName, why));
}

DecodeEnv TLinkKernel::decodeEnv() const
{
    DecodeEnv env;
    env.now = now();
    env.inputData = inputDataFlag;
    env.logLevel = logLevel;
    return env;
}

void TLinkKernel::OnComData(QByteArray chunk)
{
    takeBytes(Serial, chunk);
}

void TLinkKernel::udpDatagram()
{
    // Reads until the queue is empty, since one readyRead may stand for several datagrams.
    while (udpSocket.hasPendingDatagrams()) {
        const QNetworkDatagram d = udpSocket.receiveDatagram();
        if (!d.isValid())
            break;
        datagramReceived(d.senderAddress(), quint16(d.senderPort()), d.data());
        takeBytes(QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort()), d.data());
    }
}

void TLinkKernel::takeBytes(const QString& source, const QByteArray& bytes)
{
    auto it = sources.find(source);
    if (it == sources.end()) {
        if (sources.size() >= MaxSources) {
            logMessage(tr("More than %1 sources with partial frames: their partial frames are dropped").arg(MaxSources));
            // Drops the buffers of all sources, the serial line included, when a new source
            // arrives while 1024 are held.
            sources.clear();
        }
        it = sources.insert(source, std::shared_ptr<ConnectionState>(decoder().newConnection().release()));
    }
    // A copy of the pointer, because the entry may be removed from the hash below while the state
    // is still in use.
    const std::shared_ptr<ConnectionState> conn = it.value();
    prepareSource(*conn, source);
    conn->buffer.append(bytes);
    DecodeOutput out;
    decoder().decode(*conn, decodeEnv(), out);
    // Limits what a source that never completes a frame can pile up. An entry survives the call
    // only while its buffer holds bytes.
    if (conn->buffer.size() > decoder().maxPending())
        conn->buffer.clear();
    if (conn->buffer.isEmpty())
        sources.remove(source);
    // The hook runs before the output is sent, so it can still add to it or change it.
    chunkDecoded(source, bytes, out);
    applyOutput(out);
}

// Sends in a fixed order: live view, records, actions, then the log lines and warnings.
void TLinkKernel::applyOutput(DecodeOutput& out)
{
    for (const OutDisplay& d : qAsConst(out.display))
        showInData(d.text, d.bytes, d.colour);
    for (const OutRecord& r : qAsConst(out.records))
        sendData(BusDataRecord, r.message.encode());
    for (const OutAction& a : qAsConst(out.actions))
        sendAction(a.command, a.second, a.data, a.colour, a.id);
    for (const QString& line : qAsConst(out.log))
        logMessage(line);
    for (const QString& line : qAsConst(out.warnings))
        logMessage(line);
}
