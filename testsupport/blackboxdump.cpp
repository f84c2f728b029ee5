// Plain black-box dumps and MK7 dump lines for tests.

#include "testsupport/blackboxdump.h"

#include <QFile>

namespace {

void appendLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray blackBoxRecordDigits(const BlackBoxRecord& r)
{
    QByteArray bytes;
    appendLe(bytes, quint32(r.x), 4);
    appendLe(bytes, quint32(r.y), 4);
    appendLe(bytes, r.time, 4);
    bytes.append(char(r.speed));
    bytes.append(char(r.course));
    appendLe(bytes, r.odometer, 4);
    bytes.append(char(r.flags));
    for (quint8 input : r.inputs)
        bytes.append(char(input));
    bytes.append(char(r.mode));
    bytes.append(QByteArray(3, '\0')); // bytes 28 to 30 are not read
    return bytes.toHex().toUpper();
}

void BlackBoxDumpWriter::date(const QString& value)
{
    line("date: " + value.toLatin1());
}

void BlackBoxDumpWriter::pageNumber(int page)
{
    line("page number: " + QByteArray::number(page));
}

void BlackBoxDumpWriter::modem(quint32 number)
{
    line("modem number: " + QByteArray::number(number, 16).toUpper());
}

void BlackBoxDumpWriter::sensors(const QList<int>& types)
{
    QByteArray digits;
    for (int type : types)
        digits += QByteArray(1, char(type)).toHex().toUpper();
    line("sensors: " + digits);
}

void BlackBoxDumpWriter::records(const QList<BlackBoxRecord>& list, const QByteArray& tail)
{
    QByteArray digits;
    for (const BlackBoxRecord& r : list)
        digits += blackBoxRecordDigits(r);
    line(digits + tail);
}

void BlackBoxDumpWriter::line(const QByteArray& value)
{
    text += value;
    text += "\r\n";
}

bool BlackBoxDumpWriter::save(const QString& fileName, QString* error) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

namespace mk7 {

QByteArray fieldPacket(const QByteArray& groups, quint16 block)
{
    const int length = 7 + groups.size() + 2;
    QByteArray p;
    p.append(char(0xA4));
    p.append(char(0xD5));
    p.append(char(0x00));
    p.append(char(block >> 8));
    p.append(char(block & 0xFF));
    p.append(char(length & 0xFF));
    p.append(char(length >> 8));
    p += groups;
    p += QByteArray(2, '\0');
    return p;
}

QByteArray oneField(const QByteArray& field)
{
    return QByteArray(1, char(1)) + char(field.size()) + field;
}

QByteArray statusField(quint8 status)
{
    QByteArray f(1, char(12));
    f.append(char(status));
    return f;
}

QByteArray timeField(quint32 time)
{
    QByteArray f(1, char(1));
    appendLe(f, time, 4);
    return f;
}

QByteArray shortRecord(qint32 x, qint32 y, quint32 time, quint8 speed, quint8 course, const QByteArray& sensors)
{
    QByteArray r;
    appendLe(r, quint32(x), 4);
    appendLe(r, quint32(y), 4);
    appendLe(r, time, 4);
    r.append(char(speed));
    r.append(char(course));
    r.append(char(0));
    QByteArray s = sensors.left(7);
    s.append(QByteArray(7 - s.size(), '\0'));
    return r + s;
}

QByteArray shortRecordsField(const QList<QByteArray>& records)
{
    QByteArray f(1, char(0xE7));
    for (const QByteArray& r : records)
        f += r;
    return f;
}

QByteArray line(const QByteArray& packet)
{
    return packet.toHex().toUpper() + "\r\n";
}

} // namespace mk7
