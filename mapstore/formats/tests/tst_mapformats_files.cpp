// Exchange files without a database: exact coordinates, MID rows, MIF/MID written and read back by
// the reader of files of any origin, the reader's faults and limits, and the minimal reader.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mvcore.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

using namespace mapformats;

namespace {

// Builds a heap object with a fresh id from flat x,y pairs, so pointCount is xy.size() / 2. With
// part sizes given, the props block is a quint16 count followed by that many quint16 sizes in host
// byte order: {3, 4} becomes 2, 3, 4 in six bytes. The sizes must add up to the point count;
// nothing here checks it.
MGraphObject* obj(int type, const QVector<int>& xy, const QVector<quint16>& parts = {})
{
    auto* o = new MGraphObject;
    o->Graph_Id = GenerateNO();
    o->type = quint8(type);
    o->parts = quint16(parts.isEmpty() ? 1 : parts.size());
    o->setPoints(xy.constData(), xy.size() / 2);
    if (!parts.isEmpty()) {
        QByteArray b;
        const quint16 n = quint16(parts.size());
        b.append(reinterpret_cast<const char*>(&n), 2);
        for (quint16 c : parts)
            b.append(reinterpret_cast<const char*>(&c), 2);
        // This flag goes with the part-size block just built. An object made without part sizes
        // gets neither the flag nor props, and counts as one part.
        o->flags |= 0x08;
        o->setProps(b.constData(), b.size());
    }
    return o;
}

// Stores the text as one length byte followed by the Windows-1251 bytes, so the text can hold at
// most 255 bytes. The block holds nothing but the text, which is why the tests call this only on
// objects made without part sizes.
void setText(MGraphObject* o, const QByteArray& cp1251Text)
{
    QByteArray b = cp1251Text;
    b.prepend(char(b.size()));
    o->flags |= 0x10;
    o->setProps(b.constData(), b.size());
}

QString s1251(MSem* s)
{
    return s ? s->get_string(cp1251()) : QStringLiteral("<none>");
}

// A file in the directory with the given bytes, open for reading.
std::unique_ptr<QFile> fileWith(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    auto f = std::make_unique<QFile>(dir.filePath(name));
    f->open(QIODevice::WriteOnly | QIODevice::Truncate);
    f->write(bytes);
    f->close();
    // The file is closed and opened again so that the bytes are flushed and reading starts at
    // position 0. Tests declare the directory before the file, so the file is closed before the
    // directory is removed.
    f->open(QIODevice::ReadOnly);
    return f;
}

} // namespace

// QtTest runs the private slots in the order of declaration. A slot with a partner ending in _data
// runs once for each row of that partner's table, and the row name appears in a failure, so the
// row names serve as documentation of the rule they check.
class TestMapformatsFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots and sends the log into a temporary directory. lostLetters and
    // mifSkippedObjectLogged read that log back, so the path has to be set before any import is
    // run.
    void initTestCase() { set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt"))); }
    void exactDecimals_data();
    void exactDecimals();
    void fixedSeven();
    void windows1251();
    void lostLetters();
    void midRows_data();
    void midRows();
    void getSemAndCounts();
    void mifRoundTrip_data();
    void mifRoundTrip();
    void mifGeometryRoundTrip();
    void mifReaderFaults_data();
    void mifReaderFaults();
    void mifSkippedObjectLogged();
    void planarAndTexts();
    void legacyReader();
    void pathHelpers_data();
    void pathHelpers();
    void vsfRoundTrip_data();
    void vsfRoundTrip();
    void vsfReaderFaults();
    void vgfRoundTrip();
    void vgfReaderFaults();

private:
    // One log directory lasts for the whole run, so messages of all the tests gather in the same
    // file. A test that reads the log must look for text that is its own.
    QTemporaryDir m_logDir;
};

// Each row gives a text, the number of decimals to keep and the expected integer: the value times
// ten to that number, cut toward zero. In the refused rows the last column is a filler that is not
// compared.
void TestMapformatsFiles::exactDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    // 37.2910243 has no exact binary form, so multiplying a double by 10000000 and cutting can end
    // at 372910242. The expected value demands that the written digits themselves are scaled.
    QTest::newRow("double would be one unit off") << "37.2910243" << 7 << true << 372910243;
    QTest::newRow("truncated, not rounded") << "37.98765432" << 7 << true << 379876543;
    // Scaled, this is -1.9. Cutting toward zero gives -1, while rounding or flooring would give
    // -2.
    QTest::newRow("negative toward zero") << "-0.00000019" << 7 << true << -1;
    QTest::newRow("east edge") << "180" << 7 << true << 1800000000;
    QTest::newRow("west edge") << "-180.0000000" << 7 << true << -1800000000;
    QTest::newRow("north") << "90" << 7 << true << 900000000;
    QTest::newRow("south") << "-90" << 7 << true << -900000000;
    // The limit is the 32-bit integer, not the degree range: 214 degrees passes although no
    // longitude is that large. One unit more, 214.7483648, is refused, while the negative side
    // reaches one unit further.
    QTest::newRow("largest") << "214.7483647" << 7 << true << 2147483647;
    QTest::newRow("smallest") << "-214.7483648" << 7 << true << int(-2147483648LL);
    QTest::newRow("past 32 bits refused") << "214.7483648" << 7 << false << 0;
    QTest::newRow("far past refused") << "1e300" << 7 << false << 0;
    QTest::newRow("exponent") << "3.75e1" << 7 << true << 375000000;
    // A value too small for the scale is no error: 1e-9 scales to 0.01 and is cut to 0 with
    // success reported.
    QTest::newRow("tiny exponent") << "1e-9" << 7 << true << 0;
    QTest::newRow("blanks around") << "  55.75 " << 7 << true << 557500000;
    QTest::newRow("leading point") << ".5" << 7 << true << 5000000;
    // With two decimals 12.345 scales to 1234.5 and the half is cut, giving 1234.
    QTest::newRow("planar hundredths") << "12.345" << 2 << true << 1234;
    QTest::newRow("not a number") << "abc" << 7 << false << 0;
    QTest::newRow("empty") << "" << 7 << false << 0;
    QTest::newRow("comma is not a point") << "37,5" << 7 << false << 0;
    QTest::newRow("trailing junk") << "37.5x" << 7 << false << 0;
}

void TestMapformatsFiles::exactDecimals()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // The starting value matches no expected result, so a conversion that reports success without
    // storing anything fails the comparison below.
    qint32 v = 12345;
    QCOMPARE(decimalToScaled(text, decimals, &v), ok);
    if (ok)
        QCOMPARE(v, value);
}

