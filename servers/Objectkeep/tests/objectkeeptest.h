#pragma once

// The objects server's kernel in the test process, on a test database of its own. Commands go
// straight to its AdminCommand slot; what it would put on the bus (actions, log messages, the
// program's end) is kept here instead.

#include "common/records.h"
#include "servers/Objectkeep/tkernelobjectkeep.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QColor>
#include <QDataStream>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

struct SentAction
{
    QByteArray a1;
    QByteArray a2;
    QByteArray a3;
    QColor colour;
    int id = 0;
};

inline QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

inline QDataStream* reader11(const QByteArray& bytes)
{
    auto* s = new QDataStream(bytes);
    s->setVersion(QDataStream::Qt_4_5);
    return s;
}

class CapturingKernel : public TKernelObjectkeep
{
public:
    QList<SentAction> actions;
    QList<QByteArray> logTexts;
    QList<quint8> logLevels;
    QList<MobData> logRecords;
    QList<int> quits;

    void clear()
    {
        actions.clear();
        logTexts.clear();
        logLevels.clear();
        logRecords.clear();
        quits.clear();
    }

protected:
    void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                    int id) override
    {
        actions.append(SentAction{a1, a2, a3, colour, id});
    }
    void sendData(uchar type, const QByteArray& bytes) override
    {
        QVERIFY(type == 1);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_5);
        MobData record;
        QByteArray text;
        quint8 level = 0;
        in >> record >> text >> level;
        logRecords.append(record);
        logTexts.append(text);
        logLevels.append(level);
    }
    void quitProgram(int code) override { quits.append(code); }
};

// One kernel on one database for the whole test program; reset() empties the tables between
// test functions and makes the three users every test can count on.
class KernelFixture
{
public:
    TestDatabase tdb;
    QTemporaryDir dir;
    CapturingKernel kernel;
    int admin = 0;  // an administrator
    int holder = 0; // a user holding the objects the test gives him
    int other = 0;  // a user holding nothing

    bool start()
    {
        if (!tdb.isOpen() || !dir.isValid())
            return false;
        const QString ini = dir.filePath(QStringLiteral("Objectkeep.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
            s.setValue(QStringLiteral("Base/Log"), qEnvironmentVariableIsSet("OBJK_TEST_LOG") ? 1 : 0);
            s.setValue(QStringLiteral("Base/LogName"), dir.filePath(QStringLiteral("log")));
            s.sync();
        }
        return kernel.LoadSettings(ini);
    }

    QSqlDatabase db() const { return tdb.db(); }

    void reset()
    {
        tdb.exec(QStringLiteral(
            "TRUNCATE \"Objects\", \"Objects_property\", \"Sensors\", \"Commands\", \"Params\", \"Connections\", "
            "\"Person_Setup\", \"Objects_permission\", \"Groups\", \"Groups_groups\", \"Groups_objects\", "
            "\"Templates\", \"TemplatesFirm\", \"ExampleObjProps\", \"ExampleSensors\", \"ExampleControls\", "
            "archive.lastdata RESTART IDENTITY"));
        // Stored passwords as they are: nothing here logs in, and hashing takes time.
        admin = TestBuild::addUserStored(db(), QStringLiteral("boss"), QStringLiteral("pw-boss"), true);
        holder = TestBuild::addUserStored(db(), QStringLiteral("driver"), QStringLiteral("pw-driver"), false);
        other = TestBuild::addUserStored(db(), QStringLiteral("guest"), QStringLiteral("pw-guest"), false);
        kernel.clear();
    }

    // Sends one command as the given user.
    void send(const QByteArray& command, const QByteArray& data, int userId)
    {
        QByteArray c = command;
        QByteArray d = data;
        kernel.AdminCommand(c, d, userId, nullptr);
    }

    // The answers (command name twice, blue) sent for command.
    QList<SentAction> answers(const QByteArray& command) const
    {
        QList<SentAction> r;
        for (const SentAction& a : kernel.actions) {
            if (a.a1 == command && a.a2 == command)
                r.append(a);
        }
        return r;
    }

    // Sends and returns the single answer's payload; fails the test when there is not exactly one.
    QByteArray ask(const QByteArray& command, const QByteArray& data, int userId)
    {
        const int before = kernel.actions.size();
        send(command, data, userId);
        QList<SentAction> r;
        for (int i = before; i < kernel.actions.size(); ++i) {
            const SentAction& a = kernel.actions.at(i);
            if (a.a1 == command && a.a2 == command)
                r.append(a);
        }
        if (r.size() != 1) {
            qWarning("%s: %d answers", command.constData(), int(r.size()));
            return QByteArray("<no single answer>");
        }
        if (r.first().colour != QColor(Qt::blue) || r.first().id != userId)
            qWarning("%s: answer not blue to the sender", command.constData());
        return r.first().a3;
    }

    // The ids of the "ServerMessage" notices of one kind, in the order sent (-1 for an empty
    // payload); toPanels: of the saved notices of that kind to the administrators' panels instead.
    QList<int> notices(const QByteArray& kind, bool toPanels = false) const
    {
        QList<int> ids;
        for (const SentAction& a : kernel.actions) {
            if (a.a1 != (toPanels ? kind : QByteArray("ServerMessage")) || a.a2 != kind)
                continue;
            if (a.colour != QColor(Qt::red) || a.id != -1)
                qWarning("notice %s not red to everybody", kind.constData());
            if (a.a3.isEmpty()) {
                ids.append(-1);
                continue;
            }
            QDataStream in(a.a3);
            in.setVersion(QDataStream::Qt_4_5);
            qint32 v = 0;
            in >> v;
            ids.append(v);
        }
        return ids;
    }

    QStringList logs() const
    {
        QStringList r;
        for (const QByteArray& t : kernel.logTexts)
            r.append(QString::fromUtf8(t));
        return r;
    }

    int count(const QString& sql, const QVariantList& binds = {})
    {
        const QVariant v = tdb.scalar(sql, binds);
        return v.isValid() ? v.toInt() : -1;
    }
};

// The answer of a rows save (an object's or a template's): the id, why nothing was stored, and
// when stored the version now stored (a 32-byte digest).
inline QString saveRefusal(const QByteArray& answer, int objectId, QByteArray* version = nullptr)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 id = 0;
    QString why;
    QByteArray stored;
    in >> id >> why;
    if (why.isEmpty())
        in >> stored;
    if (in.status() != QDataStream::Ok || !in.atEnd() || id != objectId || (why.isEmpty() && stored.size() != 32))
        return QStringLiteral("<unreadable answer>");
    if (version)
        *version = stored;
    return why;
}

