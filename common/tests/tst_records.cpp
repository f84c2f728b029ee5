/*
 * Checks the QDataStream operators of the record types against bytes written by hand, along with
 * MobData's raw image reader and its hash. encode, reencode and decodeInto run the operators at a
 * fixed stream version, and the samples near the top give the same record both as an object and as
 * hex text. Other cases leave the well-formed path: lists read into filled containers, truncated
 * input, counts larger than the data, and random bytes. A change of field order, width or text
 * encoding in an operator shows up here as a changed byte.
 */
#include "common/records.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// The hex text in this file is spaced by field for reading; the blanks go before decoding.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Version 11, the default here, writes a float in 4 bytes and a double in 8; from Qt 4.6 on, both
// take 8 unless the stream's precision is changed. The byte order is QDataStream's default,
// big-endian.
template <typename T>
QByteArray encode(const T& v, QDataStream::Version version = QDataStream::Qt_4_5)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(version);
    s << v;
    return bytes;
}

// Decodes into a default record and writes it again; a marker when the read failed or left bytes.
template <typename T>
QByteArray reencode(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    T v{};
    s >> v;
    if (s.status() != QDataStream::Ok)
        return "read failed";
    // Leftover bytes mean that the reader takes less than the writer puts out, which would
    // misplace whatever follows in a stream.
    if (!s.atEnd())
        return "bytes left";
    return encode(v);
}

// Reads into the caller's object, not a fresh one, so a test can fill it first and see what the
// reader replaces, extends or leaves alone.
template <typename T>
QDataStream::Status decodeInto(const QByteArray& bytes, T& v)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> v;
    return s.status();
}

Sensor sensorA() { return Sensor(255, 20, 1.5f, 15); }
Sensor sensorB() { return Sensor(255, -1, -2.0f, 0); }

MobData sampleRecord()
{
    MobData m;
    m.id = 7;
    m.sens_1 = 0x01020304;
    m.sens_2 = -1;
    m.sens_3 = 60;
    m.sens_4 = 270;
    m.time_unix = 1700000000;
    m.sensors << sensorA() << sensorB();
    return m;
}

// The sample record: six big-endian int32, the count, then two little-endian sensor images.
const char* kSampleRecord = "00000007 01020304 FFFFFFFF 0000003C 0000010E 6553F100 00000002"
                            " FF00 1400 0000C03F 0F000000"
                            " FF00 FFFF 000000C0 00000000";

CardsProperty sampleCard()
{
    CardsProperty c;
    c.Id = 9;
    c.Name = "n";
    c.Description = "d";
    c.Type = 10;
    c.Value = "v";
    c.Visible = 1;
    return c;
}
// Order on the wire: Name, Description, Type, Value, Visible, Id. Name and Description are UTF-16
// with a length in bytes, Value is a byte array, and Visible takes two bytes.
const char* kSampleCard = "00000002 006E 00000002 0064 0000000A 00000001 76 0001 00000009";

} // namespace

class TstRecords : public QObject
{
    Q_OBJECT

private slots:
    void freshRecords()
    {
        const Sensor s;
        QCOMPARE(int(s.mark), 255);
        QCOMPARE(int(s.type), -1);
        QCOMPARE(s.value, 0.0f);
        QCOMPARE(int(s.status), 0);

        const MobData m;
        QCOMPARE(m.id, 0);
        QCOMPARE(m.sens_1 | m.sens_2 | m.sens_3 | m.sens_4 | m.time_unix, 0);
        QVERIFY(m.sensors.isEmpty());

        // Its integers start at 0 rather than undefined.
        const EnergoObject e;
        QCOMPARE(e.id, 0);
        QCOMPARE(e.xcor, 0);
        QCOMPARE(e.ycor, 0);
        QCOMPARE(int(e.obj_type), 0);
        QVERIFY(e.name.isEmpty());
        QVERIFY(e.card.isEmpty());
    }

