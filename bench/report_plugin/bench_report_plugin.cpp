// The report page reading a large parking report (report 13, stand-in body) while its table view
// is shown: rows per second into the result models, memory per row, the worst lateness of a
// 10 ms timer meanwhile (the GUI's responsiveness), and the time from the cancel press to the
// reader's stop. Addresses come from a fake lookup that answers at once.
//
// Baseline: the same answer decoded into plain models with no view and no event processing.
//
//   bench_report_plugin [rows] [objects]     (default 1000000 rows over 100 objects)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

#include "plugins/Report/qveltreport.h"
#include "plugins/Report/testing/standinbody13.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "shell/testing/emptyfind.h"

namespace {

// The find plug-in's address look-up, answering at once.
class FakeFind : public EmptyFind
{
public:
    QStringList GetWhereAbouts(int, int, int, int) override
    {
        return {QStringLiteral("Main street 1"), QStringLiteral("Springfield")};
    }
};

class BenchKernel : public KernelInterface
{
public:
    FakeFind find;
    KernelNotifyer notifyer;
    QMap<int, QHash<short, SensorInfo>> sensors;
    QMap<QString, QByteArray> profile;
    MapInterface* GetMapInterface() override { return nullptr; }
    ConnectionInterface* GetConnectionInterface() override { return nullptr; }
    QList<VeltPlugin*>* GetPlugins() override { return nullptr; }
    QStandardItemModel* GetObjectsModel() override { return nullptr; }
    double GetDistance(int, int, int, int) override { return 0; }
    QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() override { return &sensors; }
    DialogObjsFromTo* GetDialogObjsFromTo() override { return nullptr; }
    KernelNotifyer* GetKernelNotifyer() override { return &notifyer; }
    QString GetMapDirectory() override { return QString(); }
    FindInterface* GetFindInterface() override { return &find; }
    PlayerInterface* GetPlayerInterface() override { return nullptr; }
    UserInfo* GetUserInfo() override { return nullptr; }
    QSqlQueryModel* GetQueryModel() override { return nullptr; }
    QMap<QString, QString>* GetPluginsVersions() override { return nullptr; }
    QString GetKernelVersion() override { return QString(); }
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return nullptr; }
    void QuitClient() override {}
};

// Resident memory in bytes.
qint64 rss()
{
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

QByteArray makeAnswer(int rows, int objects, QList<int>* ids)
{
    QList<QList<Segment>> perObject;
    for (int o = 0; o < objects; ++o) {
        ids->append(o + 1);
        QList<Segment> list;
        const int n = rows / objects + (o < rows % objects ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            Segment s;
            s.begin = 1401580800 + i * 600;
            s.end = s.begin + 300;
            s.duration = 300;
            s.value = 0.5;
            s.x = 373000000 + i;
            s.y = 557000000 + i;
            s.kind = 0;
            list << s;
        }
        perObject << list;
    }
    return StandInBody13::answer(*ids, perObject);
}

// The baseline: the answer decoded into plain models, no view, no events.
double baselineRowsPerSecond(const QByteArray& answer, qint64* bytesPerRow)
{
    const qint64 before = rss();
    QElapsedTimer t;
    t.start();
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> ids;
    in >> ids;
    QList<QStandardItemModel*> models;
    int rows = 0;
    for (int o = 0; o < ids.size(); ++o) {
        QList<Segment> segments;
        in >> segments;
        auto* m = new QStandardItemModel;
        int r = 0;
        for (const Segment& s : segments) {
            m->appendRow({new QStandardItem(QDateTime::fromSecsSinceEpoch(s.begin).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"))),
                          new QStandardItem(QDateTime::fromSecsSinceEpoch(s.end).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"))),
                          new QStandardItem(QStringLiteral("00:05:00")), new QStandardItem(QString::number(s.value, 'f', 2)),
                          new QStandardItem(QStringLiteral("Springfield, Main street 1"))});
            ++r;
        }
        rows += r;
        models << m;
    }
    const double secs = t.nsecsElapsed() / 1e9;
    *bytesPerRow = rows ? (rss() - before) / rows : 0;
    qDeleteAll(models);
    return rows / secs;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 1000000;
    const int objects = argc > 2 ? atoi(argv[2]) : 100;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    QSettings(dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ResolveSettings/ResolvedReports"), QStringLiteral("13"));
    QVeltReport::setApplicationDir(dir.path());

    QList<int> ids;
    const QByteArray answer = makeAnswer(rows, objects, &ids);

    // The baseline on a tenth of the rows (its models are freed before the page reads).
    QList<int> smallIds;
    const QByteArray small = makeAnswer(qMax(rows / 10, objects), objects, &smallIds);
    qint64 plainBytes = 0;
    const double base = baselineRowsPerSecond(small, &plainBytes);

    BenchKernel kernel;
    QVeltReport report;
    report.SetKernelInterface(&kernel);
    report.CentralTab()->resize(1200, 800);
    report.CentralTab()->show();
    app.processEvents();

    // A 10 ms timer beside the reader: its worst lateness is what the operator feels.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last)
            worst = qMax(worst, now - last - 10);
        last = now;
    });
    tick.start(10);

    const qint64 before = rss();
    QElapsedTimer t;
    t.start();
    QByteArray command("Report_13"), data(answer);
    // No request went out: the page is told to wait for the answer (else it drops it).
    report.expectAnswer(command);
    report.AnswerFromServer(command, data);
    const double secs = t.nsecsElapsed() / 1e9;
    int read = 0;
    for (KVItemModel* m : report.objectModels())
        read += m->rowCount();
    const qint64 bytesPerRow = read ? (rss() - before) / read : 0;
    tick.stop();
    if (read != rows) {
        printf("report_plugin: failed (%d of %d rows read)\n", read, rows);
        return 1;
    }
    printf("report_plugin rows baseline: %.0f rows/s\n", base);
    printf("report_plugin rows: %.0f rows/s\n", read / secs);
    printf("report_plugin rows ratio: %.3f\n", read / secs / base);
    printf("report_plugin memory per row baseline: %lld bytes\n", static_cast<long long>(plainBytes));
    printf("report_plugin memory per row: %lld bytes\n", static_cast<long long>(bytesPerRow));
    printf("report_plugin memory per row ratio: %.3f\n", plainBytes ? double(bytesPerRow) / plainBytes : 0.0);
    printf("report_plugin worst timer lateness: %lld ms\n", static_cast<long long>(worst));

    // Cancel in the middle of a second reading: the press comes through the reader's event
    // processing; the time until the reader has returned.
    qint64 pressedAt = 0;
    auto* kill = report.CentralTab()->findChild<QToolButton*>(QStringLiteral("pushKillReport"));
    QTimer::singleShot(200, [&] {
        pressedAt = clock.nsecsElapsed();
        kill->click();
    });
    QByteArray again(answer);
    report.expectAnswer(command);
    report.AnswerFromServer(command, again);
    const qint64 stoppedAt = clock.nsecsElapsed();
    if (!pressedAt) {
        printf("report_plugin cancel to stop: failed (the reading ended before the press)\n");
        return 1;
    }
    printf("report_plugin cancel to stop: %.1f ms\n", (stoppedAt - pressedAt) / 1e6);
    return 0;
}
