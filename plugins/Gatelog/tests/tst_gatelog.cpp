// Gatelog in the client host beside the stand-in connection: the object list from the host's
// tree, the form filled from a live record, the requests as bytes, the server's answers in the
// table, the fuel-drop mark, the shift under a fixed time zone across daylight changes, the
// responsible persons in the profile and the PDF statement.

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>

#include "common/clientprompter.h"
#include "plugins/Gatelog/gatelog.h"
#include "plugins/Gatelog/printreport.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/streambytes.h"

namespace {

// Namespace scope is needed because fakeClock takes no argument. Each init puts it back to 09:30,
// which is past the 08:00 shift change, so by default a test asks for the shift that began the
// same day.
QDateTime fakeNow;
QDateTime fakeClock()
{
    return fakeNow;
}


// Answers the plug-in's dialogs without opening a window, so no test waits for a click. Warnings
// are collected as text and the save dialog returns a path set in advance.
class Prompts : public ClientPrompter
{
public:
    // One "title: text" entry per warning, in order of appearance. Tests join the list with '|',
    // so a second warning nobody expected fails the comparison too.
    QStringList shown;
    // The path the next save dialog returns; empty stands for a cancelled dialog. init does not
    // clear it, so a test that saves sets it before each click.
    QString saveFile;
    void warning(QWidget*, const QString& title, const QString& text) override { shown << title + ": " + text; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
};

} // namespace

// Qt Test calls init before and cleanup after every test function and every data row, so each row
// starts with a freshly loaded host and plug-in. Nothing but prompts and the process environment,
// TZ included, carries over from one row to the next.
class TestGatelog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void vehicleListDepthFirst();
    void choiceFillsForm_data();
    void choiceFillsForm();
    void entryRequestBytes_data();
    void entryRequestBytes();
    void entryRefused_data();
    void entryRefused();
    void listAnswer_data();
    void listAnswer();
    void unaskedListIgnored();
    void fuelMark_data();
    void fuelMark();
    void shiftRequest_data();
    void shiftRequest();
    void filterRequests_data();
    void filterRequests();
    void responsibleWaitsForProfile();
    void responsibleNotStored_data();
    void responsibleNotStored();
    void statementPdf();
    void doubleClickSelectsObject();
    void entryGoesWithItsUser_data();
    void entryGoesWithItsUser();

private:
    Gatelog* gatelog() const;
    QByteArray sent(const QByteArray& command) const;
    void deliver(const QByteArray& command, const QByteArray& data);
    // Object items in the host: ids 7 "TRUCK 1" and 8 "Truck 2" in "Fleet", 9 "Bus 3" in
    // "Fleet/Night" and again at the top level.
    void fillObjects();
    void choose(const QString& prefix);
    // Finds a widget anywhere in the host by object name and type. A wrong name or type gives
    // null, and the callers use the result directly, so a widget renamed in the plug-in must be
    // renamed in these strings as well.
    template <typename T> T* w(const char* name) const { return fixture->host->findChild<T*>(QLatin1String(name)); }
    QList<QList<QStandardItem*>> row(quint32 objectId, const QString& name, const QString& fuel);

    // Owns the host for one test. Pointers taken from it, the plug-in and widgets included, end
    // with cleanup.
    std::unique_ptr<HostFixture> fixture;
    // Owns the live records. The tree items carry no more than their addresses as integers, so a
    // record has to stay in place as long as the host's tree does.
    QList<MobData*> records;
    // Registered by address in initTestCase and used for the whole run, hence a member of the test
    // object and not a local.
    Prompts prompts;
};

void TestGatelog::initTestCase()
{
    ClientPrompter::setActive(&prompts);
}

void TestGatelog::init()
{
    prompts.shown.clear();
    // Set before the host starts, so the fixed time is ready when setClock hands the function over
    // below.
    fakeNow = QDateTime(QDate(2026, 6, 10), QTime(9, 30));
    fixture = std::make_unique<HostFixture>();
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(GATELOG_PLUGIN), QStringLiteral("g_gatelog.so")}}));
    // QVERIFY leaves init on failure, so the next line never calls through a null pointer when the
    // plug-in did not load.
    QVERIFY(gatelog());
    gatelog()->setClock(&fakeClock);
}

// The order matters: the host goes first, because its items hold the addresses of the records.
// Deleting the records first would leave those addresses dangling while the host and its plug-ins
// shut down.
void TestGatelog::cleanup()
{
    fixture.reset();
    qDeleteAll(records);
    records.clear();
}

// Looks the plug-in up afresh at each call, since every test has its own host. The name picks the
// entry and the cast yields the class with the test accessors; null means it is not loaded.
Gatelog* TestGatelog::gatelog() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("GatelogPlugin"))
            return dynamic_cast<Gatelog*>(p->plugin);
    return nullptr;
}

