// Clipvault: index lines, the file server's request bytes and answer readers, and FileStore on the
// client host with the stand-in connection, a scripted prompter and a viewer script that records
// its arguments.

#include "plugins/Clipvault/clipvaultindex.h"
#include "plugins/Clipvault/clipvaultrequests.h"
#include "plugins/Clipvault/filestore.h"
#include "shell/testing/hostfixture.h"

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"

#include <QAction>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

#include "testsupport/filebytes.h"
#include "testsupport/wavbytes.h"

namespace {
// The text a message box shows: the plug-in hands names as escaped rich text.
QString boxText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return QStringLiteral("NOT RICH: ") + text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

class Prompts : public ClientPrompter
{
public:
    QString folder;
    int answer = QMessageBox::No;
    QStringList shown;
    void warning(QWidget*, const QString& title, const QString& text) override { shown << title + ": " + boxText(text); }
    void information(QWidget*, const QString& title, const QString& text) override { shown << title + ": " + boxText(text); }
    int questionButtons(QWidget*, const QString&, const QString& text, int, int) override
    {
        shown << boxText(text);
        return answer;
    }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return folder; }
};

QObject* connectionOf(HostFixture& f)
{
    for (VeltPlugin* p : qAsConst(*f.host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("Connection"))
            return p->object;
    return nullptr;
}

QByteArray sent(QObject* connection, const QByteArray& command)
{
    QByteArray data;
    QMetaObject::invokeMethod(connection, "sentData", Q_RETURN_ARG(QByteArray, data), Q_ARG(QByteArray, command));
    return data;
}

// The client host with the stand-in connection in f's folder, a repository "store" viewing ".wav"
// with /bin/true, and a folder "medium" holding the id file with idLine.
bool startStore(HostFixture& f, const QByteArray& idLine)
{
    if (!f.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")}}))
        return false;
    const QString root = f.dir.path();
    if (!QDir().mkpath(root + "/medium") || !FileBytes::write(root + "/medium/veltavto.id", idLine))
        return false;
    {
        QSettings s(root + "/Settings/FileStore.ini", QSettings::IniFormat);
        s.setValue("Main/RepositPath", "store");
        s.setValue("ViewerBySuffix/wav", "/bin/true");
    }
    qputenv("TESSIL_CLIENT_DIR", root.toUtf8());
    return true;
}

// Texts of a subtree, one line per row: depth, column 0, column 1.
void dump(const QStandardItemModel* m, const QModelIndex& parent, int depth, QStringList* out)
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        *out << QString(depth, QLatin1Char('-')) + i.data().toString() + QLatin1Char('|')
                + m->index(r, 1, parent).data().toString();
        dump(m, i, depth + 1, out);
    }
}
} // namespace

class TestClipvault : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parseLine_data();
    void parseLine();
    void startFromName_data();
    void startFromName();
    void filter_data();
    void filter();
    void localTime_data();
    void localTime();
    void localDay_data();
    void localDay();
    void requestBytes();
    void fileListReader_data();
    void fileListReader();
    void viewerSuffix_data();
    void viewerSuffix();
    void loadShowFetch();
    void loadRefusals_data();
    void loadRefusals();
    void indexKeptWhole();
    void replacedInOneStep();
    void fetchedGoWithTheSession_data();
    void fetchedGoWithTheSession();
};

void TestClipvault::initTestCase()
{
    // Local date and time of the golden bytes below.
    qputenv("TZ", "UTC");
}

void TestClipvault::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("duration");
    QTest::newRow("whole line") << "20240301101500 61 12/cam1_20240301_101500.avi" << true << 12
                                << "12/cam1_20240301_101500.avi" << 61u;
    QTest::newRow("blanks around the path") << "20240301101500  4  12/a b.wav  " << true << 12 << "12/a b.wav" << 4u;
    QTest::newRow("13-digit start") << "2024030110150 61 12/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("month 13") << "20241301101500 61 12/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("id 0") << "20240301101500 61 0/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("id 2^31") << "20240301101500 61 2147483648/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("id 2^31-1") << "20240301101500 61 2147483647/a.avi" << true << 2147483647 << "2147483647/a.avi" << 61u;
    QTest::newRow("leaves the object folder") << "20240301101500 61 12/../13/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("a sub-folder") << "20240301101500 61 12/sub/a.avi" << false << 0 << "" << 0u;
    QTest::newRow("dot-dot name") << "20240301101500 61 12/.." << false << 0 << "" << 0u;
    QTest::newRow("control character") << QString("20240301101500 61 12/a") + QChar(7) + "b.avi" << false << 0 << "" << 0u;
}