// The table conversions give exactly what the codec gives: every byte, texts mixing Cyrillic and
// ASCII, and characters the charset lacks (those go through the codec).
// Letters the charset lacks are stored as '?' and tallied: the texts that lost some and which.
void TestMapformatsFiles::lostLetters()
{
    {
        // The report lives in its own block because its end is what writes the log line.
        // windows1251 runs earlier and converts texts with letters outside the charset, so the
        // count of 2 below holds only if this report starts from an empty tally.
        const LostLettersReport report("test import");
        QCOMPARE(to1251(QString::fromUtf8("Mäe tänav 5")), QByteArray("M?e t?nav 5"));
        QCOMPARE(to1251(QString::fromUtf8("Тверская, 7 «№» — €")), QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8("Тверская, 7 «№» — €")));
        QCOMPARE(to1251(QString::fromUtf8("Põhja ö")), QByteArray("P?hja ?"));
        // Taking the tally also clears it. Two of the three texts lost letters, since the Cyrillic
        // one fits the charset in full, and each letter is listed once in order of first
        // appearance: ä stands twice in the first text but once here.
        const LostLetters lost = takeLostLetters();
        QCOMPARE(lost.texts, qint64(2));
        QCOMPARE(lost.letters, QString::fromUtf8("äõö"));
        // Converted after the tally was taken, so this text is all that the report has left to
        // log: one text, one letter.
        to1251(QString::fromUtf8("Müller"));
    }
    // The report took the tally at its end and logged it once: nothing is left for the next import.
    QCOMPARE(takeLostLetters().texts, qint64(0));
    QFile log(mapvault_log_path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Exactly one line may carry this report's name. A second would mean that the report logged
    // its tally twice or that taking it did not clear it.
    QCOMPARE(text.count(QStringLiteral("test import: ")), 1);
    QVERIFY2(text.contains(QString::fromUtf8("test import: 1 text(s) held letters the map's charset lacks, stored as '?': ü")),
             qPrintable(text));
}

// Uses Qt's own codec as the reference instead of a written table, so that bytes and characters
// without a partner in the charset must also give whatever the codec gives.
void TestMapformatsFiles::windows1251()
{
    QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    QVERIFY(c);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(from1251(all), c->toUnicode(all));
    // The result is compared with the codec's own way out and back, not with the original bytes,
    // because a byte without an assigned character need not return as itself.
    QCOMPARE(to1251(from1251(all)), c->fromUnicode(c->toUnicode(all)));
    const QStringList texts = {QString(), QStringLiteral("plain"), QString::fromUtf8("Тверская, 7 «№» — €"),
                               QString::fromUtf8("mixed ü ß 中 😀 end"), QString(QChar(0xFFFD)), QString(QChar(0x98))};
    // Besides ordinary text the list holds a null string, a character outside the 16-bit range
    // (two QChars), the replacement character and the control character 0x98, each a place where a
    // table lookup could differ from the codec.
    for (const QString& t : texts) {
        QCOMPARE(to1251(t), c->fromUnicode(t));
        QCOMPARE(from1251(c->fromUnicode(t)), c->toUnicode(c->fromUnicode(t)));
    }
    // A line reader in this charset decodes alike.
    QBuffer buf(&all);
    // The buffer holds bytes 0 to 255 in order, so the first line feed is at index 10 and the
    // first line is bytes 0 to 9. It begins with a zero byte, which must not end the string.
    buf.open(QIODevice::ReadOnly);
    LineReader r(&buf, c);
    QString line;
    QVERIFY(r.next(&line));
    QCOMPARE(line, c->toUnicode(all.left(all.indexOf('\n'))));
}

// The output has exactly seven decimals, trailing zeros included. The sign must be written apart
// from the whole part: -1 has a whole part of 0, which alone would lose the minus.
void TestMapformatsFiles::fixedSeven()
{
    QCOMPARE(unitsToFixed7(376859812), QStringLiteral("37.6859812"));
    QCOMPARE(unitsToFixed7(376859900), QStringLiteral("37.6859900"));
    QCOMPARE(unitsToFixed7(-1), QStringLiteral("-0.0000001"));
    QCOMPARE(unitsToFixed7(-1800000000), QStringLiteral("-180.0000000"));
    QCOMPARE(unitsToFixed7(-2147483648LL), QStringLiteral("-214.7483648"));
    // Every value survives the way out and back.
    for (qint64 v : {0LL, 1LL, -9999999LL, 372910243LL, 2147483647LL, -2147483648LL}) {
        qint32 back = 0;
        QVERIFY(degreesToUnits(unitsToFixed7(v), &back));
        QCOMPARE(qint64(back), v);
    }
}

// Rows are the raw text of one MID line, with C++ escapes on top: the third row is really "say
// ""hi""",x. Inside a quoted field a doubled quote stands for one quote.
void TestMapformatsFiles::midRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "1,2,3" << "," << QStringList{"1", "2", "3"};
    QTest::newRow("quoted delimiter") << "12,\"a,b\",,\"c\"" << "," << QStringList{"12", "a,b", "", "c"};
    QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",x" << "," << QStringList{"say \"hi\"", "x"};
    // The doubled quote comes just before a comma. Read as a closing quote it would split the
    // field there; read as a pair it leaves the comma inside, giving x",y.
    QTest::newRow("quote comma inside") << "\"x\"\",y\",z" << "," << QStringList{"x\",y", "z"};
    // A single quote inside a quoted field closes it only when the delimiter or the end of the row
    // follows. Here b follows, so the quote is data and the field goes on.
    QTest::newRow("lone inner quote kept") << "\"a\"b\",c" << "," << QStringList{"a\"b", "c"};
    // A delimiter at the end opens one more, empty field. In the same way an empty row has one
    // empty field, not none, so the number of fields is the number of delimiters outside quotes
    // plus one.
    QTest::newRow("trailing delimiter") << "1,2," << "," << QStringList{"1", "2", ""};
    QTest::newRow("tab delimiter") << "a\t\"b\tc\"\td" << "\t" << QStringList{"a", "b\tc", "d"};
    QTest::newRow("empty quoted") << "\"\",\"\"" << "," << QStringList{"", ""};
    QTest::newRow("unclosed quote runs to the end") << "\"abc,d" << "," << QStringList{"abc,d"};
    QTest::newRow("empty row") << "" << "," << QStringList{""};
}

void TestMapformatsFiles::midRows()
{
    QFETCH(QString, row);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, fields);
    QCOMPARE(splitMidRow(row, delimiter[0]), fields);
    // What midQuoted writes comes back as it was (line breaks become blanks).
    for (const QString& f : fields)
        QCOMPARE(splitMidRow(midQuoted(f) + delimiter + midQuoted(f), delimiter[0]), (QStringList{f, f}));
}

// get_sem makes a typed value from a text and a type name, and the caller owns the result, hence
// the unique_ptr. It gives null both for a missing text and for a type name it does not build,
// such as bigint.
void TestMapformatsFiles::getSemAndCounts()
{
    std::unique_ptr<MSem> i(get_sem(QStringLiteral("\"42\""), QStringLiteral("integer")));
    QVERIFY(i);
    QCOMPARE(int(i->type), 3);
    QCOMPARE(s1251(i.get()), QStringLiteral("42"));
    QVERIFY(!get_sem(QString(), QStringLiteral("text")));
    std::unique_ptr<MSem> b(get_sem(QStringLiteral("yes"), QStringLiteral("boolean")));
    // True is stored as a byte with all bits set, not as 1. The casts to quint8 keep the
    // comparison free of whether char is signed.
    QCOMPARE(quint8(b->data[0]), quint8(0xFF));
    QVERIFY(!get_sem(QStringLiteral("5"), QStringLiteral("bigint")));
    std::unique_ptr<MSem> s(get_sem(QStringLiteral("-1"), QStringLiteral("smallint")));
    QCOMPARE(s1251(s.get()), QStringLiteral("-1"));
    QCOMPARE(count_occurence(QStringLiteral("a\"b\"c"), QStringLiteral("\"")), 2);
    // Overlapping matches count: "aa" starts at positions 0, 1 and 2 of "aaaa". An empty pattern
    // gives 0, where a plain search loop would match everywhere.
    QCOMPARE(count_occurence(QStringLiteral("aaaa"), QStringLiteral("aa")), 3);
    QCOMPARE(count_occurence(QStringLiteral("aaaa"), QString()), 0);
}

