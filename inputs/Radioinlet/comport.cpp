/*
 * Wraps a QSerialPort so that its owner sees only chunks of bytes and two kinds of failure. The
 * owner calls keepOpen() repeatedly; once the port is open, readyRead leads to ComData, and a line
 * error closes the port and emits portFailed. The next keepOpen() then tries again.
 */
#include "inputs/Radioinlet/comport.h"

ComPort::ComPort(const QString& path_, QObject* parent)
    : QObject(parent)
    , path(path_)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port, &QSerialPort::readyRead, this, &ComPort::readAvailable);
    connect(&port, &QSerialPort::errorOccurred, this, &ComPort::portError);
}

ComPort::~ComPort()
{
    // Disconnected first, so that closing cannot call back into an object that is being destroyed.
    port.disconnect(this);
    port.close();
}

bool ComPort::open(QIODevice::OpenMode mode)
{
    if (port.isOpen())
        return true;
    // A device path may point at a new line after a reconnect (a link renewed by the driver).
    port.setPortName(path);
    if (!port.open(mode)) {
        lastError = port.errorString();
        // Clears the failed attempt's error, after its text has been saved, so the next attempt
        // starts without it.
        port.clearError();
        return false;
    }
    lastError.clear();
    return true;
}

bool ComPort::keepOpen(QIODevice::OpenMode mode)
{
    if (port.isOpen())
        return true;
    if (open(mode)) {
        // Only a success here re-arms the report, so the next outage is announced again.
        failureReported = false;
        return true;
    }
    if (!failureReported) {
        failureReported = true;
        emit openFailed(lastError);
    }
    return false;
}

void ComPort::close()
{
    port.close();
}

qint64 ComPort::write(const QByteArray& bytes)
{
    if (!port.isOpen())
        return -1;
    return port.write(bytes);
}

void ComPort::readAvailable()
{
    const QByteArray chunk = port.readAll();
    if (!chunk.isEmpty())
        emit ComData(chunk);
}

void ComPort::portError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::DeviceNotFoundError: // reported by open(); the caller retries
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return;
    default:
        break;
    }
    // A port that is not open has nothing to close, and a failed open is already reported by
    // open().
    if (!port.isOpen())
        return;
    // The text is saved before close() and clearError(), which can reset it.
    lastError = port.errorString();
    // Closing from inside the port's own signal is allowed: nothing of it is used after this.
    port.close();
    port.clearError();
    emit portFailed(lastError);
}

qint32 lineSpeed(int setting, std::initializer_list<int> allowed)
{
    // With 9600 and 19200 allowed, 9600 is returned unchanged and 0 gives 115200.
    for (int v : allowed) {
        if (v == setting)
            return setting;
    }
    return 115200;
}
