// The exchange files: a seeded city written as an OpenStreetMap file (nodes with metadata, ways of
// 4 to 40 nodes, relations, Cyrillic and "&amp;" tags, one element a line) imported as a region
// (all three passes), in file nodes per second; a MIF/MID pair of mixed objects with six fields
// exported and imported by both readers, in objects per second. Each figure runs in a child
// process of its own so that its peak resident size (VmHWM) is its own; beside each the same
// bytes are read plainly line by line as the baseline. Each figure runs three times, each time
// beside its own plain pass; the medians of the rates, peaks and ratios are printed.
// Argument: a scale for the sizes (default 1: 1,000,000 nodes, 100,000 ways, 500,000 objects).

#include "mapstore/formats/mapformats.h"
#include "mapstore/formats/osm.h"
#include "mapstore/testing/pairedruns.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kX0 = 373000000, kY0 = 555000000, kSpan = 10000000; // a city of about 1 x 1 degree

long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct Figure
{
    double rate = 0;   // things per second
    double kept = 0;   // things kept (for the per-node peak)
    long peakKb = 0;
    long baseKb = 0;   // peak before the work began
};

struct Done
{
    double things = 0;
    double kept = 0;
    double seconds = -1; // the work's own timing when it must leave out its set-up
};

// Runs `work` in a child, which reports the rate and its peak through a pipe.
Figure inChild(const std::function<Done()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figure f;
        f.baseKb = vmHwmKb();
        QElapsedTimer t;
        t.start();
        const Done done = work();
        const double s = done.seconds >= 0 ? done.seconds : t.nsecsElapsed() / 1e9;
        f.rate = s > 0 ? done.things / s : 0;
        f.kept = done.kept;
        f.peakKb = vmHwmKb();
        if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figure f;
    if (read(fds[0], &f, sizeof f) != ssize_t(sizeof f))
        std::fprintf(stderr, "a child gave no figure\n");
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

const char* const kNames[] = {"Тверская", "Арбат", "Ленинский проспект", "Садовая & Ко", "Мира", "Pushkin lane", "Покровка"};

// The city: nodes first, then ways, then relations, as exports write them.
void writeCity(const QString& path, int nodes, int ways, quint32 seed)
{
    std::mt19937 mt(seed);
    auto rng = [&] { return unsigned(mt()); };
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&f);
    out.setCodec("UTF-8");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"bench\">\n";
    out << "  <bounds minlat=\"55.5\" minlon=\"37.3\" maxlat=\"56.5\" maxlon=\"38.3\"/>\n";
    char buf[512];
    for (int i = 1; i <= nodes; ++i) {
        const int x = kX0 + int(rng() % kSpan), y = kY0 + int(rng() % kSpan);
        const bool tagged = rng() % 10 == 0;
        std::snprintf(buf, sizeof buf,
                      "  <node id=\"%d\" visible=\"true\" version=\"%u\" changeset=\"%u\" timestamp=\"2019-%02u-%02uT%02u:%02u:%02uZ\" "
                      "user=\"mapper%u\" uid=\"%u\" lat=\"%d.%07d\" lon=\"%d.%07d\"%s\n",
                      i, 1 + rng() % 9, 1000000 + rng() % 9000000, 1 + rng() % 12, 1 + rng() % 28, rng() % 24, rng() % 60, rng() % 60,
                      rng() % 500, 1000 + rng() % 500, y / 10000000, y % 10000000, x / 10000000, x % 10000000, tagged ? ">" : "/>");
        out << buf;
        if (tagged) {
            out << "    <tag k=\"name\" v=\"" << QString::fromUtf8(kNames[rng() % 7]).replace("&", "&amp;") << "\"/>\n";
            out << "    <tag k=\"amenity\" v=\"cafe\"/>\n  </node>\n";
        }
    }
    for (int w = 1; w <= ways; ++w) {
        const int n = 4 + int(rng() % 37);
        std::snprintf(buf, sizeof buf,
                      "  <way id=\"%d\" visible=\"true\" version=\"%u\" changeset=\"%u\" timestamp=\"2020-01-%02uT10:00:00Z\" user=\"mapper%u\" "
                      "uid=\"%u\">\n",
                      w, 1 + rng() % 5, 2000000 + rng() % 9000000, 1 + rng() % 28, rng() % 500, 1000 + rng() % 500);
        out << buf;
        const int start = 1 + int(rng() % quint32(nodes));
        for (int k = 0; k < n; ++k)
            out << "    <nd ref=\"" << (1 + (start + k * 7 - 1) % nodes) << "\"/>\n";
        if (w % 3 == 0)
            out << "    <tag k=\"building\" v=\"yes\"/>\n";
        else
            out << "    <tag k=\"highway\" v=\"residential\"/>\n";
        out << "    <tag k=\"name\" v=\"" << QString::fromUtf8(kNames[rng() % 7]).replace("&", "&amp;") << "\"/>\n  </way>\n";
    }
    for (int r = 1; r <= ways / 100; ++r) {
        out << "  <relation id=\"" << r << "\" visible=\"true\" version=\"1\" changeset=\"3000000\" timestamp=\"2021-03-04T05:06:07Z\" "
            << "user=\"mapper1\" uid=\"1001\">\n";
        for (int k = 0; k < 3; ++k)
            out << "    <member type=\"way\" ref=\"" << (1 + rng() % quint32(ways)) << "\" role=\"" << (k ? "inner" : "outer") << "\"/>\n";
        out << "    <tag k=\"type\" v=\"multipolygon\"/>\n  </relation>\n";
    }
    out << "</osm>\n";
}

