#include "receivers/Gtx0Inlet/gtx0commands.h"

namespace {

struct FixedCommand
{
    const char* name;
    const char* hex; // the packet before its checksum
};

// Output N: 0x10 + (N - 1) switches it on, 0x00 + (N - 1) off.
const FixedCommand fixedCommands[] = {
    {"guard_on", "020E01"},       {"guard_off", "020E00"},      {"out1_on", "020D10010101"},
    {"out1_off", "020D00010101"}, {"out2_on", "020D11010101"},  {"out2_off", "020D01010101"},
    {"out3_on", "020D12010101"},  {"out3_off", "020D02010101"}, {"out4_on", "020D13010101"},
    {"out4_off", "020D03010101"}, {"get_image", "021a0003"},
};

bool decimal(const QByteArray& text, quint32 max, quint32& value)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    quint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + quint64(c - '0');
    }
    if (v > max)
        return false;
    value = quint32(v);
    return true;
}

} // namespace

namespace {

struct CrcTable
{
    quint16 v[256];
    CrcTable()
    {
        for (int b = 0; b < 256; ++b) {
            quint16 crc = quint16(b);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
            v[b] = crc;
        }
    }
};

const CrcTable crcTable;

} // namespace

quint16 gtx0Crc16(const char* data, int size)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ crcTable.v[(crc ^ uchar(data[i])) & 0xFF]);
    return crc;
}

QByteArray setCRC16(const QByteArray& data)
{
    const quint16 crc = gtx0Crc16(data);
    QByteArray out = data;
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return out;
}

QByteArray gtx0CameraReply(quint8 camera, quint8 code)
{
    const char head[4] = {char(0x02), char(0x1A), char(camera), char(code)};
    return setCRC16(QByteArray(head, 4));
}

bool gtx0ParseIpv4(const QByteArray& host, quint8 out[4])
{
    const QList<QByteArray> parts = host.trimmed().split('.');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        quint32 v = 0;
        if (parts.at(i).size() > 3 || !decimal(parts.at(i), 255, v))
            return false;
        out[i] = quint8(v);
    }
    return true;
}

bool gtx0ParsePort(const QByteArray& port, quint16& out)
{
    quint32 v = 0;
    if (!decimal(port.trimmed(), 65535, v) || v == 0)
        return false;
    out = quint16(v);
    return true;
}

Gtx0Command gtx0CommandFrame(const QByteArray& command, const Gtx0Params& params, QByteArray& frame, QString* why)
{
    frame.clear();
    for (const FixedCommand& c : fixedCommands) {
        if (command == c.name) {
            frame = setCRC16(QByteArray::fromHex(c.hex));
            return Gtx0Command::Frame;
        }
    }
    if (command == "alarm_off" || command == "configure_timeout")
        return Gtx0Command::NothingToSend;
    if (command != "configure_ip")
        return Gtx0Command::Unknown;

    if (params.size() < 2) {
        if (why)
            *why = QStringLiteral("configure_ip needs the parameters host and port");
        return Gtx0Command::Refused;
    }
    QByteArray host;
    QByteArray port;
    bool haveHost = false;
    bool havePort = false;
    for (const auto& p : params) {
        if (p.first == "host") {
            host = p.second;
            haveHost = true;
        } else if (p.first == "port") {
            port = p.second;
            havePort = true;
        }
    }
    quint8 address[4];
    quint16 portValue = 0;
    if (!haveHost || !gtx0ParseIpv4(host, address)) {
        if (why)
            *why = QStringLiteral("configure_ip: host \"%1\" is no dotted IPv4 address").arg(QString::fromUtf8(host));
        return Gtx0Command::Refused;
    }
    if (!havePort || !gtx0ParsePort(port, portValue)) {
        if (why)
            *why = QStringLiteral("configure_ip: port \"%1\" is not 1 to 65535").arg(QString::fromUtf8(port));
        return Gtx0Command::Refused;
    }
    QByteArray packet = QByteArray::fromHex("0204");
    for (quint8 b : address)
        packet.append(char(b));
    packet.append(char(portValue & 0xFF));
    packet.append(char(portValue >> 8));
    frame = setCRC16(packet);
    return Gtx0Command::Frame;
}

QList<QByteArray> gtx0CommandNames()
{
    QList<QByteArray> names;
    for (const FixedCommand& c : fixedCommands)
        names.append(QByteArray(c.name));
    names << QByteArrayLiteral("configure_ip") << QByteArrayLiteral("alarm_off") << QByteArrayLiteral("configure_timeout");
    return names;
}

bool gtx0CommandShowsSent(const QByteArray& command)
{
    return command == "configure_ip" || command == "get_image";
}

QList<TemplateCommand> gtx0TemplateCommands()
{
    TemplateCommand c;
    c.name = QStringLiteral("get_image");
    c.templateDescription = QString::fromUtf8("Получить изображение с камеры");
    c.controlDescription = QString::fromUtf8("Получить снимок с камеры");
    c.code = 2;
    c.specificInt = 3;
    return {c};
}
