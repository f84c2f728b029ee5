// The report page turning large answers into its shown table and chart, addresses off (no find
// plug-in): 100,000-row answers of report 13 (parking) and report 4 (log records, kind 3), made by
// the answers' writer twins and read by the real bodies, and 100,000-point curves replotted.
//
// Per report: decoded rows/s (the checked decoder alone); answer-to-shown-table rows/s (the answer
// handed to the page until its view has painted) beside the baseline, a plain QStandardItemModel
// fill of the very texts the page shows (every model: objects and summary) set on a shown
// QTableView, and their ratio; the longest stretch without events while the page reads (a 1 ms
// timer beside it); the peak resident growth per answer row against
// the plain fill's. Each measurement runs in a fresh process of this program (the same heap state
// for the page and the baseline, a resident peak that means something). Charts (reports 9 and 29,
// 100,000-point curves, through their bodies): points/s from the answer to the drawn chart, and
// of a replot alone. Prints "name: value unit" and "name ratio: value" lines.
//
//   bench_report_render [rows]     (default 100000)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cmath>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

namespace {

constexpr int kObjects = 10;
constexpr uint kStart = 1700000000;

// The page's kernel: no find plug-in (addresses off), no connection.
class BenchKernel : public KernelInterface
{
public:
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
    FindInterface* GetFindInterface() override { return nullptr; }
    PlayerInterface* GetPlayerInterface() override { return nullptr; }
    UserInfo* GetUserInfo() override { return nullptr; }
    QSqlQueryModel* GetQueryModel() override { return nullptr; }
    QMap<QString, QString>* GetPluginsVersions() override { return nullptr; }
    QString GetKernelVersion() override { return QString(); }
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return nullptr; }
    void QuitClient() override {}
};