MTemplate* sixFields()
{
    auto* t = new MTemplate;
    t->number = 40;
    const char* types[] = {"text", "integer", "double precision", "smallint", "boolean", "text"};
    for (int i = 0; i < 6; ++i) {
        auto* f = new MTemplateField;
        f->fieldNo = quint16(i + 1);
        f->name = QStringLiteral("F%1").arg(i + 1);
        f->typeText = QLatin1String(types[i]);
        t->addField(f);
    }
    return t;
}

// Mixed objects (areas, lines, points, texts) with six values each.
MGraphObjects* mixedObjects(int n, quint32 seed, QList<MSemObject*>* sems)
{
    std::mt19937 mt(seed);
    auto rng = [&] { return unsigned(mt()); };
    auto* gos = new MGraphObjects;
    gos->tmplt = sixFields();
    for (int i = 0; i < n; ++i) {
        auto* o = new MGraphObject;
        o->Graph_Id = GenerateNO();
        const int kind = i % 4;
        o->type = quint8(kind == 0 ? 2 : kind == 1 ? 4 : kind == 2 ? 7 : 12);
        o->parts = 1;
        const int pts = kind == 2 ? 1 : kind == 3 ? 2 : 4 + int(rng() % 8);
        QVector<qint32> xy;
        const int x = kX0 + int(rng() % kSpan), y = kY0 + int(rng() % kSpan);
        for (int k = 0; k < pts; ++k)
            xy << x + int(rng() % 20000) << y + int(rng() % 20000);
        o->setPoints(xy.constData(), pts);
        if (kind == 3) {
            QByteArray b("\x07\xc4\xee\xec \"1\"");
            o->flags |= 0x10;
            o->setProps(b.constData(), b.size());
        }
        auto* so = new MSemObject;
        so->Sem_Id = GenerateNO();
        so->templateNo = 40;
        so->addSem(1, 1, QByteArray("\xd3\xeb\xe8\xf6\xe0, \"") + QByteArray::number(i));
        const qint32 v = qint32(rng());
        so->addSem(2, 3, QByteArray(reinterpret_cast<const char*>(&v), 4));
        const double d = double(rng()) / 7;
        so->addSem(3, 12, QByteArray(reinterpret_cast<const char*>(&d), 8));
        const qint16 s = qint16(rng());
        so->addSem(4, 4, QByteArray(reinterpret_cast<const char*>(&s), 2));
        so->addSem(5, 14, QByteArray(1, char(rng() % 2)));
        so->addSem(6, 1, "plain text value");
        o->sem = so;
        sems->append(so);
        gos->append(o);
    }
    return gos;
}

// Lines of a file read plainly, as the floor every reader stands on: lines per second and lines.
QPair<double, double> plainLines(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    while (!f.atEnd()) {
        const QByteArray l = f.readLine();
        n += l.size() > 0;
    }
    return qMakePair(n / (t.nsecsElapsed() / 1e9), double(n));
}

using mapbench::median3;

// A figure and its plain pass, three runs of both, as medians.
struct Runs
{
    Figure figure;   // median rate and peak; kept as the runs give it
    double plain = 0;
    double ratio = 0;
};

Runs threeRuns(const std::function<Figure()>& figure, const std::function<double()>& plain)
{
    const auto runs = mapbench::pairedRuns<Figure>(figure, plain, [](const Figure& f) { return f.rate; });
    const Figure* f = runs.figure;
    Runs out;
    out.figure = f[0];
    out.figure.rate = median3(f[0].rate, f[1].rate, f[2].rate);
    out.figure.peakKb = long(median3(f[0].peakKb, f[1].peakKb, f[2].peakKb));
    out.plain = runs.medianPlain();
    out.ratio = runs.medianRatio();
    return out;
}

