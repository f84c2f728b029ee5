#pragma once

// Packets of a block as a test builds them, and an output that keeps what the core sends.

#include "inputs/blockcore/blockcore.h"

#include "common/recordmessage.h"
#include "common/tutils.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/blackboxdump.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

struct SentDatagram
{
    QHostAddress address;
    quint16 port = 0;
    QByteArray data;
};

struct SentAction
{
    QByteArray command, second, data;
    int id = 0;
};

class RecordingOutput : public BlockOutput
{
public:
    QList<QPair<uchar, QByteArray>> data;
    QList<QPair<QString, QByteArray>> dataTo; // server, payload (type kept in dataToTypes)
    QList<uchar> dataToTypes;
    QList<SentAction> actions;
    QList<SentDatagram> datagrams;
    QList<QPair<quint32, int>> later;
    QStringList logs;
    bool allowCommands = true;
    bool havePrevious = false;
    int quitCode = -100;

    void sendData(uchar type, const QByteArray& payload) override { data.append(qMakePair(type, payload)); }
    void sendDataTo(uchar type, const QString& server, const QByteArray& payload) override
    {
        dataTo.append(qMakePair(server, payload));
        dataToTypes.append(type);
    }
    void sendAction(const QByteArray& c, const QByteArray& s, const QByteArray& d, const QColor&, int id) override
    {
        actions.append(SentAction{c, s, d, id});
    }
    void sendDatagram(const QHostAddress& a, quint16 p, const QByteArray& d) override { datagrams.append(SentDatagram{a, p, d}); }
    void sendToBlockLater(quint32 block, const QByteArray&, int ms) override { later.append(qMakePair(block, ms)); }
    void log(const QString& text) override { logs.append(text); }
    QString commandDescription(int, const QByteArray& word) override { return QString::fromUtf8(word); }
    QString userName(int userId) override { return QStringLiteral("user%1").arg(userId); }
    bool previousRecord(MobData& r, quint32 t, quint32) override
    {
        if (!havePrevious)
            return false;
        r.time_unix = int(t - 60);
        r.sens_1 = 300000000;
        r.sens_2 = 550000000;
        return true;
    }
    bool userMayRun(int userId, int, const QByteArray&, QString* why) override
    {
        if (why)
            *why = QStringLiteral("no right");
        return allowCommands || userId == 0 || userId == -1;
    }
    void quit(int code) override { quitCode = code; }

    QList<RecordMessage> records() const
    {
        QList<RecordMessage> out;
        for (const auto& d : data) {
            RecordMessage m;
            if (d.first == BusDataRecord && RecordMessage::decode(d.second, m))
                out.append(m);
        }
        return out;
    }
    QList<InformationMessage> information() const
    {
        QList<InformationMessage> out;
        for (const auto& d : data) {
            InformationMessage m;
            if (d.first == BusDataInformation && InformationMessage::decode(d.second, m))
                out.append(m);
        }
        return out;
    }
    // Texts of the "Information" actions.
    QStringList events() const
    {
        QStringList out;
        for (const SentAction& a : actions) {
            if (a.command == "Information")
                out.append(QString::fromUtf8(a.second));
        }
        return out;
    }
    void clear()
    {
        data.clear();
        dataTo.clear();
        dataToTypes.clear();
        actions.clear();
        datagrams.clear();
        later.clear();
        logs.clear();
    }
};

namespace blockpkt {

// bcd, time6, coordinate, units, bbRecord and motion: testsupport/blackboxdump.h.

struct Live
{
    quint8 number = 1;
    quint32 block = 70000;
    QDateTime time = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    int latDeg = 55, latMin = 451234, lonDeg = 37, lonMin = 371234;
    int speed = 100;  // BCD digits
    int course = 1800;
    char validity = 'A';
    quint8 flags = 0;
    quint8 presence[3] = {0, 0, 0};
    QByteArray fields;
    QByteArray bytes() const
    {
        QByteArray p;
        p.append(char(number));
        p += QByteArray::fromHex("010400");
        p += blockNumberBytes(block);
        p += QByteArray::fromHex("011087");
        p += time6(time);
        p += coordinate(latDeg, latMin);
        p += coordinate(lonDeg, lonMin);
        p += bcd(speed, 2);
        p += bcd(course, 2);
        p.append(validity);
        p.append(char(flags));
        p.append(char(presence[0]));
        p.append(char(presence[1]));
        p.append(char(presence[2]));
        p += fields;
        p += QByteArray(2, '\0'); // trailer
        return p;
    }
};

inline QByteArray flashData(quint8 number, quint32 block, const QList<QByteArray>& records)
{
    QByteArray p;
    p.append(char(number));
    p += QByteArray::fromHex("010400");
    p += blockNumberBytes(block);
    p += QByteArray::fromHex("0886");
    for (const QByteArray& r : records)
        p += r;
    p += QByteArray(2, '\0');
    return p;
}

inline QByteArray flashAnswer(quint8 number, quint32 block)
{
    QByteArray p;
    p.append(char(number));
    p += QByteArray::fromHex("010400");
    p += blockNumberBytes(block);
    p += QByteArray::fromHex("08840000");
    return p;
}

inline QByteArray shortAck(quint32 block, const QByteArray& code)
{
    QByteArray p = QByteArray::fromHex("01010400");
    p += blockNumberBytes(block);
    p += code;
    p += QByteArray(3, '\0');
    return p;
}

inline QByteArray longAck(quint32 block, const QByteArray& code, quint8 value = 0)
{
    QByteArray p = QByteArray::fromHex("01010B0001 80");
    p += blockNumberBytes(block);
    p += code;
    p.append(char(value));
    p += QByteArray(2, '\0');
    return p;
}

// The server settings answer of a block.
inline QByteArray settingsAnswer(quint32 block, quint8 group, quint32 ip, quint16 port, bool on, quint16 period,
                                 quint32 distance, bool angle)
{
    QByteArray p = QByteArray::fromHex("01010B00FF80");
    p += blockNumberBytes(block);
    p.append(char(0x01));
    p.append(char(group));
    p.append(char(0x81));
    p.append(char(ip >> 24));
    p.append(char(ip >> 16));
    p.append(char(ip >> 8));
    p.append(char(ip));
    p.append(char(port & 0xFF));
    p.append(char(port >> 8));
    p.append(char(on ? 1 : 0));
    p.append(char(0));
    p += QByteArray(6, char(0xFF));
    p.append(char(period & 0xFF));
    p.append(char(period >> 8));
    p.append(char(period & 0xFF));
    p.append(char(period >> 8));
    p += QByteArray::fromHex("FFFF");
    for (int i = 0; i < 4; ++i)
        p.append(char((distance >> (8 * i)) & 0xFF));
    p.append(char(angle ? 1 : 0));
    p += QByteArray::fromHex("0001FF0000");
    return p;
}

} // namespace blockpkt
