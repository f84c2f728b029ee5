// The report plug-in (with the stand-in body of report 13) in the client host beside the stand-in
// connection plug-in. The test writes "Settings/Report.ini", ticks objects in the host's panel,
// presses the page's buttons, delivers server answers through the stand-in and reads the page.

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "plugins/Report/testing/standinbody13.h"
#include "shell/testing/hostfixture.h"

using SensorTable = QHash<short, SensorInfo>; // one object's sensors by number
// The alias exists because a macro would take the comma in QHash<short, SensorInfo> as an argument
// separator. The registration lets a whole sensor table travel through a QVariant, which
// QTest::addColumn and QFETCH need in report29Sensors.
Q_DECLARE_METATYPE(SensorTable)

namespace {

// Takes the place of the client's message boxes, so a test never stops at a modal dialog, and
// keeps each message as "title|text" in the order it came. The kind of box is not recorded: a test
// can tell a warning from an error by the title alone.
class TestPrompter : public ClientPrompter
{
public:
    QStringList asked;
    void critical(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void information(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
};

// Builds the payload of a server answer. The stream version is set before the first write because
// it decides how strings and maps are encoded; sentProfile() reads with the same one. Integers
// must be passed as qint32, since the C++ type chosen by the caller decides how many bytes are
// written.
QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// `count` stops of one minute each, an hour apart, from 1 June 2014 00:00 UTC.
QList<Segment> stops(int count, double km = 1.5)
{
    // stops(3) gives begins 1401580800, 1401584400 and 1401588000, each with its end 60 seconds
    // later. Kind 0 marks a stop; refreshAnswerAndProgress adds a segment of kind 1 for a drive.
    QList<Segment> list;
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.begin = 1401580800 + i * 3600;
        s.end = s.begin + 60;
        s.duration = 60;
        s.value = km;
        s.kind = 0;
        list << s;
    }
    return list;
}

} // namespace

class TestReportShell : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. cleanup() runs after every test function and
    // every data row, also after a failed check, so each row starts with a new host.
    void initTestCase();
    void cleanup();

    void freshPage();
    void resolvedReports_data();
    void resolvedReports();
    void refreshAnswerAndProgress();
    void refusedRequest();
    void cancelWhileReading();
    void answersWhileReading_data();
    void answersWhileReading();
    void report30BeforeItsCatalogue();
    void catalogueWhileAnotherRuns();
    void optionsPage();
    void profileSaves_data();
    void profileSaves();
    void profileNotStored_data();
    void profileNotStored();
    void columnCatalogue_data();
    void columnCatalogue();
    void catalogueKeepsTheSessionChoice();
    void fuelReportChartBox_data();
    void fuelReportChartBox();
    void doubleClickMovesThePlayers();
    void historyAnswerOfItsRequest();
    void report29Sensors_data();
    void report29Sensors();
    void accidentPickerIcon();
    void clientLanguage_data();
    void clientLanguage();

private:
    // Null when there is no such dialog and also when there is more than one.
    QWidget* columnDialog() const;
    // The entries of the profile save handed to the connection, by name; empty when nothing was
    // saved.
    QMap<QString, QByteArray> sentProfile() const;
    // language: "Settings/Kalmo.ini" [Main] Language, with the plug-in's translations shipped.
    void start(const QString& resolved, const QString& language = QString());
    QObject* report() const;
    QWidget* page() const;
    // Looks the widget up by object name and type under the page. Callers use the result without a
    // null check, so the warning is what names the missing widget.
    template <typename T> T* child(const char* name) const
    {
        T* w = page()->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no %s on the page", name);
        return w;
    }
    void check(const QList<int>& ids);
    void deliver(const QByteArray& command, const QByteArray& data);
    QStringList sent() const;
    // isVisibleTo(page()) asks whether the button would show if the page did, so the answer does
    // not depend on the page being on screen. busy() and idle() are not opposites: both are false
    // when the two buttons are shown together or hidden together.
    bool busy() const { return child<QToolButton>("pushKillReport")->isVisibleTo(page()) && !child<QToolButton>("pushRefresh")->isVisibleTo(page()); }
    bool idle() const { return !child<QToolButton>("pushKillReport")->isVisibleTo(page()) && child<QToolButton>("pushRefresh")->isVisibleTo(page()); }
    // Ask again after each answer or change of object: the page swaps the model under the view,
    // and a pointer kept from before may be dead.
    QAbstractItemModel* shown() const { return child<QTableView>("reportView")->model(); }

    // Holds the host with both plug-ins for one test. start() creates it and cleanup() destroys
    // it; clientLanguage resets it earlier to look at the state after unloading.
    std::unique_ptr<HostFixture> fixture;
    // The object tree is shared by all tests and outlives each host. The ticks are set anew by
    // check().
    QStandardItemModel objects;
    TestPrompter prompter;
};

// The prompter must be active before the first start(), because a report can put up a message
// while the plug-in loads. The group carries id -1, so it cannot be mistaken for one of the
// objects 1 to 3 that the tests tick.
void TestReportShell::initTestCase()
{
    ClientPrompter::setActive(&prompter);
    auto* group = new QStandardItem(QStringLiteral("Fleet"));
    group->setData(-1, kTreeIdRole);
    for (int id = 1; id <= 3; ++id) {
        auto* o = new QStandardItem(QStringLiteral("Car%1").arg(id));
        o->setData(id, kTreeIdRole);
        group->appendRow(o);
    }
    objects.appendRow(group);
}

