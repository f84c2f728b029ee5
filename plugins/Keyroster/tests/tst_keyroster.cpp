// Keyroster: the answer reader on its own, and the real plug-in in the client host against the
// touch-key stand-in on 127.0.0.N:18001 (N from 60 on).

#include "plugins/Keyroster/keyroster.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/touchkeystandin.h"

#include "common/clientprompter.h"

#include <QAction>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Stands in for the client's message boxes so that no real box blocks a test; it keeps the
// information calls as "title/text", in the order they came.
class RecordingPrompter : public ClientPrompter
{
public:
    QStringList boxes;
    void information(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + QLatin1Char('/') + text;
    }
};

// Row i is derived from i alone, so a test can name the expected content of any row: i = 1 gives
// 1001, "Ключ 1", "owner1" and 2026-01-02. With n = 0 the list is empty.
QList<TouchKeyRow> keys(int n)
{
    QList<TouchKeyRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append({1000 + i, QStringLiteral("Ключ %1").arg(i), QStringLiteral("owner%1").arg(i),
                     QDate(2026, 1, 1).addDays(i)});
    return rows;
}

QString rowText(const KeyrosterRow& r)
{
    // The three texts go in with one arg call, which fills the places in a single pass, so a
    // percent sign inside a name can't be taken for another place. A null date prints as an empty
    // string.
    return QStringLiteral("%1|%2|%3|%4").arg(r.value).arg(r.first, r.second, r.date.toString(Qt::ISODate));
}

// Answers as "<status>:<rows joined by ;>".
QStringList describe(const QList<KeyrosterAnswer>& answers)
{
    QStringList out;
    for (const KeyrosterAnswer& a : answers) {
        QStringList rows;
        for (const KeyrosterRow& r : a.rows)
            rows << rowText(r);
        // An answer without rows still ends in the colon, as in "Closed:", so it stays distinct
        // from no answer at all, which adds no entry.
        out << QString::fromLatin1(a.status) + QLatin1Char(':') + rows.join(QLatin1Char(';'));
    }
    return out;
}

// Builds a length-prefixed field whose stated length need not match the bytes that follow. That is
// what the malformed cases need: 1025 announced with 10 bytes present.
QByteArray rawField(quint32 length, const QByteArray& bytes)
{
    QByteArray b(4, '\0');
    qToBigEndian(length, b.data());
    return b + bytes;
}

} // namespace

class TestKeyroster : public QObject
{
    Q_OBJECT
private slots:
    void requestBytes_data();
    void requestBytes();
    void hostOfSetting_data();
    void hostOfSetting();
    void parse_data();
    void parse();
    void malformedDropsBuffer_data();
    void malformedDropsBuffer();

    void init();
    void cleanup();
    void listArrivesInPieces();
    void updateAndErrorAnswer();
    void serverClosesKeepsList();
    void disconnectEmpties();
    void updateBeforeConnectSendsNothing();
    void connectTwiceOneConnection();
    void refusedConnection();
    void columnHeaders_data();
    void columnHeaders();

private:
    QObject* plugin() const;
    QStandardItemModel* model() const;
    QString statusText() const;
    void writeConnection(const QString& value);
    // A failed QVERIFY returns from this helper only, so the calling test runs on after the
    // failure is recorded. Since the call is made in the same thread, the slot has finished when
    // this returns; network effects still need the event loop.
    void call(const char* slot) { QVERIFY(QMetaObject::invokeMethod(plugin(), slot)); }

    std::unique_ptr<HostFixture> fixture;
    std::unique_ptr<TouchKeyStandIn> standIn;
    // Must outlive the host that may call it: cleanup destroys the fixture first and then takes
    // the recorder out of use.
    RecordingPrompter prompter;
};

void TestKeyroster::requestBytes_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("hex");
    // quint32 length, the bytes, qint32 1: 4 + 3 + 4 = 11 and 4 + 6 + 4 = 14 bytes.
    QTest::newRow("key, 11 bytes") << QByteArray("Key") << QByteArray("000000034b657900000001");
    QTest::newRow("update, 14 bytes") << QByteArray("Update") << QByteArray("00000006557064617465" "00000001");
}

void TestKeyroster::requestBytes()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, hex);
    QCOMPARE(Keyroster::Request(command).toHex(), hex);
}