// Values written by the MIF/MID writer and read by the reader of any origin, which files every
// column as text. Each loss the format forces is its own row.
void TestMapformatsFiles::mifRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("value"); // native bytes of the value
    QTest::addColumn<QString>("expected"); // text read back; "<none>" for no value
    // text and num make the bytes as the store holds them: Windows-1251 without a terminator for
    // texts, host byte order for numbers.
    auto text = [](const QString& s) { return cp1251()->fromUnicode(s); };
    auto num = [](auto v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
    QTest::newRow("plain") << 1 << text("Main street") << "Main street";
    QTest::newRow("delimiter") << 1 << text("a,b,c") << "a,b,c";
    QTest::newRow("quote and comma") << 1 << text("x\",y") << "x\",y";
    QTest::newRow("quotes") << 1 << text("say \"hi\"") << "say \"hi\"";
    QTest::newRow("only quotes") << 1 << text("\"\"") << "\"\"";
    QTest::newRow("tab") << 1 << text("a\tb") << "a\tb";
    // CR and LF are replaced one by one, so the pair leaves two blanks and the length stays the
    // same. A line break left in place would split the MID row and shift the rows of the objects
    // after it.
    QTest::newRow("loss: CR LF become blanks") << 1 << text("a\r\nb") << "a  b";
    QTest::newRow("loss: apostrophe becomes a blank") << 1 << text("O'Brien") << "O Brien";
    QTest::newRow("Cyrillic") << 1 << text(QString::fromUtf8("Улица Ёлкина")) << QString::fromUtf8("Улица Ёлкина");
    // This loss happens when the text is stored: the codec already turns both characters into '?'
    // before the writer sees them.
    QTest::newRow("loss: outside Windows-1251") << 1 << text(QString::fromUtf8("日本")) << "??";
    QTest::newRow("loss: empty text is no value") << 1 << QByteArray() << "<none>";
    QTest::newRow("int16 -1") << 4 << num(qint16(-1)) << "-1";
    QTest::newRow("int32 max") << 3 << num(qint32(2147483647)) << "2147483647";
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, and the minus is applied
    // only after the literal.
    QTest::newRow("int32 min") << 3 << num(qint32(-2147483647 - 1)) << "-2147483648";
    QTest::newRow("double") << 12 << num(2.75) << "2.75";
    QTest::newRow("loss: double past 10 digits") << 12 << num(1.0 / 3) << "0.3333333333";
    // Two int64 values stand one after the other in sixteen bytes. A MID column has room for one,
    // so 7 is dropped.
    QTest::newRow("loss: int64 list keeps its first") << 13 << (num(qint64(-9000000000000000000LL)) + num(qint64(7)))
                                                       << "-9000000000000000000";
    QTest::newRow("bool") << 14 << QByteArray(1, 1) << "true";
}

// Writes two objects, one with values and one without, and reads them back with the general
// reader. The tested value sits in the first of two template fields, so a badly quoted text would
// also damage the second field, whose value must still be 5.
void TestMapformatsFiles::mifRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    auto* t = new MTemplate;
    t->number = 7;
    const char* types[] = {"text", "integer"};
    for (int i = 0; i < 2; ++i) {
        auto* f = new MTemplateField;
        f->fieldNo = quint16(i + 1);
        // The first name is Cyrillic and holds a blank, so it also checks how the column line
        // carries names.
        f->name = i ? QStringLiteral("Second") : QString::fromUtf8("Имя поля");
        f->typeText = QString::fromLatin1(types[i]);
        t->addField(f);
    }
    MGraphObjects gos;
    gos.tmplt = t;
    MGraphObject* o = obj(2, {376859812, 557512345, 376869812, 557512345, 376869812, 557522345});
    // Lives on the stack and is only lent to the object, which is why o->sem is set back to null
    // after writing. It is destroyed before gos, and the object would otherwise be left with a
    // pointer to a dead value.
    MSemObject so;
    so.Sem_Id = 99;
    so.addSem(1, quint8(type), value);
    so.addSem(2, 3, QByteArray::fromHex("05000000"));
    o->sem = &so;
    gos.append(o);
    MGraphObject* bare = obj(7, {10, 20});
    gos.append(bare);
    QFile mif(dir.filePath("a.mif")), mid(dir.filePath("a.mid"));
    QVERIFY(mif.open(QIODevice::WriteOnly) && mid.open(QIODevice::WriteOnly));
    QVERIFY(gos.write_as_mifs(&mif, &mid, t, nullptr));
    o->sem = nullptr;
    mif.close();
    mid.close();
    QVERIFY(mif.open(QIODevice::ReadOnly) && mid.open(QIODevice::ReadOnly));
    // The second row belongs to the object without values: its quoted id, then three empty quoted
    // fields for Sem_Id and the two template fields. The row is still written, because rows and
    // objects are matched by position alone.
    QCOMPARE(QString::fromLatin1(mid.readAll()).section('\n', 1, 1), QStringLiteral("\"%1\",\"\",\"\",\"\"").arg(bare->Graph_Id));
    // readAll left the file at its end, so it is put back to the start before the reader gets it.
    mid.seek(0);
    std::unique_ptr<MGraphObjects> back(read_gobjs_from_unspecified_mifs(&mif, &mid, false, nullptr, 1.0));
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    QVERIFY(back->tmplt);
    QCOMPARE(back->tmplt->fields->size(), 5); // Graph_Id, Sem_Id, two fields, the link field
    QCOMPARE(back->tmplt->fields->at(2)->name, QString::fromUtf8("Имя поля"));
    MSemObject* r = back->list->at(0)->sem;
    QVERIFY(r);
    // The writer puts Graph_Id and Sem_Id in front of the template's own fields, and the reader
    // numbers the columns from 1. So fields 1 and 2 of the template come back as 3 and 4.
    QCOMPARE(s1251(r->FindSemByNum(1)), QString::number(o->Graph_Id));
    QCOMPARE(s1251(r->FindSemByNum(2)), QStringLiteral("99"));
    QCOMPARE(s1251(r->FindSemByNum(3)), expected);
    QCOMPARE(s1251(r->FindSemByNum(4)), QStringLiteral("5"));
    // The object without a semantic object: its quoted id, an empty Sem_Id, empty fields.
    MSemObject* r2 = back->list->at(1)->sem;
    QVERIFY(r2);
    QCOMPARE(s1251(r2->FindSemByNum(1)), QString::number(bare->Graph_Id));
    QVERIFY(!r2->FindSemByNum(2));
}

