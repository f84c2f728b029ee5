// Prints "name: value unit" lines for the office export, and "name ratio: value" of the data-block
// body against the one-call-per-cell body run beside it on fewer rows. The model copy on the GUI
// thread and the longest stretch without events during an export come from a zero timer beside it.
#include "plugins/Report/export/testing/officerig.h"
#include "plugins/Report/views/kvitemmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// Eight columns as the mileage reports have them: date text, numbers, a grouped number, words.
void fill(KVItemModel& m, int rows)
{
    // The position in this list is the column number, and its size sets the column count, so the
    // cells appended per row below must match it in number and order.
    const QStringList captions{"Date", "Start", "End", "Distance", "Motion", "Parking", "Speed", "Note"};
    for (int c = 0; c < captions.size(); ++c) {
        auto* h = new QStandardItem(captions.at(c));
        // The column number is put into the head text, for example "insertTextIntoCell(table, 0,
        // 3," for Distance. The text ends open, after the comma.
        h->setData(QStringLiteral("insertTextIntoCell(table, 0,  %1,").arg(c), ScriptHeadRole);
        m.horizontalHeaderModel->setItem(0, c, h);
    }
    // The title is kept on the header item of column 0, so this must come after the loop that
    // creates that item.
    m.horizontalHeaderModel->item(0, 0)->setData(QStringLiteral("Benchmark"), DocumentTitleRole);
    m.setColumnCount(captions.size());
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> row;
        // Day and minute are padded to two digits, and the modulo keeps the day within 1 to 28.
        // Row 59 gets day 59 % 28 + 1 = 04 and minute 59.
        auto* date = new QStandardItem(QStringLiteral("%1.12.2026 10:%2").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0')));
        date->setData(true, ExportAsTextRole);
        row << date << new QStandardItem(QString::number(r)) << new QStandardItem(QString::number(r + 60))
            << new QStandardItem(QStringLiteral("1 %1.50").arg(r % 1000, 3, 10, QLatin1Char('0')))
            << new QStandardItem(QStringLiteral("12:30:00")) << new QStandardItem(QString::number(r % 97))
            << new QStandardItem(QStringLiteral("%1.25").arg(r % 120)) << new QStandardItem(QStringLiteral("No data"));
        // The model takes ownership of the items, so they are freed with it when run() returns.
        m.appendRow(row);
    }
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double copyMs = 0;   // the copy of the model on the GUI thread, start to copied()
    double stallMs = 0;  // the longest stretch without events from start to the end
    // Filled from the file the interpreter writes; stays 0 when that file cannot be opened.
    long peakKb = 0;
};