// The host goes first, so that a message raised while it shuts down is cleared as well and does
// not reach the next row's comparison.
void TestReportShell::cleanup()
{
    fixture.reset();
    prompter.asked.clear();
}

// The settings and translations must be on disk and the environment variable set before the host
// loads the plug-in, which reads them at load. A failed QVERIFY here leaves this helper only; the
// calling test goes on and its own checks follow.
void TestReportShell::start(const QString& resolved, const QString& language)
{
    fixture = std::make_unique<HostFixture>();
    QVERIFY(QDir(fixture->dir.path()).mkpath(QStringLiteral("Settings")));
    if (!language.isEmpty()) {
        // The temporary QSettings is destroyed at the end of the statement, which writes the file
        // out before the host starts.
        QSettings(fixture->dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Main/Language"), language);
        QVERIFY(QDir(fixture->dir.path()).mkpath(QStringLiteral("plugins")));
        // One translation file each for the shell, the views and the forms. They are copied only
        // when a language is given, so other tests see the English source texts.
        for (const char* name : {"Report_ru.qm", "report_views_ru.qm", "report_forms_ru.qm"})
            QVERIFY(QFile::copy(QStringLiteral(REPORT_QM_DIR "/") + QLatin1String(name),
                                fixture->dir.filePath(QStringLiteral("plugins/") + QLatin1String(name))));
    }
    {
        // The inner block ends the life of this QSettings, which flushes the file before the
        // plug-in is loaded below.
        QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), resolved);
        s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("08:00:00"));
    }
    qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(REPORT_PLUGIN), QStringLiteral("r_report.so")}}));
    QVERIFY(report());
    // A real size and a shown page make the layouts run; report29Sensors compares the height a
    // form is given with the height it needs.
    page()->resize(900, 600);
    page()->show();
    DialogObjsFromTo* panel = fixture->host->GetDialogObjsFromTo();
    QVERIFY(panel);
    // A fixed period of two days in local time. In Berlin the first stop, at 02:00 on 1 June,
    // falls inside it. historyAnswerOfItsRequest reads these values back as seconds for its
    // expected text.
    panel->dateTimeEditFrom->setDateTime(QDateTime(QDate(2014, 6, 1), QTime(0, 0)));
    panel->dateTimeEditTo->setDateTime(QDateTime(QDate(2014, 6, 3), QTime(0, 0)));
}

// The plug-in's QObject, on which tests call slots by name. It is null when the plug-in is not
// loaded, which start() checks before it touches the page.
QObject* TestReportShell::report() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("VeltReportPlugin"))
            return p->object;
    return nullptr;
}

QWidget* TestReportShell::page() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("VeltReportPlugin"))
            return p->plugin->CentralTab();
    return nullptr;
}

// The tree view takes a pointer to a modifiable list, hence the local copy. An empty list leaves
// nothing ticked, which is how the tests provoke a refused request.
void TestReportShell::check(const QList<int>& ids)
{
    QList<int> copy = ids;
    fixture->host->GetDialogObjsFromTo()->treeObjs->setModelAndCheckedO(&objects, &copy);
}

void TestReportShell::deliver(const QByteArray& command, const QByteArray& data)
{
    QObject* connection = nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("Connection"))
            connection = p->object;
    QVERIFY(QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data)));
}

// Keeps the calls that begin with "SetCommand:" and cuts off those 11 characters:
// "SetCommand:Report_Server1/Report_13" becomes "Report_Server1/Report_13". Commands sent while
// loading are included, so tests that compare the whole list also prove that nothing else went
// out.
QStringList TestReportShell::sent() const
{
    QStringList out;
    for (const QString& c : probe::callsOf(QStringLiteral("Connection")))
        if (c.startsWith(QLatin1String("SetCommand:")))
            out << c.mid(11);
    return out;
}

// ---------------------------------------------------------------------------------------------

void TestReportShell::freshPage()
{
    start(QStringLiteral("13"));
    auto* plugin = qobject_cast<PluginInterface*>(report());
    QCOMPARE(plugin->Name(), QStringLiteral("VeltReportPlugin"));
    QCOMPARE(plugin->Hint(), QStringLiteral("VeltReport"));
    // What belongs to a result or to a running request stays hidden until there is one. The loop
    // passes the widget's name to QVERIFY2, so a failure says which one was visible.
    for (const char* hidden : {"wdtTitle", "wdtDownToolBar", "pushKillReport", "progressBar", "showPlot", "reportChart"})
        QVERIFY2(!child<QWidget>(hidden)->isVisibleTo(page()), hidden);
    QVERIFY(child<QWidget>("reportView")->isVisibleTo(page()));
    QVERIFY(idle());
    QCOMPARE(child<QComboBox>("comboBox")->currentText(), QStringLiteral("Parking Report"));
}

