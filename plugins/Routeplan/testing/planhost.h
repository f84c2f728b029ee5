#pragma once

// The host fixture of the rule and plan editors: the client host with the stand-in connection,
// the real Lumo and one plug-in module, offscreen, and a Routewatch kernel in process on the test
// database that runs every request the plug-in sends and whose answer is handed back. Modal
// questions are answered by the fixture's prompter. The plug-in module has its own copy of the
// plug-in's classes: the test reaches it through its page, its model and its slots by name.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <functional>

#include "common/clientprompter.h"
#include "common/dinamicmapmodel.h"
#include "common/interfaces.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"

// The record an item carries under an operative role (only its fields are read here: the module
// has its own copy of the classes).
template <typename T>
T* planRecord(const QStandardItem* item, int role)
{
    return item ? reinterpret_cast<T*>(static_cast<quintptr>(item->data(role).toLongLong())) : nullptr;
}

inline QStringList childNames(const QStandardItem* item)
{
    QStringList out;
    for (int r = 0; item && r < item->rowCount(); ++r)
        out << item->child(r, 0)->text();
    return out;
}

// A body in the operative protocol's stream form.
inline QByteArray protocolBytes(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// Test mains fix the zone first: moments are shown in local time.
#define PLANHOST_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char* argv[])                                                           \
    {                                                                                          \
        qputenv("TZ", "Europe/Moscow");                                                        \
        tzset();                                                                               \
        QApplication app(argc, argv);                                                          \
        TestClass t;                                                                           \
        return QTest::qExec(&t, argc, argv);                                                   \
    }

class PlanPrompter : public ClientPrompter
{
public:
    bool yes = true;
    int threeWay = QMessageBox::No;
    QStringList asked;
    QStringList informed;
    bool question(QWidget*, const QString&, const QString& text) override
    {
        asked << text;
        return yes;
    }
    void information(QWidget*, const QString&, const QString& text) override { informed << text; }
    QStringList warned;
    void warning(QWidget*, const QString&, const QString& text) override { warned << text; }
    int questionYesNoCancel(QWidget*, const QString& title, const QString&) override
    {
        asked << title;
        return threeWay;
    }
};

struct PlanHost
{
    PlanPrompter prompter;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<RwRig> rig;
    HostFixture host;
    QObject* plugin = nullptr;
    QObject* connection = nullptr;
    QString header;
    QHash<QByteArray, int> handled;

    // modulePath: the plug-in module; name: its Name(); firstHeader: the main tree's first header.
    bool start(const QString& modulePath, const QString& name, const QString& firstHeader, const QString& dbName,
               int windows = 1)
    {
        ClientPrompter::setActive(&prompter);
        header = firstHeader;
        tdb.reset(new TestDatabase(dbName));
        if (!host.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                         {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")},
                         {modulePath, QFileInfo(modulePath).fileName()}},
                        windows))
            return false;
        host.host->resize(1200, 800);
        for (VeltPlugin* p : qAsConst(*host.host->GetPlugins())) {
            if (p->plugin->Name() == name)
                plugin = p->object;
            if (qobject_cast<ConnectionInterface*>(p->object))
                connection = p->object;
        }
        return plugin && connection && tree();
    }

    void stop()
    {
        host.stop();
        rig.reset();
        tdb.reset();
        ClientPrompter::setActive(nullptr);
    }

    // Empties the operative tables and writes users 1 (administrator) and 2 (205 on layer 30) and
    // the graphic-object layer 30 "Objects" with the square 101 "sq" and the circle 102 "ci".
    bool seedCommon()
    {
        bool ok = true;
        for (const char* table : {"\"OpChk_Perehvat\"", "\"OpChk_RouteSects\"", "\"OpChk_Routes\"",
                                  "\"OpChk_GraphObjs\"", "\"Person_Setup\"", "\"OpChk_Layers\" WHERE \"Id\" > 4",
                                  "\"Connections\""})
            ok &= tdb->exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        ok &= tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES"
                                       " (1, 'a', true), (2, 'e', false)"));
        ok &= tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects')"));
        ok &= tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 2, 30, 205)"));
        ok &= tdb->exec(QStringLiteral(
            "INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
            " (101, 30, 3, 'sq', '[(300000000, 550000000),(300100000, 550000000),(300100000, 550100000)]'),"
            " (102, 30, 4, 'ci', '[(300200000, 550200000),(300210000, 550200000)]')"));
        return ok;
    }

    // A fresh kernel on the (re-seeded) database.
    void newKernel(qint64 clock)
    {
        rig.reset(new RwRig);
        rig->k->useDatabase(tdb->db());
        rig->clock = clock;
    }

    QByteArray sent(const QByteArray& command)
    {
        QByteArray data;
        QMetaObject::invokeMethod(connection, "sentData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, data),
                                  Q_ARG(QByteArray, command));
        return data;
    }

    void deliver(const QByteArray& command, const QByteArray& data)
    {
        QMetaObject::invokeMethod(connection, "deliver", Qt::DirectConnection, Q_ARG(QByteArray, command),
                                  Q_ARG(QByteArray, data));
    }

    // How many requests of that name the plug-in has sent.
    static int requests(const QByteArray& command)
    {
        const QString tail = QStringLiteral("SetCommand:Routewatch1/") + QString::fromUtf8(command);
        int n = 0;
        for (const QString& line : qAsConst(probe::calls()))
            n += line.endsWith(tail) ? 1 : 0;
        return n;
    }

    // Runs the last request of that name in the kernel, when one was sent since the last run, and
    // hands every answer it made back.
    QList<SentAction> roundTrip(const QByteArray& command, int user)
    {
        const int n = requests(command);
        if (n == handled.value(command))
            return {};
        handled[command] = n;
        rig->clear();
        QByteArray c = command;
        QByteArray d = sent(command);
        rig->k->AdminCommand(c, d, user, nullptr);
        const QList<SentAction> answers = rig->actions;
        for (const SentAction& a : answers)
            if (a.a1 == a.a2)
                deliver(a.a1, a.a3);
        return answers;
    }

    void call(const char* slot) { QMetaObject::invokeMethod(plugin, slot, Qt::DirectConnection); }

    QTreeView* tree() const
    {
        for (QTreeView* v : host.host->findChildren<QTreeView*>())
            if (v->model() && v->model()->headerData(0, Qt::Horizontal).toString() == header)
                return v;
        return nullptr;
    }
    QStandardItemModel* model() const { return qobject_cast<QStandardItemModel*>(tree()->model()); }
    // The property table below the tree.
    QStandardItemModel* properties() const
    {
        for (QTableView* v : tree()->parentWidget()->findChildren<QTableView*>())
            if (auto* m = qobject_cast<QStandardItemModel*>(v->model()))
                return m;
        return nullptr;
    }
    // A tool action of the page or of the plug-in, by object name.
    QAction* action(const QString& objectName) const
    {
        for (QAction* a : tree()->parentWidget()->findChildren<QAction*>())
            if (a->objectName() == objectName)
                return a;
        return plugin->findChild<QAction*>(objectName);
    }
    QAction* saveAction() const
    {
        for (QAction* a : tree()->parentWidget()->findChildren<QAction*>())
            if (a->text() == QLatin1String("Save"))
                return a;
        return nullptr;
    }
    QUndoStack* undoStack() const { return plugin->findChild<QUndoStack*>(); }

    void select(QStandardItem* item)
    {
        QMetaObject::invokeMethod(plugin, "select", Qt::DirectConnection, Q_ARG(QModelIndex, item->index()));
    }
    // The top-level item with that text.
    QStandardItem* top(const QString& text) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->item(r, 0)->text() == text)
                return model()->item(r, 0);
        return nullptr;
    }

    // The operative map object drawn into (region 99, layer 1) of a map window.
    MapQt::MapObject* mapObject(int window = 0) const
    {
        MapQt::DinamicMapModel* m = host.host->GetMapInterface()->GetMapModel(window);
        MapQt::MapRegion* region = m ? m->region(MapQt::RegionOperative) : nullptr;
        return region && region->layers.size() > 1 && !region->layers[1]->objects.isEmpty()
            ? region->layers[1]->objects.first()
            : nullptr;
    }
};
