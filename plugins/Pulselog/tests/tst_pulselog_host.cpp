// Pulselog in the client host beside the stand-in connection: the form's checks in order, the
// requests as bytes (periods under a fixed time zone across a daylight change), rows shown only
// from answers to its own requests and replaced by each, the "NewRow" notice, the filter switch,
// the splitter in the profile and the order of the closing requests.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QtTest>

#include <ctime>

#include "common/busidentifiers.h"
#include "common/clientprompter.h"
#include "plugins/Pulselog/pulselog.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/streambytes.h"

namespace {


class Prompts : public ClientPrompter
{
public:
    QStringList shown;
    void critical(QWidget*, const QString& title, const QString& text) override { shown << title + ": " + text; }
};

// One answer row: 2026-06-10 09:30 CEST is 07:30 UTC, 20,614 * 86,400 + 27,000 = 1,781,076,600.
void row(QDataStream& s, const QString& driver, bool permit)
{
    s << qint32(1781076600) << driver << QString("Truck 1") << 36.6 << qint32(72) << qint32(120) << qint32(80) << false
      << true << permit << QString("Operator A");
}

} // namespace

Q_DECLARE_METATYPE(PluginInterface::SessionEnd)

class TestPulselog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formChecks_data();
    void formChecks();
    void newRowBytes();
    void rowsRequestBytes();
    void answers_data();
    void answers();
    void overlappingAnswersShowRowsOnce();
    void askedOnAnEndedLink_data();
    void askedOnAnEndedLink();
    void newRowNotice();
    void filterSwitchOffResets();
    void splitterAndClosing();
    void closedSaveNotStoredIsLogged();

private:
    Pulselog* pulselog() const;
    QByteArray sent(const QByteArray& command) const;
    void deliver(const QByteArray& command, const QByteArray& data);
    void fillObjects();
    template <typename T> T* w(const char* name) const { return fixture->host->findChild<T*>(QLatin1String(name)); }
    QStringList rows() const;

    std::unique_ptr<HostFixture> fixture;
    QList<MobData*> records;
    Prompts prompts;
};

void TestPulselog::initTestCase()
{
    ClientPrompter::setActive(&prompts);
}

void TestPulselog::init()
{
    prompts.shown.clear();
    fixture = std::make_unique<HostFixture>();
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(PULSELOG_PLUGIN), QStringLiteral("p_pulselog.so")}}));
    QVERIFY(pulselog());
}

void TestPulselog::cleanup()
{
    fixture.reset();
    qDeleteAll(records);
    records.clear();
}

Pulselog* TestPulselog::pulselog() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("PulselogPlugin"))
            return dynamic_cast<Pulselog*>(p->plugin);
    return nullptr;
}

QByteArray TestPulselog::sent(const QByteArray& command) const
{
    return fixture->sentData(command);
}

void TestPulselog::deliver(const QByteArray& command, const QByteArray& data)
{
    QVERIFY(fixture->deliver(command, data));
}

void TestPulselog::fillObjects()
{
    auto* fleet = new QStandardItem("Fleet");
    fleet->setData(0, Qt::UserRole + 1);
    for (int id : {7, 8}) {
        auto* r = new MobData;
        r->id = id;
        records << r;
        auto* item = new QStandardItem(QStringLiteral("Truck %1").arg(id - 6));
        item->setData(qulonglong(quintptr(r)), Qt::UserRole + 1);
        fleet->appendRow(item);
    }
    fixture->host->GetObjectsModel()->appendRow(fleet);
    fixture->host->GetKernelNotifyer()->OnObjectsReceived();
}

QStringList TestPulselog::rows() const
{
    QStringList out;
    QStandardItemModel* m = const_cast<Pulselog*>(pulselog())->journalModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 10; ++c)
            if (!m->item(r, c))
                cells << QString();
            else
                cells << (c >= 6 && c <= 8 ? QString::number(m->item(r, c)->data(Qt::UserRole + 10).toBool())
                                                 + (m->item(r, c)->icon().isNull() ? "?" : "")
                                           : m->item(r, c)->text());
        out << cells.join('|');
    }
    return out;
}