void TestReportShell::resolvedReports_data()
{
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("sentAtLoad");
    QTest::addColumn<QStringList>("askedAtLoad");
    // The selector keeps the order of the setting, it does not sort: "3,1,2" stays 3, 1, 2.
    QTest::newRow("order kept") << "3,1,2" << QList<int>{3, 1, 2} << QStringList() << QStringList();
    QTest::newRow("empty, words, negatives dropped") << "1,,x,-2,5" << QList<int>{1, 5} << QStringList() << QStringList();
    // 40 lies past the end of the catalogue, while 13 after it is still taken: one bad number does
    // not end the list.
    QTest::newRow("past the catalogue dropped") << "40,13" << QList<int>{13} << QStringList() << QStringList();
    QTest::newRow("nothing") << "" << QList<int>() << QStringList() << QStringList();
    // The first report's kernel steps run once the kernel is there: no crash at load.
    QTest::newRow("29 first") << "29,13" << QList<int>{29, 13} << QStringList()
                              << QStringList{"Error|Incorrect objects selection."};
    // The first report in the list is selected at load, and report 30 asks the server for its
    // columns when selected. With 30 in first place that command is therefore sent without any
    // press of a button.
    QTest::newRow("30 first") << "30,13" << QList<int>{30, 13}
                              << QStringList{"Report_Server1/SettingsDialogReport30"} << QStringList();
}

void TestReportShell::resolvedReports()
{
    QFETCH(QString, resolved);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, sentAtLoad);
    QFETCH(QStringList, askedAtLoad);
    start(resolved);
    auto* combo = child<QComboBox>("comboBox");
    QList<int> got;
    // The report number is taken from the item's user data, since the row number says nothing
    // about it once the list is reordered or filtered.
    for (int i = 0; i < combo->count(); ++i)
        got << combo->itemData(i, Qt::UserRole).toInt();
    QCOMPARE(got, numbers);
    QCOMPARE(sent(), sentAtLoad);
    QCOMPARE(prompter.asked, askedAtLoad);
}

void TestReportShell::refreshAnswerAndProgress()
{
    start(QStringLiteral("13"));
    check({1, 2});
    auto* bar = child<QProgressBar>("progressBar");
    child<QToolButton>("pushRefresh")->click();
    // The whole list is compared, so this also shows that selecting report 13 at load sent
    // nothing.
    QCOMPARE(sent(), QStringList{"Report_Server1/Report_13"});
    QVERIFY(busy());
    QVERIFY(bar->isVisibleTo(page()));
    QCOMPARE(bar->text(), QStringLiteral("0%(Waiting)"));
    QVERIFY(!child<QWidget>("wdtUpToolBar")->isEnabled());

    // Step count 10, step 2 (from 0), 45 %: the bar reads 45%(3/10); nothing else changes.
    deliver("Progress", v11([](QDataStream& s) { s << qint32(10) << qint32(2) << qint32(45); }));
    QCOMPARE(bar->text(), QStringLiteral("45%(3/10)"));
    QVERIFY(busy());
    deliver("Progress", v11([](QDataStream& s) { s << qint32(5) << qint32(4) << qint32(100); }));
    // The last step, 4 counted from 0, reads as 5 of 5.
    QCOMPARE(bar->text(), QStringLiteral("100%(5/5)"));

    // Car1: 3 stops of 1.5 km, Car2: 1 stop and a drive of 7.25 km.
    QList<Segment> two = stops(1);
    // Kind 1 makes this segment a drive. Car2 then has two segments of which one is a stop, so the
    // table and the summary must treat them differently.
    Segment drive;
    drive.kind = 1;
    drive.value = 7.25;
    two << drive;
    deliver("Report_13", StandInBody13::answer({1, 2}, {stops(3), two}));
    QVERIFY(idle());
    QVERIFY(!bar->isVisibleTo(page()));
    QVERIFY(child<QWidget>("wdtDownToolBar")->isVisibleTo(page()));
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()));
    QCOMPARE(child<QLabel>("titleReport")->text(), QStringLiteral("Parking Report"));
    auto* objectsCombo = child<QComboBox>("comboObjects");
    QCOMPARE(objectsCombo->count(), 2);
    QCOMPARE(shown()->rowCount(), 3);
    // 1401580800 is 1 June 2014 02:00 in Berlin (summer time, UTC+2).
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("02:00:00 01.06.2014"));
    // 60 seconds of duration become "00:01:00", and 1.5 km is shown with two decimals.
    QCOMPARE(shown()->index(0, 2).data().toString(), QStringLiteral("00:01:00"));
    QCOMPARE(shown()->index(0, 3).data().toString(), QStringLiteral("1.50"));
    objectsCombo->setCurrentIndex(1);
    // Car2 was sent two segments, but the drive gets no row in the table of stops.
    QCOMPARE(shown()->rowCount(), 1);
    // Daily cleared: the summary, whatever the object; its Car2 total counts the drive only.
    child<QCheckBox>("Daily")->click();
    QVERIFY(!objectsCombo->isEnabled());
    // Row 1 is Car2. Its total is 7.25 and not 8.75, as the 1.5 km of the stop are left out.
    QCOMPARE(shown()->index(1, 3).data().toString(), QStringLiteral("7.25"));
}

