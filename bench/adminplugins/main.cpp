// The admin plug-ins of the metering, retranslation and operative servers on big answers,
// offscreen. Printed lines "name: value unit", and "name ratio: value" against a baseline run
// beside it (best of 5 runs). Aims: 50,000 objects/s placed into a tree, 100,000 rows/s.
//
//   bench/run-with-db.sh bench_adminplugins [build dir]

#include <QApplication>
#include <QAction>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "admin/Counterdesk/counterdesk.h"
#include "admin/Counterdesk/counterseditor.h"
#include "admin/Counterdesk/meterfile.h"
#include "admin/framework/testing/standinpanel.h"
// -- W3 includes --
#include <QColor>
#include <QImage>
#include <QTreeView>
#include "admin/Replaydesk/replaydesk.h"
#include "common/treeobjcheckable.h"
// -- W1 includes --
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "admin/Wattdesk/treeeditor.h"
#include "admin/Wattdesk/wattdesk.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/testdb.h"
// -- W1 includes end --
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// Bodies handed to bestOfMs run this many times, so each must leave things fit for the next run. A
// failure that repeats in every run is counted five times.
constexpr int kRuns = 5;

// Keeps the fastest run rather than the mean, which leaves out runs slowed by other work on the
// machine or by a cold first pass. Preparation that should not count has to stay outside the
// callback.
[[maybe_unused]] double bestOfMs(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        // Nanoseconds divided by 1e6 keep the fraction of a millisecond, so a run of 0.4 ms does
        // not become 0.
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Turns a count per run into a rate per second: 10,000 objects in 200 ms print as 50000. A time of
// 0 prints 0 instead of dividing by it.
[[maybe_unused]] void printRate(const char* name, double count, double ms, const char* unit)
{
    std::printf("%s: %.0f %s\n", name, ms > 0 ? count * 1000.0 / ms : 0.0, unit);
}

[[maybe_unused]] void printMs(const char* name, double ms)
{
    std::printf("%s: %.2f ms\n", name, ms);
}

// Time over baseline time, so 3.00 means three times as slow as the baseline and smaller is
// better. A baseline of 0 prints 0.00.
[[maybe_unused]] void printRatio(const char* name, double ms, double baselineMs)
{
    std::printf("%s ratio: %.2f\n", name, baselineMs > 0 ? ms / baselineMs : 0.0);
}

// -- W1 --
// The metering objects tree of 10,000 objects five levels deep (10, 90, 900, 3,000, 6,000), as
// the Wattserver program answers "Get_full_objects_tree" on the test database; then read by the
// tree editor (rebuild) and by readTreeObjectModel::readE, against decoding the answer alone.
//   wattdesk_tree_answer_10000      the server's answer time (once), and its ratio to
//   wattdesk_tree_plain_select_10000  the same rows read with plain SELECTs (aim: answer under 1 s)
//   wattdesk_tree_editor_rate       objects placed per second by the tree editor's rebuild
//   wattdesk_tree_reade_rate        objects placed per second by readE
//   wattdesk_tree_decode_rate       baseline: objects decoded per second (map and list only)
constexpr int kMeteringObjects = 10000;

// Owners come from integer division, which spreads children evenly over the level above: objects
// 11 to 19 get owner 1 and 20 gets owner 2, 1001 to 1004 get owner 101 and 1005 gets 102, and
// 10000 gets 4000. Owner 0 marks the top level. The series length is written out in the SQL and
// must change together with kMeteringObjects.
bool seedMeteringTree(TestDatabase& db)
{
    QSqlQuery q(db.db());
    // The search path goes first because the inserts name their tables without a schema. It lasts
    // for the session, and the plain SELECTs in benchWattdesk go through db.db() with unqualified
    // names too.
    const QStringList sql = {
        QStringLiteral("SET search_path = meter, public"),
        QStringLiteral("INSERT INTO \"Objects\" (\"Id\", \"Id_owner\") SELECT g, CASE "
                       "WHEN g <= 10 THEN 0 WHEN g <= 100 THEN 1 + (g - 11) / 9 WHEN g <= 1000 THEN 11 + (g - 101) / 10 "
                       "WHEN g <= 4000 THEN 101 + (g - 1001) * 900 / 3000 ELSE 1001 + (g - 4001) / 2 END "
                       "FROM generate_series(1, 10000) g"),
        QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                       "SELECT g, 'name', 10, convert_to('Meter ' || g, 'UTF8'), 'Name of object' FROM generate_series(1, 10000) g"),
        QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                       "SELECT g, 'modem', 10, convert_to('M' || g, 'UTF8'), 'Modem' FROM generate_series(1, 10000) g"),
    };
    for (const QString& s : sql) {
        if (!q.exec(s)) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// The Wattserver program's answer to "Get_full_objects_tree" from an administrator.
QByteArray meteringTreeAnswer(TestDatabase& db, double* ms)
{
    ProgramRig rig(QStringLiteral("benchwatt"), QStringLiteral("Wattserver"));
    QTemporaryDir work;
    rig.rig.writeIni(rig.iniPath(), QStringLiteral("Wattserver1"), QString(),
                     {{QStringLiteral("Main/TCP_Port"), 0},
                      {QStringLiteral("Main/UDP_Port"), 0},
                      {QStringLiteral("Main/ReceiveDir"), work.filePath(QStringLiteral("mail/tmp"))},
                      {QStringLiteral("Main/SpoolDir"), work.filePath(QStringLiteral("spool"))}},
                     rig.logDir());
    {
        // The inner block ends the life of the QSettings object, which writes its keys to the ini
        // file before the server is started and reads it.
        QSettings s(rig.iniPath(), QSettings::IniFormat);
        db.writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("postgres"));
    }
    rig.process.setProgram(QStringLiteral(TESSIL_BIN_DIR "/Wattserver"));
    rig.process.setArguments({QStringLiteral("-settings"), rig.iniPath()});
    rig.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    rig.process.start();
    // An empty array stands for every failure here: no start within 5 s, no bus link within 30 s
    // or, below, no answer within 120 s. The caller tests only for emptiness.
    if (!rig.process.waitForStarted(5000) || !BusRig::waitLinked(rig.rig.admin, rig.serverName(), 30000))
        return QByteArray();
    // The clock starts once the link is up, so process start and linking are not part of the
    // answer time.
    QElapsedTimer t;
    t.start();
    rig.send("Get_full_objects_tree", QByteArray(), -1);
    const int at = rig.waitAction("Get_full_objects_tree", 0, 120000);
    *ms = t.nsecsElapsed() / 1e6;
    return at < 0 ? QByteArray() : rig.rig.actions.at(at).data;
}