void TestClipvault::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    ItemReposit item;
    QCOMPARE(ClipvaultIndex::parseLine(line, &item), ok);
    if (!ok)
        return;
    QTEST(int(item.objectId), "id");
    QTEST(item.path, "path");
    QTEST(uint(item.duration), "duration");
    QCOMPARE(item.start(), QDateTime(QDate(2024, 3, 1), QTime(10, 15)));
    QCOMPARE(ClipvaultIndex::formatLine(item), item.start().toString("yyyyMMddHHmmss") + " "
                                                   + QString::number(item.duration) + " " + item.path + "\n");
}

void TestClipvault::startFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("start");
    const QDateTime named(QDate(2024, 3, 1), QTime(10, 15));
    const QDateTime fallback(QDate(2020, 1, 2), QTime(3, 4, 5));
    QTest::newRow("named") << "cam1_20240301_101500.avi" << named;
    QTest::newRow("base name to the first dot") << "cam1_20240301_101500.part.avi" << named;
    QTest::newRow("no stamp: modified") << "cam1.avi" << fallback;
    QTest::newRow("month 13: modified") << "x_20241399_101500.avi" << fallback;
}

void TestClipvault::startFromName()
{
    QFETCH(QString, name);
    QTEST(ClipvaultIndex::startFromName(name, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))), "start");
}

// From 2024-03-01 00:00:00 UTC = 1709251200, to one day later = 1709337600; objects 5 and 7 chosen.
void TestClipvault::filter_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("offset"); // start - from, seconds
    QTest::addColumn<uint>("duration");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ends exactly at from: shown") << 5 << -61 << 61u << true;
    QTest::newRow("ends a second before from") << 7 << -62 << 61u << false;
    QTest::newRow("starts exactly at to: not shown") << 5 << 86400 << 0u << false;
    QTest::newRow("starts a second before to") << 7 << 86399 << 0u << true;
    QTest::newRow("object not chosen") << 6 << 10 << 5u << false;
}

void TestClipvault::filter()
{
    QFETCH(int, id);
    QFETCH(int, offset);
    QFETCH(uint, duration);
    QFETCH(bool, kept);
    const quint32 from = 1709251200u, to = 1709337600u;
    ItemReposit item;
    item.objectId = id;
    item.path = QString::number(id) + "/a.avi";
    item.setStart(QDateTime::fromSecsSinceEpoch(qint64(from) + offset));
    item.duration = duration;
    QList<ItemReposit> items{item};
    ClipvaultIndex::filter(&items, {5, 7}, from, to);
    QCOMPARE(items.size(), kept ? 1 : 0);
}

namespace {
// The process's zone for one test, back to UTC after it.
struct Zone
{
    explicit Zone(const QByteArray& name) { qputenv("TZ", name); }
    ~Zone() { qputenv("TZ", "UTC"); }
    static bool known(const QString& name) { return QFile::exists("/usr/share/zoneinfo/" + name); }
};
} // namespace

// Index lines read in a zone with summer time, as Unix seconds to the second; every line written
// back as read. Europe/Berlin 2024: summer from 03-31 01:00 UTC (02:00 CET -> 03:00 CEST) to 10-27
// 01:00 UTC (03:00 CEST -> 02:00 CET). Australia/Lord_Howe: half an hour, from 2024-10-06 02:00
// (+10:30) -> 02:30 (+11:00). 2024-03-31 00:00 UTC = 1711843200, 2024-10-05 = 1728086400,
// 2024-10-27 = 1729987200.
void TestClipvault::localTime_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("start"); // yyyyMMddHHmmss, local
    QTest::addColumn<qint64>("unix");
    QTest::newRow("Berlin, the last winter minute") << "Europe/Berlin" << "20240331015930" << qint64(1711843200 + 3570); // 00:59:30 UTC
    QTest::newRow("Berlin, the first summer second") << "Europe/Berlin" << "20240331030000" << qint64(1711843200 + 3600); // 01:00 UTC
    // A time the clocks skip reads with the summer offset: 02:30 - 2 h = 00:30 UTC.
    QTest::newRow("Berlin, in the spring gap") << "Europe/Berlin" << "20240331023000" << qint64(1711843200 + 1800);
    // The autumn hour that comes twice reads as its summer pass: 02:30 - 2 h = 00:30 UTC.
    QTest::newRow("Berlin, in the autumn overlap") << "Europe/Berlin" << "20241027023000" << qint64(1729987200 + 1800);
    QTest::newRow("Berlin, after the overlap") << "Europe/Berlin" << "20241027030000" << qint64(1729987200 + 7200); // 02:00 UTC
    QTest::newRow("Lord Howe, before the half hour") << "Australia/Lord_Howe" << "20241006015959" << qint64(1728086400 + 55799); // 10-05 15:29:59 UTC
    QTest::newRow("Lord Howe, after the half hour") << "Australia/Lord_Howe" << "20241006023000" << qint64(1728086400 + 55800); // 15:30 UTC
    QTest::newRow("Lord Howe, later that hour") << "Australia/Lord_Howe" << "20241006024500" << qint64(1728086400 + 56700); // 15:45 UTC
}