    // Every record's form against bytes written out by hand; reading them back and writing again
    // gives the same bytes, so each reader fills every field from the right place.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::addColumn<QByteArray>("expected");
        // written tests the writer alone; rewritten takes the expected bytes through the reader
        // and then the writer, so when only the second differs the reader is the place to look.
        auto row = [](const char* name, const QByteArray& written, const QByteArray& rewritten, const char* bytes) {
            QTest::newRow(name) << written << rewritten << hex(bytes);
        };

        // Floats take 4 bytes at stream version 11.
        const char* sensorForm = "FF 0F 0014 3FC00000";
        // Status stands second on the wire: mark FF, status 0F, type 0014, value 1.5 as 3FC00000.
        // These are 8 bytes without padding, unlike the 12-byte image inside a MobData.
        row("Sensor", encode(sensorA()), reencode<Sensor>(hex(sensorForm)), sensorForm);

        const char* emptyRecord = "00000000 00000000 00000000 00000000 00000000 00000000 00000000";
        row("MobData empty", encode(MobData()), reencode<MobData>(hex(emptyRecord)), emptyRecord);
        row("MobData two sensors", encode(sampleRecord()), reencode<MobData>(hex(kSampleRecord)), kSampleRecord);

        SensorInfo info;
        info.Name = "T";
        info.Measure = "V";
        info.Quality = 3;
        info.Type = 20;
        info.Vid = 'D';
        info.Enum << "a" << "b";
        // Enum goes first with its count, then Measure, Name, Quality in four bytes, and Type and
        // Vid in two each; 'D' is 0044.
        const char* infoForm = "00000002 00000002 0061 00000002 0062 00000002 0056 00000002 0054"
                               " 00000003 0014 0044";
        row("SensorInfo", encode(info), reencode<SensorInfo>(hex(infoForm)), infoForm);

        SensorInfoX infoX;
        // Assigning through the base reference copies just the SensorInfo part.
        static_cast<SensorInfo&>(infoX) = info;
        infoX.Calculate = "x";
        infoX.Rate = QByteArray("\x01\x02", 2);
        // The two flags are set but have no bytes in the form: they are not sent.
        infoX.MayEdit = true;
        infoX.MayDelete = true;
        const char* infoXForm = "00000002 00000002 0061 00000002 0062 00000002 0056 00000002 0054"
                                " 00000003 0014 0044 00000002 0078 00000002 0102";
        row("SensorInfoX", encode(infoX), reencode<SensorInfoX>(hex(infoXForm)), infoXForm);

        const char* sampleForm = "3FC00000 0000000F";
        row("New_Sens", encode(New_Sens{1.5f, 15}), reencode<New_Sens>(hex(sampleForm)), sampleForm);

        const char* messageForm = "6553F100 00000004 006F006B 00000069";
        row("MessageProp", encode(MessageProp{1700000000, "ok", 105}), reencode<MessageProp>(hex(messageForm)),
            messageForm);

        DocumentInfo doc;
        doc.ID = 5;
        doc.Name = "n";
        // Empty but not null, hence the length 00000000; a null QString is written as FFFFFFFF.
        doc.Description = QStringLiteral("");
        doc.Type = 2;
        doc.Format = -1;
        const char* docForm = "00000005 00000002 006E 00000000 02 FF";
        row("DocumentInfo", encode(doc), reencode<DocumentInfo>(hex(docForm)), docForm);
        const char* docsForm = "00000002 00000005 00000002 006E 00000000 02 FF 00000005 00000002 006E 00000000 02 FF";
        row("DocumentInfo list", encode(QList<DocumentInfo>{doc, doc}), reencode<QList<DocumentInfo>>(hex(docsForm)),
            docsForm);

        // Setting texts travel as UTF-8 byte arrays.
        const QList<Setting> settings{{"Port", "8810"}, {"Name", QString(QChar(0x0416))}};
        // Lengths count UTF-8 bytes: U+0416 is one character but two bytes, D0 96.
        const char* settingsForm = "00000002 00000004 506F7274 00000004 38383130 00000004 4E616D65 00000002 D096";
        row("Setting list", encode(settings), reencode<QList<Setting>>(hex(settingsForm)), settingsForm);

        row("CardsProperty", encode(sampleCard()), reencode<CardsProperty>(hex(kSampleCard)), kSampleCard);