// Returns 0 or 1, which main adds to its failure count. The server is asked once, and the answer
// it gave is then replayed to each reader, so the reader timings contain no server or database
// work.
int benchWattdesk()
{
    TestDatabase db;
    if (!db.isOpen() || !seedMeteringTree(db)) {
        std::fprintf(stderr, "wattdesk: no test database\n");
        return 1;
    }
    double answerMs = 0;
    const QByteArray answer = meteringTreeAnswer(db, &answerMs);
    if (answer.isEmpty()) {
        std::fprintf(stderr, "wattdesk: no tree answer from Wattserver\n");
        return 1;
    }
    printMs("wattdesk_tree_answer_10000", answerMs);
    // Baseline: the same rows read with plain SELECTs here (objects, card rows, placements).
    const double selectMs = bestOfMs([&] {
        for (const char* sql : {"SELECT \"Id\", \"Id_owner\" FROM \"Objects\" ORDER BY \"Id\"",
                                "SELECT \"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\", \"Visible\" "
                                "FROM \"Objects_property\" ORDER BY \"Id_objects\", \"Id\"",
                                "SELECT id_obj, xcor, ycor, obj_type FROM \"Objects_cor\" ORDER BY id_obj, \"Id\""}) {
            QSqlQuery q(db.db());
            // Rows are read once from first to last, so the result need not be cached for moving
            // backwards.
            q.setForwardOnly(true);
            if (!q.exec(QString::fromLatin1(sql)))
                return;
            while (q.next())
                for (int c = 0; c < q.record().count(); ++c)
                    q.value(c);
        }
    });
    printMs("wattdesk_tree_plain_select_10000", selectMs);
    printRatio("wattdesk_tree_answer_10000", answerMs, selectMs);

    // Declared before the plug-in, which is given its address, so that it is destroyed after it.
    StandinPanel panel;
    Wattdesk plugin;
    plugin.SetKernelInterface(&panel);
    plugin.open(Wattdesk::TreeWindow, "Wattserver1");
    TreeEditor* editor = plugin.treeEditor();
    panel.deliver("Wattserver1", "Get_full_objects_tree", answer);
    int placed = 0;
    // Counts all descendants through column 0, not the item passed in: a root with two children,
    // one of which has three, gives 2 + 3 = 5. The function captures itself by reference in order
    // to recurse, so it must not outlive this scope.
    std::function<int(const QStandardItem*)> count = [&count](const QStandardItem* item) {
        int n = 0;
        for (int r = 0; r < item->rowCount(); ++r)
            n += 1 + count(item->child(r, 0));
        return n;
    };
    placed = count(editor->treeModel()->invisibleRootItem());
    // The reload is part of the measured time, as is the delivery that fills the tree again.
    const double editorMs = bestOfMs([&] {
        editor->reload();
        panel.deliver("Wattserver1", "Get_full_objects_tree", answer);
    });
    // One model takes all five runs, so the count afterwards is 10,000 only if readE replaces the
    // earlier content instead of adding to it.
    QStandardItemModel model;
    const double readEMs = bestOfMs([&] {
        QDataStream in(answer);
        // The stream version fixes how Qt types are laid out, so the reader has to use the one the
        // answer was written with.
        in.setVersion(QDataStream::Qt_4_5);
        readTreeObjectModel::readE(&model, in, false);
    });
    const int readEPlaced = count(model.invisibleRootItem());
    // The lower bound for both readers: the same bytes turned into a map and a list, with no model
    // items built.
    const double decodeMs = bestOfMs([&] {
        QDataStream in(answer);
        in.setVersion(QDataStream::Qt_4_5);
        QMap<quint32, quint32> owners;
        QList<EnergoObject> objects;
        in >> owners;
        readCheckedList(in, objects, 21);
    });
    // A wrong count is reported but the rates are still printed. The return value below is what
    // makes the program fail.
    if (placed != kMeteringObjects || readEPlaced != kMeteringObjects)
        std::fprintf(stderr, "wattdesk: %d and %d objects placed, %d expected\n", placed, readEPlaced, kMeteringObjects);
    printRate("wattdesk_tree_editor_rate", placed, editorMs, "objects/s");
    printRate("wattdesk_tree_reade_rate", readEPlaced, readEMs, "objects/s");
    printRate("wattdesk_tree_decode_rate", kMeteringObjects, decodeMs, "objects/s");
    printRatio("wattdesk_tree_editor", editorMs, decodeMs);
    printRatio("wattdesk_tree_reade", readEMs, decodeMs);
    return placed == kMeteringObjects && readEPlaced == kMeteringObjects ? 0 : 1;
}
// -- W1 end --