// The cut is at the first colon, so "a:b:c" gives "a" and a setting without a colon is taken
// whole.
void TestKeyroster::hostOfSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("host");
    QTest::newRow("no colon: whole") << "10.1.2.3" << "10.1.2.3";
    QTest::newRow("port dropped") << "gate.local:8810" << "gate.local";
    QTest::newRow("first colon only") << "a:b:c" << "a";
    QTest::newRow("empty") << "" << "";
}

void TestKeyroster::hostOfSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, host);
    QCOMPARE(Keyroster::HostOf(setting), host);
}

void TestKeyroster::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("piece"); // bytes per read; 0: all at once
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("pending");

    // This answer of two rows is fed in several ways; whatever the split, the parsed result must
    // be the same.
    const QByteArray two = TouchKeyStandIn::OpenAnswer(keys(2));
    const QStringList twoRows = {QStringLiteral("Open:1000|Ключ 0|owner0|2026-01-01;1001|Ключ 1|owner1|2026-01-02")};
    QTest::newRow("whole in one read") << two << 0 << twoRows << 0;
    QTest::newRow("one byte per read") << two << 1 << twoRows << 0;
    QTest::newRow("7 bytes per read") << two << 7 << twoRows << 0;
    QTest::newRow("two answers in one read")
        << two + TouchKeyStandIn::OpenAnswer(keys(1)) << 0
        << (twoRows + QStringList{QStringLiteral("Open:1000|Ключ 0|owner0|2026-01-01")}) << 0;
    // The second answer's first 5 bytes stay for the next read: 4 of the length, 1 of "Open".
    QTest::newRow("surplus kept") << two + TouchKeyStandIn::OpenAnswer(keys(1)).left(5) << 0 << twoRows << 5;
    QTest::newRow("error status") << TouchKeyStandIn::StatusAnswer("Closed") << 0 << QStringList{"Closed:"} << 0;
    // Reads of 3 bytes don't line up with the end of the first answer. "Busy" takes 4 + 4 = 8
    // bytes, so the third read carries its last two bytes and the first byte of the list that
    // follows.
    QTest::newRow("error then list") << TouchKeyStandIn::StatusAnswer("Busy") + two << 3
                                     << (QStringList{"Busy:"} + twoRows) << 0;
    QTest::newRow("count 0") << TouchKeyStandIn::OpenAnswer({}) << 0 << QStringList{"Open:"} << 0;
    QByteArray negative = TouchKeyStandIn::OpenAnswer({});
    // The count follows the status field: 4 bytes of length and 4 of "Open" put it at offset 8. A
    // negative count must give an answer with no rows, not an error.
    qToBigEndian(qint32(-5), negative.data() + 8);
    QTest::newRow("count -5: no rows") << negative << 0 << QStringList{"Open:"} << 0;
    // Count 3 with one row present: nothing shown, the row's bytes stay.
    QByteArray partial = TouchKeyStandIn::OpenAnswer(keys(1));
    qToBigEndian(qint32(3), partial.data() + 8);
    QTest::newRow("count beyond the bytes: waits") << partial << 0 << QStringList() << 0;
    // Null texts and a null date must be accepted and come out empty, which leaves nothing between
    // and after the bars behind the 7.
    QTest::newRow("null texts and date")
        << TouchKeyStandIn::OpenAnswer({{7, QString(), QString(), QDate()}}) << 0 << QStringList{"Open:7|||"} << 0;
}

void TestKeyroster::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, piece);
    QFETCH(QStringList, answers);
    QFETCH(int, pending);
    KeyrosterParser p;
    QList<KeyrosterAnswer> done;
    // A piece of 0 makes the step the whole array, so the loop runs once. The last piece may be
    // shorter than the step, because mid stops at the end of the bytes.
    const int step = piece > 0 ? piece : bytes.size();
    for (int i = 0; i < bytes.size(); i += step)
        QVERIFY(p.feed(bytes.mid(i, step), &done));
    // Both the finished answers and the leftover count are checked: a parser that gave the right
    // rows but swallowed or kept a wrong number of bytes would misread the next answer.
    QCOMPARE(describe(done), answers);
    QCOMPARE(p.pendingBytes(), pending);
}