void TestReportShell::refusedRequest()
{
    start(QStringLiteral("13"));
    // Without objects the request is refused before anything is sent, so no answer will ever come
    // to free the page. That is why the refresh button and the upper bar must still be usable
    // afterwards.
    check({});
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked, QStringList{"Error|Incorrect objects selection."});
    QVERIFY(sent().isEmpty());
    QVERIFY(idle());
    QVERIFY(child<QWidget>("wdtUpToolBar")->isEnabled());
}

void TestReportShell::cancelWhileReading()
{
    start(QStringLiteral("13"));
    check({1});
    child<QToolButton>("pushRefresh")->click();
    // The reader lets events run once per row: the cancel press arrives in the middle.
    QTimer::singleShot(0, child<QToolButton>("pushKillReport"), &QToolButton::click);
    deliver("Report_13", StandInBody13::answer({1}, {stops(2000)}));
    // The press sends the cancel command at once, although the report's answer has already arrived
    // and is being read.
    QCOMPARE(sent(), (QStringList{"Report_Server1/Report_13", "Report_Server1/KillReport"}));
    // The page stays busy after the reader has stopped: it is the server's answer to the cancel
    // that ends the run.
    QVERIFY(busy());
    deliver("KillReport", v11([](QDataStream& s) { s << qint32(0); }));
    QVERIFY(idle());
    // The rows read before the press are gone. One row with the message takes their place, and the
    // list of objects is emptied with them.
    QCOMPARE(shown()->rowCount(), 1);
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 0);
    QVERIFY(!child<QWidget>("progressBar")->isVisibleTo(page()));
    // A new refresh clears the flag: the next answer is read in full.
    child<QToolButton>("pushRefresh")->click();
    deliver("Report_13", StandInBody13::answer({1}, {stops(40)}));
    QCOMPARE(shown()->rowCount(), 40);
}

void TestReportShell::answersWhileReading_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("firstCell");
    QTest::addColumn<int>("rows");
    // The answer begins with a number: 0 stands for the user's own cancel, and 1 is followed by
    // the reason as a string, which the page shows after "Refused: ".
    QTest::newRow("user's cancel answer") << QByteArray("KillReport") << v11([](QDataStream& s) { s << qint32(0); })
                                          << "Canceled user" << 1;
    QTest::newRow("server refused, with its reason")
        << QByteArray("KillReport") << v11([](QDataStream& s) { s << qint32(1) << QStringLiteral("answer too large"); })
        << "Refused: answer too large" << 1;
    // Nobody waits for it once the first came: dropped after the reader, the first one's 300
    // rows stay.
    QTest::newRow("a second answer of the report, not asked for")
        << QByteArray("Report_13") << StandInBody13::answer({2}, {stops(5)}) << "02:00:00 01.06.2014" << 300;
}

// An answer dispatched while a reader processes events would delete the models it fills: it
// waits, and is handled after the reader, in order.
void TestReportShell::answersWhileReading()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, data);
    QFETCH(QString, firstCell);
    QFETCH(int, rows);
    start(QStringLiteral("13"));
    check({1});
    child<QToolButton>("pushRefresh")->click();
    // Counts how often the inner answer was dispatched. A value of 1 right after the outer
    // deliver() proves that it arrived during reading; without this the row could pass with no
    // overlap at all.
    int dispatched = 0;
    QTimer::singleShot(0, this, [&] {
        ++dispatched;
        deliver(command, data);
    });
    // 300 rows give the reader many occasions to process events, so the timer above fires before
    // it is done.
    deliver("Report_13", StandInBody13::answer({1}, {stops(300)}));
    QCOMPARE(dispatched, 1);
    QCOMPARE(shown()->index(0, 0).data().toString(), firstCell);
    QCOMPARE(shown()->rowCount(), rows);
    QVERIFY(idle());
}

void TestReportShell::report30BeforeItsCatalogue()
{
    // With 30 as the first report, the catalogue request is already out when the page opens. It is
    // left unanswered here, so the report has no columns to choose from when refresh is pressed.
    start(QStringLiteral("30"));
    check({1});
    QCOMPARE(sent(), QStringList{"Report_Server1/SettingsDialogReport30"});
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(prompter.asked.first().startsWith(QLatin1String("Error|")));
    // Nothing sent, nothing saved to the profile, the page stays idle.
    QCOMPARE(sent(), QStringList{"Report_Server1/SettingsDialogReport30"});
    QVERIFY(idle());
}

void TestReportShell::catalogueWhileAnotherRuns()
{
    // Report 13 is first and thus the one refreshed; moving the selector to index 1 makes report
    // 30 ask for its catalogue in the middle of that run.
    start(QStringLiteral("13,30"));
    check({1});
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(busy());
    child<QComboBox>("comboBox")->setCurrentIndex(1);
    QCOMPARE(sent().last(), QStringLiteral("Report_Server1/SettingsDialogReport30"));
    // A catalogue with 0 entries is a complete answer. It must not be taken for the end of report
    // 13's run.
    deliver("SettingsDialogReport30", v11([](QDataStream& s) { s << qint32(0); }));
    // Report 13 has not answered: the page stays busy.
    QVERIFY(busy());
    deliver("Report_13", StandInBody13::answer({1}, {stops(2)}));
    QVERIFY(idle());
    // Its answer is shown as report 13's, whatever the selector shows.
    QCOMPARE(shown()->rowCount(), 2);
}