// Stream helpers for the records the commands carry.
inline CardsProperty card(const QString& name, const QByteArray& value, int type = 10, qint16 visible = 't',
                          const QString& description = QString())
{
    CardsProperty p;
    p.Name = name;
    p.Description = description.isNull() ? name + QStringLiteral(" caption") : description;
    p.Type = type;
    p.Value = value;
    p.Visible = visible;
    return p;
}

inline SensorInfoX sensor(const QString& name, qint16 type, const QStringList& enumTexts = {QString()})
{
    SensorInfoX s;
    s.Name = name;
    s.Measure = QStringLiteral("km/h");
    s.Quality = 3;
    s.Type = type;
    s.Vid = 'a';
    s.Enum = enumTexts;
    s.Calculate = QStringLiteral("x*2");
    s.Rate = QByteArray("\x01\x02\x00\x03", 4);
    return s;
}

inline CmdDesc command(const QString& name, int operation, int numParams, const QByteArray& execBy = "Radioinlet1")
{
    CmdDesc c;
    c.Id = 999; // never stored: the database gives new ids
    c.Name = name;
    c.Operation = operation;
    c.Description = name + QStringLiteral(" text");
    c.ExecBy = execBy;
    c.NumParams = numParams;
    return c;
}

inline ParamDesc param(const QByteArray& name, const QByteArray& value, int type)
{
    ParamDesc p;
    p.Name = name;
    p.Value = value;
    p.Description = QString::fromUtf8(name) + QStringLiteral(" text");
    p.Type = type;
    p.Id = 777;
    return p;
}

inline bool operator==(const CardsProperty& a, const CardsProperty& b)
{
    return a.Name == b.Name && a.Description == b.Description && a.Type == b.Type && a.Value == b.Value
        && a.Visible == b.Visible;
}

inline bool sameSensor(const SensorInfoX& a, const SensorInfoX& b)
{
    return a.Name == b.Name && a.Measure == b.Measure && a.Quality == b.Quality && a.Type == b.Type && a.Vid == b.Vid
        && a.Enum == b.Enum && a.Calculate == b.Calculate && a.Rate == b.Rate;
}

#define FIXTURE_START(fx)                                                                                     \
    do {                                                                                                      \
        SKIP_WITHOUT_TEST_DB();                                                                               \
        QVERIFY2((fx).tdb.isOpen(), qPrintable((fx).tdb.error()));                                            \
        QVERIFY((fx).start());                                                                                \
    } while (0)