void TestKeyroster::malformedDropsBuffer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Only 10 of the announced 1025 bytes are there, so the refusal has to come from the length
    // itself and not from waiting for the rest.
    QTest::newRow("status over 1 KiB") << rawField(1025, QByteArray(10, 'x'));
    // The bytes before the bad text are well formed: status "Open", count 1 and key value 1. A
    // text is made of two-byte characters, so a length of 3 can't be right.
    QTest::newRow("text of odd length")
        << rawField(4, "Open") + QByteArray::fromHex("00000001" "00000001") + rawField(3, "abc");
    // The length is 1048576 + 2 = 1048578. It is even, so the limit and not the odd-length rule
    // must refuse it, and again before the announced bytes have arrived.
    QTest::newRow("text over 1 MiB")
        << rawField(4, "Open") + QByteArray::fromHex("00000001" "00000001") + rawField((1 << 20) + 2, "ab");
}

void TestKeyroster::malformedDropsBuffer()
{
    QFETCH(QByteArray, bytes);
    KeyrosterParser p;
    QList<KeyrosterAnswer> done;
    QString error;
    QVERIFY(!p.feed(bytes, &done, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(done.size(), 0);
    QCOMPARE(p.pendingBytes(), 0);
    // The next answer reads from a clean start.
    QVERIFY(p.feed(TouchKeyStandIn::StatusAnswer("Open") + QByteArray(4, '\0'), &done));
    QCOMPARE(describe(done), QStringList{"Open:"});
}

// ---------------------------------------------------------------------------------------------

void TestKeyroster::init()
{
    if (QString(QTest::currentTestFunction()).startsWith(QLatin1String("requestBytes"))
        || QString(QTest::currentTestFunction()).startsWith(QLatin1String("hostOf"))
        || QString(QTest::currentTestFunction()).startsWith(QLatin1String("parse"))
        || QString(QTest::currentTestFunction()).startsWith(QLatin1String("malformed"))
        || QString(QTest::currentTestFunction()).startsWith(QLatin1String("columnHeaders")))
        return;
    ClientPrompter::setActive(&prompter);
    prompter.boxes.clear();
    standIn.reset(new TouchKeyStandIn);
    QVERIFY(standIn->start(60));
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral(KEYROSTER_PLUGIN), QStringLiteral("libKeyroster.so")}}));
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    // The helpers below use the plug-in object without checking it. A failure here makes Qt Test
    // skip the test function instead of letting it run against nothing.
    QVERIFY(plugin());
    // The setting is written after the plug-in was loaded, so these tests depend on the address
    // being read at Connect and not at construction.
    writeConnection(standIn->address().toString() + QStringLiteral(":8810"));
}

void TestKeyroster::cleanup()
{
    fixture.reset();
    standIn.reset();
    ClientPrompter::setActive(nullptr);
}

// Finds the plug-in by the name it reports, not by its file name, and returns null when the host
// has not loaded it.
QObject* TestKeyroster::plugin() const
{
    for (VeltPlugin* p : qAsConst(*fixture->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("Keyroster"))
            return p->object;
    return nullptr;
}

QStandardItemModel* TestKeyroster::model() const
{
    QStandardItemModel* m = nullptr;
    QMetaObject::invokeMethod(plugin(), "KeyModel", Q_RETURN_ARG(QStandardItemModel*, m));
    return m;
}

QString TestKeyroster::statusText() const
{
    QString s;
    QMetaObject::invokeMethod(plugin(), "StatusText", Q_RETURN_ARG(QString, s));
    return s;
}

void TestKeyroster::writeConnection(const QString& value)
{
    // The local QSettings writes its changes out when it is destroyed at the end of this function,
    // so the file is ready before the next slot call.
    QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Linkgate.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("Base/Connection"), value);
}

void TestKeyroster::listArrivesInPieces()
{
    // 30 rows of about 40 bytes in reads of 16 bytes: the list shows once, whole.
    standIn->setAnswer("Key", TouchKeyStandIn::OpenAnswer(keys(30)));
    standIn->setChunk(16);
    QCOMPARE(statusText(), QString());
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Socket connected"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 30, 10000);
    QCOMPARE(model()->columnCount(), 4);
    QCOMPARE(model()->index(29, 0).data().toInt(), 1029);
    QCOMPARE(model()->index(29, 1).data().toString(), QStringLiteral("Ключ 29"));
    QCOMPARE(model()->index(29, 2).data().toString(), QStringLiteral("owner29"));
    // 2026-01-01 + 29 days.
    QCOMPARE(model()->index(29, 3).data().toDate(), QDate(2026, 1, 30));
    // Exactly one 11-byte request may have gone out, however many reads the answer took.
    QCOMPARE(standIn->received().toHex(), QByteArray("000000034b657900000001"));
    QCOMPARE(prompter.boxes, QStringList());
}