void TestClipvault::localTime()
{
    QFETCH(QString, zone);
    QFETCH(QString, start);
    QFETCH(qint64, unix);
    if (!Zone::known(zone))
        QSKIP("no zone data");
    Zone tz(zone.toLatin1());
    const QString line = start + " 0 3/a.avi";
    ItemReposit item;
    QVERIFY(ClipvaultIndex::parseLine(line, &item));
    QCOMPARE(ClipvaultIndex::formatLine(item), line + "\n");
    // Kept by the one-second window at its start only (duration 0).
    for (qint64 from : {unix - 1, unix, unix + 1}) {
        QList<ItemReposit> items{item};
        ClipvaultIndex::filter(&items, {3}, quint32(from), quint32(from + 1));
        QCOMPARE(items.size(), from == unix ? 1 : 0);
    }
}

// A whole index of a changeover day in Berlin: a line at second 30 of every wall minute (1440),
// one filter call per window over all of them.
void TestClipvault::localDay_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("kept");
    // 00:00-01:00 UTC: 01:00-01:59 CET (60), and the skipped 02:00-02:59, read as summer (60).
    QTest::newRow("spring, the hour before the change") << "20240331" << qint64(1711843200) << qint64(1711843200 + 3600) << 120;
    // 01:00-02:00 UTC: 03:00-03:59 CEST.
    QTest::newRow("spring, the hour after") << "20240331" << qint64(1711843200 + 3600) << qint64(1711843200 + 7200) << 60;
    // The day from 00:00 CET (23:00 UTC the day before) to 00:00 CEST (22:00 UTC): every line.
    QTest::newRow("spring, the whole day") << "20240331" << qint64(1711843200 - 3600) << qint64(1711843200 + 79200) << 1440;
    // 00:00-01:00 UTC: the overlap's summer pass, 02:00-02:59 CEST.
    QTest::newRow("autumn, the summer pass") << "20241027" << qint64(1729987200) << qint64(1729987200 + 3600) << 60;
    // 01:00-02:00 UTC: the winter pass of 02:00-02:59, which the lines are not read as.
    QTest::newRow("autumn, the winter pass") << "20241027" << qint64(1729987200 + 3600) << qint64(1729987200 + 7200) << 0;
    // 02:00-03:00 UTC: 03:00-03:59 CET.
    QTest::newRow("autumn, the hour after") << "20241027" << qint64(1729987200 + 7200) << qint64(1729987200 + 10800) << 60;
}

void TestClipvault::localDay()
{
    QFETCH(QString, day);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    if (!Zone::known("Europe/Berlin"))
        QSKIP("no zone data");
    Zone tz("Europe/Berlin");
    QList<ItemReposit> items;
    for (int m = 0; m < 1440; ++m) {
        ItemReposit item;
        const QString line = day + QTime(m / 60, m % 60, 30).toString("HHmmss") + " 0 3/a.avi";
        QVERIFY(ClipvaultIndex::parseLine(line, &item));
        items << item;
    }
    ClipvaultIndex::filter(&items, {3}, quint32(from), quint32(to));
    QTEST(int(items.size()), "kept");
}