// Coordinates must come back unit for unit, whatever their size or sign. The objects are chosen so
// that each kind is either kept, folded into a similar kind or turned into an empty object.
void TestMapformatsFiles::mifGeometryRoundTrip()
{
    QTemporaryDir dir;
    auto* t = new MTemplate;
    MGraphObjects gos;
    gos.tmplt = t;
    gos.append(obj(2, {1799999999, 899999999, -1800000000, -900000000, 1800000000, 900000000})); // the edges
    // Seven points split into a ring of three and a ring of four. The part sizes must return as
    // well as the points, since the points alone do not tell where a ring ends.
    gos.append(obj(2, {1, 1, 2, 2, 3, 1, 10, 10, 20, 10, 20, 20, 10, 20}, {3, 4}));         // two rings
    gos.append(obj(4, {372910243, 557512345, 372910244, -1}));                                 // seven decimals
    gos.append(obj(15, {0, 0, 5, 5, 6, 6, 9, 9, 8, 8}, {2, 3}));                               // multi-part line
    gos.append(obj(1, {100, 200, 300, 400}));
    gos.append(obj(3, {-123, 456}));
    MGraphObject* txt = obj(12, {376859812, 557512345, 376869812, 557512345});
    setText(txt, cp1251()->fromUnicode(QString::fromUtf8("Площадь \"Красная\"")));
    gos.append(txt);
    gos.append(obj(12, {1, 2, 3, 4})); // no stored text
    gos.append(obj(5, {1, 2}));        // a kind MIF lacks
    gos.append(obj(12, {1, 2}));       // a text of one point
    QFile mif(dir.filePath("g.mif")), mid(dir.filePath("g.mid"));
    QVERIFY(mif.open(QIODevice::WriteOnly) && mid.open(QIODevice::WriteOnly));
    QVERIFY(gos.write_as_mifs(&mif, &mid, t, nullptr));
    mif.close();
    mid.close();
    QVERIFY(mif.open(QIODevice::ReadOnly) && mid.open(QIODevice::ReadOnly));
    std::unique_ptr<MGraphObjects> back(read_gobjs_from_unspecified_mifs(&mif, &mid, false, nullptr, 1.0));
    QVERIFY(back);
    // The count must match even though two objects cannot be expressed: they come back empty
    // instead of vanishing. That keeps the lists in step, so the loop below can pair them by
    // index.
    QCOMPARE(back->count(), gos.count());
    // Types the format keeps, and those it folds: 1 and 15 read back as 4, 3 as 7; type 5 and a
    // one-point text become empty objects (tag -1).
    const QVector<int> types = {2, 2, 4, 4, 4, 7, 12, 12, 0, 0};
    for (int i = 0; i < gos.count(); ++i) {
        MGraphObject* a = gos.list->at(i);
        MGraphObject* b = back->list->at(i);
        QCOMPARE(int(b->type), types[i]);
        if (types[i] == 0) {
            QCOMPARE(b->tag, -1);
            QCOMPARE(int(b->pointCount), 0);
            continue;
        }
        QCOMPARE(b->pointCount, a->pointCount);
        // points is a flat array of x and y in turn, so there are two numbers for each point.
        for (int k = 0; k < 2 * a->pointCount; ++k)
            QCOMPARE(b->points[k], a->points[k]);
        QCOMPARE(b->partSizes(), a->partSizes());
    }
    QString text;
    QVERIFY(back->list->at(6)->get_text(&text));
    QCOMPARE(text, QString::fromUtf8("Площадь \"Красная\""));
    QVERIFY(back->list->at(7)->get_text(&text));
    QCOMPARE(text, QStringLiteral("No Text")); // loss: a text without its text
    // The header and the clause forms of the dialect.
    mif.seek(0);
    const QString all = QString::fromLatin1(mif.readAll());
    // The template has no fields of its own, so the two columns are only the identifiers that the
    // writer adds.
    QVERIFY(all.startsWith("Version 300\n\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 104\nColumns 2\n"
                           "Graph_Id Decimal(20,0)\nSem_Id Decimal(20,0)\nData\n\n"));
    QVERIFY(all.contains("Region 1\n  3\n179.9999999 89.9999999\n-180.0000000 -90.0000000\n"));
    QVERIFY(all.contains("Region 2\n  3\n"));
    QVERIFY(all.contains("Pline Multiple 2\n  2\n"));
    QVERIFY(all.contains("Point -0.0000123 0.0000456\n"));
}

// Each row gives the raw bytes of both files and one summary per object expected. The last part of
// a summary is the text from the object's MID row, so a row taken too often or too seldom shows up
// as a wrong name on the objects after it.
void TestMapformatsFiles::mifReaderFaults_data()
{
    QTest::addColumn<QByteArray>("mif");
    QTest::addColumn<QByteArray>("mid");
    QTest::addColumn<QStringList>("expected"); // per object: "<type>:<points>:<field 1 text>"
    const QByteArray head = "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nColumns 1\n  Name Char(10)\nData\n";
    QTest::newRow("indented clause and style lines")
        << head + "  Region 1\n  2\n1 2\n3 4\n    Pen (1,2,0)\n  POINT 5 6\n    Symbol (35,0,10)\n" << QByteArray("\"a\"\n\"b\"\n")
        << QStringList{"2:2:a", "7:1:b"};
    // Arc, Multipoint and Collection give no object but each uses up one MID row, so the point
    // gets the fourth. The Region and Pline inside the Collection are its parts and must use no
    // rows of their own.
    QTest::newRow("unbuilt clauses take their row")
        << head + "Arc 1 2 3 4\n  0 90\nMultipoint 2\n1 1\n2 2\nCollection 2\nRegion 1\n 1\n0 0\nPline 2\n1 1\n2 2\nPoint 7 8\n"
        << QByteArray("\"arc\"\n\"mp\"\n\"coll\"\n\"pt\"\n") << QStringList{"7:1:pt"};
    // Five pairs are promised and the file ends after two. The line is dropped whole instead of
    // being kept with two points.
    QTest::newRow("count past the end skips object and row")
        << head + "Point 1 1\nPline 5\n1 1\n2 2\n" << QByteArray("\"first\"\n\"second\"\n") << QStringList{"7:1:first"};
    // A count past the clause's lines ends at the next keyword: the bad object and its own row go.
    QTest::newRow("points past 16 bits skipped, next object kept")
        << head + "Pline 70000\nPoint 3 3\n" << QByteArray("\"x\"\n\"y\"\n") << QStringList{"7:1:y"};
    // "Region 1" is the line that shows the Pline to be short, and it must then be read again as
    // the start of an object. If it were swallowed, the region would be lost and every later
    // object would carry its neighbour's row.
    QTest::newRow("short count mid-file keeps later pairs")
        << head + "Point 1 1\nPline 5\n1 1\n2 2\nRegion 1\n 2\n3 3\n4 4\n  Pen (1,2,0)\nPoint 5 5\nLine 1 1 2 2\nPoint 6 6\n"
        << QByteArray("\"first\"\n\"short\"\n\"region\"\n\"p5\"\n\"line\"\n\"p6\"\n")
        << QStringList{"7:1:first", "2:2:region", "7:1:p5", "4:2:line", "7:1:p6"};
    // Two rings are promised and one is given, so "Point 3 3" stands where the size of the second
    // ring should be. The region is dropped with its row "r", and the point is read as usual.
    QTest::newRow("short section count ends at the next keyword")
        << head + "Region 2\n 2\n1 1\n2 2\nPoint 3 3\nPoint 4 4\n" << QByteArray("\"r\"\n\"p3\"\n\"p4\"\n")
        << QStringList{"7:1:p3", "7:1:p4"};
    QTest::newRow("short multipoint ends at the next keyword")
        << head + "Multipoint 3\n1 1\n2 2\nPoint 9 9\nPoint 8 8\n" << QByteArray("\"mp\"\n\"p9\"\n\"p8\"\n")
        << QStringList{"7:1:p9", "7:1:p8"};
    QTest::newRow("collection past its parts ends at the next object")
        << head + "Collection 3\nRegion 1\n 1\n0 0\nPoint 4 4\nPoint 5 5\n" << QByteArray("\"c\"\n\"p4\"\n\"p5\"\n")
        << QStringList{"7:1:p4", "7:1:p5"};
    // The count is far beyond what the few bytes left can hold, so it must not decide how many
    // lines are passed over or how much memory is taken.
    QTest::newRow("multipoint count past the bytes left")
        << head + "Multipoint 1073741825\n1 1\nPoint 2 2\n" << QByteArray("\"mp\"\n\"p\"\n") << QStringList{"7:1:p"};
    QTest::newRow("planar text without angle ends at the next keyword")
        << QByteArray("Columns 1\nName Char(5)\nCoordSys NonEarth Units \"m\"\nData\nText\n\"a\"\n1 2 3 4\nPoint 5 5\n")
        << QByteArray("t\np\n") << QStringList{"12:2:t", "7:1:p"};
    // 300 degrees scale to 3000000000, which is more than 2147483647. The object is dropped with
    // its row, so the next point still gets "good".
    QTest::newRow("coordinate out of range skipped")
        << head + "Point 300 1\nPoint 1 1\n" << QByteArray("\"bad\"\n\"good\"\n") << QStringList{"7:1:good"};
    QTest::newRow("PLINE and TEXT are built")
        << head + "Pline\n2\n1 1\n2 2\nText\n  \"Hi, \"\"you\"\"\"\n  1 2 3 4\n" << QByteArray("\"l\"\n\"t\"\n")
        << QStringList{"4:2:l", "12:2:t"};
    // "DATA 1" does not open the data section, so the point after it is never reached as an
    // object.
    QTest::newRow("DATA needs the whole line") << QByteArray("Columns 0\nDATA 1\nPoint 1 1\n") << QByteArray() << QStringList{};
    // No Delimiter line is given, so the comma is ordinary text: the first field is "x,y" and the
    // second "z".
    QTest::newRow("tab is the default delimiter")
        << QByteArray("Columns 2\n A Char(1)\n B Char(1)\nData\nPoint 1 1\n") << QByteArray("x,y\tz\n") << QStringList{"7:1:x,y"};
    QTest::newRow("charset picks the codec")
        << QByteArray("Charset \"UTF-8\"\nColumns 1\nName Char(9)\nData\nPoint 1 1\n") << QByteArray("\"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0\"\n")
        << QStringList{QString::fromUtf8("7:1:Ёлка")};
    // Neither line starts an object: "Region" is not the first word of its line, and "Textual"
    // only begins like a keyword. Both also leave the MID rows alone, so the point gets the first
    // one.
    QTest::newRow("keywords are the first word") << head + "Pen (1,2,0) Region\nTextual 1\nPoint 1 1\n" << QByteArray("\"p\"\n")
                                                  << QStringList{"7:1:p"};
    QTest::newRow("empty object keeps its row") << head + "NONE\nPoint 1 1\n" << QByteArray("\"n\"\n\"p\"\n")
                                                << QStringList{"0:0:n", "7:1:p"};
    // Running out of rows does not end the reading. The second point is kept, only without a
    // value.
    QTest::newRow("more objects than rows") << head + "Point 1 1\nPoint 2 2\n" << QByteArray("\"only\"\n")
                                            << QStringList{"7:1:only", "7:1:<none>"};
}