void TestReportShell::optionsPage()
{
    start(QStringLiteral("3,1,2"));
    auto* plugin = qobject_cast<PluginInterface*>(report());
    // The test owns the options widget. Being local, it is destroyed before cleanup() unloads the
    // plug-in that holds its code.
    std::unique_ptr<QWidget> options(plugin->GetOptionWidget());
    QList<QCheckBox*> boxes;
    QCheckBox* all = nullptr;
    // "Select all" is a check box like the others, so it is picked out by its text to leave one
    // box per report in the list.
    for (QCheckBox* b : options->findChildren<QCheckBox*>()) {
        if (b->text() == QLatin1String("Select all"))
            all = b;
        else
            boxes << b;
    }
    QVERIFY(all);
    QCOMPARE(boxes.size(), 29); // 33 less reports 10, 11, 14 and 15
    QPushButton* save = nullptr;
    for (QPushButton* b : options->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Save"))
            save = b;
    QVERIFY(save && !save->isEnabled());
    QCOMPARE(all->checkState(), Qt::Unchecked);
    // Nothing has changed yet, so the button is disabled, and click() on a disabled button does
    // nothing. Enabling it by hand lets the test save the list as loaded.
    save->setEnabled(true);
    save->click();
    QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
    // Saving writes the reports in the order of the boxes, so "3,1,2" comes back as "1,2,3".
    QCOMPARE(s.value(QStringLiteral("ResolveSettings/ResolvedReports")).toString(), QStringLiteral("1,2,3"));
    all->click();
    QCOMPARE(all->checkState(), Qt::Checked);
    QVERIFY(save->isEnabled());
    boxes.first()->click();
    // Clearing a single box takes the tick from "Select all", so the next click on it ticks
    // everything instead of clearing it.
    QCOMPARE(all->checkState(), Qt::Unchecked);
    all->click(); // checks all again
    all->click(); // and clears all
    save->click();
    // This object was opened before the second save; sync() brings its values up to date with the
    // file.
    s.sync();
    QCOMPARE(s.value(QStringLiteral("ResolveSettings/ResolvedReports")).toString(), QString());
    // The empty list takes effect on the open page at once, without loading the plug-in again.
    QCOMPARE(child<QComboBox>("comboBox")->count(), 0);
}

// The class is compared by name because the plug-in carries its own copy of it, with its own
// meta-object, which a cast through the test's copy would not recognise. All widgets of the
// application are searched, not just those under the page.
QWidget* TestReportShell::columnDialog() const
{
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "SettingsDialogReport30") {
            if (found)
                return nullptr; // the replaced one must be gone
            found = w;
        }
    }
    return found;
}

QMap<QString, QByteArray> TestReportShell::sentProfile() const
{
    QObject* connection = nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("Connection"))
            connection = p->object;
    QByteArray data;
    QMetaObject::invokeMethod(connection, "sentData", Q_RETURN_ARG(QByteArray, data), Q_ARG(QByteArray, "Save_profile"));
    // When no save was sent the byte array is empty and the map stays empty, which is what reports
    // 12 and 17 expect. QMap keeps its keys sorted by character code, so expected names must be
    // listed with capitals before small letters, "Settings for report 2" before "minFuel".
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<QString, QByteArray> map;
    in >> map;
    return map;
}

void TestReportShell::profileSaves_data()
{
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QStringList>("names");
    // Reports 2 and 23 save their form's entries even when their request is refused (here: no
    // objects ticked); 12 and 17 share those forms and save nothing.
    QTest::newRow("report 2, refused") << "2"
                                       << QStringList{"NeedDisconnect", "NeedSat", "NeedSens_145", "Settings for report 2",
                                                      "minFuel", "minSliv"};
    QTest::newRow("report 23") << "23" << QStringList{"consolidated_report_fuel_density", "consolidated_report_time_step"};
    QTest::newRow("report 12") << "12" << QStringList();
    QTest::newRow("report 17") << "17" << QStringList();
}

void TestReportShell::profileSaves()
{
    QFETCH(QString, resolved);
    QFETCH(QStringList, names);
    start(resolved);
    check({});
    child<QToolButton>("pushRefresh")->click();
    const QStringList saves = sent().filter(QStringLiteral("Profilekeep1/Save_profile"));
    // All entries of a form go out in one save command, so the count is 1 for six names as well as
    // for two.
    QCOMPARE(saves.size(), names.isEmpty() ? 0 : 1);
    QCOMPARE(sentProfile().keys(), names);
    QVERIFY(idle());
}

void TestReportShell::profileNotStored_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("shown");
    const QString why = QStringLiteral("the profile would grow past the size the server keeps");
    // The server's answer to a save maps each refused entry to its reason. An empty answer means
    // that everything was stored.
    const auto refusal = [](const QString& name, const QString& reason) {
        return v11([&](QDataStream& s) { s << QMap<QString, QString>{{name, reason}}; });
    };
    QTest::newRow("stored") << QByteArray() << QStringList();
    // The profile is shared with other plug-ins; a refused entry that is not the report's own must
    // give no message here.
    QTest::newRow("another plug-in's entry refused") << refusal("Mon_splPlugins", why) << QStringList();
    QTest::newRow("a report entry refused")
        << refusal("minFuel", why)
        << QStringList{"Warning|The report settings were not saved: the profile would grow past the size the server "
                       "keeps. They are kept until the program closes."};
}