// -- W2 --
// The meter registry editor on 20,000 meters: a "Get_Counters" answer taken into the table, and
// the same records loaded from a meter file (appended). Baseline: the records decoded alone.
constexpr int kMeters = 20000;

// The records differ in id, number and UIN, while descriptions repeat after 97 meters. Numbers run
// from 100000 to 119999.
QList<ZRDCCCard> benchMeters()
{
    QList<ZRDCCCard> cards;
    for (int i = 0; i < kMeters; ++i) {
        ZRDCCCard c;
        c.global_id = i + 1;
        c.Type = qint8(i % 2);
        c.Number = QByteArray::number(100000 + i);
        c.Model = QStringLiteral("Меркурий 230").toUtf8();
        // The LL suffix makes the sum 64-bit, as seven thousand million does not fit in 32 bits.
        c.UIN = QByteArray::number(7000000000LL + i);
        c.Description = "Feeder " + QByteArray::number(i % 97);
        cards.append(c);
    }
    return cards;
}

int benchCounterdesk()
{
    // The same encoded bytes serve as the meter file, as the server's answer and as input of the
    // decoding baseline, so the three timings cover identical records.
    const QByteArray bytes = MeterFile::encode(benchMeters());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meters.rdcc"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    // Closed before the timed loads so that buffered bytes are in the file when the editor opens
    // it by path.
    file.close();

    StandinPanel panel;
    AdminPrompter prompter;
    Counterdesk plugin;
    plugin.SetKernelInterface(&panel);
    QAction* open = plugin.ListMenuActions()->first();
    // The action carries the server name as its data, and it has to be set before the trigger. The
    // later deliveries use the same name.
    open->setData(QByteArray("Wattregistry1"));
    open->trigger();
    CountersEditor* editor = plugin.editorWindow();
    editor->show();
    int failures = 0;
    const double answerMs = bestOfMs([&] {
        editor->reload();
        if (!panel.deliver("Wattregistry1", "Get_Counters", bytes) || editor->tableModel()->rowCount() != kMeters)
            ++failures;
    });
    const double fileMs = bestOfMs([&] {
        editor->reload();
        // Loading from a file appends, so an empty answer clears the table first. Otherwise the
        // 20,000 rows of the previous run would stay and the count would reach 40,000.
        panel.deliver("Wattregistry1", "Get_Counters", MeterFile::encode({}));
        prompter.files = QStringList{path};
        editor->onLoadFromFile();
        if (editor->tableModel()->rowCount() != kMeters)
            ++failures;
    });
    const double decodeMs = bestOfMs([&] {
        QList<ZRDCCCard> cards;
        QString error;
        if (!MeterFile::decode(bytes, &cards, &error))
            ++failures;
    });
    printRate("counterdesk answer rows", kMeters, answerMs, "rows/s");
    printRatio("counterdesk answer rows", answerMs, decodeMs);
    printRate("counterdesk file rows", kMeters, fileMs, "rows/s");
    printRatio("counterdesk file rows", fileMs, decodeMs);
    printRate("counterdesk records decoded (baseline)", kMeters, decodeMs, "rows/s");
    return failures;
}
// -- W2 end --

