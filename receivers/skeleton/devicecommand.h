#pragma once

// Device commands as they reach a receiver over the bus, and the right to run them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// The data of a device command: qint32 object id, qint32, qint32 n, n pairs of byte arrays.
// Missing fields read as 0 / no pairs; a count larger than the data can hold reads the pairs
// that are there.
struct DeviceCommand
{
    qint32 objectId = 0;
    qint32 second = 0;
    qint32 declaredCount = 0; // n as the data gives it (params holds the pairs that are there)
    QList<QPair<QByteArray, QByteArray>> params;

    static DeviceCommand parse(const QByteArray& data);
    QByteArray encode() const;
    // The values of every pair with that name, in order.
    QList<QByteArray> values(const QByteArray& name) const;
};

// May user run command on object? Ids 0 and -1 (servers, the supervisor) may. Others may when
// the user is an administrator, or when the object has a "Commands" row of that name and the user
// holds the right 200 + its "Operation" on the object in "Person_Setup" (an object's row, not a layer's).
// On false, why (when given) says why, for the log.
bool userMayRunCommand(int userId, int objectId, const QByteArray& command, const QSqlDatabase& db,
                       QString* why = nullptr);

// A "timeout" (seconds) for a device that holds it in 16 bits: a decimal number 0..65535.
// Text that is not a number reads as 0, as the devices always had it; a number out of range is
// refused (false) so that it never reaches the device truncated.
bool timeoutParameter(const QByteArray& value, quint16& seconds);

// A server address a device is told to report to: an IPv4 address or a host name, letters,
// digits, '.' and '-' only (1 to 253 of them), taken up to a zero byte. Anything else (commas,
// line ends) would change the device's command text itself, and is refused.
bool hostParameter(const QByteArray& value, QByteArray& host);
// A TCP port 1..65535 in decimal.
bool portParameter(const QByteArray& value, quint16& port);