        CmdDesc cmd;
        cmd.Id = 3;
        cmd.Name = "c";
        cmd.Description = "d";
        cmd.Operation = 2;
        cmd.ExecBy = "e";
        cmd.NumParams = 1;
        // Operation comes before Description on the wire, and ExecBy is a byte array while Name
        // and Description are UTF-16.
        const char* cmdForm = "00000003 00000002 0063 00000002 00000002 0064 00000001 65 00000001";
        row("CmdDesc", encode(cmd), reencode<CmdDesc>(hex(cmdForm)), cmdForm);

        ParamDesc param;
        param.Name = "p";
        param.Value = "1";
        param.Description = "d";
        param.Type = 2;
        param.Id = 8;
        // Name and Value travel as byte arrays, Description as UTF-16, and Id goes last.
        const char* paramForm = "00000001 70 00000001 31 00000002 0064 00000002 00000008";
        row("ParamDesc", encode(param), reencode<ParamDesc>(hex(paramForm)), paramForm);

        const ZCounterProperty counter{4, 1, "a", "b", "c"};
        const char* counterForm = "00000004 01 00000001 61 00000001 62 00000001 63";
        row("ZCounterProperty", encode(counter), reencode<ZCounterProperty>(hex(counterForm)), counterForm);

        // Doubles take 8 bytes.
        const ZData event{12, 1700000000, "t", 1, 1.0, 2.0, 0.0, 0.5, -0.5};
        const char* eventForm = "0000000C 6553F100 00000002 0074 01 3FF0000000000000 4000000000000000"
                                " 0000000000000000 3FE0000000000000 BFE0000000000000";
        row("ZData", encode(event), reencode<ZData>(hex(eventForm)), eventForm);

        const ZProp prop{"a", "b", "c", 1.0, 2.0, 0.5, 0.0, -1.0};
        const char* propForm = "00000002 0061 00000002 0062 00000002 0063 3FF0000000000000 4000000000000000"
                               " 3FE0000000000000 0000000000000000 BFF0000000000000";
        row("ZProp", encode(prop), reencode<ZProp>(hex(propForm)), propForm);

        const ZNebalans_Data nebalans{"f", 1.5, -2.0, true, false, true};
        const char* nebalansForm = "00000002 0066 3FF8000000000000 C000000000000000 01 00 01";
        row("ZNebalans_Data", encode(nebalans), reencode<ZNebalans_Data>(hex(nebalansForm)), nebalansForm);

        // The stream order differs from the field order.
        const ZRDCCCard rdcc{77, "u", "m", "n", "k", 3, "d"};
        // The values are all different, so the order can be read off: global_id 77, the byte 3,
        // then u, n, m, d, k.
        const char* rdccForm = "0000004D 03 00000001 75 00000001 6E 00000001 6D 00000001 64 00000001 6B";
        row("ZRDCCCard", encode(rdcc), reencode<ZRDCCCard>(hex(rdccForm)), rdccForm);

        EnergoObject energo;
        energo.id = 2;
        energo.name = "e";
        energo.card << sampleCard();
        energo.xcor = -1;
        energo.ycor = 5;
        energo.obj_type = 3;
        const QByteArray energoForm = hex("00000002 00000002 0065 00000001") + hex(kSampleCard) + hex("FFFFFFFF 00000005 03");
        QTest::newRow("EnergoObject") << encode(energo) << reencode<EnergoObject>(energoForm) << energoForm;
        // No reader is involved in this row, so the expected bytes fill the rewritten column; it
        // shows that data() gives the same bytes as the stream operator.
        QTest::newRow("EnergoObject::data") << energo.data() << energoForm << energoForm;