void TestClipvault::requestBytes()
{
    // 3 objects, 5, 7, 9, then 1709251200 (0x65e11a80) and 1709337600 (0x65e26c00): 24 bytes.
    const QDateTime from(QDate(2024, 3, 1), QTime(0, 0));
    QCOMPARE(ClipvaultRequests::fileList({5, 7, 9}, quint32(from.toSecsSinceEpoch()),
                                         quint32(from.addDays(1).toSecsSinceEpoch())).toHex(),
             QByteArray("00000003000000050000000700000009" "65e11a80" "65e26c00"));
    // A QString: byte length 10, then UTF-16 big-endian.
    QCOMPARE(ClipvaultRequests::getFile("a.avi").toHex(), QByteArray("0000000a0061002e006100760069"));
    // Object 12, name "a" (2 bytes), content "xy", start 2024-03-01 00:00 UTC (Julian day 2460371
    // = 0x258ad3, 0 ms, then the spec byte: 2 for UTC in the version-11 form), duration 4.
    QCOMPARE(ClipvaultRequests::upload(12, "a", "xy", QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC), 4).toHex(),
             QByteArray("0000000c" "000000020061" "000000027879" "00258ad3" "00000000" "02" "00000004"));
}

void TestClipvault::fileListReader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("files");
    auto answer = [](quint32 firstCount, bool cut) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << firstCount << qint32(1) << qint32(12) << qint32(2) << qint32(13);
        if (cut)
            return out;
        s << quint32(2) << qint32(1) << QByteArray("a.wav") << qint32(2) << QByteArray("b");
        s << quint32(2) << qint32(1) << QByteArray("s/a.wav") << qint32(2) << QByteArray("b");
        s << quint32(2) << qint32(1) << QDateTime(QDate(2024, 3, 1), QTime(1, 0)) << qint32(2)
          << QDateTime(QDate(2024, 3, 1), QTime(2, 0));
        return out;
    };
    QTest::newRow("whole answer") << answer(2, false) << true << 2;
    QTest::newRow("count past the bytes") << answer(1000000000u, true) << false << 0;
    QTest::newRow("tables missing") << answer(2, true) << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void TestClipvault::fileListReader()
{
    QFETCH(QByteArray, data);
    ClipvaultServerFiles files;
    QTEST(ClipvaultRequests::readFileList(data, &files), "ok");
    QTEST(files.objectByFile.size(), "files");
    QCOMPARE(files.nameByFile.size(), files.objectByFile.size());
}

void TestClipvault::viewerSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("ok");
    QTest::newRow("avi") << "avi" << true;
    QTest::newRow("capitals and digits") << "MP4" << true;
    QTest::newRow("16 characters") << "abcdefghijklmnop" << true;
    QTest::newRow("17 characters") << "abcdefghijklmnopq" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("dash option") << "-x" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("\xd0\xb0vi") << false;
}

void TestClipvault::viewerSuffix()
{
    QFETCH(QString, suffix);
    QTEST(FileStore::isViewerSuffix(suffix), "ok");
}