// Does one export and measures it. The model is filled before the clocks start, so its building is
// not counted, while saving the document is.
Run run(OfficeRig& rig, OfficeExportRunner::Kind kind, OfficeDocumentScript::Body body, int rows, const QString& name)
{
    KVItemModel model;
    fill(model, rows);
    OfficeExportRunner::Job job;
    job.kind = kind;
    job.body = body;
    job.sources.append(&model);
    QElapsedTimer t;
    QElapsedTimer sinceTick;
    double copyMs = 0;
    double stallMs = 0;
    QTimer tick;
    // A zero interval makes the timer fire whenever the event loop gets round to it, so the gap
    // between two ticks is the time the loop was held up.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        stallMs = qMax(stallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    // The connection is kept so it can be cut after the export. The lambda refers to locals of
    // this call, while the runner lives on in the rig and serves later runs.
    const QMetaObject::Connection copied = QObject::connect(&rig.runner(), &OfficeExportRunner::copied,
                                                            [&]() { copyMs = t.nsecsElapsed() / 1e6; });
    t.start();
    sinceTick.start();
    tick.start();
    const QString peak = rig.filePath(name + QStringLiteral(".peak"));
    // Python code handed over as the job's epilogue. It runs in the interpreter itself, because
    // RUSAGE_SELF reports the peak of the calling process, and it leaves the figure in a file
    // named after this run.
    job.epilogue = QStringLiteral("import resource\nwith open('%1', 'w') as peakFile:\n"
                                  "\tpeakFile.write(str(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n").arg(peak);
    const bool odt = kind == OfficeExportRunner::Kind::TextDocument;
    QString error;
    Run r;
    r.ok = rig.exportAndSave(job, rig.filePath(name + (odt ? QStringLiteral(".odt") : QStringLiteral(".ods"))), 3600000, &error);
    r.seconds = t.elapsed() / 1000.0;
    tick.stop();
    QObject::disconnect(copied);
    r.copyMs = copyMs;
    // The stretch from the last tick to the end counts too; a block that lasts until the export
    // returns would otherwise be missed, as no tick follows it.
    r.stallMs = qMax(stallMs, sinceTick.nsecsElapsed() / 1e6);
    QFile f(peak);
    if (f.open(QIODevice::ReadOnly))
        r.peakKb = f.readAll().toLong();
    // Failures go to stderr, so stdout keeps its figures. The caller still gets the result and
    // must look at ok before using the times.
    if (!r.ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(name), qPrintable(error));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OfficeRig rig;
    QString error;
    if (!rig.start(&error)) {
        std::fprintf(stderr, "bench_report_export: %s\n", qPrintable(error));
        return 1;
    }
    using Kind = OfficeExportRunner::Kind;
    using Body = OfficeDocumentScript::Body;
    // An unset or non-numeric variable reads as 0, so that, like zero or a negative number, falls
    // back to the default.
    const int xlsRows = qEnvironmentVariableIntValue("EXPORT_BENCH_XLS_ROWS") > 0 ? qEnvironmentVariableIntValue("EXPORT_BENCH_XLS_ROWS") : 100000;
    const int odtRows = qEnvironmentVariableIntValue("EXPORT_BENCH_ODT_ROWS") > 0 ? qEnvironmentVariableIntValue("EXPORT_BENCH_ODT_ROWS") : 10000;
    // The first export also starts the office: a small one first, so no figure carries the start.
    const Run warm = run(rig, Kind::Spreadsheet, Body::DataBlocks, 10, QStringLiteral("warm"));
    std::printf("office start and first export: %.1f s\n", warm.seconds);

    const Run xls = run(rig, Kind::Spreadsheet, Body::DataBlocks, xlsRows, QStringLiteral("xls"));
    std::printf("spreadsheet export %d rows: %.1f s\n", xlsRows, xls.seconds);
    std::printf("spreadsheet export: %.0f rows/s\n", xls.ok ? xlsRows / xls.seconds : 0.0);
    // Kilobytes to megabytes: 204800 becomes 200.
    std::printf("spreadsheet interpreter peak memory: %.0f MB\n", xls.peakKb / 1024.0);
    std::printf("model copy on the GUI thread, %d rows: %.0f ms\n", xlsRows, xls.copyMs);
    std::printf("spreadsheet export %d rows, longest stretch without events: %.0f ms\n", xlsRows, xls.stallMs);
    // The cell-by-cell body gets far fewer rows, so the comparison uses rates, not times. If
    // 100000 rows took 20 s (5000 rows/s) and 100 rows took 2 s (50 rows/s), the ratio would be
    // 100.0.
    const int xlsBase = 100;
    const Run xlsCells = run(rig, Kind::Spreadsheet, Body::CellCalls, xlsBase, QStringLiteral("xls_cells"));
    std::printf("spreadsheet export, one call per cell, %d rows: %.0f rows/s\n", xlsBase, xlsCells.ok ? xlsBase / xlsCells.seconds : 0.0);
    if (xls.ok && xlsCells.ok)
        std::printf("spreadsheet export ratio: %.1f\n", (xlsRows / xls.seconds) / (xlsBase / xlsCells.seconds));

    const Run odt = run(rig, Kind::TextDocument, Body::DataBlocks, odtRows, QStringLiteral("odt"));
    std::printf("text document export %d rows: %.1f s\n", odtRows, odt.seconds);
    std::printf("text document export: %.0f rows/s\n", odt.ok ? odtRows / odt.seconds : 0.0);
    std::printf("text document interpreter peak memory: %.0f MB\n", odt.peakKb / 1024.0);
    const int odtBase = 50;
    const Run odtCells = run(rig, Kind::TextDocument, Body::CellCalls, odtBase, QStringLiteral("odt_cells"));
    std::printf("text document export, one call per cell, %d rows: %.1f rows/s\n", odtBase, odtCells.ok ? odtBase / odtCells.seconds : 0.0);
    if (odt.ok && odtCells.ok)
        std::printf("text document export ratio: %.1f\n", (odtRows / odt.seconds) / (odtBase / odtCells.seconds));
    // The exit code follows the two data-block exports. A failed cell-by-cell run prints a rate of
    // 0 and leaves out its ratio line, but does not change the code.
    return xls.ok && odt.ok ? 0 : 1;
}