// Gives the payload the fixture recorded for a command. Tests read an empty result as "nothing was
// sent".
QByteArray TestGatelog::sent(const QByteArray& command) const
{
    return fixture->sentData(command);
}

// A failed QVERIFY here marks the test as failed but returns from this helper alone; the calling
// test carries on with its next line.
void TestGatelog::deliver(const QByteArray& command, const QByteArray& data)
{
    QVERIFY(fixture->deliver(command, data));
}

// Builds the whole tree first and announces it last. The announcement makes Gatelog rebuild its
// vehicle list and ask for the shift, so after this call a "ClearArchive" request is waiting and a
// test can deliver its answer.
void TestGatelog::fillObjects()
{
    QStandardItemModel* model = fixture->host->GetObjectsModel();
    auto object = [&](int id, const QString& name) {
        auto* r = new MobData;
        r->id = id;
        // Records are kept in order of creation, which makes records.first() the one of TRUCK 1.
        records << r;
        auto* item = new QStandardItem(name);
        // The record's address travels as an integer in this role. The plug-in reads live values
        // through it, so a test may change the record after the tree is filled.
        item->setData(qulonglong(quintptr(r)), Qt::UserRole + 1);
        fixture->host->GetObjectItems()->insert(uint(id), item);
        return item;
    };
    auto group = [](const QString& name) {
        auto* g = new QStandardItem(name);
        // Groups hold 0 in the role where objects hold an address.
        g->setData(0, Qt::UserRole + 1);
        return g;
    };
    QStandardItem* fleet = group("Fleet");
    fleet->appendRow(object(7, "TRUCK 1"));
    QStandardItem* night = group("Night");
    night->appendRow(object(9, "Bus 3"));
    fleet->appendRow(night);
    // Added after the Night group on purpose: depth first gives TRUCK 1, Bus 3, Truck 2, while
    // going level by level would give TRUCK 1, Truck 2, Bus 3.
    fleet->appendRow(object(8, "Truck 2"));
    model->appendRow(fleet);
    model->appendRow(group("Empty"));
    // Same id and name as the item under Night, but a separate item with a record of its own.
    model->appendRow(object(9, "Bus 3"));
    // Must stay the last step: the list is built from the tree as it stands at this moment.
    fixture->host->GetKernelNotifyer()->OnObjectsReceived();
}

// Does what picking from the completion popup does. Setting the text from code does not run the
// completer, so the prefix is set by hand. The field keeps the prefix as its text, which is why
// later checks find "TRUCK" and not "TRUCK 1".
void TestGatelog::choose(const QString& prefix)
{
    auto* field = w<QLineEdit>("gatelogObject");
    QCompleter* c = field->completer();
    QVERIFY(c);
    field->setText(prefix);
    c->setCompletionPrefix(prefix);
    // Row 0 counts among the matches, not among all vehicles: for "Truck 2" it is the first match
    // although that vehicle is third in the list. It fails when nothing matches.
    QVERIFY(c->setCurrentRow(0));
    gatelog()->ObjectSelectSlot(c->currentIndex());
}

void TestGatelog::vehicleListDepthFirst()
{
    fillObjects();
    QStringList listed;
    for (int r = 0; r < gatelog()->vehicleModel()->rowCount(); ++r) {
        QStandardItem* it = gatelog()->vehicleModel()->item(r);
        listed << it->text() + "=" + QString::number(it->data(JournalValueRole).toUInt());
    }
    // Depth first; the group without objects adds nothing; Bus 3 once per place.
    QCOMPARE(listed, QStringList({"TRUCK 1=7", "Bus 3=9", "Truck 2=8", "Bus 3=9"}));
    // Lower case typing finds the capitals.
    auto* c = w<QLineEdit>("gatelogObject")->completer();
    c->setCompletionPrefix("truck 1");
    QCOMPARE(c->completionCount(), 1);
    QCOMPARE(c->currentCompletion(), QStringLiteral("TRUCK 1"));
    // The reset asked for the shift at once.
    QVERIFY(!sent("ClearArchive").isEmpty());
}