void TestKeyroster::updateAndErrorAnswer()
{
    standIn->setAnswer("Key", TouchKeyStandIn::OpenAnswer(keys(3)));
    standIn->setAnswer("Update", TouchKeyStandIn::StatusAnswer("Fail"));
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 3, 10000);
    call("Update");
    // The recorder joins title and text with a slash: the title is "Error base!!!" and the text
    // "Touch key". Waiting for the box also shows that the answer has been handled, so the row
    // count can be checked right after.
    QTRY_COMPARE_WITH_TIMEOUT(prompter.boxes, QStringList{QStringLiteral("Error base!!!/Touch key")}, 10000);
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(standIn->commands(), (QList<QByteArray>{"Key", "Update"}));
    QCOMPARE(standIn->received().toHex(), QByteArray("000000034b657900000001" "00000006557064617465" "00000001"));
    // A later list replaces the whole list.
    standIn->setAnswer("Update", TouchKeyStandIn::OpenAnswer(keys(1)));
    call("Update");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
}

void TestKeyroster::serverClosesKeepsList()
{
    standIn->setAnswer("Key", TouchKeyStandIn::OpenAnswer(keys(2)));
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 2, 10000);
    standIn->dropClients();
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Socket Disconnected!!!!"), 10000);
    // A connection lost from the other side changes the status but leaves the rows on show;
    // disconnectEmpties covers the opposite case, where the operator's own Disconnect empties
    // them.
    QCOMPARE(model()->rowCount(), 2);
}

void TestKeyroster::disconnectEmpties()
{
    // Without any connection first.
    call("Disconnect");
    QCOMPARE(model()->rowCount(), 0);
    standIn->setAnswer("Key", TouchKeyStandIn::OpenAnswer(keys(2)));
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 2, 10000);
    call("Disconnect");
    // There is no waiting here: the list must be empty by the time the slot returns.
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(statusText(), QStringLiteral("Socket Disconnected!!!!"));
}

void TestKeyroster::updateBeforeConnectSendsNothing()
{
    standIn->setAnswer("Update", TouchKeyStandIn::OpenAnswer(keys(2)));
    call("Update");
    // Something that must not happen can't be waited for, so the event loop runs for 200 ms to
    // give an unwanted connection time to show up.
    QTest::qWait(200);
    QCOMPARE(standIn->connectionCount(), 0);
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(statusText(), QString());
}

void TestKeyroster::connectTwiceOneConnection()
{
    standIn->setAnswer("Key", TouchKeyStandIn::OpenAnswer(keys(1)));
    call("Connect");
    // No event loop runs between these two calls, so the second finds the first attempt still
    // under way. The third, further down, comes when the list has already arrived.
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
    call("Connect");
    QTest::qWait(200);
    QCOMPARE(standIn->connectionCount(), 1);
    QCOMPARE(standIn->commands(), QList<QByteArray>{"Key"});
}

void TestKeyroster::refusedConnection()
{
    // An address of the loopback range nobody listens on; the port of the setting is not used.
    standIn.reset();
    writeConnection(QStringLiteral("127.0.0.59"));
    call("Connect");
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Socket Error"), 10000);
    QCOMPARE(model()->rowCount(), 0);
}

// The columns are named after the fields of a key row, in the client's language.
void TestKeyroster::columnHeaders_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("English") << "en" << QStringList{"Key", "Name", "Owner", "Date"};
    QTest::newRow("Russian") << "ru" << QStringList{"Ключ", "Название", "Владелец", "Дата"};
}

void TestKeyroster::columnHeaders()
{
    QFETCH(QString, language);
    QFETCH(QStringList, headers);
    fixture.reset(new HostFixture);
    QVERIFY(fixture->dir.isValid());
    {
        // The inner block ends the life of the QSettings object and so writes the file before the
        // plug-in is made.
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/Language"), language);
    }
    // The plug-in reads its language and translation from the client folder when it is made.
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    // The translation file is put in place for both languages, so the English row shows that the
    // setting chooses the texts and not the mere presence of the file.
    QVERIFY(fixture->start({{QStringLiteral(KEYROSTER_PLUGIN), QStringLiteral("libKeyroster.so")},
                            {QStringLiteral(KEYROSTER_QM), QStringLiteral("Keyroster_ru.qm")}}));
    QVERIFY(plugin());
    QStringList shown;
    for (int c = 0; c < model()->columnCount(); ++c)
        shown << model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, headers);
}

QTEST_MAIN(TestKeyroster)
#include "tst_keyroster.moc"