void TestMapformatsFiles::mifReaderFaults()
{
    QFETCH(QByteArray, mif);
    QFETCH(QByteArray, mid);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    auto fmif = fileWith(dir, "f.mif", mif);
    auto fmid = fileWith(dir, "f.mid", mid);
    std::unique_ptr<MGraphObjects> back(read_gobjs_from_unspecified_mifs(fmif.get(), fmid.get(), false, nullptr, 1.0));
    // Each object is folded into one string so that a failure shows type, point count and row
    // together. A null result counts as an empty list.
    QStringList got;
    if (back && back->list)
        for (MGraphObject* o : *back->list)
            got << QStringLiteral("%1:%2:%3").arg(o->type).arg(o->pointCount).arg(o->sem ? s1251(o->sem->FindSemByNum(1)) : "<none>");
    QCOMPARE(got, expected);
}

// The log names the first skipped object's last line and MID row, not only a count.
void TestMapformatsFiles::mifSkippedObjectLogged()
{
    QTemporaryDir dir;
    // Lines 1-6 the header, 7 "Point 1 1", 8-10 the short "Pline 5", 11 "Region 1" read again.
    auto fmif = fileWith(dir, "s.mif",
                         "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nColumns 1\n  Name Char(10)\nData\n"
                         "Point 1 1\nPline 5\n1 1\n2 2\nRegion 1\n 2\n3 3\n4 4\n");
    auto fmid = fileWith(dir, "s.mid", "\"a\"\n\"b\"\n\"c\"\n");
    std::unique_ptr<MGraphObjects> back(read_gobjs_from_unspecified_mifs(fmif.get(), fmid.get(), false, nullptr, 1.0));
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    QFile log(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The message must hold the full path of this test's file. Other tests write to the same log,
    // and the path in a fresh temporary directory cannot be theirs.
    QVERIFY2(text.contains(QStringLiteral("1 object(s) of %1 skipped with their MID rows (the first ending at line 10, MID row 2)")
                               .arg(fmif->fileName())),
             qPrintable(text));
}

// Covers plane coordinates, kept in hundredths, and the placing of texts. It also passes null for
// the MID file: the objects are then read without values.
void TestMapformatsFiles::planarAndTexts()
{
    QTemporaryDir dir;
    auto fmif = fileWith(dir, "p.mif",
                         "CoordSys NonEarth Units \"m\"\nData\nLine 37.5 55.75 37.625 55.875\nRect 1 2 3 4\nText\n\"T\"\n0 0 10 2\n"
                         "Font (\"Arial\",0,0,0)\n\nText\n\"U\"\n0 0 10 2\n Font (\"Arial\",0,0,0)\n Angle 90\n");
    std::unique_ptr<MGraphObjects> back(read_gobjs_from_unspecified_mifs(fmif.get(), nullptr, false, nullptr, 1.0));
    QVERIFY(back);
    QCOMPARE(back->count(), 4);
    MGraphObject* line = back->list->at(0);
    // 37.625 scales to 3762.5 and 55.875 to 5587.5. Both halves are cut, not rounded.
    QCOMPARE(QVector<int>(line->points, line->points + 4), (QVector<int>{3750, 5575, 3762, 5587}));
    QVERIFY(!back->tmplt); // no COLUMNS line, no template
    MGraphObject* t0 = back->list->at(2);
    // A text is kept as two points. Without an Angle line both have the same y and lie 800 units
    // apart; with Angle 90 the second text runs the same 800 units along y, with x differing by a
    // single unit.
    QCOMPARE(QVector<int>(t0->points, t0->points + 4), (QVector<int>{0, 300, 800, 300}));
    MGraphObject* t1 = back->list->at(3);
    QCOMPARE(QVector<int>(t1->points, t1->points + 4), (QVector<int>{-100, 200, -99, 1000}));
    // Scale argument: RECT 1 2 3 4 with k = 2.
    fmif = fileWith(dir, "r.mif", "CoordSys NonEarth\nData\nRect 1 2 3 4\n");
    // reset deletes the previous list, so line, t0 and t1 must not be used from here on.
    back.reset(read_gobjs_from_unspecified_mifs(fmif.get(), nullptr, false, nullptr, 2.0));
    QVERIFY(back);
    MGraphObject* r = back->list->at(0);
    // Each number is multiplied by 100 and then by the scale 2, so the corner 1 2 becomes 200 400.
    // The corners go from the low one up along y, across, and back down.
    QCOMPARE(QVector<int>(r->points, r->points + 8), (QVector<int>{200, 400, 200, 800, 600, 800, 600, 400}));
    // Inline text form: the rectangle on the text line.
    fmif = fileWith(dir, "i.mif", "Data\nText\n  \"Hello\" 1 2 3 4\n");
    back.reset(read_gobjs_from_unspecified_mifs(fmif.get(), nullptr, true, nullptr, 1.0));
    QVERIFY(back);
    QString s;
    QVERIFY(back->list->at(0)->get_text(&s));
    QCOMPARE(s, QStringLiteral("Hello"));
    // Index 2 is the x of the second point, the 3 of the rectangle. With no CoordSys line here it
    // is scaled as degrees: 3 times 10000000.
    QCOMPARE(back->list->at(0)->points[2], 30000000);
}

// The minimal reader knows far less than the general one. It builds a PLINE in capitals with its
// count on the next line and passes over "Pline 2", so one object comes out of two clauses.
void TestMapformatsFiles::legacyReader()
{
    QTemporaryDir dir;
    auto crlf = fileWith(dir, "l.mif", "Version 300\r\nCOORDSYS NONEARTH\r\nData\r\nPLINE\r\n  3\r\n37.6 55.7\r\n37.8 55.9\r\n38.1 56.0\r\n"
                                       "Pline 2\r\n1 1\r\n2 2\r\n");
    MMapInfo mi;
    // Set to true beforehand so that the COORDSYS NONEARTH line has something to change.
    mi.earth = true;
    QCOMPARE(mi.readFiles(crlf.get(), nullptr), 1);
    QVERIFY(!mi.earth);
    QVERIFY(mi.objs);
    QCOMPARE(mi.objs->size(), 1);
    MGraphObject* o = mi.objs->at(0)->gos->at(0);
    // This reader keeps whole units only: 37.6 and 37.8 both become 37, and 55.9 becomes 55.
    QCOMPARE(QVector<int>(o->points, o->points + 6), (QVector<int>{37, 55, 37, 55, 38, 56}));
    auto lf = fileWith(dir, "n.mif", "Data\nPLINE\n 1\n1 1\n");
    MMapInfo m2;
    // The file from the first reading serves as the second file here. It must stand at position 0
    // when the call returns.
    m2.readFiles(lf.get(), crlf.get());
    QVERIFY(!m2.objs); // LF-only lines keep their line end and match no keyword
    QCOMPARE(crlf->pos(), qint64(0));
    mi.delete_objs();
    QVERIFY(!mi.objs);
}

// In every row the folder keeps its closing slash, so folder and file name put together give back
// the path. The stem is the whole path without its last extension, not just the file name.
void TestMapformatsFiles::pathHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stem");
    QTest::newRow("full") << "/data/maps/town.txt" << "/data/maps/" << "town.txt" << "/data/maps/town";
    QTest::newRow("bare") << "town.txt" << "" << "town.txt" << "town";
    QTest::newRow("folder") << "/data/maps/" << "/data/maps/" << "" << "/data/maps/";
    QTest::newRow("two dots") << "archive.tar.gz" << "" << "archive.tar.gz" << "archive.tar";
    // The only dot is the first character, so the whole name counts as the extension and the stem
    // is empty.
    QTest::newRow("hidden") << ".profile" << "" << ".profile" << "";
    // The dot belongs to the folder, not to the file name, and must not be taken for the start of
    // an extension.
    QTest::newRow("dot in folder only") << "dir.old/readme" << "dir.old/" << "readme" << "dir.old/readme";
    // Only the forward slash separates folders, so a path with backslashes is one long file name,
    // on any platform.
    QTest::newRow("backslashes") << "C:\\maps\\town.txt" << "" << "C:\\maps\\town.txt" << "C:\\maps\\town";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TestMapformatsFiles::pathHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QFETCH(QString, file);
    QFETCH(QString, stem);
    QCOMPARE(get_dir_name(path), dir);
    QCOMPARE(get_file_name(path), file);
    QCOMPARE(get_file_name_without_extension(path), stem);
}

