// The auxiliary client plug-ins on big answers, offscreen. Printed lines "name: value unit", and
// "name ratio: value" against a baseline run beside it (best of 5 runs).
// Aims: 50,000 rows/s into each log book's table; the other plug-ins' aims in their blocks.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_auxplugins

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

#include "shell/mainwindow.h"
#include "testsupport/streambytes.h"
// -- A1 includes --
#include "plugins/Gatelog/gatelog.h"
#include "plugins/Pulselog/pulselog.h"
// -- A1 includes end --
// -- A2 includes --
#include "plugins/Keyroster/keyroster.h"
#include <QTextCursor>
#include <QTextEdit>

#include "plugins/Talkline/chatdialog.h"
// -- A2 includes end --
// -- A3 includes --
#include <QDateTimeEdit>
#include <QSettings>
#include <QTextStream>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Clipvault/clipvaultindex.h"
#include "plugins/Clipvault/filestore.h"
// -- A3 includes end --

namespace {

constexpr int kRuns = 5;

[[maybe_unused]] double bestOfMs(const std::function<void()>& prepare, const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

[[maybe_unused]] void printRate(const char* name, double count, double ms, const char* unit)
{
    std::printf("%s: %.0f %s\n", name, ms > 0 ? count * 1000.0 / ms : 0.0, unit);
}

[[maybe_unused]] void printMs(const char* name, double ms)
{
    std::printf("%s: %.2f ms\n", name, ms);
}

[[maybe_unused]] void printRatio(const char* name, double ms, double baselineMs)
{
    std::printf("%s ratio: %.2f\n", name, baselineMs > 0 ? ms / baselineMs : 0.0);
}


// A host with 300 vehicles in one group, as Linkgate fills it.
struct Host
{
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QList<MobData*> records;
    Host()
    {
        window = std::make_unique<MainWindow>(dir.path());
        auto* group = new QStandardItem(QStringLiteral("Fleet"));
        group->setData(0, Qt::UserRole + 1);
        for (int id = 1; id <= 300; ++id) {
            auto* r = new MobData;
            r->id = id;
            records << r;
            auto* item = new QStandardItem(QStringLiteral("Vehicle %1").arg(id));
            item->setData(qulonglong(quintptr(r)), Qt::UserRole + 1);
            group->appendRow(item);
            window->GetObjectItems()->insert(uint(id), item);
        }
        window->GetObjectsModel()->appendRow(group);
    }
    ~Host()
    {
        window.reset();
        qDeleteAll(records);
    }
};

// Baseline: the same number of rows of plain text cells put into a model.
double plainRowsMs(int rows, int columns)
{
    QStandardItemModel m;
    return bestOfMs([&] { m.removeRows(0, m.rowCount()); },
                    [&] {
                        for (int r = 0; r < rows; ++r) {
                            QList<QStandardItem*> cells;
                            for (int c = 0; c < columns; ++c)
                                cells << new QStandardItem(QStringLiteral("cell"));
                            m.appendRow(cells);
                        }
                    });
}

// -- A1 --
// 20,000 journal rows (300 vehicles, a month of passages) and 20,000 medical checks, as the
// servers answer, into the shown tables; against plain text rows of the same width.
//   gatelog_rows_rate     rows per second into Gatelog's journal ("GedOvariro" answer)
//   pulselog_rows_rate    rows per second into Pulselog's table ("GetRows" answer)
constexpr int kBookRows = 20000;

void benchLogBooks()
{
    Host host;
    const quint32 t0 = 1780272000; // 2026-06-01 00:00 UTC
    const QByteArray journal = streamBytes([&](QDataStream& s) {
        s << qint32(kBookRows);
        for (int i = 0; i < kBookRows; ++i)
            s << qint32(t0 + quint32(i) * 130) << qint32(1 + i % 300) << qint8(i % 2) << qint32(40 + i % 50)
              << qint32(10000 + i) << true << (i % 7 != 0) << true << QStringLiteral("Ivanov I.I.");
    });
    Gatelog gatelog;
    gatelog.SetKernelInterface(host.window.get());
    const double gatelogMs = bestOfMs([&] { gatelog.FilterOffSlot(); },
                                      [&] {
                                          QByteArray c("GedOvariro"), d = journal;
                                          gatelog.AnswerFromServer(c, d);
                                      });
    const QByteArray checks = streamBytes([&](QDataStream& s) {
        s << qint32(kBookRows);
        for (int i = 0; i < kBookRows; ++i)
            s << qint32(t0 + quint32(i) * 130) << QStringLiteral("Driver %1").arg(i % 500)
              << QStringLiteral("Vehicle %1").arg(1 + i % 300) << 36.6 << qint32(72) << qint32(120) << qint32(80)
              << false << false << true << QStringLiteral("Operator A");
    });
    Pulselog pulselog;
    pulselog.SetKernelInterface(host.window.get());
    const double pulselogMs = bestOfMs([&] { pulselog.ApplyFilter(true); },
                                       [&] {
                                           QByteArray c("GetRows"), d = checks;
                                           pulselog.AnswerFromServer(c, d);
                                       });
    if (gatelog.journalModel()->rowCount() != kBookRows || pulselog.journalModel()->rowCount() != kBookRows)
        std::printf("logbooks: rows missing (%d, %d)\n", gatelog.journalModel()->rowCount(),
                    pulselog.journalModel()->rowCount());
    printRate("gatelog_rows_rate", kBookRows, gatelogMs, "rows/s");
    printRatio("gatelog_rows", gatelogMs, plainRowsMs(kBookRows, 9));
    printRate("pulselog_rows_rate", kBookRows, pulselogMs, "rows/s");
    printRatio("pulselog_rows", pulselogMs, plainRowsMs(kBookRows, 10));
}

// -- A2 --
// Keyroster: a 10,000-row key list (about 560 KB) taken in reads of 1 KiB against the same list
// in one read; aim: at most 1.2 times one read (each row decoded once, however the bytes come).
void benchKeyroster()
{
    const int rows = 10000;
    QByteArray answer;
    {
        QDataStream out(&answer, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << QByteArrayLiteral("Open") << qint32(rows);
        for (int i = 0; i < rows; ++i)
            out << qint32(100000 + i) << QStringLiteral("Key %1 of the garage").arg(i)
                << QStringLiteral("Driver %1").arg(i % 700) << QDate(2026, 1, 1).addDays(i % 365);
    }
    std::unique_ptr<Keyroster> k;
    auto fresh = [&] { k = std::make_unique<Keyroster>(); };
    const double whole = bestOfMs(fresh, [&] { k->TakeRead(answer); });
    const int shown = k->KeyModel()->rowCount();
    const double pieces = bestOfMs(fresh, [&] {
        for (int at = 0; at < answer.size(); at += 1024)
            k->TakeRead(answer.mid(at, 1024));
    });
    if (shown != rows || k->KeyModel()->rowCount() != rows)
        std::printf("keyroster: rows missing (%d, %d)\n", shown, k->KeyModel()->rowCount());
    std::printf("keyroster answer: %d bytes\n", int(answer.size()));
    printMs("keyroster 10000 rows one read", whole);
    printMs("keyroster 10000 rows 1 KiB reads", pieces);
    printRatio("keyroster 1 KiB reads", pieces, whole);
}

// Talkline: 2,000 messages shown in a chat view that already holds 10,000, the window up;
// aim: 2,000 messages/s. Baseline: 2,000 plain lines added to a text view holding 10,000.
//   talkline_messages_rate   messages per second shown beside 10,000 lines
void benchTalkline()
{
    const int before = 10000, added = 2000;
    std::unique_ptr<ChatDialog> chat;
    auto fresh = [&] {
        chat = std::make_unique<ChatDialog>();
        chat->show();
        for (int i = 0; i < before; ++i)
            chat->appendMessage(QByteArrayLiteral("Operator A"), "line " + QByteArray::number(i));
        QCoreApplication::processEvents();
    };
    const double messages = bestOfMs(fresh, [&] {
        for (int i = 0; i < added; ++i)
            chat->appendMessage(QByteArrayLiteral("Operator B"), "more " + QByteArray::number(i));
        QCoreApplication::processEvents();
    });
    std::unique_ptr<QTextEdit> plain;
    auto line = [&](const QString& text) {
        QTextCursor cursor(plain->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(text);
    };
    const double lines = bestOfMs(
        [&] {
            plain = std::make_unique<QTextEdit>();
            plain->show();
            for (int i = 0; i < before; ++i)
                line(QStringLiteral("<12:00:00 Operator A> line %1").arg(i));
            QCoreApplication::processEvents();
        },
        [&] {
            for (int i = 0; i < added; ++i)
                line(QStringLiteral("<12:00:00 Operator B> more %1").arg(i));
            QCoreApplication::processEvents();
        });
    printRate("talkline_messages_rate", added, messages, "messages/s");
    printMs("talkline 2000 plain lines", lines);
    printRatio("talkline messages", messages, lines);
}

// -- A3 --
// Clipvault. Index: 100,000 lines of 1,000 objects over 100 days read and filtered to 100 objects
// and one day, aim 500,000 lines/s, against reading the lines alone. Tree: 10,000 objects in 100
// groups, 20,000 indexed files (two per object), 1,000 objects chosen, "Show" with local files
// only (index read, filter, rows), aim 0.5 s, against copying the objects model alone.
const QDateTime kClipDay(QDate(2024, 3, 1), QTime(0, 0));

bool writeClipIndex(const QString& path, int lines, int objects, int days)
{
    QList<ItemReposit> items;
    items.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        ItemReposit it;
        it.objectId = 1 + i % objects;
        it.path = QStringLiteral("%1/cam_%2.avi").arg(it.objectId).arg(i);
        it.setStart(kClipDay.addSecs(qint64(i / objects) * 86400 / qMax(1, lines / objects / days)));
        it.duration = 60;
        items << it;
    }
    return ClipvaultIndex::write(path, items, {}, nullptr);
}

void benchClipIndex()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(ClipvaultIndex::fileName());
    const int lines = 100000;
    if (!writeClipIndex(path, lines, 1000, 100))
        return;
    QList<int> ids;
    for (int id = 1; id <= 100; ++id)
        ids << id;
    QList<ItemReposit> items;
    const quint32 from = quint32(kClipDay.toSecsSinceEpoch()), to = from + 86400;
    const double ms = bestOfMs([] {}, [&] {
        ClipvaultIndex::read(path, &items);
        ClipvaultIndex::filter(&items, ids, from, to);
    });
    const double base = bestOfMs([] {}, [&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        QTextStream in(&f);
        QString line;
        int n = 0;
        while (in.readLineInto(&line))
            ++n;
        Q_UNUSED(n);
    });
    printRate("clipvault index read and filtered", lines, ms, "lines/s");
    printRatio("clipvault index read and filtered", ms, base);
}

void benchClipTree()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    {
        QSettings s(dir.filePath(QStringLiteral("Settings/FileStore.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/RepositPath"), QStringLiteral("store"));
        s.setValue(QStringLiteral("Main/ReadFromServer"), false);
    }
    QDir(dir.path()).mkpath(QStringLiteral("store"));
    if (!writeClipIndex(dir.filePath(QStringLiteral("store/") + ClipvaultIndex::fileName()), 20000, 10000, 1))
        return;
    qputenv("TESSIL_CLIENT_DIR", dir.path().toUtf8());
    MainWindow window(dir.path());
    QList<MobData*> records;
    for (int g = 0; g < 100; ++g) {
        auto* group = new QStandardItem(QStringLiteral("Group %1").arg(g));
        for (int k = 0; k < 100; ++k) {
            auto* r = new MobData;
            r->id = g * 100 + k + 1;
            records << r;
            auto* item = new QStandardItem(QStringLiteral("Vehicle %1").arg(r->id));
            item->setData(qulonglong(quintptr(r)), Qt::UserRole + 1);
            item->setData(r->id, Qt::UserRole + 10);
            group->appendRow(item);
        }
        window.GetObjectsModel()->appendRow(group);
    }
    {
        FileStore store;
        store.SetKernelInterface(&window);
        DialogObjsFromTo* dialog = store.selectionDialog();
        QList<int> chosen;
        for (int id = 1; id <= 10000; id += 10)
            chosen << id;
        dialog->treeObjs->setModelAndCheckedO(window.GetObjectsModel(), &chosen);
        dialog->dateTimeEditFrom->setDateTime(kClipDay);
        dialog->dateTimeEditTo->setDateTime(kClipDay.addDays(1));
        const double ms = bestOfMs([] {}, [&] { store.read(); });
        QStandardItemModel copy;
        const double base = bestOfMs([&] { copy.clear(); }, [&] {
            for (int r = 0; r < window.GetObjectsModel()->rowCount(); ++r) {
                QStandardItem* g = window.GetObjectsModel()->item(r)->clone();
                for (int c = 0; c < window.GetObjectsModel()->item(r)->rowCount(); ++c)
                    g->appendRow(window.GetObjectsModel()->item(r)->child(c)->clone());
                copy.appendRow(g);
            }
        });
        printMs("clipvault tree of 1000 of 10000 objects", ms);
        printRatio("clipvault tree of 1000 of 10000 objects", ms, base);
    }
    qDeleteAll(records);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // -- A1 run --
    benchLogBooks();
    // -- A2 run --
    benchKeyroster();
    benchTalkline();
    // -- A3 run --
    benchClipIndex();
    benchClipTree();
    return 0;
}