// Each row gives the sensors of the live record and the form expected from them. The first row
// also fixes how fuel is rounded: cutting off decimals after each addition gives 15, while adding
// 10.7 and 5.6 first would give 16.3 and show 16.
void TestGatelog::choiceFillsForm_data()
{
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<int>("fuel");
    QTest::addColumn<bool>("nb");
    QTest::addColumn<bool>("swe");
    QTest::addColumn<bool>("slf");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // int(0 + 10.7) = 10, int(10 + 5.6) = 15.
    QTest::newRow("fuel 10.7 + 5.6 is 15") << QList<Sensor>{Sensor(255, 150, 10.7f), Sensor(255, 151, 5.6f)} << 15 << true << true << true;
    // The reading with status 1 still counts towards the 15; the status changes nothing but the
    // SLF box.
    QTest::newRow("fuel status 1 unchecks SLF") << QList<Sensor>{Sensor(255, 150, 10.7f), Sensor(255, 151, 5.6f, 1)} << 15 << true << true << false;
    QTest::newRow("NB 3.0 stays normal") << QList<Sensor>{Sensor(255, 49, 3.0f)} << 0 << true << true << true;
    // Together with the row above this sets the limit: exactly 3.0 is still normal, anything
    // tested above it is not.
    QTest::newRow("NB 3.01 not normal") << QList<Sensor>{Sensor(255, 49, 3.01f)} << 0 << false << true << true;
    QTest::newRow("SWE 0 not normal") << QList<Sensor>{Sensor(255, 145, 0.0f)} << 0 << true << false << true;
    // A NaN reading must not be taken for 0, which the row above shows as not normal.
    QTest::newRow("SWE NaN stays normal") << QList<Sensor>{Sensor(255, 145, nan)} << 0 << true << true << true;
    QTest::newRow("no sensors") << QList<Sensor>{} << 0 << true << true << true;
    // The sum exceeds the spin box's maximum, so the box holds its upper limit.
    QTest::newRow("fuel above the field's 9999") << QList<Sensor>{Sensor(255, 150, 12000.0f)} << 9999 << true << true << true;
    QTest::newRow("negative fuel shows 0") << QList<Sensor>{Sensor(255, 151, -20.0f)} << 0 << true << true << true;
    QTest::newRow("other sensors ignored") << QList<Sensor>{Sensor(255, 13, 99.0f)} << 0 << true << true << true;
}

void TestGatelog::choiceFillsForm()
{
    QFETCH(QList<Sensor>, sensors);
    fillObjects();
    // Written after the vehicle list was built, so the form passes only if it reads the record at
    // the moment of choice and not a copy taken earlier.
    records.first()->sensors = sensors; // TRUCK 1's live record
    // A value left over from before, to show that choosing a vehicle clears the mileage.
    w<QSpinBox>("gatelogMileage")->setValue(77);
    choose("TRUCK");
    QCOMPARE(gatelog()->selectedObjectId(), 7);
    QTEST(w<QSpinBox>("gatelogFuel")->value(), "fuel");
    QTEST(w<QCheckBox>("gatelogNB")->isChecked(), "nb");
    QTEST(w<QCheckBox>("gatelogSWE")->isChecked(), "swe");
    QTEST(w<QCheckBox>("gatelogSLF")->isChecked(), "slf");
    QCOMPARE(w<QSpinBox>("gatelogMileage")->value(), 0);
}

// Integers are big-endian, flags take one byte, and a string is preceded by its length in bytes,
// as QDataStream writes them. The two rows share everything but the leading row number, which is
// the count of rows already in the journal plus one.
void TestGatelog::entryRequestBytes_data()
{
    QTest::addColumn<int>("shownRows");
    QTest::addColumn<QByteArray>("bytes");
    // Row, object 7, direction 1, time 1,700,000,000 (0x6553F100), fuel 45 (0x2D), mileage 1200
    // (0x4B0), NB yes, SWE no, SLF yes, "Ivanov" (6 UTF-16 units, 12 bytes).
    const QByteArray tail = QByteArray::fromHex("00000007" "00000001" "6553F100" "0000002D" "000004B0" "01" "00" "01"
                                                "0000000C" "004900760061006E006F0076");
    QTest::newRow("first row is number 1") << 0 << QByteArray::fromHex("00000001") + tail;
    QTest::newRow("below five rows is 6") << 5 << QByteArray::fromHex("00000006") + tail;
}