// A list written by write_unspecified_sobjs_as_vsf and read by read_unspecified_vsf. Each loss
// the format forces is its own row.
void TestMapformatsFiles::vsfRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("list");
    // value goes in as stored bytes and is compared as stored bytes, since this format also keeps
    // the type. type and list set the field's declaration; list need not agree with the number of
    // values given.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected"); // bytes read back; "none" for no value
    auto text = [](const QString& s) { return cp1251()->fromUnicode(s); };
    auto num = [](auto v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
    QTest::newRow("text") << 1 << false << text("plain") << text("plain");
    // This text and the next look like lines of the file's own structure. They must come back as
    // values and not start an object or an entry.
    QTest::newRow("text like structure") << 1 << false << text("SemObject 77") << text("SemObject 77");
    QTest::newRow("text like an entry") << 1 << false << text("3.) 5") << text("3.) 5");
    QTest::newRow("quotes and commas") << 1 << false << text("\",a'b\"") << text("\",a b\""); // apostrophe: blank
    QTest::newRow("tab") << 1 << false << text("a\tb") << text("a\tb");
    // Without the blanks "SemObject 5" would stand at the start of a line, where the reader takes
    // it for the start of a new object.
    QTest::newRow("loss: CR LF") << 1 << false << text("a\r\nSemObject 5") << text("a  SemObject 5");
    QTest::newRow("Cyrillic") << 1 << false << text(QString::fromUtf8("Ёжик")) << text(QString::fromUtf8("Ёжик"));
    // Unlike in MIF/MID, an empty text stays a value: it is found on reading and has no bytes.
    QTest::newRow("empty text") << 1 << false << QByteArray() << QByteArray();
    QTest::newRow("int16 -1 single") << 4 << false << num(qint16(-1)) << num(qint16(-1));
    QTest::newRow("int16 list extremes") << 4 << true << (num(qint16(-32768)) + num(qint16(32767)) + num(qint16(-1)))
                                         << (num(qint16(-32768)) + num(qint16(32767)) + num(qint16(-1)));
    // Three numbers under a field whose list flag is off: for this type all of them are kept all
    // the same.
    QTest::newRow("int32 list") << 3 << false << (num(qint32(-2147483647 - 1)) + num(qint32(0)) + num(qint32(2147483647)))
                                << (num(qint32(-2147483647 - 1)) + num(qint32(0)) + num(qint32(2147483647)));
    QTest::newRow("int32 empty list") << 3 << false << QByteArray() << QByteArray();
    QTest::newRow("int64 single") << 13 << false << num(qint64(-9223372036854775807LL - 1)) << num(qint64(-9223372036854775807LL - 1));
    QTest::newRow("int64 list") << 13 << true << (num(qint64(1)) + num(qint64(9223372036854775807LL)) + num(qint64(-3)))
                                << (num(qint64(1)) + num(qint64(9223372036854775807LL)) + num(qint64(-3)));
    QTest::newRow("loss: double is not written") << 12 << false << num(2.5) << QByteArray("none");
    QTest::newRow("loss: bool is not written") << 14 << false << QByteArray(1, 1) << QByteArray("none");
}

