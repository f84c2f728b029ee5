#pragma once

// The serial line of a base station (or a modem): a port on QSerialPort whose chunks arrive as
// ComData signals on the event loop. A read or line error closes the port and says so
// (portFailed); the owner reopens it on its control timer, so a pulled cable or a restarted
// line driver never leaves the intake dead until a restart.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class ComPort : public QObject
{
    Q_OBJECT
public:
    explicit ComPort(const QString& path, QObject* parent = nullptr);
    ~ComPort() override;

    // Line settings, kept for every (re)open.
    void setBaudRate(qint32 rate) { port.setBaudRate(rate); }
    void setDataBits(QSerialPort::DataBits bits) { port.setDataBits(bits); }
    void setParity(QSerialPort::Parity parity) { port.setParity(parity); }
    void setStopBits(QSerialPort::StopBits bits) { port.setStopBits(bits); }
    void setFlowControl(QSerialPort::FlowControl flow) { port.setFlowControl(flow); }
    // speed, 8 data bits, no parity, 1 stop bit, no flow control.
    void setLine8N1(qint32 speed)
    {
        setBaudRate(speed);
        setFlowControl(QSerialPort::NoFlowControl);
        setParity(QSerialPort::NoParity);
        setDataBits(QSerialPort::Data8);
        setStopBits(QSerialPort::OneStop);
    }
    qint32 baudRate() const { return port.baudRate(); }
    QString getPortName() const { return path; }

    bool open(QIODevice::OpenMode mode);
    bool isOpen() const { return port.isOpen(); }
    void close();
    qint64 write(const QByteArray& bytes);
    QString errorText() const { return lastError; }

    // Opens the port when it is closed. The first failure of an outage is reported through
    // openFailed (for the log), later ones are silent; true when the port is open afterwards.
    bool keepOpen(QIODevice::OpenMode mode);

signals:
    void ComData(QByteArray chunk);
    void openFailed(QString why);
    void portFailed(QString why);

private slots:
    void readAvailable();
    void portError(QSerialPort::SerialPortError error);

private:
    QString path;
    QSerialPort port;
    QString lastError;
    bool failureReported = false;
};

// A "BaudRate" setting as the line speed: the listed speeds as they are, anything else 115200.
qint32 lineSpeed(int setting, std::initializer_list<int> allowed);