void TestGatelog::entryRequestBytes()
{
    QFETCH(int, shownRows);
    QFETCH(QByteArray, bytes);
    fillObjects();
    for (int i = 0; i < shownRows; ++i)
        gatelog()->journalModel()->appendRow(new QStandardItem("old"));
    // The choice has to come before the fields are set: it fills fuel, mileage and the three flags
    // from the record and would overwrite them.
    choose("TRUCK");
    // Unticked so that the time set on the next line is the one that goes into the request.
    w<QCheckBox>("gatelogCurrentTime")->setChecked(false);
    w<QDateTimeEdit>("gatelogTime")->setDateTime(QDateTime::fromSecsSinceEpoch(1700000000));
    w<QSpinBox>("gatelogFuel")->setValue(45);
    w<QSpinBox>("gatelogMileage")->setValue(1200);
    w<QCheckBox>("gatelogSWE")->setChecked(false);
    w<QComboBox>("gatelogDirection")->setCurrentIndex(1);
    w<QComboBox>("gatelogResponsible")->setEditText("Ivanov");
    w<QPushButton>("gatelogAdd")->click();
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(sent("InsertNewRow").toHex(), bytes.toHex());
    // The local row at the end, the form reset; direction and responsible kept.
    QStandardItemModel* j = gatelog()->journalModel();
    QCOMPARE(j->rowCount(), shownRows + 1);
    // The cell shows the text of the field, here the typed prefix, while the id beneath it comes
    // from the choice. Later lookups need the id, not the text.
    QCOMPARE(j->item(shownRows, 1)->text(), QStringLiteral("TRUCK"));
    QCOMPARE(j->item(shownRows, 1)->data(JournalObjectIdRole).toUInt(), 7u);
    QCOMPARE(j->item(shownRows, 2)->text(), QStringLiteral("Out"));
    QCOMPARE(j->item(shownRows, 3)->text(), QStringLiteral("45"));
    // The flag columns keep their state under JournalValueRole, so the check reads the role and
    // not the cell text.
    QCOMPARE(j->item(shownRows, 6)->data(JournalValueRole).toBool(), false);
    QCOMPARE(gatelog()->selectedObjectId(), 0);
    QVERIFY(w<QLineEdit>("gatelogObject")->text().isEmpty());
    QVERIFY(w<QCheckBox>("gatelogCurrentTime")->isChecked());
    QCOMPARE(w<QComboBox>("gatelogDirection")->currentIndex(), 1);
    QCOMPARE(w<QComboBox>("gatelogResponsible")->currentText(), QStringLiteral("Ivanov"));
}

void TestGatelog::entryRefused_data()
{
    QTest::addColumn<bool>("chooseObject");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("shown");
    // The text equals a vehicle's name exactly and is still refused: what counts is the id set by
    // a choice, not what stands in the field.
    QTest::newRow("typed name, no choice") << false << "Truck 2" << "Ivanov" << "Warning: Not selected object";
    // With both missing just the object warning appears, so the object is checked first and the
    // check for the person is not reached.
    QTest::newRow("object and person missing") << false << "" << "" << "Warning: Not selected object";
    QTest::newRow("no responsible person") << true << "" << "" << "Warning: Not selected mechanic";
}

void TestGatelog::entryRefused()
{
    QFETCH(bool, chooseObject);
    QFETCH(QString, typed);
    QFETCH(QString, person);
    fillObjects();
    if (chooseObject)
        choose("Truck 2");
    else
        w<QLineEdit>("gatelogObject")->setText(typed);
    w<QComboBox>("gatelogResponsible")->setEditText(person);
    w<QPushButton>("gatelogAdd")->click();
    QTEST(prompts.shown.join('|'), "shown");
    QCOMPARE(gatelog()->journalModel()->rowCount(), 0);
    QVERIFY(sent("InsertNewRow").isEmpty());
}

// Cells are joined with '|' in column order: time, vehicle, direction, fuel, mileage, three flags,
// person. The flags appear as 1 or 0.
void TestGatelog::listAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("rows");
    // 1,781,071,200 is 2026-06-10 08:00 CEST.
    auto record = [](QDataStream& s, qint32 id, qint8 dir, qint32 fuel) {
        // The direction is a single byte, the other numbers four. The mileage of -1 is shown
        // unsigned: 2^32 - 1 = 4294967295.
        s << qint32(1781071200) << id << dir << fuel << qint32(-1) << true << false << true << QStringLiteral("Petrov");
    };
    QTest::newRow("count 0 empties") << streamBytes([](QDataStream& s) { s << qint32(0); }) << QStringList();
    QTest::newRow("two rows, one object twice")
        << streamBytes([&](QDataStream& s) { s << qint32(2); record(s, 7, 0, 60); record(s, 7, 1, 45); })
        << QStringList{"10.06.2026 08:00|TRUCK 1|In|60|4294967295|1|0|1|Petrov",
                       "10.06.2026 08:00|TRUCK 1|Out|45|4294967295|1|0|1|Petrov"};
    // Id 99 is not in the object tree, so the id itself is shown. The direction shows In for 0 and
    // Out for 1, and here also Out for 7.
    QTest::newRow("direction 7 shows Out, unknown object #99")
        << streamBytes([&](QDataStream& s) { s << qint32(1); record(s, 99, 7, -1); })
        << QStringList{"10.06.2026 08:00|#99|Out|4294967295|4294967295|1|0|1|Petrov"};
    // The count promises a million rows, but the data ends four bytes into the second. The first
    // record is kept and the cut-off one adds no row.
    QTest::newRow("count beyond the records: the whole ones")
        << streamBytes([&](QDataStream& s) { s << qint32(1000000); record(s, 8, 0, 5); s << qint32(12); })
        << QStringList{"10.06.2026 08:00|Truck 2|In|5|4294967295|1|0|1|Petrov"};
    QTest::newRow("negative count") << streamBytes([](QDataStream& s) { s << qint32(-3); }) << QStringList();
}

