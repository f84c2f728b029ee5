// The report page turning large answers into its shown table and chart, addresses off (no find
// plug-in): 100,000-row answers of report 13 (parking) and report 4 (log records, kind 3), made by
// the answers' writer twins and read by the real bodies, and 100,000-point curves replotted.
//
// Per report: decoded rows/s (the checked decoder alone); answer-to-shown-table rows/s (the answer
// handed to the page until its view has painted) beside the baseline, a plain QStandardItemModel
// fill of the very texts the page shows (every model: objects and summary) set on a shown
// QTableView, and their ratio; the longest stretch without events while the page reads (a 1 ms
// timer beside it); the peak heap per answer row against the plain fill's. Charts: points/s of a
// replot drawn on the canvas. Prints "name: value unit" and "name ratio: value" lines.
//
//   bench_report_render [rows]     (default 100000)

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <malloc.h>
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

// Heap bytes in use (every arena, mapped blocks included).
qint64 heap()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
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

struct Run
{
    double seconds = 0;
    qint64 peakBytes = 0;
    qint64 longestQuietMs = 0;
};

// The baseline: plain models of the same texts (fresh copies, as a fill makes them), the first
// set on a shown table and painted.
Run plainFill(const Texts& texts, QTableView* view)
{
    const qint64 before = heap();
    QElapsedTimer t;
    t.start();
    QList<QStandardItemModel*> models;
    for (const QList<QStringList>& rows : texts) {
        auto* m = new QStandardItemModel;
        for (const QStringList& row : rows) {
            QList<QStandardItem*> cells;
            for (const QString& text : row)
                cells << new QStandardItem(QString(text.unicode(), text.size()));
            m->appendRow(cells);
        }
        models << m;
    }
    view->setModel(models.value(0));
    view->viewport()->repaint();
    Run run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.peakBytes = heap() - before;
    view->setModel(nullptr);
    qDeleteAll(models);
    return run;
}

// The page reading the answer until its view has painted, with a 1 ms timer beside it: the
// longest stretch between two of its ticks (the call's start and end included) and the peak heap.
Run pageRender(QVeltReport& report, const QByteArray& command, const QByteArray& answer)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    Run run;
    const qint64 before = heap();
    qint64 peak = before;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        run.longestQuietMs = qMax(run.longestQuietMs, now - lastTick);
        lastTick = now;
        peak = qMax(peak, heap());
    });
    tick.start(1);
    QByteArray name(command), data(answer);
    clock.start();
    report.AnswerFromServer(name, data);
    report.tableView()->viewport()->repaint();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.longestQuietMs = qMax(run.longestQuietMs, clock.elapsed() - lastTick);
    tick.stop();
    run.peakBytes = qMax(peak, heap()) - before;
    return run;
}

void printTable(QTextStream& out, const QString& name, int rows, double decoded, const Run& page, const Run& plain)
{
    const double pageRate = rows / page.seconds;
    const double plainRate = rows / plain.seconds;
    out << name << " decoded: " << qRound64(decoded) << " rows/s\n";
    out << name << " shown table: " << qRound64(pageRate) << " rows/s\n";
    out << name << " plain fill: " << qRound64(plainRate) << " rows/s\n";
    out << name << " shown table ratio: " << QString::number(pageRate / plainRate, 'f', 2) << "\n";
    out << name << " longest stretch without events: " << page.longestQuietMs << " ms\n";
    out << name << " peak memory per row: " << page.peakBytes / rows << " bytes\n";
    out << name << " plain fill memory per row: " << plain.peakBytes / rows << " bytes\n";
    out << name << " memory ratio: " << QString::number(double(page.peakBytes) / qMax<qint64>(1, plain.peakBytes), 'f', 2)
        << "\n";
    out.flush();
}

template <typename Answer>
void tableReport(QTextStream& out, QVeltReport& report, QTableView* plainView, const QString& name,
                 const QByteArray& command, const QByteArray& answer, int rows)
{
    const double decoded = decodeRate<Answer>(answer, rows);
    report.cleanModels(1); // the heap before holds no table of an earlier report
    const Run page = pageRender(report, command, answer);
    const Texts texts = textsOf(report.objectModels() + report.summaryModels());
    const Run plain = plainFill(texts, plainView);
    printTable(out, name, rows, decoded, page, plain);
}

// The chart: curves of `points` points each added and replotted, the canvases painted.
void chart(QTextStream& out, Plot* plot, const QString& name, int leftCurves, int rightCurves, int points)
{
    QVector<double> x(points);
    for (int i = 0; i < points; ++i)
        x[i] = kStart + 30.0 * i;
    QList<QVector<double>> ys;
    for (int c = 0; c < leftCurves + rightCurves; ++c) {
        QVector<double> y(points);
        for (int i = 0; i < points; ++i)
            y[i] = 100 + 40 * std::sin(i / (200.0 + 50 * c)) + (i % 17);
        ys << y;
    }
    plot->setRightVisible(rightCurves > 0);
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer t;
        t.start();
        plot->clear();
        for (int c = 0; c < leftCurves + rightCurves; ++c) {
            const QColor colour = QColor::fromHsv((c * 47) % 360, 200, 200);
            if (c < leftCurves)
                plot->addCurveOnLeftPlot(7, x, ys.at(c), QStringLiteral("curve %1").arg(c), colour, QwtPlotCurve::Lines, 1);
            else
                plot->addCurveOnRightPlot(7, x, ys.at(c), QStringLiteral("curve %1").arg(c), colour, QwtPlotCurve::Lines, 1);
        }
        plot->replot(7);
        plot->leftPlot()->canvas()->repaint();
        if (rightCurves > 0)
            plot->rightPlot()->canvas()->repaint();
        best = qMax(best, double(points) * (leftCurves + rightCurves) * 1e9 / double(qMax<qint64>(1, t.nsecsElapsed())));
    }
    out << name << " replotted: " << qRound64(best) << " points/s\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(kObjects, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    {
        QSettings s(dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), QStringLiteral("4,9,13,29"));
        s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("00:00:00"));
    }
    QVeltReport::setApplicationDir(dir.path());
    QTextStream out(stdout);

    BenchKernel kernel;
    QVeltReport report;
    report.SetKernelInterface(&kernel);
    report.CentralTab()->resize(1200, 900);
    report.CentralTab()->show();
    QTableView plainView;
    plainView.resize(1200, 500);
    plainView.show();
    app.processEvents();

    tableReport<SegmentAnswer>(out, report, &plainView, QStringLiteral("report 13"), "Report_13", parkingAnswer(rows), rows);
    tableReport<Report4Answer>(out, report, &plainView, QStringLiteral("report 4 log records"), "Report_4", logAnswer(rows),
                               rows);

    Plot* plot = report.chart();
    plot->setMinimumHeight(500);
    plot->show();
    app.processEvents();
    chart(out, plot, QStringLiteral("report 9 chart"), 1, 1, 100000);
    chart(out, plot, QStringLiteral("report 29 chart"), 3, 0, 100000);
    return 0;
}