// -- W3 --
// The replay request window on a 10,000-object tree (100 groups, 10 at the top with 9 nested
// each, every object in one group): the "Get_full_objects_tree" answer read into the object
// model and handed to the check-box tree, as when the window opens. Baseline: the answer's
// fields decoded alone.
constexpr int kReplayObjects = 10000;
constexpr int kReplayGroups = 100;

// Writes four sections, each led by its count: objects, groups, group nesting and group
// membership. The baseline in benchReplaydesk reads the same fields in the same order, so a change
// here needs one there.
QByteArray replayTreeAnswer()
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(kReplayObjects);
    for (int i = 1; i <= kReplayObjects; ++i)
        out << qint32(i) << (QByteArrayLiteral("Vehicle ") + QByteArray::number(i)) << QImage() << QColor() << QColor();
    out << qint32(kReplayGroups);
    for (int g = 1; g <= kReplayGroups; ++g)
        out << qint32(g) << (QByteArrayLiteral("Group ") + QByteArray::number(g));
    out << qint32(kReplayGroups - 10);
    // Only groups 11 to 100 get a parent, hence the count of 90. Group 11 goes under 1, 20 under
    // 10 and 21 under 1 again, which gives each top group nine children.
    for (int g = 11; g <= kReplayGroups; ++g)
        out << qint32(g) << qint32((g - 1) % 10 + 1);
    out << qint32(kReplayObjects);
    // Pairs of group and object: objects 1 and 101 both fall into group 1 and object 100 into
    // group 100, so each group holds 100 objects.
    for (int i = 1; i <= kReplayObjects; ++i)
        out << qint32((i - 1) % kReplayGroups + 1) << qint32(i);
    return data;
}

int benchReplaydesk()
{
    const QByteArray answer = replayTreeAnswer();
    StandinPanel panel;
    Replaydesk plugin;
    plugin.SetKernelInterface(&panel);
    QAction* open = plugin.ListMenuActions()->first();
    int failures = 0;
    // Includes triggering the menu action and filling the check-box tree. The ten rows expected at
    // the root are the groups without a parent.
    const double windowMs = bestOfMs([&] {
        open->trigger();
        if (!panel.deliver("Objectkeep1", "Get_full_objects_tree", answer)
            || plugin.tree()->getTreeView()->model()->rowCount() != 10)
            ++failures;
    });
    // Calls the plug-in's reader directly, without the action or the delivery, so the gap to the
    // window time is the cost of those steps.
    const double readMs = bestOfMs([&] {
        QDataStream in(answer);
        in.setVersion(QDataStream::Qt_4_5);
        plugin.updateModel(in);
    });
    const double decodeMs = bestOfMs([&] {
        QDataStream in(answer);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 n = 0;
        in >> n;
        for (qint32 i = 0; i < n; ++i) {
            qint32 id = 0;
            QByteArray name;
            QImage picture;
            QColor a, b;
            in >> id >> name >> picture >> a >> b;
        }
        // The three remaining sections are groups, nesting and membership. The first holds a
        // number and a name, the other two hold pairs of numbers.
        for (int section = 0; section < 3; ++section) {
            in >> n;
            for (qint32 i = 0; i < n; ++i) {
                qint32 x = 0;
                QByteArray name;
                qint32 y = 0;
                if (section == 0)
                    in >> x >> name;
                else
                    in >> x >> y;
            }
        }
        // A QDataStream keeps its first error until it is reset, so one check at the end covers
        // every read above.
        if (in.status() != QDataStream::Ok)
            ++failures;
    });
    printRate("replaydesk tree read", kReplayObjects, readMs, "objects/s");
    printRatio("replaydesk tree read", readMs, decodeMs);
    printRate("replaydesk window opened", kReplayObjects, windowMs, "objects/s");
    printRatio("replaydesk window opened", windowMs, decodeMs);
    printRate("replaydesk tree decoded (baseline)", kReplayObjects, decodeMs, "objects/s");
    return failures;
}
// -- W3 end --

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, because the platform plug-in is chosen
    // there. It also replaces any value from the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    failures += benchWattdesk();
    // -- W2 calls --
    failures += benchCounterdesk();
    // -- W3 calls --
    failures += benchReplaydesk();
    // The exit code reflects failed checks only. A slow rate or a high ratio does not change it.
    return failures == 0 ? 0 : 1;
}