void TestGatelog::listAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, rows);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    fillObjects(); // the shift request is outstanding
    // A row that must be gone afterwards, also when the answer has no records: the answer replaces
    // the journal and does not add to it.
    gatelog()->journalModel()->appendRow(new QStandardItem("local"));
    deliver("ClearArchive", answer);
    QStandardItemModel* j = gatelog()->journalModel();
    QStringList shown;
    for (int r = 0; r < j->rowCount(); ++r) {
        QStringList cells;
        // Columns 5 to 7 are the flags and are read from their role; the rest are compared by
        // text.
        for (int c = 0; c < 9; ++c)
            cells << (c >= 5 && c <= 7 ? QString::number(int(j->item(r, c)->data(JournalValueRole).toBool()))
                                       : j->item(r, c)->text());
        shown << cells.join('|');
    }
    QCOMPARE(shown, rows);
    // The wait cursor set with the request must end with every answer in the table, the cut-off
    // and negative counts included.
    QCOMPARE(gatelog()->CentralTab()->cursor().shape(), Qt::ArrowCursor);
}

// No filter was clicked, so no "GedOvariro" request is waiting. The answer says zero rows, and the
// journal would be emptied if it were accepted.
void TestGatelog::unaskedListIgnored()
{
    gatelog()->journalModel()->appendRow(new QStandardItem("kept"));
    deliver("GedOvariro", streamBytes([](QDataStream& s) { s << qint32(0); }));
    QCOMPARE(gatelog()->journalModel()->rowCount(), 1);
}

// The mark depends on arrival fuel minus departure fuel: 54 - 45 = 9 leaves the cell plain, 55 -
// 45 = 10 marks it. The last two rows have a difference of 15 and stay plain because the answer
// does not belong to the entry.
void TestGatelog::fuelMark_data()
{
    QTest::addColumn<int>("arrivalFuel");
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<int>("answerRow");
    QTest::addColumn<bool>("marked");
    // The departure carries fuel 45.
    QTest::newRow("9 above: no mark") << 54 << false << 1 << false;
    QTest::newRow("10 above: marked") << 55 << false << 1 << true;
    QTest::newRow("equal: no mark") << 45 << false << 1 << false;
    QTest::newRow("below: no mark") << 30 << false << 1 << false;
    QTest::newRow("rows reloaded since: no mark") << 60 << true << 1 << false;
    QTest::newRow("row number of no entry: no mark") << 60 << false << 2 << false;
}

void TestGatelog::fuelMark()
{
    QFETCH(int, arrivalFuel);
    QFETCH(bool, reloaded);
    QFETCH(int, answerRow);
    QFETCH(bool, marked);
    fillObjects();
    // Answers the shift request with an empty list, so the entry added below becomes row 1, the
    // number most answers in the table refer to.
    deliver("ClearArchive", streamBytes([](QDataStream& s) { s << qint32(0); }));
    choose("TRUCK");
    w<QSpinBox>("gatelogFuel")->setValue(45);
    w<QComboBox>("gatelogDirection")->setCurrentIndex(1);
    w<QComboBox>("gatelogResponsible")->setEditText("Ivanov");
    w<QPushButton>("gatelogAdd")->click();
    if (reloaded) {
        // Another vehicle's departure now stands in row 1.
        w<QRadioButton>("gatelogInTrip")->click();
        // Accepted because the click above sent the request. Row 1 now exists again with the same
        // fuel of 45, so the row number and the fuel alone would lead to a wrong mark.
        deliver("GedOvariro", streamBytes([](QDataStream& s) {
            s << qint32(1) << qint32(1781071200) << qint32(8) << qint8(1) << qint32(45) << qint32(0) << true << true
              << true << QString("Sidorov");
        }));
    }
    // Arrival 2026-06-10 08:00 CEST, fuel, mileage 900, NB yes, SWE no, SLF yes.
    deliver("InsertNewRow", streamBytes([&](QDataStream& s) {
        s << qint32(answerRow) << qint32(1781071200) << qint32(arrivalFuel) << qint32(900) << true << false << true;
    }));
    // The server counts rows from 1 and the model from 0, so its row 1 is index 0 here. Column 3
    // is the fuel.
    QStandardItem* fuel = gatelog()->journalModel()->item(0, 3);
    QVERIFY(fuel);
    // Comparing the result with the flag tests both ways: the colour where a mark is due, and its
    // absence elsewhere.
    QCOMPARE(fuel->background().color() == QColor(239, 100, 100), marked);
    if (marked) {
        const QString when = QDateTime::fromSecsSinceEpoch(1781071200).toString("dd-MM-yyyy hh:mm:ss");
        // The fuel of 55 is fixed in the text because one row of the table is marked. Another
        // marked row with a different arrival fuel would need its value put in here.
        QCOMPARE(fuel->toolTip(), QString("Date: %1\nFuel: 55\nMileage: 900\nIs NB: Yes\nIs SWE: No\nIs SLF: Yes").arg(when));
    }
}