void print(const char* name, const Runs& r, const char* unit)
{
    std::printf("mapexchange %s: %.0f %s\n", name, r.figure.rate, unit);
    std::printf("mapexchange %s peak: %.1f MB\n", name, r.figure.peakKb / 1024.0);
    std::printf("mapexchange %s plain pass: %.0f %s\n", name, r.plain, unit);
    std::printf("mapexchange %s ratio: %.3f\n", name, r.ratio);
}

} // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int nodes = qMax(100, int(1000000 * scale));
    const int ways = qMax(10, int(100000 * scale));
    const int objects = qMax(100, int(500000 * scale));
    QTemporaryDir dir;
    set_mapvault_log_path(dir.filePath(QStringLiteral("mapvault_log.txt")));
    const QString osmPath = dir.filePath(QStringLiteral("city.osm"));
    writeCity(osmPath, nodes, ways, 24);
    // One plain pass of the file, in file nodes per second.
    auto osmBase = [&] {
        const QPair<double, double> osmLines = plainLines(osmPath);
        return osmLines.first * nodes / osmLines.second;
    };

    // The region: the city's west half; its ways bring nodes from the east half too.
    const Runs osmRuns = threeRuns(
        [&] {
            return inChild([&] {
                QFile f(osmPath);
                f.open(QIODevice::ReadOnly);
                M_OSM_Map m;
                int lines = -1;
                const int a = m.read_nodes_in_limits(&f, kX0, kY0, kX0 + kSpan / 2, kY0 + kSpan, nullptr, &lines);
                const int b = m.read_ways_with_given_nodes(&f, nullptr, &lines);
                const int c = m.read_rels_with_given_nodes_and_ways(&f, nullptr, &lines);
                if (a != 1 || b != 1 || c != 1)
                    std::fprintf(stderr, "import codes %d %d %d\n", a, b, c);
                return Done{double(nodes), double(m.nodes.size())};
            });
        },
        osmBase);
    const Figure& osm = osmRuns.figure;
    print("osm region import", osmRuns, "file nodes/s");
    std::printf("mapexchange osm region import kept nodes: %.0f\n", osm.kept);
    const double over = (osm.peakKb - 100 * 1024) * 1024.0;
    std::printf("mapexchange osm region import bytes per kept node over 100 MB: %.0f\n", osm.kept > 0 ? qMax(0.0, over) / osm.kept : 0);

    const QString mifPath = dir.filePath(QStringLiteral("city.mif")), midPath = dir.filePath(QStringLiteral("city.mid"));
    auto exportMifs = [&] {
        return inChild([&] {
            QList<MSemObject*> sems;
            MGraphObjects* gos = mixedObjects(objects, 25, &sems);
            QFile mif(mifPath), mid(midPath);
            mif.open(QIODevice::WriteOnly | QIODevice::Truncate);
            mid.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QElapsedTimer t;
            t.start();
            gos->write_as_mifs(&mif, &mid, gos->tmplt, nullptr);
            mif.close();
            mid.close();
            return Done{double(objects), 0, t.nsecsElapsed() / 1e9};
        });
    };
    // One plain pass of both files, in objects per second.
    auto mifBase = [&] {
        const QPair<double, double> mifLines = plainLines(mifPath);
        const QPair<double, double> midLines = plainLines(midPath);
        return objects / (mifLines.second / mifLines.first + midLines.second / midLines.first);
    };
    exportMifs(); // the files the plain pass reads
    print("mif export", threeRuns(exportMifs, mifBase), "objects/s");
    const Runs anyOrigin = threeRuns(
        [&] {
            return inChild([&] {
                QFile mif(mifPath), mid(midPath);
                mif.open(QIODevice::ReadOnly);
                mid.open(QIODevice::ReadOnly);
                MGraphObjects* gos = read_gobjs_from_unspecified_mifs(&mif, &mid, false, nullptr, 1.0);
                return Done{double(gos ? gos->count() : 0)};
            });
        },
        mifBase);
    print("mif import any origin", anyOrigin, "objects/s");
    const Runs byTemplate = threeRuns(
        [&] {
            return inChild([&] {
                QFile mif(mifPath), mid(midPath);
                mif.open(QIODevice::ReadOnly);
                mid.open(QIODevice::ReadOnly);
                MTemplate* t = sixFields();
                MGraphObjects* gos = read_mifs(&mif, &mid, t, nullptr);
                return Done{double(gos ? gos->count() : 0)};
            });
        },
        mifBase);
    print("mif import by template", byTemplate, "objects/s");
    return 0;
}