// The settings of report 2 are saved when it is asked for: a save the server refused is told.
void TestReportShell::profileNotStored()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, shown);
    start("2");
    check({});
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(sent().filter(QStringLiteral("Profilekeep1/Save_profile")).size(), 1);
    // With no objects ticked the refresh has already put up its own error. Clearing it leaves just
    // what the save's answer brings.
    prompter.asked.clear();
    deliver("Save_profile", answer);
    QCOMPARE(prompter.asked, shown);
}

void TestReportShell::columnCatalogue_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("ids");
    // The fixed first entry, the server's, then three fixed ones (ids follow the last).
    QTest::newRow("two entries, the second id 57")
        << v11([](QDataStream& s) {
               s << qint32(2) << qint32(3) << QStringLiteral("modem") << QStringLiteral("Modem") << qint32(1) << qint32(57)
                 << QStringLiteral("owner") << QStringLiteral("Owner") << qint32(1);
           })
        << QStringList{"Object id", "Modem", "Owner", "Last message", "Time out of date", "Note"}
        << QList<int>{0, 3, 57, 58, 59, 60};
    // Without server entries the numbering goes on from the first fixed entry, 0, and gives 1, 2
    // and 3.
    QTest::newRow("none") << v11([](QDataStream& s) { s << qint32(0); })
                          << QStringList{"Object id", "Last message", "Time out of date", "Note"} << QList<int>{0, 1, 2, 3};
    QTest::newRow("negative count") << v11([](QDataStream& s) { s << qint32(-4); })
                                    << QStringList{"Object id", "Last message", "Time out of date", "Note"}
                                    << QList<int>{0, 1, 2, 3};
    // Announces a million entries, holds one: read to the end of the bytes only.
    QTest::newRow("count past the bytes")
        << v11([](QDataStream& s) { s << qint32(1000000) << qint32(7) << QStringLiteral("gos_znak") << QStringLiteral("Plate") << qint32(1); })
        << QStringList{"Object id", "Plate", "Last message", "Time out of date", "Note"} << QList<int>{0, 7, 8, 9, 10};
}

void TestReportShell::columnCatalogue()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, ids);
    start(QStringLiteral("30"));
    // An expected message that does not appear fails the test, so it is announced for this row
    // alone. The warning tells how far the reader got: 1 entry of 1000000.
    if (QByteArray(QTest::currentDataTag()) == "count past the bytes")
        QTest::ignoreMessage(QtWarningMsg, "Report: the column catalogue of report 30 ends after 1 of 1000000 entries");
    deliver("SettingsDialogReport30", answer);
    QWidget* dialog = columnDialog();
    QVERIFY(dialog);
    QStringList got;
    // The box named "selectAll" belongs to the dialog and not to the catalogue, so it is left out
    // of the captions.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->objectName() != QLatin1String("selectAll"))
            got << box->text();
    QCOMPARE(got, captions);
    QList<int> gotIds;
    for (const setReport30& e : static_cast<SettingsDialogReport30*>(dialog)->mapColumn)
        gotIds << e.id;
    QCOMPARE(gotIds, ids);
    QVERIFY(idle());
}