void TestPulselog::formChecks_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("pulse");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<bool>("vehicles");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty driver first") << "" << 0 << 0 << 0 << true << "Error: Driver cannot be empty!";
    QTest::newRow("2 characters") << "Li" << 70 << 120 << 80 << true << "Error: Driver too short!";
    QTest::newRow("pulse 0") << "Lee" << 0 << 0 << 0 << true << "Error: Pulse cannot be 0";
    QTest::newRow("upper 0") << "Lee" << 70 << 0 << 0 << true << "Error: Upper arterial pressure cannot be 0";
    QTest::newRow("lower 0") << "Lee" << 70 << 120 << 0 << true << "Error: Lower arterial pressure cannot be 0";
    QTest::newRow("no vehicle") << "Lee" << 70 << 120 << 80 << false << "Error: Vehicle not selected!";
    QTest::newRow("3 characters accepted") << "Lee" << 70 << 120 << 80 << true << "";
}

void TestPulselog::formChecks()
{
    QFETCH(QString, driver);
    QFETCH(int, pulse);
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(bool, vehicles);
    QFETCH(QString, shown);
    if (vehicles)
        fillObjects();
    w<QPushButton>("pulselogApply")->click();
    deliver("GetRows", streamBytes([](QDataStream& s) { s << qint32(1); row(s, "Old", true); }));
    w<QLineEdit>("pulselogDriver")->setText(driver);
    w<QSpinBox>("pulselogPulse")->setValue(pulse);
    w<QSpinBox>("pulselogUpper")->setValue(upper);
    w<QSpinBox>("pulselogLower")->setValue(lower);
    w<QDoubleSpinBox>("pulselogTemperature")->setValue(36.6);
    w<QPushButton>("pulselogAdd")->click();
    QCOMPARE(prompts.shown.join('|'), shown);
    if (shown.isEmpty()) {
        QVERIFY(!sent("Pulselog_AddNewRow").isEmpty());
        // Reset: temperature 15.0, pressures 0; the table waits for "NewRow".
        QCOMPARE(w<QDoubleSpinBox>("pulselogTemperature")->value(), 15.0);
        QCOMPARE(w<QSpinBox>("pulselogUpper")->value(), 0);
        QVERIFY(w<QCheckBox>("pulselogCurrentTime")->isChecked());
    } else {
        QVERIFY(sent("Pulselog_AddNewRow").isEmpty());
        QCOMPARE(w<QLineEdit>("pulselogDriver")->text(), driver);
    }
    QCOMPARE(pulselog()->journalModel()->rowCount(), 1);
}

