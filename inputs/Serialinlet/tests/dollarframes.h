#pragma once

#include <QByteArray>

namespace dollartest {

// A "$" frame: y and x as eight BCD digits (DDDMMmmm), speed and course as six BCD digits.
inline QByteArray frame(quint8 modem, quint8 status, const char* yHex = "05545123", const char* xHex = "03730000",
                        const char* speedCourseHex = "012027", qint8 s0 = 0)
{
    QByteArray f("$");
    f += QByteArray::fromHex("0102");
    f += char(modem);
    f += char(status);
    f += QByteArray::fromHex(yHex);
    f += QByteArray::fromHex(xHex);
    f += QByteArray::fromHex(speedCourseHex);
    f += char(s0);
    f += char(0x55);
    f += '#';
    return f;
}

} // namespace dollartest