// A folder with the id file "12", WAVs of 60.5 s and 3 s (60500 / 1000 + 1 = 61, 3000 / 1000 + 1
// = 4) and a text file no viewer key takes; then "Show" for object 12 over 2024-03-01, the server's
// listing, a fetch whose name climbs out with "../", and the viewer script's recorded arguments.
void TestClipvault::loadShowFetch()
{
    HostFixture f;
    QVERIFY(f.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")}}));
    QObject* connection = connectionOf(f);
    QVERIFY(connection);
    const QString root = f.dir.path();
    const QString media = root + "/medium";
    QVERIFY(QDir().mkpath(media));
    QVERIFY(FileBytes::write(media + "/veltavto.id", "  12\n"));
    QVERIFY(FileBytes::write(media + "/cam1_20240301_101500.wav", silentWav(60500)));
    QVERIFY(FileBytes::write(media + "/cam2_20240301_120000.wav", silentWav(3000)));
    QVERIFY(FileBytes::write(media + "/notes.txt", "x"));
    const QString record = root + "/viewer.args";
    const QString script = root + "/viewer.sh";
    QVERIFY(FileBytes::write(script, QString("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                                  .arg(record).toUtf8()));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings s(root + "/Settings/FileStore.ini", QSettings::IniFormat);
        s.setValue("Main/RepositPath", "store");
        s.setValue("ViewerBySuffix/wav", "\"" + script + "\" --mode \"two words\"");
    }
    qputenv("TESSIL_CLIENT_DIR", root.toUtf8());
    Prompts prompts;
    prompts.folder = media;
    ClientPrompter::setActive(&prompts);
    FileStore store;
    store.SetKernelInterface(f.host.get());
    QCOMPARE(store.repositoryPath(), root + "/store");

    store.load();
    QCOMPARE(prompts.shown.last(), QStringLiteral("Load files to repository: Load 2 files"));
    QVERIFY(store.loadAction()->isEnabled());
    QCOMPARE(QString::fromUtf8(FileBytes::read(root + "/store/repositinfo.txt")),
             QStringLiteral("20240301101500 61 12/cam1_20240301_101500.wav\n"
                            "20240301120000 4 12/cam2_20240301_120000.wav\n"));
    QCOMPARE(FileBytes::read(root + "/store/12/cam2_20240301_120000.wav"), silentWav(3000));
    // The last "Upload": object 12, the name, the whole content, the start, 4 s.
    QCOMPARE(sent(connection, "Upload"),
             ClipvaultRequests::upload(12, "cam2_20240301_120000.wav", silentWav(3000),
                                       QDateTime(QDate(2024, 3, 1), QTime(12, 0)), 4));

    // Loading again, "No": the copies and their lines stay as they were.
    prompts.answer = QMessageBox::No;
    store.load();
    QCOMPARE(prompts.shown.last(), QStringLiteral("Load files to repository: Load 0 files"));
    QCOMPARE(FileBytes::read(root + "/store/repositinfo.txt").count('\n'), 2);

    // The objects model: group "Fleet" with object 12 and object 40 (no files).
    MobData car12, car40;
    car12.id = 12;
    car40.id = 40;
    auto* group = new QStandardItem("Fleet");
    for (MobData* car : {&car12, &car40}) {
        auto* leaf = new QStandardItem(QString("car %1").arg(car->id));
        leaf->setData(qlonglong(reinterpret_cast<quintptr>(car)), Qt::UserRole + 1);
        leaf->setData(car->id, Qt::UserRole + 10);
        group->appendRow(leaf);
    }
    f.host->GetObjectsModel()->appendRow(group);
    store.getParam();
    DialogObjsFromTo* dialog = store.selectionDialog();
    dialog->treeObjs->setCheckedSelectAll(Qt::Checked);
    dialog->dateTimeEditFrom->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    dialog->dateTimeEditTo->setDateTime(QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    dialog->accept();
    // Objects 12 and 40 over the day: 2, 12, 40, 1709251200, 1709337600.
    QCOMPARE(sent(connection, "Get_file_list").toHex(),
             QByteArray("00000002" "0000000c" "00000028" "65e11a80" "65e26c00"));
    QStringList rows;
    dump(store.resultModel(), QModelIndex(), 0, &rows);
    const QString t1 = QLocale().toString(QDateTime(QDate(2024, 3, 1), QTime(10, 15)), QLocale::ShortFormat);
    const QString t2 = QLocale().toString(QDateTime(QDate(2024, 3, 1), QTime(12, 0)), QLocale::ShortFormat);
    const QStringList local{"Fleet|", "-car 12|", "--" + t1 + "|cam1_20240301_101500.wav",
                            "--" + t2 + "|cam2_20240301_120000.wav"};
    QCOMPARE(rows, local); // at once, before the server answers

    QByteArray answer;
    {
        QDataStream s(&answer, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << quint32(1) << qint32(7) << qint32(12);
        s << quint32(1) << qint32(7) << QByteArray("<b>remote</b>.wav");
        s << quint32(1) << qint32(7) << QByteArray("../x.wav");
        s << quint32(1) << qint32(7) << QDateTime(QDate(2024, 3, 1), QTime(13, 0));
    }
    for (int i = 0; i < 2; ++i) // a second answer to one request changes nothing
        QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, "Get_file_list"), Q_ARG(QByteArray, answer));
    rows.clear();
    dump(store.resultModel(), QModelIndex(), 0, &rows);
    const QString t3 = QLocale().toString(QDateTime(QDate(2024, 3, 1), QTime(13, 0)), QLocale::ShortFormat);
    QCOMPARE(rows, local + QStringList{"--" + t3 + "|remote://<b>remote</b>.wav"});
    QCOMPARE(store.resultModel()->item(0, 3)->data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));

    // The server row: "Get_file" for "../x.wav"; the answer lands as x.wav in the private folder.
    const QModelIndex serverRow = store.resultModel()->index(2, 1, store.resultModel()->index(0, 0, store.resultModel()->index(0, 0)));
    store.view(serverRow);
    QCOMPARE(sent(connection, "Get_file"), ClipvaultRequests::getFile("../x.wav"));
    QByteArray file;
    {
        QDataStream s(&file, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << true << QString("../x.wav") << QByteArray("RIFFdata");
    }
    QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, "Get_file"), Q_ARG(QByteArray, file));
    const QString fetched = store.fetchFolder() + "/x.wav";
    QCOMPARE(FileBytes::read(fetched), QByteArray("RIFFdata"));
    QVERIFY(!QFile::exists(QDir::tempPath() + "/x.wav"));
    QCOMPARE(QFile(store.fetchFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QCOMPARE(QString::fromUtf8(FileBytes::read(record)), "--mode\ntwo words\n" + fetched + "\n");

    // An answer nobody asked for opens nothing.
    QFile::remove(record);
    QFile::remove(fetched);
    QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, "Get_file"), Q_ARG(QByteArray, file));
    QVERIFY(!QFile::exists(fetched));
    // A local row goes to the viewer straight away.
    store.view(store.resultModel()->index(0, 0, store.resultModel()->index(0, 0, store.resultModel()->index(0, 0))));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QCOMPARE(QString::fromUtf8(FileBytes::read(record)),
             "--mode\ntwo words\n" + root + "/store/12/cam1_20240301_101500.wav\n");
    ClientPrompter::setActive(nullptr);
}

// Loads that refuse or hold back: the id file's first line, names with control characters, files
// past the upload limit (named once, indexed all the same), sending switched off.
void TestClipvault::loadRefusals_data()
{
    QTest::addColumn<QByteArray>("idLine");
    QTest::addColumn<QString>("extra"); // one more file in the folder, "" for none
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("indexed");
    QTest::addColumn<QString>("uploaded"); // the last "Upload"'s file name, "" for none
    QTest::addColumn<QString>("message");  // a text among those shown
    const QString badId = "Load files to repository: Id objects is either not exist or uncorrect";
    QTest::newRow("letters") << QByteArray("abc\n") << QString() << qint64(1000000) << 0 << "" << badId;
    QTest::newRow("id 0") << QByteArray("0\n") << QString() << qint64(1000000) << 0 << "" << badId;
    QTest::newRow("id 2^31") << QByteArray("2147483648\n") << QString() << qint64(1000000) << 0 << "" << badId;
    QTest::newRow("42 after blanks") << QByteArray("   42\n") << QString() << qint64(1000000) << 2 << "b.wav"
                                     << "Load files to repository: Load 2 files";
    // a.wav 8044 bytes, b.wav 4044 bytes (44-byte header + 8 samples per ms): a limit of 5000
    // holds a.wav back, sends b.wav.
    QTest::newRow("one past the limit") << QByteArray("42") << QString() << qint64(5000) << 2 << "b.wav"
                                        << "Load files to repository: Files too large to send to the server, kept only here: a.wav";
    QTest::newRow("both past the limit") << QByteArray("42") << QString() << qint64(1000) << 2 << ""
                                         << "Load files to repository: Files too large to send to the server, kept only here: a.wav, b.wav";
    // A name with markup is shown as it is, not read as a tag.
    QTest::newRow("markup in a name shown as text") << QByteArray("42") << QString("<i>x.wav") << qint64(1000) << 3 << ""
                                                    << "Load files to repository: Files too large to send to the server, kept only here: <i>x.wav, a.wav, b.wav";
    QTest::newRow("control character skipped") << QByteArray("42") << QString("c") + QChar(1) + ".wav" << qint64(1000000) << 2 << "b.wav"
                                               << "Load files to repository: Files with control characters in their names are skipped: c\x01.wav";
}

void TestClipvault::loadRefusals()
{
    QFETCH(QByteArray, idLine);
    QFETCH(QString, extra);
    QFETCH(qint64, limit);
    QFETCH(int, indexed);
    QFETCH(QString, uploaded);
    QFETCH(QString, message);
    HostFixture f;
    QVERIFY(startStore(f, idLine));
    const QString root = f.dir.path();
    const QString media = root + "/medium";
    QVERIFY(FileBytes::write(media + "/a.wav", silentWav(1000)));
    QVERIFY(FileBytes::write(media + "/b.wav", silentWav(500)));
    if (!extra.isEmpty())
        QVERIFY(FileBytes::write(media + "/" + extra, silentWav(500)));
    Prompts prompts;
    prompts.folder = media;
    ClientPrompter::setActive(&prompts);
    FileStore store;
    store.SetKernelInterface(f.host.get());
    store.setUploadLimit(limit);
    store.load();
    ClientPrompter::setActive(nullptr);
    QVERIFY2(prompts.shown.contains(message), qPrintable(prompts.shown.join(" / ")));
    QCOMPARE(FileBytes::read(root + "/store/repositinfo.txt").count('\n'), indexed);
    QByteArray upload = sent(connectionOf(f), "Upload");
    QString name;
    if (!upload.isEmpty()) {
        QDataStream s(upload);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 id = 0;
        s >> id >> name;
        QCOMPARE(id, 42);
    }
    QCOMPARE(name, uploaded);
}

// An index with lines this plug-in cannot read, a name the locale cannot decode and a trailing
// blank: a "Load" rewrites it with every old line byte for byte, the unreadable ones after the
// entries, and says how many it could not read.
void TestClipvault::indexKeptWhole()
{
    HostFixture f;
    QVERIFY(startStore(f, "42\n"));
    const QString root = f.dir.path();
    const QString media = root + "/medium";
    QVERIFY(QDir().mkpath(root + "/store"));
    QVERIFY(FileBytes::write(media + "/a_20240302_080000.wav", silentWav(1000)));
    const QByteArray good = "20240301101500 61 12/cam1.wav\n"
                            "20240301101600 5 12/trail.wav \n"
                            "20240301101700 7 12/caf\xe9\xff.wav\n";
    const QByteArray bad = "garbage\n"
                           "2024030110150 5 12/thirteen.wav\n"
                           "20241301101500 5 12/month13.wav\n"
                           "20240301101500 5 0/zero.wav\n"
                           "20240301101500 5 12/\n"
                           "\xff\xfe\x01\n";
    QByteArray index;
    // Good and bad lines mixed, a blank line among them.
    const QList<QByteArray> goodLines = good.split('\n');
    const QList<QByteArray> badLines = bad.split('\n');
    for (int i = 0; i < 6; ++i) {
        if (i < 3)
            index += goodLines.at(i) + '\n';
        index += badLines.at(i) + '\n';
        if (i == 2)
            index += "\n";
    }
    QVERIFY(FileBytes::write(root + "/store/repositinfo.txt", index));
    Prompts prompts;
    prompts.folder = media;
    ClientPrompter::setActive(&prompts);
    FileStore store;
    store.SetKernelInterface(f.host.get());
    store.load();
    ClientPrompter::setActive(nullptr);
    // a.wav: 1000 ms, so 1000 / 1000 + 1 = 2 s, from its name's time.
    QCOMPARE(FileBytes::read(root + "/store/repositinfo.txt"), good + "20240302080000 2 42/a_20240302_080000.wav\n" + bad);
    const QString message = QStringLiteral("Load files to repository: Lines of the repository index that cannot be read: 6. "
                                           "They are kept in it unchanged (%1/store/repositinfo.txt).")
                                .arg(root);
    QVERIFY2(prompts.shown.contains(message), qPrintable(prompts.shown.join(" / ")));
}

// Files stored again replace the old ones in one step: a kill at any point leaves the old file or
// the new one, never none (a watcher never sees a stored name missing). A part a killed load left
// goes with the next load; one a live load holds stays.
void TestClipvault::replacedInOneStep()
{
    HostFixture f;
    QVERIFY(startStore(f, "42\n"));
    const QString root = f.dir.path();
    const QString media = root + "/medium";
    const QString stored = root + "/store/42";
    QVERIFY(QDir().mkpath(stored));
    const int files = 40;
    QStringList targets;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(FileBytes::write(media + "/" + name, silentWav(100)));
        QVERIFY(FileBytes::write(stored + "/" + name, "old"));
        targets << stored + "/" + name;
    }
    const QString leftover = stored + "/gone.wav.clipvault-part";
    const QString held = stored + "/held.wav.clipvault-part";
    QVERIFY(FileBytes::write(leftover, "cut off"));
    QVERIFY(FileBytes::write(held, "being written"));
    QProcess writer;
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 9<\"$0\" && flock 9 && exec sleep 120"), held});
    QVERIFY(writer.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), held, QStringLiteral("true")}) == 1; }, 10000));

    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::vector<QByteArray> names;
    for (const QString& t : qAsConst(targets))
        names.push_back(QFile::encodeName(t));
    std::thread watcher([&] {
        while (!done)
            for (const QByteArray& n : names)
                if (::access(n.constData(), F_OK) != 0)
                    ++missing;
    });
    Prompts prompts;
    prompts.folder = media;
    prompts.answer = QMessageBox::Yes;
    ClientPrompter::setActive(&prompts);
    FileStore store;
    store.SetKernelInterface(f.host.get());
    store.load();
    ClientPrompter::setActive(nullptr);
    done = true;
    watcher.join();
    writer.kill();
    writer.waitForFinished();
    QVERIFY2(prompts.shown.contains(QStringLiteral("Load files to repository: Load %1 files").arg(files)),
             qPrintable(prompts.shown.join(" / ")));
    for (const QString& t : qAsConst(targets))
        QCOMPARE(FileBytes::read(t), silentWav(100));
    QCOMPARE(missing.load(), 0);
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(QFile::exists(held));
}