void TestPulselog::newRowBytes()
{
    fillObjects();
    w<QLineEdit>("pulselogDriver")->setText("Lee");
    w<QComboBox>("pulselogVehicle")->setCurrentIndex(1); // Truck 2, id 8
    w<QCheckBox>("pulselogCurrentTime")->setChecked(false);
    w<QDateTimeEdit>("pulselogTime")->setDateTime(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
    w<QDoubleSpinBox>("pulselogTemperature")->setValue(36.5);
    w<QSpinBox>("pulselogPulse")->setValue(72);
    w<QSpinBox>("pulselogUpper")->setValue(120);
    w<QSpinBox>("pulselogLower")->setValue(80);
    w<QCheckBox>("pulselogPermit")->setChecked(true);
    w<QPushButton>("pulselogAdd")->click();
    // The time in the stream's 4.x form: the local date as a Julian day (2026-06-10 is day 20,614
    // after 1970-01-01, Julian 2,440,588 + 20,614 = 2,461,202, 0x258E12), 09:30 as 34,200,000 ms
    // (0x0209D9C0), spec byte 0xFF (local time, daylight unknown). "Lee" in 6 bytes; object 8; 36.5 as a double
    // (0x4042400000000000); 72, 120, 80; no alcohol, no drugs, permitted.
    QCOMPARE(sent("Pulselog_AddNewRow").toHex(),
             QByteArray::fromHex("00258E12" "0209D9C0" "FF" "00000006" "004C00650065" "00000008" "4042400000000000"
                                 "00000048" "00000078" "00000050" "00" "00" "01")
                 .toHex());
}

void TestPulselog::rowsRequestBytes()
{
    w<QCheckBox>("pulselogFilter")->setChecked(true);
    w<QDateEdit>("pulselogFrom")->setDate(QDate(2026, 3, 29));
    w<QDateEdit>("pulselogTo")->setDate(QDate(2026, 3, 29));
    w<QLineEdit>("pulselogDriverPattern")->setText("Le");
    w<QCheckBox>("pulselogRefusedOnly")->setChecked(true);
    w<QPushButton>("pulselogApply")->click();
    // Summer time begins that night; the day still runs from 00:00:00 (0 ms) to 23:59:59
    // (86,399,000 ms, 0x05265818) by the clock, both on 03-29 (Julian 2,440,588 + 20,541 =
    // 2,461,129, 0x258DC9), local (0xFF). "Le", empty vehicle pattern, refused only.
    QCOMPARE(sent("Pulselog_GetRows").toHex(),
             QByteArray::fromHex("00258DC9" "00000000" "FF" "00258DC9" "05265818" "FF" "00000004" "004C0065"
                                 "00000000" "00" "01")
                 .toHex());
}

void TestPulselog::answers_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("shown");
    const QString lee = "10.06.2026 09:30|Lee|Truck 1|36.6|72|120/80|0|1|1|Operator A";
    QTest::newRow("unasked answer ignored") << false << streamBytes([](QDataStream& s) { s << qint32(1); row(s, "Lee", true); })
                                            << QStringList{"old"};
    QTest::newRow("one row") << true << streamBytes([](QDataStream& s) { s << qint32(1); row(s, "Lee", true); }) << QStringList{lee};
    QTest::newRow("failed query, count -1") << true << streamBytes([](QDataStream& s) { s << qint32(-1); }) << QStringList();
    QTest::newRow("count beyond the rows: the whole ones")
        << true << streamBytes([](QDataStream& s) { s << qint32(99999999); row(s, "Lee", true); s << qint32(5); }) << QStringList{lee};
}

void TestPulselog::answers()
{
    QFETCH(bool, asked);
    QFETCH(QByteArray, answer);
    pulselog()->journalModel()->appendRow(new QStandardItem("old"));
    if (asked)
        w<QPushButton>("pulselogApply")->click();
    deliver("GetRows", answer);
    QStringList shown;
    for (const QString& r : rows())
        shown << (r.startsWith("old") ? QStringLiteral("old") : r);
    QTEST(shown, "shown");
}

void TestPulselog::overlappingAnswersShowRowsOnce()
{
    fillObjects(); // today's rows asked
    w<QPushButton>("pulselogApply")->click();
    const QByteArray answer = streamBytes([](QDataStream& s) { s << qint32(2); row(s, "Lee", true); row(s, "Kim", false); });
    deliver("GetRows", answer);
    deliver("GetRows", answer);
    QCOMPARE(rows().size(), 2);
    // A third answer nobody asked for changes nothing.
    deliver("GetRows", streamBytes([](QDataStream& s) { s << qint32(0); }));
    QCOMPARE(rows().size(), 2);
}

// Rows asked on a link that ended never come: an answer that comes later unasked (on the next
// link, or to another user) is not taken for them.
void TestPulselog::askedOnAnEndedLink_data()
{
    QTest::addColumn<PluginInterface::SessionEnd>("why");
    QTest::addRow("link lost") << PluginInterface::SessionEnd::LinkEnded;
    QTest::addRow("another user") << PluginInterface::SessionEnd::UserChanged;
}

void TestPulselog::askedOnAnEndedLink()
{
    QFETCH(PluginInterface::SessionEnd, why);
    fillObjects();
    w<QPushButton>("pulselogApply")->click();
    pulselog()->SessionEnded(why);
    deliver("GetRows", streamBytes([](QDataStream& s) { s << qint32(1); row(s, "Lee", true); }));
    QVERIFY2(rows().isEmpty(), qPrintable(rows().join(QLatin1Char('\n'))));
}