// Each catalogue answer builds a new dialog; the choice made in this session goes over to it
// (the profile as loaded at login would bring back an older one), and the old dialog goes.
void TestReportShell::catalogueKeepsTheSessionChoice()
{
    start(QStringLiteral("30,13"));
    const QByteArray answer = v11([](QDataStream& s) {
        s << qint32(2) << qint32(3) << QStringLiteral("modem") << QStringLiteral("Modem") << qint32(1) << qint32(4)
          << QStringLiteral("color") << QStringLiteral("Colour") << qint32(1);
    });
    deliver("SettingsDialogReport30", answer);
    // The dialog is looked up anew at each call, because the second answer replaces it and a box
    // kept from the first would be gone.
    auto box = [this](const QString& text) -> QCheckBox* {
        for (QCheckBox* b : columnDialog()->findChildren<QCheckBox*>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    // The default choice holds "modem" and not "color".
    QVERIFY(box("Modem")->isChecked());
    QVERIFY(!box("Colour")->isChecked());
    box("Modem")->setChecked(false);
    box("Colour")->setChecked(true);
    auto* combo = child<QComboBox>("comboBox");
    // Moving to report 13 and back selects report 30 again, which sends a second catalogue
    // request. Together with the one from loading that makes the 2 counted below.
    combo->setCurrentIndex(1);
    combo->setCurrentIndex(0);
    QCOMPARE(sent().filter("SettingsDialogReport30").size(), 2);
    deliver("SettingsDialogReport30", answer);
    QVERIFY(columnDialog()); // one dialog only
    QVERIFY(!box("Modem")->isChecked());
    QVERIFY(box("Colour")->isChecked());
    // Starting report 30 saves that choice.
    check({1});
    // A refresh saves the choice to the profile along with the request.
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(sentProfile().contains(QStringLiteral("Settings for report 30")));
}

void TestReportShell::fuelReportChartBox_data()
{
    QTest::addColumn<bool>("chart");
    QTest::newRow("chart ticked") << true;
    QTest::newRow("chart cleared") << false;
}

void TestReportShell::fuelReportChartBox()
{
    QFETCH(bool, chart);
    start(QStringLiteral("13,9"));
    // The chart box is set before report 9 is chosen, so its state must be taken into account when
    // the report is selected, not just when the box is clicked.
    child<QCheckBox>("showPlot")->setChecked(chart);
    child<QComboBox>("comboBox")->setCurrentIndex(1);
    QVERIFY(!child<QWidget>("showPlot")->isHidden()); // shown in the title bar, which waits for a result
    // The table under the chart goes to the spreadsheet: the button stays usable.
    QVERIFY(child<QToolButton>("pushToXls")->isEnabled());
    // The "Daily" box is reused by this report under another caption and can be used only while
    // the chart is off.
    QCOMPARE(child<QCheckBox>("Daily")->isEnabled(), !chart);
    QCOMPARE(child<QCheckBox>("Daily")->text(), QStringLiteral("One object"));
}

void TestReportShell::doubleClickMovesThePlayers()
{
    start(QStringLiteral("13"));
    check({1});
    child<QToolButton>("pushRefresh")->click();
    deliver("Report_13", StandInBody13::answer({1}, {stops(2)}));
    // The spy must be in place before the slot is called, since it records only what is emitted
    // after its creation.
    QSignalSpy moved(fixture->host->GetKernelNotifyer(), &KernelNotifyer::OnTimeSelectedByReportSignal);
    auto* view = child<QTableView>("reportView");
    // "02:00:00 01.06.2014" in Berlin is 1401580800; the second stop an hour later.
    view->setCurrentIndex(view->model()->index(1, 1));
    // The slot works from the view's current index, so setting that and calling the slot by name
    // replaces a real double click. Row 1, column 1 is the end of the second stop: 1401580800 +
    // 3600 + 60 = 1401584460.
    QVERIFY(QMetaObject::invokeMethod(report(), "on_dcl_i"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().first().toUInt(), 1401580800u + 3600 + 60);
    // A cell without a time and without a row time: nothing.
    view->setCurrentIndex(view->model()->index(1, 4));
    QVERIFY(QMetaObject::invokeMethod(report(), "on_dcl_i"));
    // The count is still 1: the second call emitted nothing.
    QCOMPARE(moved.size(), 1);
}

// The route history is read for the report, objects and period of its request, not for what
// the page shows when it comes.
void TestReportShell::historyAnswerOfItsRequest()
{
    start(QStringLiteral("16,13"));
    // Objects 1 and 3 belong to the request. Everything the page shows is changed before the
    // answer comes: the report, the ticked objects and the start of the period.
    check({1, 3});
    child<QToolButton>("pushRefresh")->click();
    QCOMPARE(sent(), QStringList{"Routewatch1/Get_history4report"});
    // Report 16 leaves the refresh button usable; only the bar shows.
    QVERIFY(idle());
    QVERIFY(child<QWidget>("progressBar")->isVisibleTo(page()));
    child<QComboBox>("comboBox")->setCurrentIndex(1);
    check({2});
    DialogObjsFromTo* panel = fixture->host->GetDialogObjsFromTo();
    // Both ends are read before the period is moved below, so that the expected text holds the
    // values of the request.
    const uint from = uint(panel->dateTimeEditFrom->dateTime().toSecsSinceEpoch());
    const uint to = uint(panel->dateTimeEditTo->dateTime().toSecsSinceEpoch());
    panel->dateTimeEditFrom->setDateTime(QDateTime(QDate(2015, 1, 1), QTime(0, 0)));
    deliver("Get_history4report", QByteArray());
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("report 16, objects 1,3, %1 to %2").arg(from).arg(to));
    QVERIFY(!child<QWidget>("progressBar")->isVisibleTo(page()));
}

void TestReportShell::report29Sensors_data()
{
    QTest::addColumn<SensorTable>("sensors");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("numbers"); // of all boxes ticked
    // The kind letter decides whether a sensor gets a box: 'i' and 'f' do, 'b' does not.
    auto sensor = [](const char* name, const char* measure, char kind) {
        SensorInfo s;
        s.Name = QString::fromUtf8(name);
        s.Measure = QString::fromUtf8(measure);
        s.Vid = kind;
        return s;
    };
    // Speed (3) first, then the integer and floating sensors by number; 9 is a switch.
    QTest::newRow("two sensors of one name")
        << SensorTable{{7, sensor("Fuel", "l", 'f')}, {5, sensor("Fuel", "l", 'f')}, {9, sensor("Door", "", 'b')},
                       {4, sensor("Temp", "C", 'i')}}
        << QStringList{"Speed, km/h", "Temp, C", "Fuel, l", "Fuel, l"} << QList<int>{3, 4, 5, 7};
    // Without a measure the caption is the bare name, with no comma after it.
    QTest::newRow("no measure") << SensorTable{{12, sensor("Load", "", 'i')}} << QStringList{"Speed, km/h", "Load"}
                                << QList<int>{3, 12};
    QTest::newRow("no sensors: speed only") << SensorTable() << QStringList{"Speed, km/h"} << QList<int>{3};
}

// The boxes of report 29 follow the checked object's sensors; each keeps its own number.
void TestReportShell::report29Sensors()
{
    QFETCH(SensorTable, sensors);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, numbers);
    start(QStringLiteral("13,29"));
    // The sensors are stored under object 2 before it is ticked and the report chosen, because the
    // boxes are made from what the catalogue holds for the checked object.
    fixture->host->GetSensorsCatalog()->insert(2, sensors);
    check({2});
    auto* combo = child<QComboBox>("comboBox");
    combo->setCurrentIndex(combo->findData(29, Qt::UserRole));
    QWidget* form = nullptr;
    for (QWidget* w : page()->findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()) == "WdtReport29Class")
            form = w;
    QVERIFY(form && form->isVisibleTo(page()));
    // The pane above the results gives the form the height it needs.
    QTRY_VERIFY2(form->height() >= form->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(form->height()).arg(form->minimumSizeHint().height())));
    // The plug-in holds its own copy of the form's code: reach the boxes as widgets.
    auto* sensorForm = static_cast<WdtReport29Class*>(form);
    QStringList got;
    for (QCheckBox* box : sensorForm->sensorBoxes()) {
        got << box->text();
        box->setChecked(true);
    }
    QCOMPARE(got, captions);
    QList<int> ticked;
    // The numbers come from the ticked boxes themselves. Matching by caption would give one number
    // twice for the two "Fuel, l" boxes.
    for (const WdtReport29Class::Sensor& s : sensorForm->checkedSensors())
        ticked << s.type;
    QCOMPARE(ticked, numbers);
    QCOMPARE(prompter.asked, QStringList());
}