// The request is two 32-bit times in seconds since 1970, first and last second of the shift. Both
// are worked out from the local clock, so the distance between them varies when the clocks change.
void TestGatelog::shiftRequest_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("start");
    const QString zone = "Europe/Berlin";
    // Days since 1970 times 86,400 plus the UTC hour: 2026-06-09 is day 20,613, 08:00 CEST is
    // 06:00 UTC: 1,780,963,200 + 21,600 = 1,780,984,800 (0x6A27ABE0); the end 07:59:59 CEST the
    // next day, 86,399 s later: 1,781,071,199 (0x6A28FD5F).
    QTest::newRow("07:59 asks from yesterday 08:00") << QDateTime(QDate(2026, 6, 10), QTime(7, 59))
                                                   << QByteArray::fromHex("6A27ABE06A28FD5F") << "09.06.2026 08:00:00";
    // One minute later than the row above, yet a whole shift further. Its start 0x6A28FD60 is the
    // second after the previous end 0x6A28FD5F, so neighbouring shifts neither overlap nor leave a
    // gap.
    QTest::newRow("08:00 asks from today 08:00") << QDateTime(QDate(2026, 6, 10), QTime(8, 0))
                                               << QByteArray::fromHex("6A28FD606A2A4EDF") << "10.06.2026 08:00:00";
    // Summer time begins 2026-03-29 02:00: 03-28 08:00 CET = 07:00 UTC = 20,540 * 86,400 +
    // 25,200 = 1,774,681,200 (0x69C77C70); 03-29 07:59:59 CEST = 05:59:59 UTC = 20,541 * 86,400 +
    // 21,599 = 1,774,763,999 (0x69C8BFDF): 23 hours less a second.
    QTest::newRow("shift into summer time is 23 h") << QDateTime(QDate(2026, 3, 29), QTime(7, 0))
                                                   << QByteArray::fromHex("69C77C7069C8BFDF") << "28.03.2026 08:00:00";
    // Winter time begins 2026-10-25 03:00: 10-25 08:00 CET = 07:00 UTC = 20,751 * 86,400 + 25,200
    // = 1,792,911,600 (0x6ADDA8F0); 10-26 07:59:59 CET = 20,752 * 86,400 + 25,199 = 1,792,997,999
    // (0x6ADEFA6F).
    QTest::newRow("day of the winter change") << QDateTime(QDate(2026, 10, 25), QTime(12, 0))
                                             << QByteArray::fromHex("6ADDA8F06ADEFA6F") << "25.10.2026 08:00:00";
}

void TestGatelog::shiftRequest()
{
    QFETCH(QDateTime, now);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Rebuilt from date and time after the zone is set, so the row's values are read as wall-clock
    // time in Berlin.
    fakeNow = QDateTime(now.date(), now.time(), Qt::LocalTime);
    // This and the name below are leftovers of an earlier search, set so that the reset has
    // something to clear.
    w<QCheckBox>("gatelogOnlyOut")->setChecked(true);
    w<QLineEdit>("gatelogName")->setText("x");
    // Sent with an empty object tree: the shift is asked for even when there are no vehicles.
    fixture->host->GetKernelNotifyer()->OnObjectsReceived();
    QTEST(sent("ClearArchive"), "bytes");
    QTEST(w<QDateTimeEdit>("gatelogPeriodStart")->dateTime().toString("dd.MM.yyyy hh:mm:ss"), "start");
    QVERIFY(!w<QCheckBox>("gatelogOnlyOut")->isChecked());
    QVERIFY(w<QCheckBox>("gatelogOnlyIn")->isEnabled());
    QVERIFY(w<QLineEdit>("gatelogName")->text().isEmpty());
    QVERIFY(w<QRadioButton>("gatelogManual")->isChecked());
    // Stays until the answer arrives; listAnswer checks that the arrow returns.
    QCOMPARE(gatelog()->CentralTab()->cursor().shape(), Qt::WaitCursor);
}

// The four ready-made filters send a single mode byte and lock the manual criteria. Manual itself
// just opens them again, and the request goes out with Enter.
void TestGatelog::filterRequests_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("manualEnabled");
    QTest::newRow("In garage") << "gatelogInGarage" << QByteArray::fromHex("02") << false;
    QTest::newRow("In trip") << "gatelogInTrip" << QByteArray::fromHex("03") << false;
    QTest::newRow("Do not work NB") << "gatelogNoNB" << QByteArray::fromHex("04") << false;
    QTest::newRow("Do not work SLF") << "gatelogNoSLF" << QByteArray::fromHex("05") << false;
    QTest::newRow("Manual sends nothing") << "gatelogManual" << QByteArray() << true;
    // Mode 6, empty name (length 0), 2026-06-10 00:00 CEST = 22:00 UTC the day before:
    // 20,613 * 86,400 + 79,200 = 1,781,042,400 (0x6A288CE0); 06-11 00:00 CEST 86,400 s later
    // (0x6A29DE60); five false flags.
    QTest::newRow("Enter with no criteria") << "gatelogEnter" << QByteArray::fromHex("06" "00000000" "6A288CE0" "6A29DE60" "0000000000") << true;
}

