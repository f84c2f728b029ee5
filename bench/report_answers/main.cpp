// Decoded rows per second of 100,000-row answers of report 13 (segments) and report 4 (kind 0
// speeding runs and kind 3 log records, the heaviest), through the checked decoders, and the
// same bytes read by a plain QDataStream beside them (the baseline: Qt's own readers, no count
// checks, no verdict). Prints "name: value unit" and "name ratio: value" lines.

#include "plugins/Report/answers/reportanswers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

namespace {

// Total rows over all objects together, so each of the 10 objects gets 100000 / 10 = 10000. The
// builders divide with integer division, so kRows must stay a multiple of kObjects, or the
// remainder is dropped.
constexpr int kRows = 100000;
constexpr int kObjects = 10;

QByteArray parkingAnswer()
{
    SegmentAnswer a;
    for (int o = 0; o < kObjects; ++o) {
        a.objects << 1000 + o;
        SegmentBlock b;
        for (int i = 0; i < kRows / kObjects; ++i) {
            Segment s;
            // The sums are plain int. The last row of an object gives 1700000000 + 60 * 9999 =
            // 1700599940, below the 32-bit limit of 2147483647; far more rows per object would
            // overflow.
            s.begin = 1700000000 + 60 * i;
            s.end = s.begin + 60;
            s.duration = 60;
            s.value = 0.5 * i;
            s.x = 300000000 + i;
            s.y = 500000000 + i;
            s.kind = qint8(i % 4);
            b.segments << s;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

QByteArray actionAnswer(int kind)
{
    Report4Answer a;
    a.kind = kind;
    for (int o = 0; o < kObjects; ++o) {
        a.objects << 1000 + o;
        Report4Block b;
        for (int i = 0; i < kRows / kObjects; ++i) {
            // The kind decides which lists carry the rows: kind 0 fills one list of structs, any
            // other kind fills four parallel lists. The plain reader in main branches the same way
            // and has to change together with this.
            if (kind == 0) {
                speeding s;
                s.begin = 1700000000 + 60 * i;
                s.end = s.begin + 30;
                s.peakSpeed = 95;
                s.averageSpeed = 80;
                b.speedings << s;
            } else {
                // These four lists grow in step, one entry per row, so index i means the same row
                // in all of them.
                b.times << 1700000000 + 60 * i;
                b.texts << QStringLiteral("Ignition switched on {%1}").arg(i % 7);
                b.xs << 300000000 + i;
                b.ys << 500000000 + i;
            }
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Best of five runs, in rows per second.
double rate(const std::function<int()>& run)
{
    double best = 0;
    for (int k = 0; k < 5; ++k) {
        QElapsedTimer t;
        t.start();
        const int rows = run();
        // Clamped to at least 1 ns so that the division below cannot be by zero.
        const qint64 ns = qMax<qint64>(1, t.nsecsElapsed());
        // The factor 1e9 makes the product a double, so it cannot overflow int. For example,
        // 100000 rows in 20000000 ns give 5000000 rows/s.
        best = qMax(best, rows * 1e9 / double(ns));
    }
    return best;
}

void print(QTextStream& out, const QString& name, double decoded, double plain)
{
    out << name << " decoded: " << qRound64(decoded) << " rows/s\n";
    out << name << " plain read: " << qRound64(plain) << " rows/s\n";
    out << name << " ratio: " << QString::number(decoded / plain, 'f', 2) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QByteArray parking = parkingAnswer();
    // The answer is a local of the lambda, so allocating and freeing the decoded rows falls inside
    // the timed span, as it does in the plain read below.
    const double decoded13 = rate([&] {
        SegmentAnswer a;
        if (!ReportAnswers::decode(parking, &a).complete)
            qFatal("report 13 answer not complete");
        int n = 0;
        for (const SegmentBlock& b : a.blocks)
            n += b.segments.size();
        return n;
    });
    const double plain13 = rate([&] {
        QDataStream in(parking);
        // The version fixes the byte format of the stream; without it QDataStream would use the
        // default of the Qt it is built with.
        in.setVersion(QDataStream::Qt_4_5);
        QList<int> objects;
        in >> objects;
        int n = 0;
        // No block count is read from the stream: one segment list follows per entry of the object
        // list.
        for (int o = 0; o < objects.size(); ++o) {
            QList<Segment> s;
            in >> s;
            n += s.size();
        }
        return n;
    });
    print(out, QStringLiteral("report 13 segments"), decoded13, plain13);

    for (int kind : {0, 3}) {
        const QByteArray actions = actionAnswer(kind);
        const double decoded = rate([&] {
            Report4Answer a;
            if (!ReportAnswers::decode(actions, &a).complete)
                qFatal("report 4 answer not complete");
            int n = 0;
            for (int o = 0; o < a.blocks.size(); ++o)
                n += a.rowCount(o);
            return n;
        });
        const double plain = rate([&] {
            QDataStream in(actions);
            in.setVersion(QDataStream::Qt_4_5);
            QList<int> objects;
            // The kind stands between the object list and the blocks, so it must be read to reach
            // the first block, although the branch below uses the loop's kind.
            qint32 k = 0;
            in >> objects >> k;
            int n = 0;
            for (int o = 0; o < objects.size(); ++o) {
                if (kind == 0) {
                    QList<speeding> s;
                    in >> s;
                    n += s.size();
                } else {
                    // The stream order is times, texts, xs, ys, which differs from the declaration
                    // order here. All four are read, though one is counted, because the next
                    // object's lists start after them.
                    QList<int> times, xs, ys;
                    QStringList texts;
                    in >> times >> texts >> xs >> ys;
                    n += times.size();
                }
            }
            return n;
        });
        print(out, QStringLiteral("report 4 kind %1").arg(kind), decoded, plain);
    }
    return 0;
}