void TestReportShell::accidentPickerIcon()
{
    start(QStringLiteral("21"));
    // A resource path that is not registered gives a null pixmap, so this tells a missing image
    // from a button that merely fails to use it.
    QVERIFY(!QIcon(QStringLiteral(":/new/prefix1/icons/alarm.png")).pixmap(24, 24).isNull());
    QToolButton* pick = nullptr;
    // The object name alone does not settle which button it is, so the class of the parent form
    // decides.
    for (QToolButton* b : page()->findChildren<QToolButton*>(QStringLiteral("toolButton")))
        if (QByteArray(b->parentWidget()->metaObject()->className()) == "wdtreport21class")
            pick = b;
    QVERIFY(pick);
    QVERIFY(!pick->icon().pixmap(24, 24).isNull());
}

// The shell's, the views' and the forms' translations follow the client's language and leave
// with the plug-in.
void TestReportShell::clientLanguage_data()
{
    QTest::addColumn<QString>("language");
    // The order of the texts must match the order in which clientLanguage() collects them.
    QTest::addColumn<QStringList>("texts"); // refresh tip, report title, column entry, chart options, request message
    QTest::newRow("Russian") << "ru"
                             << QStringList{"Обновить", "Отчет о стоянках", "Id объекта", "Настройки графика",
                                            "Неверный период."};
    QTest::newRow("English") << "en"
                             << QStringList{"Refresh", "Parking Report", "Object id", "Chart settings", "Incorrect period."};
}

void TestReportShell::clientLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    start(QStringLiteral("13,30"), language);
    // Both texts are read before the selector moves on to report 30, while "Parking Report" is
    // still the current entry.
    QStringList got{child<QToolButton>("pushRefresh")->toolTip(), child<QComboBox>("comboBox")->currentText()};
    auto* combo = child<QComboBox>("comboBox");
    combo->setCurrentIndex(combo->findData(30, Qt::UserRole));
    // An empty catalogue is enough to have the dialog built; its first entry is a fixed one and so
    // comes from the plug-in's translation.
    deliver("SettingsDialogReport30", v11([](QDataStream& s) { s << qint32(0); }));
    QWidget* dialog = columnDialog();
    QVERIFY(dialog);
    got << static_cast<SettingsDialogReport30*>(dialog)->mapColumn.value(0).caption;
    got << QCoreApplication::translate("PlotOption", "Chart settings");
    got << QCoreApplication::translate("ReportRequests", "Incorrect period.");
    QCOMPARE(got, texts);
    // Destroying the host unloads the plug-in. The lookups below must then give back the source
    // text, in the Russian row too, which shows that no translator stayed behind. The reset in
    // cleanup() finds an empty pointer and does nothing.
    fixture.reset();
    QCOMPARE(QCoreApplication::translate("QVeltReport", "Parking Report"), QStringLiteral("Parking Report"));
    QCOMPARE(QCoreApplication::translate("PlotOption", "Chart settings"), QStringLiteral("Chart settings"));
    QCOMPARE(QCoreApplication::translate("SettingsDialogReport30", "Object id"), QStringLiteral("Object id"));
}

// Supplies main() with the application object that widgets need. The generated file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestReportShell)
#include "tst_report_shell.moc"