void TestPulselog::newRowNotice()
{
    QByteArray id(kPulselogBusIdentifier), other("Talkhub_Chat");
    QByteArray notice = streamBytes([](QDataStream& s) { s << QByteArray("NewRow"); });
    QByteArray noise = streamBytes([](QDataStream& s) { s << QByteArray("Other"); });
    pulselog()->MessageFromServer(other, notice);
    pulselog()->MessageFromServer(id, noise);
    QVERIFY(sent("Pulselog_GetRows").isEmpty());
    // Switch off: today's rows, no patterns.
    pulselog()->MessageFromServer(id, notice);
    QByteArray plain = sent("Pulselog_GetRows");
    QDataStream s(plain);
    s.setVersion(QDataStream::Qt_4_5);
    QDateTime from, to;
    QString driver;
    s >> from >> to >> driver;
    QCOMPARE(from.date(), QDate::currentDate());
    QCOMPARE(to.date(), QDate::currentDate());
    QVERIFY(driver.isEmpty());
    // Switch on: the controls' current values, "Apply" not pressed.
    w<QCheckBox>("pulselogFilter")->setChecked(true);
    w<QLineEdit>("pulselogDriverPattern")->setText("Kim");
    pulselog()->MessageFromServer(id, notice);
    QByteArray filtered = sent("Pulselog_GetRows");
    QDataStream f(filtered);
    f.setVersion(QDataStream::Qt_4_5);
    f >> from >> to >> driver;
    QCOMPARE(driver, QStringLiteral("Kim"));
    QCOMPARE(from.date(), QDate::currentDate().addDays(-1));
}

void TestPulselog::filterSwitchOffResets()
{
    w<QCheckBox>("pulselogFilter")->setChecked(true);
    QVERIFY(!w<QLineEdit>("pulselogDriverPattern")->isHidden());
    w<QLineEdit>("pulselogDriverPattern")->setText("x");
    w<QCheckBox>("pulselogPermittedOnly")->setChecked(true);
    w<QDateEdit>("pulselogFrom")->setDate(QDate(2020, 1, 1));
    w<QCheckBox>("pulselogFilter")->setChecked(false);
    QVERIFY(w<QLineEdit>("pulselogDriverPattern")->isHidden());
    QVERIFY(w<QLineEdit>("pulselogDriverPattern")->text().isEmpty());
    QVERIFY(!w<QCheckBox>("pulselogPermittedOnly")->isChecked());
    QCOMPARE(w<QDateEdit>("pulselogFrom")->date(), QDate::currentDate().addDays(-1));
    QVERIFY(!sent("Pulselog_GetRows").isEmpty());
}

void TestPulselog::splitterAndClosing()
{
    QSplitter* split = pulselog()->splitter();
    split->resize(600, 300);
    split->setSizes({100, 500});
    const QByteArray state = split->saveState();
    const QList<int> saved = split->sizes();
    split->setSizes({300, 300});
    const QList<int> built = split->sizes();
    // A profile without the entry leaves the splitter; with it, the saved layout returns.
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QCOMPARE(split->sizes(), built);
    fixture->host->GetProfile()->insert("Pulselog_splitterSize", state);
    fixture->host->GetKernelNotifyer()->OnProfileRecieved();
    QCOMPARE(split->sizes(), saved);
    probe::reset();
    QCloseEvent e;
    pulselog()->closeEvent(&e);
    QVERIFY(e.isAccepted());
    QCOMPARE(probe::callsOf("Connection").filter("SetCommand"),
             QStringList({"SetCommand:Profilekeep1/Save_profile", "SetCommand:Pulselog_Server1/Pulselog_Logout"}));
}

// The splitter is saved at close, with no window left to tell: a refusal goes to the log.
void TestPulselog::closedSaveNotStoredIsLogged()
{
    QCloseEvent e;
    pulselog()->closeEvent(&e);
    const QString why = QStringLiteral("the profile would grow past the size the server keeps");
    QTest::ignoreMessage(QtWarningMsg, "Pulselog: the profile entry Pulselog_splitterSize was not saved: the profile "
                                       "would grow past the size the server keeps");
    deliver("Save_profile", streamBytes([&](QDataStream& s) {
                s << QMap<QString, QString>{{QStringLiteral("Pulselog_splitterSize"), why}};
            }));
    deliver("Save_profile", QByteArray()); // all stored: nothing to log
}

int main(int argc, char** argv)
{
    // Periods are worked out for Central European time.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPulselog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pulselog_host.moc"