void TestGatelog::filterRequests()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, bytes);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Both ends are set explicitly because the Enter row expects them in its bytes; the period
    // would otherwise depend on the plug-in's own default.
    w<QDateTimeEdit>("gatelogPeriodStart")->setDateTime(QDateTime(QDate(2026, 6, 10), QTime(0, 0)));
    w<QDateTimeEdit>("gatelogPeriodEnd")->setDateTime(QDateTime(QDate(2026, 6, 11), QTime(0, 0)));
    // The table mixes radio buttons and push buttons, so the search uses their common base class.
    fixture->host->findChild<QAbstractButton*>(button)->click();
    QCOMPARE(sent("GedOvariro").toHex(), bytes.toHex());
    QTEST(w<QGroupBox>("gatelogManualBox")->isEnabled(), "manualEnabled");
}

// Saving writes the whole list, so doing it before the profile has arrived would replace the
// stored names with the one just typed. The first call must therefore neither send anything nor
// change the model. The argument 1 adds the current text, 0 removes the current row.
void TestGatelog::responsibleWaitsForProfile()
{
    w<QComboBox>("gatelogResponsible")->setEditText("Ivanov");
    gatelog()->saveResponsible(1);
    QVERIFY(sent("Save_profile").isEmpty());
    QCOMPARE(gatelog()->responsibleModel()->rowCount(), 0);
    // The stored list arrives: "Petrov".
    QByteArray stored = streamBytes([](QDataStream& s) { s << QStringList{"Petrov"}; });
    // The value goes into the profile before the notice, since the plug-in reads the profile when
    // the notice comes.
    fixture->host->GetProfile()->insert("Gatelog_users", stored);
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QCOMPARE(gatelog()->responsibleModel()->rowCount(), 1);
    w<QComboBox>("gatelogResponsible")->setEditText("Ivanov");
    gatelog()->saveResponsible(1);
    gatelog()->saveResponsible(1); // the same text twice is kept once
    // One entry: key "Gatelog_users" (13 units, 26 bytes), value 36 bytes: a list of 2, "Petrov"
    // and "Ivanov" (4 + 12 bytes each).
    QCOMPARE(sent("Save_profile").toHex(),
             QByteArray::fromHex("00000001" "0000001A" "0047006100740065006C006F0067005F00750073006500720073"
                                 "00000024" "00000002" "0000000C" "0050006500740072006F0076" "0000000C"
                                 "004900760061006E006F0076")
                 .toHex());
    // Del takes the current row out.
    w<QComboBox>("gatelogResponsible")->setCurrentIndex(0);
    // Row 0 is "Petrov", the name loaded from the profile, so "Ivanov" remains.
    gatelog()->saveResponsible(0);
    QCOMPARE(gatelog()->responsibleModel()->rowCount(), 1);
    QCOMPARE(gatelog()->responsibleModel()->item(0)->text(), QStringLiteral("Ivanov"));
}

// The answer maps each refused entry's key to the reason. An empty answer means that everything
// was stored, and a key of another plug-in concerns someone else, so neither shows a warning.
void TestGatelog::responsibleNotStored_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    const QString why = QStringLiteral("the profile would grow past the size the server keeps");
    QTest::newRow("stored") << QByteArray() << QString();
    QTest::newRow("another plug-in's entry refused")
        << streamBytes([&](QDataStream& s) { s << QMap<QString, QString>{{QStringLiteral("Mon_splPlugins"), why}}; })
        << QString();
    QTest::newRow("the list refused")
        << streamBytes([&](QDataStream& s) { s << QMap<QString, QString>{{QStringLiteral("Gatelog_users"), why}}; })
        << "Warning: The list of responsible persons was not saved: the profile would grow past the size the server "
           "keeps. It is kept until the program closes.";
}

// The server tells which entries of a profile save it did not store: the list's is shown.
void TestGatelog::responsibleNotStored()
{
    QFETCH(QByteArray, answer);
    fixture->host->GetProfile()->insert("Gatelog_users", streamBytes([](QDataStream& s) { s << QStringList{"Petrov"}; }));
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    w<QComboBox>("gatelogResponsible")->setEditText("Ivanov");
    gatelog()->saveResponsible(1);
    QVERIFY(!sent("Save_profile").isEmpty());
    deliver("Save_profile", answer);
    QTEST(prompts.shown.join('|'), "shown");
    // The list keeps both names whether or not the server stored it; a refusal does not undo the
    // addition.
    QCOMPARE(gatelog()->responsibleModel()->rowCount(), 2);
}