// The tested value is followed by a second entry and then by a second object. Both must arrive
// whole, which shows that the value took neither too few nor too many lines of the file.
void TestMapformatsFiles::vsfRoundTrip()
{
    QFETCH(int, type);
    QFETCH(bool, list);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    MSemObjs sos;
    sos.tmplt = new MTemplate;
    sos.tmplt->number = 12;
    auto* f = new MTemplateField;
    f->fieldNo = 3;
    // A field line holds number, name and type parted by blanks, so a name with blanks in it can
    // only be read by taking the type from the end of the line.
    f->name = QString::fromUtf8("Поле с пробелами");
    f->valueType = quint8(type);
    f->listFlag = list ? 1 : 0;
    sos.tmplt->addField(f);
    auto* other = new MTemplateField;
    other->fieldNo = 4;
    other->name = QStringLiteral("Tail");
    other->valueType = 1;
    sos.tmplt->addField(other);
    auto* so = new MSemObject;
    so->Sem_Id = -77;
    so->addSem(3, quint8(type), value);
    so->addSem(4, 1, "after");
    sos.append(so);
    auto* second = new MSemObject;
    second->Sem_Id = 78;
    second->addSem(4, 1, "second");
    sos.append(second);
    QFile vsf(dir.filePath("o.vsf"));
    QVERIFY(vsf.open(QIODevice::WriteOnly));
    QVERIFY(write_unspecified_sobjs_as_vsf(&sos, &vsf, nullptr));
    vsf.close();
    QVERIFY(vsf.open(QIODevice::ReadOnly));
    std::unique_ptr<MSemObjs> back(read_unspecified_vsf(&vsf, nullptr));
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    QCOMPARE(int(back->tmplt->number), 12);
    QCOMPARE(back->tmplt->fields->at(0)->name, QString::fromUtf8("Поле с пробелами"));
    MSemObject* b = back->list->at(0);
    QCOMPARE(b->Sem_Id, qint64(-77));
    MSem* v = b->FindSemByNum(3);
    // The word "none" marks a value that must be missing. No row uses it as a real text.
    if (expected == "none") {
        QVERIFY(!v);
    } else {
        QVERIFY(v);
        QCOMPARE(int(v->type), type);
        QCOMPARE(v->data, expected);
    }
    QCOMPARE(b->FindSemByNum(4)->data, QByteArray("after"));
    QCOMPARE(back->list->at(1)->FindSemByNum(4)->data, QByteArray("second"));
}

void TestMapformatsFiles::vsfReaderFaults()
{
    QTemporaryDir dir;
    // Four fields are declared with the numbers 1, 2, 5 and 6, so the number in an entry is the
    // field's own number and not its place in the list.
    const QByteArray head = cp1251()->fromUnicode(QString::fromUtf8("Дата создания : x\nНОМЕР ШАБЛОНА : 9\nКоличество полей : 4\n"
                                                                      "1 Имя 1\n2 Числа 3\n5 Номер карты 3\n6 Графические ссылки 13\n"
                                                                      "Объекты\n"));
    // A count larger than its lines stops at the next structure line; that line still counts.
    // An object of Sem_Id 0 and its entries are dropped; an unknown field's lines are skipped;
    // an old single-form number (no value lines) is that number.
    auto f = fileWith(dir, "f.vsf", head + "SemObject 1\n2.) 5\n10\n20\nSemObject 2\n1.) b\n2.) 2\n7\n8\n9\n"
                                           "SemObject 0\n1.) lost\nSemObject 3\n8.) 2\n1\n2\n2.) 42\n5.) 2\n11\n12\n6.) 2\n100\n100\n"
                                           "noise line\n");
    std::unique_ptr<MSemObjs> r(read_unspecified_vsf(f.get(), nullptr));
    QVERIFY(r);
    QCOMPARE(r->count(), 3);
    // Reads the bytes as a row of 32-bit numbers. A null value gives an empty list, so a missing
    // entry fails the comparison instead of crashing the test.
    auto ints = [](MSem* s) {
        QList<int> v;
        for (int i = 0; s && i < s->data.size() / 4; ++i)
            v << reinterpret_cast<const qint32*>(s->data.constData())[i];
        return v;
    };
    QCOMPARE(ints(r->list->at(0)->FindSemByNum(2)), (QList<int>{10, 20}));
    QCOMPARE(r->list->at(1)->FindSemByNum(1)->data, QByteArray("b"));
    // The entry promises two numbers and three lines follow. The 9 belongs to nothing and is
    // passed over.
    QCOMPARE(ints(r->list->at(1)->FindSemByNum(2)), (QList<int>{7, 8}));
    MSemObject* third = r->list->at(2);
    QCOMPARE(third->Sem_Id, qint64(3));
    QVERIFY(!third->FindSemByNum(8));
    QCOMPARE(ints(third->FindSemByNum(2)), (QList<int>{42}));
    // The entry for field 5 lists 11 and 12, and the last one becomes the object's map.
    QCOMPARE(third->map, 12);
    // The links of field 6 are kept under the Sem_Id, and a repeated 100 is kept twice.
    QCOMPARE(r->semGraph->values(3), (QList<qint64>{100, 100}));
    QVERIFY(!read_unspecified_vsf(nullptr, nullptr));
    // A sound header without a single object also gives null, so a caller cannot tell it from a
    // missing file by the result.
    auto empty = fileWith(dir, "e.vsf", head);
    QVERIFY(!read_unspecified_vsf(empty.get(), nullptr));
}