        // Keys in ascending order, as UTF-8 byte arrays; values as int32.
        const QMap<QString, unsigned int> map{{"b", 2u}, {"a", 0xFFFFFFFFu}};
        const char* mapForm = "00000002 00000001 61 FFFFFFFF 00000001 62 00000002";
        row("QMap<QString,uint>", encode(map), reencode<QMap<QString, unsigned int>>(hex(mapForm)), mapForm);
    }

    void forms()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, rewritten);
        QFETCH(QByteArray, expected);
        QCOMPARE(written.toHex(' '), expected.toHex(' '));
        QCOMPARE(rewritten.toHex(' '), expected.toHex(' '));
    }

    void mobDataReadFields()
    {
        // Padding bytes hold junk here: the reader ignores them.
        QByteArray bytes = hex(kSampleRecord);
        // The sensors start at byte 28, after seven 4-byte integers. Within a 12-byte image mark
        // is at 0, type at 2, value at 4 and status at 8, which leaves 1 and 9 to 11 as padding.
        bytes[28 + 1] = char(0xAA);
        bytes[28 + 9] = char(0x55);
        bytes[28 + 11] = char(0x77);
        MobData m;
        QCOMPARE(decodeInto(bytes, m), QDataStream::Ok);
        QCOMPARE(m, sampleRecord());
        QCOMPARE(int(m.sensors.at(0).status), 15);
        QCOMPARE(m.sensors.at(1).value, -2.0f);
    }

    // A lone sensor grows from 8 to 12 bytes at the newer version because its float then takes 8;
    // that this equals the size of the raw image is a coincidence.
    void mobDataImageKeepsItsSizeAtNewerVersions()
    {
        // The sensor images are raw copies: a newer stream version does not widen the float.
        QCOMPARE(encode(sampleRecord(), QDataStream::Qt_5_15), hex(kSampleRecord));
        // A sensor on its own goes through the stream's float operator.
        QCOMPARE(encode(sensorA(), QDataStream::Qt_5_15).size(), 1 + 1 + 2 + 8);
    }

    // The reader does not clear the list. A caller that reuses a record for a second read must
    // empty sensors first, or the old ones stay in front.
    void mobDataReaderAppends()
    {
        MobData m;
        m.sensors << Sensor(1, 99, 3.0f, 0);
        QCOMPARE(decodeInto(hex(kSampleRecord), m), QDataStream::Ok);
        QCOMPARE(m.sensors.size(), 3);
        QCOMPARE(int(m.sensors.at(0).type), 99);
        QCOMPARE(m.sensors.at(1), sensorA());
        QCOMPARE(m.sensors.at(2), sensorB());
    }

    void mobDataManySensors()
    {
        // More sensors than the operators move in one raw copy.
        MobData m;
        m.id = 1;
        // Type and value differ from sensor to sensor, so one lost, doubled or misplaced where two
        // blocks meet is found.
        for (int i = 0; i < 700; ++i)
            m.sensors << Sensor(255, qint16(i), float(i) / 4, qint8(i % 16));
        const QByteArray bytes = encode(m);
        QCOMPARE(bytes.size(), 28 + 700 * 12);
        // The last sensor: 699 is 0x02BB, stored as BB02; 699 / 4 is 174.75, stored as 00C02E43;
        // 699 % 16 is 11, or 0B.
        QCOMPARE(bytes.mid(28 + 699 * 12, 12), hex("FF00 BB02 00C02E43 0B000000"));
        MobData back;
        QCOMPARE(decodeInto(bytes, back), QDataStream::Ok);
        QCOMPARE(back, m);
        MobData raw;
        raw.sensors << Sensor(1, 99, 3.0f, 0); // appended to, as by the stream reader
        QVERIFY(readMobDataImage(bytes.constData(), bytes.size(), raw));
        QCOMPARE(raw.sensors.size(), 701);
        raw.sensors.removeFirst();
        QCOMPARE(raw, m);
    }

    // Truncated or lying streams: the status is set, nothing beyond the bytes is allocated, and the
    // record holds the fields and whole sensors that arrived.
    void mobDataBrokenStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("sens_1");
        QTest::addColumn<int>("sensors");
        const QByteArray full = hex(kSampleRecord);
        const int past = QDataStream::ReadPastEnd;
        QTest::newRow("nothing") << QByteArray() << past << 0 << 0 << 0;
        // The cut falls in the middle of a field: 10 bytes are id, sens_1 and half of sens_2.
        QTest::newRow("inside sens_2") << full.left(10) << past << 7 << 0x01020304 << 0;
        QTest::newRow("no count") << full.left(24) << past << 7 << 0x01020304 << 0;
        QTest::newRow("no sensor") << full.left(28) << past << 7 << 0x01020304 << 0;
        QTest::newRow("half a sensor") << full.left(34) << past << 7 << 0x01020304 << 0;
        QTest::newRow("one sensor") << full.left(40) << past << 7 << 0x01020304 << 1;
        // 28 + 12 + 7 bytes: the second image is incomplete and is dropped, not filled up with
        // zeros.
        QTest::newRow("one and a half") << full.left(47) << past << 7 << 0x01020304 << 1;
        QTest::newRow("whole") << full << int(QDataStream::Ok) << 7 << 0x01020304 << 2;
        QByteArray lying = full;
        // Bytes 24 to 27 hold the count. A count far above the data keeps the two sensors that are
        // there and ends in ReadPastEnd.
        lying.replace(24, 4, hex("7FFFFFFF"));
        QTest::newRow("count 2^31-1") << lying << past << 7 << 0x01020304 << 2;
        lying.replace(24, 4, hex("FFFFFFFB"));
        // A negative count reads as an empty list and is no error, so the status stays Ok although
        // sensor bytes follow.
        QTest::newRow("count -5") << lying << int(QDataStream::Ok) << 7 << 0x01020304 << 0;
        lying.replace(24, 4, hex("80000000"));
        QTest::newRow("count -2^31") << lying << int(QDataStream::Ok) << 7 << 0x01020304 << 0;
    }

    void mobDataBrokenStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(int, id);
        QFETCH(int, sens_1);
        QFETCH(int, sensors);
        MobData m;
        QCOMPARE(int(decodeInto(bytes, m)), status);
        QCOMPARE(m.id, id);
        QCOMPARE(m.sens_1, sens_1);
        QCOMPARE(m.sensors.size(), sensors);
        for (int i = 0; i < m.sensors.size(); ++i)
            QCOMPARE(m.sensors.at(i), sampleRecord().sensors.at(i));
        // Read from the bytes without a stream: the same record and the same verdict.
        MobData raw;
        QCOMPARE(readMobDataImage(bytes.constData(), bytes.size(), raw), status == QDataStream::Ok);
        QCOMPARE(raw, m);
    }

    // With a count of -1 the reader takes 28 bytes and no more, so a value written after the
    // record is read from the right place.
    void mobDataNegativeCountLeavesFollowingBytes()
    {
        QByteArray bytes = hex(kSampleRecord).left(28) + hex("12345678");
        bytes.replace(24, 4, hex("FFFFFFFF"));
        QDataStream s(bytes);
        s.setVersion(QDataStream::Qt_4_5);
        MobData m;
        qint32 next = 0;
        s >> m >> next;
        QCOMPARE(s.status(), QDataStream::Ok);
        QCOMPARE(next, 0x12345678);
    }

    void hashCoversAllButTime()
    {
        const MobData m = sampleRecord();
        // sens_1, sens_2, id, sens_3, sens_4, then each sensor as mark, status, type, value.
        const QByteArray image = hex("01020304 FFFFFFFF 00000007 0000003C 0000010E"
                                     " FF 0F 0014 3FC00000 FF 00 FFFF C0000000");
        QCOMPARE(m.hash(), QCryptographicHash::hash(image, QCryptographicHash::Md5));
        QCOMPARE(m.hash().size(), 16);

        // The same bytes as a version-11 stream of the fields and the sensors' own operators.
        QByteArray streamed;
        {
            QDataStream s(&streamed, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_4_5);
            s << m.sens_1 << m.sens_2 << m.id << m.sens_3 << m.sens_4;
            for (const Sensor& sn : m.sensors)
                s << sn;
        }
        QCOMPARE(streamed, image);

        MobData later = m;
        later.time_unix += 3600;
        QCOMPARE(later.hash(), m.hash());

        MobData swapped = m;
        swapped.sensors.swapItemsAt(0, 1);
        QVERIFY(swapped.hash() != m.hash());

        MobData moved = m;
        // An exchange of two fields keeps the set of values, so a hash that ignored position, such
        // as one over a sum, would miss it.
        std::swap(moved.sens_1, moved.sens_2);
        QVERIFY(moved.hash() != m.hash());

        MobData status = m;
        status.sensors[1].status = 15;
        QVERIFY(status.hash() != m.hash());
    }

    void hashOfManySensors()
    {
        MobData m;
        // Five zero integers, 20 bytes, for a record left at its defaults; time_unix has no part
        // in it.
        QByteArray image = hex("00000000 00000000 00000000 00000000 00000000");
        for (int i = 0; i < 600; ++i) {
            m.sensors << Sensor(255, qint16(i), 0.0f, 0);
            // Each sensor adds 8 bytes: mark FF, status 00, type with the high byte first, value
            // 0. For i = 599 the type is 0257, and the whole image comes to 4820 bytes.
            image += hex("FF00") + char(i >> 8) + char(i & 0xFF) + hex("00000000");
        }
        QCOMPARE(m.hash(), QCryptographicHash::hash(image, QCryptographicHash::Md5));
    }

    void sensorInfoXKeepsEditorFlags()
    {
        SensorInfoX src;
        src.Name = "fuel";
        src.Calculate = "x*2";
        src.MayEdit = true;
        src.MayDelete = false;
        SensorInfoX dst;
        // Both flags are set to the opposite of src, so values taken from the stream would be
        // visible.
        dst.MayEdit = false;
        dst.MayDelete = true;
        QCOMPARE(decodeInto(encode(src), dst), QDataStream::Ok);
        QCOMPARE(dst.Name, QStringLiteral("fuel"));
        QCOMPARE(dst.Calculate, QStringLiteral("x*2"));
        QCOMPARE(dst.MayEdit, false);
        QCOMPARE(dst.MayDelete, true);
    }

    void sensorInfoEnumIsReplaced()
    {
        // Unlike the sensors of a MobData, which are appended to, Enum loses what it held before
        // the read.
        SensorInfo dst;
        dst.Enum << "old";
        // One Enum text, then null Measure and Name, Quality 0, Type 0 and Vid 0; the length
        // FFFFFFFF gives a null string.
        QCOMPARE(decodeInto(hex("00000001 00000002 006E FFFFFFFF FFFFFFFF 00000000 0000 0000"), dst),
                 QDataStream::Ok);
        QCOMPARE(dst.Enum, QStringList{"n"});
        QVERIFY(dst.Name.isNull());
    }

    void textsStopAtNul()
    {
        QList<Setting> settings;
        // The key has length 5, with 4B6579 before the zero byte and 4B after it. Text is taken up
        // to the zero, but all 5 bytes are consumed, so the value's length is read from the right
        // place.
        QCOMPARE(decodeInto(hex("00000001 00000005 4B6579004B 00000004 6F6E0066"), settings), QDataStream::Ok);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.at(0).key, QStringLiteral("Key"));
        QCOMPARE(settings.at(0).value, QStringLiteral("on"));

        QMap<QString, unsigned int> map;
        QCOMPARE(decodeInto(hex("00000001 00000003 610062 00000007"), map), QDataStream::Ok);
        QCOMPARE(map.value("a"), 7u);
        QCOMPARE(map.size(), 1);
    }

    void listReadersAppend()
    {
        QList<Setting> settings{{"Old", "1"}};
        QCOMPARE(decodeInto(hex("00000001 00000001 41 00000001 32"), settings), QDataStream::Ok);
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.at(0).key, QStringLiteral("Old"));
        QCOMPARE(settings.at(1).key, QStringLiteral("A"));

        QList<DocumentInfo> docs{DocumentInfo()};
        QCOMPARE(decodeInto(hex("00000001 00000009 FFFFFFFF FFFFFFFF 01 02"), docs), QDataStream::Ok);
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs.at(1).ID, 9);
        QCOMPARE(int(docs.at(1).Format), 2);

        // A repeated key keeps the last value; keys already there stay.
        QMap<QString, unsigned int> map{{"z", 1u}};
        // 61 is the key a, sent twice, with 1 and then with 2.
        QCOMPARE(decodeInto(hex("00000002 00000001 61 00000001 00000001 61 00000002"), map), QDataStream::Ok);
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.value("a"), 2u);
        QCOMPARE(map.value("z"), 1u);
    }

    // Lying and truncated counts in every list reader: never a crash or a huge reserve (a reserve of
    // 2^31 items would abort), the status set, the items read whole kept.
    void listReadersOnBrokenStreams_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("items");
        const QByteArray setting = hex("00000001 41 00000001 32");
        const QByteArray doc = hex("00000009 FFFFFFFF FFFFFFFF 01 02");
        const QByteArray entry = hex("00000001 61 00000002");
        const QByteArray text = hex("00000002 0061");
        QTest::newRow("settings 2^31-1") << "settings" << hex("7FFFFFFF") + setting << 1;
        // 6 bytes of the second setting are its whole key and one byte of the value's length; the
        // half-read setting is not added.
        QTest::newRow("settings cut in value") << "settings" << hex("00000002") + setting + setting.left(6) << 1;
        QTest::newRow("settings key length lies") << "settings" << hex("00000001 FFFFFFF0 41") << 0;
        QTest::newRow("settings no count") << "settings" << hex("0000") << 0;
        QTest::newRow("documents 2^31-1") << "documents" << hex("7FFFFFFF") + doc << 1;
        // UTF-16 needs an even number of bytes, so a length of 3 is corrupt rather than short.
        QTest::newRow("documents odd text length") << "documents" << hex("00000001 00000009 00000003 006100") << 0;
        // Both entries have the same key, so the map holds one item although two were read.
        QTest::newRow("map 2^31-1") << "map" << hex("7FFFFFFF") + entry + entry << 1;
        QTest::newRow("map cut in value") << "map" << hex("00000001 00000001 61 0000") << 0;
        QTest::newRow("enum 2^31-1") << "enum" << hex("7FFFFFFF") + text + text << 2;
        // Here the count is unsigned: FFFFFFFF means 4294967295 cards, not -1, and the card that
        // is present is kept.
        QTest::newRow("card 2^32-1") << "card" << hex("00000002 00000002 0065 FFFFFFFF") + hex(kSampleCard) << 1;
        QTest::newRow("card cut") << "card" << hex("00000002 00000002 0065 00000002") + hex(kSampleCard).left(20) << 0;
        QTest::newRow("rdcc list 2^32-1") << "rdcc" << hex("FFFFFFFF 0000004D 03 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF") << 1;
    }

    void listReadersOnBrokenStreams()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, bytes);
        QFETCH(int, items);
        QDataStream s(bytes);
        s.setVersion(QDataStream::Qt_4_5);
        // Stays -1 when no branch matches the reader name, a size that no row expects.
        int got = -1;
        if (reader == "settings") {
            QList<Setting> v;
            s >> v;
            got = v.size();
        } else if (reader == "documents") {
            QList<DocumentInfo> v;
            s >> v;
            got = v.size();
        } else if (reader == "map") {
            QMap<QString, unsigned int> v;
            s >> v;
            got = v.size();
        } else if (reader == "enum") {
            SensorInfo v;
            s >> v;
            got = v.Enum.size();
        } else if (reader == "card") {
            EnergoObject v;
            s >> v;
            got = v.card.size();
            QCOMPARE(v.id, 2);
            QCOMPARE(v.name, QStringLiteral("e"));
            QCOMPARE(v.xcor, 0);
        } else if (reader == "rdcc") {
            QList<ZRDCCCard> v;
            // 25 bytes is the least one of these cards can take: a 4-byte id, one byte and five
            // 4-byte lengths of empty texts.
            readCheckedList(s, v, 4 + 1 + 5 * 4);
            got = v.size();
            QCOMPARE(v.value(0).global_id, 77);
        }
        QVERIFY(s.status() != QDataStream::Ok);
        QCOMPARE(got, items);
    }

    void reserveLimit()
    {
        QByteArray bytes(100, 0);
        QDataStream s(bytes);
        // 100 bytes hold at most 8 whole items of 12, so a claimed 1000 gives 8 and no more. A
        // count below that is taken as it is.
        QCOMPARE(streamReserveLimit(s, 1000, 12), 8);
        QCOMPARE(streamReserveLimit(s, 3, 12), 3);
        QCOMPARE(streamReserveLimit(s, -1, 12), 0);
        // An item size of 0 counts as 1 instead of leading to a division by zero.
        QCOMPARE(streamReserveLimit(s, 1000, 0), 100);
        QDataStream none;
        QCOMPARE(streamReserveLimit(none, 1000, 1), 0);
    }

    void energoObjectBytes()
    {
        EnergoObject e;
        e.id = 4;
        e.name = "feeder";
        e.card << sampleCard() << sampleCard();
        e.xcor = 10;
        e.ycor = 20;
        e.obj_type = 1;
        const QByteArray bytes = e.data();

        EnergoObject back;
        // This card must be gone afterwards: LoadFromByteArray replaces the list and does not
        // append to it.
        back.card << CardsProperty();
        QVERIFY(back.LoadFromByteArray(bytes));
        QCOMPARE(back.data(), bytes);
        QCOMPARE(back.card.size(), 2);

        // Missing bytes leave the remaining fields 0 or empty.
        EnergoObject cut;
        // Old values, to show that fields beyond the cut are reset and not kept from before.
        cut.xcor = 99;
        cut.obj_type = 9;
        // 5 bytes less takes away ycor, 4 bytes, and obj_type, 1 byte; xcor still arrives.
        QVERIFY(!cut.LoadFromByteArray(bytes.left(bytes.size() - 5)));
        QCOMPARE(cut.id, 4);
        QCOMPARE(cut.card.size(), 2);
        QCOMPARE(cut.xcor, 10);
        QCOMPARE(cut.ycor, 0);
        QCOMPARE(int(cut.obj_type), 0);

        // Even with no input the object is reset, so nothing of the earlier load is left.
        QVERIFY(!cut.LoadFromByteArray(QByteArray()));
        QCOMPARE(cut.id, 0);
        QVERIFY(cut.name.isEmpty());
        QVERIFY(cut.card.isEmpty());
        QCOMPARE(cut.xcor, 0);
    }

    // Random bytes through every reader: none may crash, hang or allocate wildly.
    void readersSurviveGarbage()
    {
        // A fixed seed gives the same bytes on every run, so a crash can be repeated.
        QRandomGenerator rng(20240611);
        // What the readers return is not checked; a failure shows as a crash or a hang. Some
        // lambdas read several records in a row, so the later ones may start on a stream that has
        // already failed.
        const QVector<std::function<void(QDataStream&)>> readers{
            [](QDataStream& s) { MobData v; s >> v; },
            [](QDataStream& s) { Sensor v; s >> v; },
            [](QDataStream& s) { SensorInfoX v; s >> v; },
            [](QDataStream& s) { QList<DocumentInfo> v; s >> v; },
            [](QDataStream& s) { QList<Setting> v; s >> v; },
            [](QDataStream& s) { QMap<QString, unsigned int> v; s >> v; },
            [](QDataStream& s) { EnergoObject v; s >> v; },
            [](QDataStream& s) { CmdDesc a; ParamDesc b; CardsProperty c; s >> a >> b >> c; },
            [](QDataStream& s) { ZData a; ZProp b; ZNebalans_Data c; ZRDCCCard d; ZCounterProperty e; s >> a >> b >> c >> d >> e; },
            [](QDataStream& s) { New_Sens a; MessageProp b; DocumentInfo c; s >> a >> b >> c; },
        };
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes(int(rng.bounded(64)), Qt::Uninitialized);
            for (char& c : bytes)
                c = char(rng.bounded(256));
            // Small and huge counts are the interesting ones.
            if (bytes.size() >= 4 && rng.bounded(2))
                bytes[0] = char(rng.bounded(2) ? 0x7F : 0x00);
            for (const auto& read : readers) {
                // Each reader gets a new stream, since it must start at the first byte with the
                // status Ok.
                QDataStream s(bytes);
                s.setVersion(QDataStream::Qt_4_5);
                read(s);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TstRecords)
#include "tst_records.moc"