// A recording fetched from the file server for viewing is the user's: it leaves the desk account's
// temporary folder when another user logs in at the client and when the plug-in goes (the client
// exits); a lost link keeps it for the same user. What other plug-ins keep in the folder stays.
void TestClipvault::fetchedGoWithTheSession_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("kept");
    QTest::newRow("another user logs in") << "user" << false;
    QTest::newRow("the plug-in goes with the client") << "exit" << false;
    QTest::newRow("the link lost, the same user") << "link" << true;
}

void TestClipvault::fetchedGoWithTheSession()
{
    QFETCH(QString, end);
    QFETCH(bool, kept);
    HostFixture f;
    QVERIFY(startStore(f, "12\n"));
    QObject* connection = connectionOf(f);
    QVERIFY(connection);
    Prompts prompts;
    ClientPrompter::setActive(&prompts);
    auto store = std::make_unique<FileStore>();
    store->SetKernelInterface(f.host.get());
    MobData car;
    car.id = 12;
    auto* group = new QStandardItem("Fleet");
    auto* leaf = new QStandardItem("car 12");
    leaf->setData(qlonglong(reinterpret_cast<quintptr>(&car)), Qt::UserRole + 1);
    leaf->setData(car.id, Qt::UserRole + 10);
    group->appendRow(leaf);
    f.host->GetObjectsModel()->appendRow(group);
    store->getParam();
    DialogObjsFromTo* dialog = store->selectionDialog();
    dialog->treeObjs->setCheckedSelectAll(Qt::Checked);
    dialog->dateTimeEditFrom->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    dialog->dateTimeEditTo->setDateTime(QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    dialog->accept();
    auto stream = [](const std::function<void(QDataStream&)>& fill) {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        fill(s);
        return b;
    };
    QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, "Get_file_list"), Q_ARG(QByteArray, stream([](QDataStream& s) {
                                  s << quint32(1) << qint32(7) << qint32(12);
                                  s << quint32(1) << qint32(7) << QByteArray("cab.wav");
                                  s << quint32(1) << qint32(7) << QByteArray("cab.wav");
                                  s << quint32(1) << qint32(7) << QDateTime(QDate(2024, 3, 1), QTime(13, 0));
                              })));
    const QModelIndex row = store->resultModel()->index(0, 1, store->resultModel()->index(0, 0, store->resultModel()->index(0, 0)));
    QCOMPARE(row.data().toString(), QStringLiteral("remote://cab.wav"));
    store->view(row);
    QMetaObject::invokeMethod(connection, "deliver", Q_ARG(QByteArray, "Get_file"),
                              Q_ARG(QByteArray, stream([](QDataStream& s) { s << true << QString("cab.wav") << QByteArray("RIFFcab"); })));
    const QString fetched = store->fetchFolder() + "/cab.wav";
    QCOMPARE(FileBytes::read(fetched), QByteArray("RIFFcab"));
    const QString others = store->fetchFolder() + "/report_of_another_plugin.txt";
    QVERIFY(FileBytes::write(others, "kept"));

    if (end == QLatin1String("user"))
        store->SessionEnded(PluginInterface::SessionEnd::UserChanged);
    else if (end == QLatin1String("link"))
        store->SessionEnded(PluginInterface::SessionEnd::LinkEnded);
    else
        store.reset();
    QCOMPARE(QFile::exists(fetched), kept);
    QVERIFY(QFile::exists(others));
    QFile::remove(others);
    if (store)
        store.reset();
    QVERIFY(!QFile::exists(fetched));
    f.host->GetObjectsModel()->clear();
    ClientPrompter::setActive(nullptr);
}

QTEST_MAIN(TestClipvault)
#include "tst_clipvault.moc"