// Resident bytes now, and the peak since the last resetPeak() (VmHWM).
qint64 statusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
qint64 resident() { return statusBytes("VmRSS:"); }
qint64 peakResident() { return statusBytes("VmHWM:"); }
// Starts the peak again from the resident size; false where the kernel refuses.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Report 13: per object a day of runs, stops, a connection gap and a satellite loss in turn.
QByteArray parkingAnswer(int rows)
{
    SegmentAnswer a;
    for (int o = 0; o < kObjects; ++o) {
        a.objects << 1000 + o;
        SegmentBlock b;
        const int n = rows / kObjects + (o < rows % kObjects ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            Segment s;
            s.begin = kStart + 600 * i;
            s.end = s.begin + 540;
            s.duration = 540;
            s.value = i % 4 == 1 ? 4.5 : 0;
            s.x = 373000000 + i;
            s.y = 557000000 + i;
            static const qint8 kinds[] = {0, 1, 0, 1, 1, 0, 2, 0, 1, 3};
            s.kind = kinds[i % 10];
            b.segments << s;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 4, kind 3: log records with their places.
QByteArray logAnswer(int rows)
{
    Report4Answer a;
    a.kind = 3;
    for (int o = 0; o < kObjects; ++o) {
        a.objects << 1000 + o;
        Report4Block b;
        const int n = rows / kObjects + (o < rows % kObjects ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            b.times << int(kStart) + 60 * i;
            b.texts << QStringLiteral("Ignition switched on {%1}").arg(i % 7);
            b.xs << 373000000 + i;
            b.ys << 557000000 + i;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Best of three decodes, in rows per second.
template <typename Answer> double decodeRate(const QByteArray& bytes, int rows)
{
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer t;
        t.start();
        Answer a;
        if (!ReportAnswers::decode(bytes, &a).complete)
            qFatal("bench_report_render: the answer did not decode complete");
        best = qMax(best, rows * 1e9 / double(qMax<qint64>(1, t.nsecsElapsed())));
    }
    return best;
}

using Texts = QList<QList<QStringList>>; // per model its rows' texts

Texts textsOf(const QList<KVItemModel*>& models)
{
    Texts all;
    for (const KVItemModel* m : models) {
        QList<QStringList> rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->index(r, c).data().toString();
            rows << row;
        }
        all << rows;
    }
    return all;
}

// What one measuring process reports: "key=value" lines.
void report(const QMap<QString, double>& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        printf("%s=%.6f\n", qPrintable(it.key()), it.value());
    fflush(stdout);
}

// Peak resident growth since `before`: the kernel's high-water mark, or the size now where it
// cannot be reset.
qint64 grownSince(qint64 before, bool peakReset)
{
    return (peakReset ? qMax(peakResident(), resident()) : resident()) - before;
}

// The baseline, in a process of its own: plain models of the page's texts (fresh copies, as a
// fill makes them), the first set on a shown table and painted.
int plainFill(const QString& textsFile)
{
    QFile f(textsFile);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    Texts texts;
    QDataStream in(&f);
    in >> texts;
    QTableView view;
    view.resize(1200, 500);
    view.show();
    QCoreApplication::processEvents();
    const qint64 before = resident();
    const bool reset = resetPeak();
    QElapsedTimer t;
    t.start();
    QList<QStandardItemModel*> models;
    for (const QList<QStringList>& rows : qAsConst(texts)) {
        auto* m = new QStandardItemModel;
        for (const QStringList& row : rows) {
            QList<QStandardItem*> cells;
            for (const QString& text : row)
                cells << new QStandardItem(QString(text.unicode(), text.size()));
            m->appendRow(cells);
        }
        models << m;
    }
    view.setModel(models.value(0));
    view.viewport()->repaint();
    report({{QStringLiteral("seconds"), t.nsecsElapsed() / 1e9}, {QStringLiteral("bytes"), double(grownSince(before, reset))}});
    return 0;
}

// The page, in a process of its own: the answer handed to it until its view has painted, with a
// 1 ms timer beside it (the longest stretch between two of its ticks, the call's start and end
// included); the texts it shows go to textsFile.
template <typename Answer> int pageRender(const QByteArray& command, const QByteArray& answer, int rows, const QString& textsFile)
{
    BenchKernel kernel;
    QVeltReport page;
    page.SetKernelInterface(&kernel);
    page.CentralTab()->resize(1200, 900);
    page.CentralTab()->show();
    QCoreApplication::processEvents();
    const double decoded = decodeRate<Answer>(answer, rows);

    QElapsedTimer clock;
    qint64 lastTick = 0, quiet = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        quiet = qMax(quiet, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    QByteArray name(command), data(answer);
    const qint64 before = resident();
    const bool reset = resetPeak();
    // No request went out: the page is told to wait for the answer (else it drops it).
    page.expectAnswer(name);
    clock.start();
    page.AnswerFromServer(name, data);
    page.tableView()->viewport()->repaint();
    const double seconds = clock.nsecsElapsed() / 1e9;
    quiet = qMax(quiet, clock.elapsed() - lastTick);
    tick.stop();
    const qint64 bytes = grownSince(before, reset);

    QFile f(textsFile);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    QDataStream out(&f);
    out << textsOf(page.objectModels() + page.summaryModels());
    report({{QStringLiteral("seconds"), seconds}, {QStringLiteral("quiet"), double(quiet)},
            {QStringLiteral("bytes"), double(bytes)}, {QStringLiteral("decoded"), decoded}});
    return 0;
}

// Runs this program on one measurement and reads its "key=value" lines.
QMap<QString, double> measure(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    QMap<QString, double> values;
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        fprintf(stderr, "bench_report_render: %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return values;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toDouble());
    }
    return values;
}

void printTable(QTextStream& out, const QString& name, int rows, const QMap<QString, double>& page,
                const QMap<QString, double>& plain)
{
    const double pageRate = rows / qMax(1e-9, page.value(QStringLiteral("seconds")));
    const double plainRate = rows / qMax(1e-9, plain.value(QStringLiteral("seconds")));
    const double pageBytes = page.value(QStringLiteral("bytes")), plainBytes = plain.value(QStringLiteral("bytes"));
    out << name << " decoded: " << qRound64(page.value(QStringLiteral("decoded"))) << " rows/s\n";
    out << name << " shown table: " << qRound64(pageRate) << " rows/s\n";
    out << name << " plain fill: " << qRound64(plainRate) << " rows/s\n";
    out << name << " shown table ratio: " << QString::number(pageRate / plainRate, 'f', 2) << "\n";
    out << name << " longest stretch without events: " << qRound64(page.value(QStringLiteral("quiet"))) << " ms\n";
    out << name << " peak memory per row: " << qRound64(pageBytes / rows) << " bytes\n";
    out << name << " plain fill memory per row: " << qRound64(plainBytes / rows) << " bytes\n";
    out << name << " memory ratio: " << QString::number(pageBytes / qMax(1.0, plainBytes), 'f', 2) << "\n";
    out.flush();
}

// Report 9: one object's fuel level, 100,000 samples, and ten fillings.
QByteArray fuelAnswer(int points)
{
    Report9Answer a;
    a.objects << 1000;
    Report9Block b;
    for (int i = 0; i < points; ++i) {
        b.times << kStart + 30.0 * i;
        b.xs << 373000000 + i;
        b.ys << 557000000;
        b.levels << 100 + 40 * std::sin(i / 200.0) + (i % 17);
        b.engine << (i % 3 ? 1 : 0);
    }
    for (int k = 0; k < 10; ++k) {
        b.eventTimes << kStart + 30.0 * (k * points / 10);
        b.eventDurations << 300;
        b.eventVolumes << 40;
        b.eventKinds << 1;
        b.eventLevels << 150;
    }
    a.blocks << b;
    return ReportAnswers::encode(a);
}

// Report 29: one object, three sensors of `points` points each.
QByteArray sensorAnswer(int points)
{
    Report29Answer a;
    a.objects << 1000;
    QList<Report29Curve> curves;
    for (int c = 0; c < 3; ++c) {
        a.captions << QStringLiteral("Sensor %1").arg(c);
        Report29Curve curve;
        for (int i = 0; i < points; ++i) {
            curve.x << kStart + 30.0 * i;
            curve.y << 100 + 40 * std::sin(i / (200.0 + 50 * c)) + (i % 17);
        }
        curves << curve;
    }
    a.blocks << curves;
    return ReportAnswers::encode(a);
}

void drawChart(Plot* plot)
{
    plot->leftPlot()->canvas()->repaint();
    if (plot->rightPlot()->isVisibleTo(plot))
        plot->rightPlot()->canvas()->repaint();
}

// A chart report's answer handed to the page until its chart is drawn, then the chart replotted
// alone (the object shown again); best of three, in points per second.
void chartReport(QTextStream& out, QVeltReport& page, const QString& name, const QByteArray& command,
                 const QByteArray& answer, double points)
{
    double drawn = 0, replotted = 0;
    for (int k = 0; k < 3; ++k) {
        QByteArray c(command), data(answer);
        QElapsedTimer t;
        page.expectAnswer(c);
        t.start();
        page.AnswerFromServer(c, data);
        drawChart(page.chart());
        drawn = qMax(drawn, points * 1e9 / double(qMax<qint64>(1, t.nsecsElapsed())));
        t.restart();
        page.objectChange(0);
        drawChart(page.chart());
        replotted = qMax(replotted, points * 1e9 / double(qMax<qint64>(1, t.nsecsElapsed())));
    }
    if (!page.chart()->isVisibleTo(page.CentralTab()))
        out << name << ": failed (the chart is not shown)\n";
    out << name << " answer to drawn chart: " << qRound64(drawn) << " points/s\n";
    out << name << " replotted: " << qRound64(replotted) << " points/s\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    {
        QSettings s(dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), QStringLiteral("4,9,13,29"));
        s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("00:00:00"));
    }
    QVeltReport::setApplicationDir(dir.path());
    const QStringList args = app.arguments();

    // One measurement in this process: --page N rows FILE, or --plain FILE.
    if (args.value(1) == QLatin1String("--page")) {
        const int rows = args.value(3).toInt();
        if (args.value(2) == QLatin1String("13"))
            return pageRender<SegmentAnswer>("Report_13", parkingAnswer(rows), rows, args.value(4));
        return pageRender<Report4Answer>("Report_4", logAnswer(rows), rows, args.value(4));
    }
    if (args.value(1) == QLatin1String("--plain"))
        return plainFill(args.value(2));

    // Each measurement in a fresh process: a fill into memory a freed table left behind costs a
    // fraction of one into memory fresh from the system, and the resident peak says nothing there.
    const int rows = argc > 1 ? qMax(kObjects, atoi(argv[1])) : 100000;
    const QString texts = dir.filePath(QStringLiteral("texts"));
    QTextStream out(stdout);
    for (const auto& r : {qMakePair(QStringLiteral("report 13"), QStringLiteral("13")),
                          qMakePair(QStringLiteral("report 4 log records"), QStringLiteral("4"))}) {
        const QMap<QString, double> page = measure({QStringLiteral("--page"), r.second, QString::number(rows), texts});
        const QMap<QString, double> plain = measure({QStringLiteral("--plain"), texts});
        if (page.isEmpty() || plain.isEmpty())
            return 1;
        printTable(out, r.first, rows, page, plain);
    }

    BenchKernel kernel;
    QVeltReport page;
    page.SetKernelInterface(&kernel);
    page.CentralTab()->resize(1200, 900);
    page.CentralTab()->show();
    app.processEvents();
    constexpr int kPoints = 100000;
    chartReport(out, page, QStringLiteral("report 9 chart"), "Report_9", fuelAnswer(kPoints), kPoints);
    chartReport(out, page, QStringLiteral("report 29 chart"), "Report_29", sensorAnswer(kPoints), 3.0 * kPoints);
    return 0;
}
