/*
 * Feeds encoded records into a Routewatch through its bus entry point and collects what it sends
 * in two lists, which the query methods filter and decode. Squares, sections and rules go straight
 * into the kernel's maps, with no loader called. A test places squares, builds a route from
 * sections naming their ids, sets the clock, feeds records and then reads the lists. Both lists
 * grow until clear(), so a test that checks one step at a time clears them in between.
 */
#pragma once

// A Routewatch kernel in process with its frames and actions caught, a clock the test moves and
// the time zone fixed (set TZ before the application starts: see the test mains).

#include "bus/tmylocalsocket.h"
#include "common/recordmessage.h"
#include "servers/Routewatch/routewatch.h"

#include <QDateTime>
#include <QtTest>

#include <functional>
#include <memory>

// A request's bytes in the protocol's stream form.
inline QByteArray body(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    // Set before fill() writes anything, since the version decides how Qt types are laid out in
    // the bytes.
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

struct SentAction
{
    QByteArray a1, a2, a3;
    int id = 0;
};

struct SentData
{
    uchar type = 0;
    QString to;
    QByteArray payload;
};

class RwRig
{
public:
    RwRig()
    {
        k.reset(new Routewatch);
        // The clock and both taps hold this, so a rig must stay at the address where it was built.
        k->setClock([this] { return clock; });
        // One reader of every rule: the checks here have no rights to read.
        k->setRuleReaders([](int) { return QList<int>{1}; });
        k->actionTap = [this](const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, int id) {
            actions.append({a1, a2, a3, id});
        };
        k->dataTap = [this](uchar type, const QString& to, const QByteArray& p) { frames.append({type, to, p}); };
    }

    // Read in the process's time zone: under Europe/Moscow "2020-01-01 03:00:00" gives 1577836800,
    // midnight UTC.
    static qint64 local(const QString& text)
    {
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch();
    }

    QList<SentAction> named(const QByteArray& a1) const
    {
        QList<SentAction> r;
        for (const SentAction& a : actions)
            if (a.a1 == a1)
                r.append(a);
        return r;
    }
    // The notices for the other servers and the supervisor ("ServerMessage") of that name.
    int notices(const QByteArray& name) const
    {
        int n = 0;
        // The whole condition is tested before the ?:, so a notice of the right name sent to a
        // single id adds 0.
        for (const SentAction& a : named("ServerMessage"))
            n += a.a2 == name && a.id == -1 ? 1 : 0;
        return n;
    }
    // Recipients are dropped: a text sent to two users appears twice.
    QStringList informations() const
    {
        QStringList r;
        for (const SentAction& a : named("Information"))
            r.append(QString::fromUtf8(a.a2));
        return r;
    }
    QStringList logTexts() const
    {
        QStringList r;
        for (const SentData& f : frames) {
            if (f.type != BusDataInformation)
                continue;
            // Frames to any server count here, unlike in archived(), so a text passed on to two
            // servers is listed twice.
            InformationMessage m;
            if (InformationMessage::decode(f.payload, m))
                r.append(QString::fromUtf8(m.text));
        }
        return r;
    }
    QList<RecordMessage> archived() const
    {
        QList<RecordMessage> r;
        for (const SentData& f : frames) {
            RecordMessage m;
            // A frame that does not decode is skipped silently and shows up only as a shorter
            // list.
            if (f.type == BusDataRecord && f.to == QLatin1String("DOvariro1") && RecordMessage::decode(f.payload, m))
                r.append(m);
        }
        return r;
    }
    // The first sensor of the type, or null. The pointer leads into m, so m must be a record that
    // outlives it, not a temporary.
    static const Sensor* sensor(const MobData& m, int type)
    {
        for (const Sensor& s : m.sensors)
            if (s.type == type)
                return &s;
        return nullptr;
    }
    // Forgets only what was caught; the clock, the rules and the kernel's check results stay.
    void clear()
    {
        actions.clear();
        frames.clear();
    }

    // square(7, 100, 100, 50) spans (100,100) to (150,150). Use an id once per rig: mapGObjs would
    // replace the earlier object while mapLayer2GObj kept both.
    GraphObData* square(int id, int x0, int y0, int size)
    {
        auto* o = new GraphObData(GraphObData::Polygone, id);
        o->points = {QPoint(x0, y0), QPoint(x0 + size, y0), QPoint(x0 + size, y0 + size), QPoint(x0, y0 + size)};
        k->mapGObjs.insert(id, o);
        k->mapLayer2GObj.insert(1000, o);
        return o;
    }

    static RouteSectionData* section(int n, const QString& desc, const QList<int>& objs, int tIn, int tOut,
                                     int tol = 300)
    {
        auto* s = new RouteSectionData();
        s->nSection = n;
        s->desc = desc;
        s->graphObjs = objs;
        s->tIn = tIn;
        s->tOut = tOut;
        s->deltaTInAhead = s->deltaTInBehind = s->deltaTOutAhead = s->deltaTOutBehind = tol;
        // Comes last, when the times and the four tolerances are already in place.
        s->deriveSchedule();
        return s;
    }

    Route* route(int id, int type, const QList<int>& objects, const QList<RouteSectionData*>& sections,
                 quint32 tStart)
    {
        auto* r = new Route(id);
        r->desc = QStringLiteral("R");
        r->modeCheck = 1;
        r->checkTimeType = type;
        r->tStart = tStart;
        // The largest quint32, so no 32-bit time lies past the stop.
        r->tStop = 4294967295u;
        r->objects = objects;
        r->sections = sections;
        // A rule of the same id is replaced, and pointers from the earlier call become invalid.
        // Results and occupancy held under that id are not reset here.
        delete k->mapRoutes.value(id, nullptr);
        k->mapRoutes.insert(id, r);
        return r;
    }

    static MobData record(int id, qint64 t, int x, int y, bool check = true, bool overdue = true)
    {
        MobData m;
        m.id = id;
        m.time_unix = int(t);
        m.sens_1 = x;
        m.sens_2 = y;
        // Without check, sensor 13 is left out altogether, whereas sensor 49 is present either
        // way, as 1 or 5.
        if (check)
            m.sensors.append(Sensor(255, 13, 1));
        m.sensors.append(Sensor(255, 49, overdue ? 1 : 5));
        return m;
    }

    // from: the bus link the record came in on (a named server), none by default.
    void feed(const MobData& m, char kind = 'r', TMyLocalSocket* from = nullptr)
    {
        RecordMessage r;
        r.record = m;
        r.packet = QByteArrayLiteral("raw");
        r.kind = qint8(kind);
        // NewData takes a non-const reference, so the bytes need a named variable; encoding them
        // puts the kernel's own decoding under test too.
        QByteArray bytes = r.encode();
        k->NewData(BusDataRecord, bytes, from);
    }

    std::unique_ptr<Routewatch> k;
    // Unix seconds, as local() returns them. It starts at 0, so set it before feeding records,
    // whose dates are judged against it.
    qint64 clock = 0;
    QList<SentAction> actions;
    QList<SentData> frames;
};

// Test mains fix the zone first: check periods are local days, weeks and months.
#define ROUTEWATCH_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char* argv[])                                                         \
    {                                                                                        \
        qputenv("TZ", "Europe/Moscow");                                                      \
        tzset();                                                                             \
        QCoreApplication app(argc, argv);                                                    \
        TestClass t;                                                                         \
        return QTest::qExec(&t, argc, argv);                                                 \
    }