void TestGatelog::statementPdf()
{
    QTemporaryDir dir;
    // Empty journal: title and header only, still written; no ".pdf" added.
    prompts.saveFile = dir.filePath("statement");
    w<QPushButton>("save")->click();
    QFile empty(prompts.saveFile);
    QVERIFY(empty.open(QIODevice::ReadOnly));
    // Every PDF file begins with these four characters.
    QVERIFY(empty.read(4) == "%PDF");
    // Two rows, the second out: numbered from 1 in journal order.
    fillObjects();
    deliver("ClearArchive", streamBytes([](QDataStream& s) {
        s << qint32(2);
        s << qint32(1781071200) << qint32(7) << qint8(0) << qint32(60) << qint32(100) << true << true << true << QString("A");
        s << qint32(1781071200) << qint32(8) << qint8(1) << qint32(45) << qint32(120) << false << true << true << QString("B");
    }));
    // The text inside a PDF is hard to read back, so the table's structure is checked on a report
    // built directly, while the saved files are compared by size.
    printreport report(nullptr);
    printreport::Events e;
    e.number = 1;
    e.object = "TRUCK 1";
    report.addEvent(e);
    // A text table is itself a frame, so it is found as the first child of the root frame. The
    // title is plain text and makes no frame.
    QTextTable* table = report.document()->rootFrame()->childFrames().isEmpty()
        ? nullptr
        : qobject_cast<QTextTable*>(report.document()->rootFrame()->childFrames().first());
    QVERIFY(table);
    // One header row and one event.
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->format().headerRowCount(), 1);
    QCOMPARE(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("1"));
    QCOMPARE(table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral("TRUCK 1"));
    prompts.saveFile = dir.filePath("two.pdf");
    w<QPushButton>("save")->click();
    // Two journal rows must make the file larger than the one written from the empty journal.
    QVERIFY(QFileInfo(prompts.saveFile).size() > empty.size());
    // A cancelled choice writes nothing.
    prompts.saveFile.clear();
    w<QPushButton>("save")->click();
    // "statement" and "two.pdf" from the two earlier saves; a third file would mean the cancelled
    // one was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestGatelog::doubleClickSelectsObject()
{
    fillObjects();
    deliver("ClearArchive", streamBytes([](QDataStream& s) {
        s << qint32(1) << qint32(1781071200) << qint32(8) << qint8(1) << qint32(45) << qint32(0) << true << true << true
          << QString("B");
    }));
    // The spy must exist before the call, as it records only signals sent after it is connected.
    QSignalSpy spy(fixture->host->GetKernelNotifyer(), &KernelNotifyer::OnSelectIdObjectSignal);
    // Column 4 is the mileage, while the object id is stored in the vehicle column. The click must
    // lead to the row's vehicle from another cell too.
    gatelog()->OnObjectClicket(gatelog()->journalModel()->index(0, 4));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toUInt(), 8u);
}

// The journal is the server's answer: a lost link empties it as another user's login does. The
// entry being written (the object chosen) is its user's: it stays over a lost link only.
void TestGatelog::entryGoesWithItsUser_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::newRow("the link lost") << false;
    QTest::newRow("another user logs in") << true;
}

void TestGatelog::entryGoesWithItsUser()
{
    QFETCH(bool, anotherUser);
    fillObjects();
    gatelog()->journalModel()->appendRow(new QStandardItem("TRUCK 1 in"));
    choose("TRUCK");
    QCOMPARE(gatelog()->selectedObjectId(), 7);
    const QString chosen = w<QLineEdit>("gatelogObject")->text();
    QVERIFY(!chosen.isEmpty());
    // Both endings empty the journal; they differ in what happens to the vehicle chosen and the
    // text in its field.
    gatelog()->SessionEnded(anotherUser ? PluginInterface::SessionEnd::UserChanged : PluginInterface::SessionEnd::LinkEnded);
    QCOMPARE(gatelog()->journalModel()->rowCount(), 0);
    QCOMPARE(gatelog()->selectedObjectId(), anotherUser ? 0 : 7);
    QCOMPARE(w<QLineEdit>("gatelogObject")->text(), anotherUser ? QString() : chosen);
}

// Written out instead of using QTEST_MAIN because the time zone and the platform have to be set
// before QApplication exists.
int main(int argc, char** argv)
{
    // Shift bounds and times are worked out for Central European time.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take over the TZ value just set.
    tzset();
    // Lets the tests run without a display, yet leaves a platform chosen in the environment as it
    // is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestGatelog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gatelog.moc"
