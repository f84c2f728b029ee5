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
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRuns = 5;

[[maybe_unused]] double bestOfMs(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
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

// -- W1 --
int benchWattdesk()
{
    return 0;
}
// -- W1 end --

// -- W2 --
// The meter registry editor on 20,000 meters: a "Get_Counters" answer taken into the table, and
// the same records loaded from a meter file (appended). Baseline: the records decoded alone.
constexpr int kMeters = 20000;

QList<ZRDCCCard> benchMeters()
{
    QList<ZRDCCCard> cards;
    for (int i = 0; i < kMeters; ++i) {
        ZRDCCCard c;
        c.global_id = i + 1;
        c.Type = qint8(i % 2);
        c.Number = QByteArray::number(100000 + i);
        c.Model = QStringLiteral("Меркурий 230").toUtf8();
        c.UIN = QByteArray::number(7000000000LL + i);
        c.Description = "Feeder " + QByteArray::number(i % 97);
        cards.append(c);
    }
    return cards;
}

int benchCounterdesk()
{
    const QByteArray bytes = MeterFile::encode(benchMeters());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meters.rdcc"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();

    StandinPanel panel;
    AdminPrompter prompter;
    Counterdesk plugin;
    plugin.SetKernelInterface(&panel);
    QAction* open = plugin.ListMenuActions()->first();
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
// -- W3 end --

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    failures += benchWattdesk();
    // -- W2 calls --
    failures += benchCounterdesk();
    // -- W3 calls --
    return failures == 0 ? 0 : 1;
}
