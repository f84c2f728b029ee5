// The admin plug-ins of the metering, retranslation and operative servers on big answers,
// offscreen. Printed lines "name: value unit", and "name ratio: value" against a baseline run
// beside it (best of 5 runs). Aims: 50,000 objects/s placed into a tree, 100,000 rows/s.
//
//   bench/run-with-db.sh bench_adminplugins [build dir]

#include <QApplication>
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
    // -- W3 calls --
    return failures == 0 ? 0 : 1;
}