// Objects written to a VGF file with their OSM link file and read back.
void TestMapformatsFiles::vgfRoundTrip()
{
    QTemporaryDir dir;
    MGraphObjects gos;
    // Fills in what the writer needs of each object and hands the object back, so that colours,
    // text or links can be added after it is in the list. The scale 3 matches the one given to the
    // writer below.
    auto add = [&](MGraphObject* o, quint16 layer, int map) {
        o->layer = layer;
        o->map = map;
        o->scale = 3;
        gos.append(o);
        return o;
    };
    add(obj(2, {1800000000, 900000000, -1800000000, -900000000, 372910243, 557512345}), 10, 1);
    add(obj(2, {1, 1, 2, 2, 3, 1, 10, 10, 20, 10, 20, 20, 10, 20}, {3, 4}), 10, -2);
    // The coordinates are the ends of the 32-bit range, far past any real longitude, and must
    // still come back exactly.
    MGraphObject* line = add(obj(15, {-2147483647 - 1, 1, 2147483647, -1}), 20, 1);
    line->set_pen_color(-16776961);
    // 200 does not fit a signed byte. Taken as one it would come back as -56.
    line->set_pen_preset_color_index(200);
    add(obj(4, {0, 0, 5, 5, 6, 6, 9, 9, 8, 8}, {2, 3}), 20, 1);
    MGraphObject* point = add(obj(3, {-123, 456}), 40, 7);
    point->set_brush_color(0x11223344);
    point->set_brush_preset_color_index(5);
    MGraphObject* text = add(obj(12, {376859812, 557512345, 376869812, 557512345}), 50, 1);
    setText(text, cp1251()->fromUnicode(QString::fromUtf8("Дом\r\n№ 5")));
    text->osmKind = 'w';
    text->osmId = -12;
    text->osmTime = QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5));
    MGraphObject* dup = add(obj(7, {1, 2}), 40, 7);
    // Both objects are written even so. The writer only counts the repeated id and lists it in the
    // header, as checked below.
    dup->Graph_Id = point->Graph_Id; // a duplicate id
    QFile vgf(dir.filePath("g.vgf")), links(dir.filePath("g.osm.txt"));
    QVERIFY(vgf.open(QIODevice::WriteOnly) && links.open(QIODevice::WriteOnly));
    QCOMPARE(gos.write_as_velt_graph_mediator_file(&vgf, nullptr, 3), 1);
    QVERIFY(gos.write_osm_links_to_file(&links));
    vgf.close();
    links.close();
    QVERIFY(vgf.open(QIODevice::ReadOnly) && links.open(QIODevice::ReadOnly));
    const QString all = cp1251()->toUnicode(vgf.readAll());
    QVERIFY(all.contains(QString::fromUtf8("Масштаб : 3\nDuplicates quantity 1\n") + QString::number(point->Graph_Id) + "\n"));
    QVERIFY(all.contains("Pline Multiple 2\n"));
    QVERIFY(all.contains(QString::fromUtf8("Дом  № 5\n"))); // line break as blanks
    // Only the object with a link gets a line: its Graph_Id, the kind, the foreign id and the
    // time. The clock time is written as it stands, without a shift from the machine's time zone.
    QCOMPARE(QString::fromLatin1(links.readAll()), QString::number(text->Graph_Id) + "\tw\t-12\t2013-01-02T03:04:05Z\n");
    // Both files were just read to their ends and are not put back, so this works only because the
    // reader goes to the start itself.
    std::unique_ptr<MGraphObjects> back(read_vgf(&vgf, &links, nullptr));
    QCOMPARE(back->count(), gos.count());
    const QVector<int> types = {2, 2, 4, 4, 7, 12, 7}; // 15 reads back as 4, 3 as 7
    for (int i = 0; i < gos.count(); ++i) {
        MGraphObject* a = gos.list->at(i);
        MGraphObject* b = back->list->at(i);
        QCOMPARE(int(b->type), types[i]);
        QCOMPARE(b->Graph_Id, a->Graph_Id);
        QCOMPARE(b->layer, a->layer);
        QCOMPARE(b->map, a->map);
        QCOMPARE(int(b->scale), 3);
        QCOMPARE(b->pointCount, a->pointCount);
        for (int k = 0; k < 2 * a->pointCount; ++k)
            QCOMPARE(b->points[k], a->points[k]);
        QCOMPARE(b->partSizes(), a->partSizes());
        QCOMPARE(b->there_is_brush_color(), a->there_is_brush_color());
        QCOMPARE(b->there_is_pen_color(), a->there_is_pen_color());
        // A colour is read only where it is present; the check above has already made sure that
        // both sides agree on that.
        if (a->there_is_brush_color())
            QCOMPARE(b->read_brush_color(), a->read_brush_color());
        if (a->there_is_pen_color())
            QCOMPARE(b->read_pen_color(), a->read_pen_color());
        QCOMPARE(b->there_is_preset_brush_color_index(), a->there_is_preset_brush_color_index());
        QCOMPARE(b->there_is_preset_pen_color_index(), a->there_is_preset_pen_color_index());
    }
    QCOMPARE(back->list->at(2)->read_pen_preset_color_index(), 200);
    QCOMPARE(back->list->at(4)->read_brush_preset_color_index(), 5);
    QString t;
    QVERIFY(back->list->at(5)->get_text(&t));
    QCOMPARE(t, QString::fromUtf8("Дом  № 5"));
    QCOMPARE(back->list->at(5)->osmKind, 'w');
    QCOMPARE(back->list->at(5)->osmId, -12);
    QCOMPARE(back->list->at(5)->osmTime, QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5)));
    // An object without a line in the link file has the kind '0', the character and not the
    // number.
    QCOMPARE(back->list->at(0)->osmKind, '0');

    // Appending at a non-zero position writes no header; an empty list at the start only the header.
    MGraphObjects empty;
    // The list is made by hand so that it is empty and not null.
    empty.list = new QList<MGraphObject*>;
    QFile e(dir.filePath("e.vgf"));
    QVERIFY(e.open(QIODevice::WriteOnly));
    QCOMPARE(empty.write_as_velt_graph_mediator_file(&e, nullptr, 1), 1);
    e.close();
    QCOMPARE(e.size() > 0, true);
    QVERIFY(e.open(QIODevice::Append));
    const qint64 before = e.size();
    // The call succeeds and the size stays the same, so blocks can be added to one file without a
    // second header in the middle.
    QCOMPARE(empty.write_as_velt_graph_mediator_file(&e, nullptr, 1), 1);
    e.close();
    QCOMPARE(e.size(), before);
    // A layer catalogue: an object whose layer is not there writes nothing.
    MLayers layers;
    auto* l = new MLayer;
    l->number = 10;
    l->type = 2;
    layers.append(l);
    QFile f2(dir.filePath("f2.vgf"));
    QVERIFY(f2.open(QIODevice::WriteOnly));
    // The objects lie on layers 10, 20, 40 and 50 and the catalogue knows only 10. The regions on
    // layer 10 come first in the list, yet not even they reach the file.
    QCOMPARE(gos.write_as_velt_graph_mediator_file(&f2, &layers, 3), 0);
    f2.close();
    QCOMPARE(f2.size(), qint64(0));
}

void TestMapformatsFiles::vgfReaderFaults()
{
    QTemporaryDir dir;
    const QByteArray text = cp1251()->fromUnicode(QString::fromUtf8("Масштаб : 4\n"));
    // Keywords by the first word, any case; decimal commas; a count past the end drops the
    // record; an empty text adds no object but takes its colour; a colour before any record
    // goes nowhere; link lines without Graph_Id, kind and id are skipped.
    auto f = fileWith(dir, "r.vgf", "ibc:5\n" + text + "rEgIoN 2\n1 100 3\n  1\n0,5 1\n  1\n-0.0000001 2\nPOINT 1e-07 2\n2 200 3\n"
                                    "TwoPointsText 1 1 2 2\n3 300 3\n\nibc:7\nPline 0\n4 400 3\nPline Multiple 0\n5 500 3\n"
                                    "Region 1\n6 600 6\n  70000\nPoint 1 1\n7 700 7\nPline 3\n8 800 8\n1 1\n");
    // Of the four lines the first and the last are used. The last has no time, which is allowed;
    // "bad" is no Graph_Id, and the line with 300 has no kind or id.
    auto l = fileWith(dir, "r.txt", "200\tw\t9\t2020-01-01T00:00:00Z\nbad\tw\t1\n300\n100\tr\t-1\n");
    std::unique_ptr<MGraphObjects> back(read_vgf(f.get(), l.get(), nullptr));
    QStringList got;
    for (MGraphObject* o : *back->list)
        got << QStringLiteral("%1:%2:%3:%4").arg(o->type).arg(o->Graph_Id).arg(o->pointCount).arg(o->scale);
    // The scale 4 comes from the header line, not from the 3 in the records. "Pline 0" stays as an
    // object without points, while "Pline Multiple 0" is dropped. Nothing from the region with
    // 70000 points onward comes through.
    QCOMPARE(got, (QStringList{"2:100:2:4", "7:200:1:4", "4:400:0:4"}));
    MGraphObject* r = back->list->at(0);
    // The two rings of one point each are joined into one array. 0,5 is read with a decimal comma
    // as 5000000 units, and -0.0000001 is exactly one unit below zero.
    QCOMPARE(QVector<int>(r->points, r->points + 4), (QVector<int>{5000000, 10000000, -1, 20000000}));
    // 1e-07 times 10000000 is exactly 1. Computed in doubles it could fall just short and be cut
    // to 0.
    QCOMPARE(back->list->at(1)->points[0], 1);
    QCOMPARE(back->list->at(1)->osmId, 9);
    QCOMPARE(back->list->at(0)->osmKind, 'r');
    QCOMPARE(back->list->at(0)->osmId, -1);
    QVERIFY(!back->list->at(0)->there_is_brush_color());
    // Missing files give an empty list here, not null as read_unspecified_vsf does.
    std::unique_ptr<MGraphObjects> none(read_vgf(nullptr, nullptr, nullptr));
    QVERIFY(none && none->list && none->list->isEmpty());
}

// Supplies main and runs the slots. The moc file is included below because the class with Q_OBJECT
// stands in a source file and not in a header; without it the link lacks the class's meta-object.
QTEST_MAIN(TestMapformatsFiles)
#include "tst_mapformats_files.moc"
