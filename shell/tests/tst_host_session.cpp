// A shared desk: every client plug-in the host loads, offscreen, with the stand-in connection
// naming the test database. The first user loads an object's data (its events in the monitoring
// log and event windows, a picture of its camera, its commands and a command's parameters, the
// advanced search that found it, its Oper.check page and readings, its tracks in both track
// players) and talks in the chat (a line to all, a private message, a participant); another user,
// who may not observe that object, logs in at the same client; then no widget of any window shows
// the object or what the last user read, and nothing of it can be saved to a file; the recording
// fetched for viewing is gone from the disk, and so is every other file the first user's sessions
// left in the desk account's temporary folder; no window the first user's session opened stays.
// Every plug-in with an editor (an undo stack) holds an unsaved edit of the first user: a lost
// link drops what was shown of the object but keeps the edit (and leaves nothing waiting for the
// answers it will never bring), and so does his return; another user's login drops it, and then
// no plug-in can undo or save.

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include "common/busidentifiers.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/player.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "servers/Routewatch/tests/rwrig.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/blackboxdump.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#ifndef CLIENT_PLUGIN_DIR
#error CLIENT_PLUGIN_DIR must name the folder of the built client plug-ins
#endif

namespace {

const QString kName = QStringLiteral("Tanker Rw-4711");  // the first user's object
const QString kOther = QStringLiteral("Van Qz-12");      // the second user's
constexpr quint32 kModem = 0x1001;                       // the first object's modem
constexpr uint kT = 1714521600;                          // 2024-05-01 00:00 UTC
constexpr int kPanicCode = 12;
// What the first user's session read in the chat: texts of its own, none of them an object's.
const QString kChatNick = QStringLiteral("Ylva-Dispatch");
const QString kChatLine = QStringLiteral("Gate seven is closed tonight");
const QString kPrivateLine = QStringLiteral("Your shift code is 4471");
// A recording of the first object the file server lists.
const QString kRecording = QStringLiteral("cabin_20240501_0010.wav");
// The operative trees' item roles and the editing right.
constexpr int kRoleRights = 34, kRoleGraphObject = 35, kRoleSectionData = 37, kRightEditable = 2;

QVariant ptr(const void* p)
{
    return QVariant::fromValue<qulonglong>(quintptr(p));
}

QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

bool modelHolds(const QAbstractItemModel* m, const QModelIndex& parent, const QString& text)
{
    for (int r = 0; r < m->rowCount(parent); ++r)
        for (int c = 0; c < m->columnCount(parent); ++c) {
            const QModelIndex i = m->index(r, c, parent);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::UserRole)})
                if (i.data(role).toString().contains(text))
                    return true;
            if (c == 0 && m->hasChildren(i) && modelHolds(m, i, text))
                return true;
        }
    return false;
}

// The model a view shows, under its proxies.
const QAbstractItemModel* sourceOf(const QAbstractItemModel* m)
{
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(m))
        m = proxy->sourceModel();
    return m;
}

// Whether the view shows the connection's objects tree (`objects`), itself or the copy an objects
// picker holds.
bool showsCatalogue(const QWidget* w, const QAbstractItemModel* objects)
{
    auto* v = qobject_cast<const QAbstractItemView*>(w);
    if (!objects || !v || !v->model())
        return false;
    if (sourceOf(v->model()) == objects)
        return true;
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const TreeObjCheckable*>(p) || qobject_cast<const TreeObjCheckableE*>(p))
            return true;
    return false;
}

// Every widget of the application, shown or hidden, that holds the text; with `objects`, views of
// the connection's objects tree (made anew at the next login) are left out.
QStringList placesShowing(const QString& text, const QAbstractItemModel* objects = nullptr)
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        // A table's header shows its table's model.
        if (qobject_cast<QHeaderView*>(w))
            continue;
        if (showsCatalogue(w, objects))
            continue;
        auto note = [&](const char* what) {
            QString path;
            for (QWidget* p = w; p; p = p->parentWidget())
                if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
                    path.prepend(QStringLiteral("/%1").arg(p->objectName()));
            out << QStringLiteral("%1 %2 (%3)").arg(path, QLatin1String(w->metaObject()->className()), QLatin1String(what));
        };
        if (w->isWindow() && w->windowTitle().contains(text))
            note("title");
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text().contains(text))
            note("label");
        if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text().contains(text))
            note("field");
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().contains(text))
            note("button");
        if (auto* t = qobject_cast<QTextEdit*>(w); t && t->toPlainText().contains(text))
            note("text");
        if (auto* t = qobject_cast<QPlainTextEdit*>(w); t && t->toPlainText().contains(text))
            note("text");
        if (auto* s = qobject_cast<QStatusBar*>(w); s && s->currentMessage().contains(text))
            note("status");
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->findText(text, Qt::MatchContains) >= 0)
            note("list");
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && modelHolds(v->model(), QModelIndex(), text))
            note("rows");
        for (QAction* a : w->actions())
            if (a->text().contains(text) || a->toolTip().contains(text))
                note("action");
    }
    return out;
}

// Every text drawn in a map window's dynamic content (labels, vehicle markers, rich texts) that
// holds the text: what the plug-ins draw on the map is shown as much as a widget.
QStringList mapsShowing(KernelInterface* kernel, const QString& text)
{
    QStringList out;
    MapInterface* map = kernel->GetMapInterface();
    for (int w = 0; map && w < 9; ++w) {
        const MapQt::DinamicMapModel* model = map->GetMapModel(w);
        if (!model)
            continue;
        for (auto it = model->constBegin(); it != model->constEnd(); ++it)
            for (const MapQt::MapLayer* l : qAsConst(it.value()->layers))
                for (const MapQt::MapObject* o : l->objects)
                    for (const MapQt::MapPrimitive* p : o->primitives) {
                        QString drawn;
                        if (p->type == MapQt::TypeLabel)
                            drawn = static_cast<const MapQt::MapLabel*>(p)->text;
                        else if (p->type == MapQt::TypeCar)
                            drawn = static_cast<const MapQt::MapCar*>(p)->text;
                        else if (p->type == MapQt::TypeRichText)
                            drawn = static_cast<const MapQt::MapRichText*>(p)->text;
                        if (drawn.contains(text))
                            out << QStringLiteral("map window %1, region %2").arg(w).arg(it.key());
                    }
    }
    return out;
}

// Every enabled control that writes something to a file ("Save in file", "Save to file").
QStringList fileSavers()
{
    QStringList out;
    auto saves = [](const QString& t) {
        return t.contains(QLatin1String("file"), Qt::CaseInsensitive) && t.contains(QLatin1String("save"), Qt::CaseInsensitive);
    };
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isEnabled() && saves(b->text()))
            out << QStringLiteral("%1 \"%2\"").arg(b->objectName(), b->text());
        for (QAction* a : w->actions())
            if (a->isEnabled() && saves(a->text()))
                out << QStringLiteral("action \"%1\"").arg(a->text());
    }
    return out;
}

// Every control that saves something and may be used now. A context menu's entries act on what
// its field holds when it opens (Gatelog's list of responsible persons), so only menus that save to
// a file count, as fileSavers tells. Some save what is shown whatever it is (a journal's statement,
// empty too): those enabled before anyone logged in are no user's.
QMap<const QObject*, QString> enabledSavers()
{
    QMap<const QObject*, QString> out;
    auto saves = [](const QString& t) { return t.contains(QLatin1String("save"), Qt::CaseInsensitive); };
    auto where = [](const QWidget* w) {
        QString path;
        for (const QWidget* p = w; p; p = p->parentWidget())
            path.prepend(QStringLiteral("/%1").arg(p->objectName().isEmpty() ? QLatin1String(p->metaObject()->className())
                                                                             : p->objectName()));
        return path;
    };
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<QMenu*>(w))
            continue;
        // A tool button shows its action, which counts itself.
        if (auto* t = qobject_cast<QToolButton*>(w); t && t->defaultAction())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isEnabled() && saves(b->text()))
            out.insert(b, QStringLiteral("button \"%1\" %2").arg(b->text(), where(b)));
        for (QAction* a : w->actions())
            if (a->isEnabled() && saves(a->text()))
                out.insert(a, QStringLiteral("action \"%1\" of %2").arg(a->text(), where(w)));
    }
    return out;
}

// The enabled savers that were not enabled before anyone logged in.
QStringList newSavers(const QSet<const QObject*>& idle)
{
    QStringList out;
    const QMap<const QObject*, QString> now = enabledSavers();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!idle.contains(it.key()))
            out << it.value();
    return out;
}

// The windows shown: the top-level widgets visible.
QSet<const QWidget*> windowsShown()
{
    QSet<const QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out.insert(w);
    return out;
}

// Every widget, shown or hidden, that shows the user it waits (a wait or busy cursor), and the
// application's own waiting cursor.
QStringList waiting()
{
    QStringList out;
    auto waits = [](const QCursor& c) { return c.shape() == Qt::WaitCursor || c.shape() == Qt::BusyCursor; };
    if (const QCursor* c = QApplication::overrideCursor(); c && waits(*c))
        out << QStringLiteral("the application's cursor");
    for (QWidget* w : QApplication::allWidgets())
        if (w->testAttribute(Qt::WA_SetCursor) && waits(w->cursor()))
            out << QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
    return out;
}

// The texts of the message boxes open.
QStringList questionsOpen()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            out << box->text();
    return out;
}

// Every file under the desk account's temporary folder, its subfolders too, but for this
// process's own run folders' lock and empty list of files (they name nothing).
QStringList deskFiles()
{
    QStringList out;
    QDirIterator it(QDir::tempPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QString run = QStringLiteral("run-%1-").arg(QCoreApplication::applicationPid());
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        const bool bookkeeping = file.size() == 0 && QStringList{QStringLiteral("lock"), QStringLiteral("files")}.contains(file.fileName());
        if (!(bookkeeping && file.dir().dirName().startsWith(run)))
            out << file.filePath();
    }
    return out;
}

// The first user's unsaved edit, as an editor's undo stack holds it.
const QString kEdit = QStringLiteral("Edit of the first user");
class UnsavedEdit : public QUndoCommand
{
public:
    UnsavedEdit() : QUndoCommand(kEdit) {}
};

// Every undo stack of the loaded plug-ins (their objects' and their pages'), by the plug-in.
QMultiMap<QString, QUndoStack*> undoStacks(const QList<VeltPlugin*>& plugins)
{
    QMultiMap<QString, QUndoStack*> out;
    QSet<QUndoStack*> seen;
    auto add = [&](const QString& name, QObject* root) {
        for (QUndoStack* s : root->findChildren<QUndoStack*>())
            if (!seen.contains(s)) {
                seen.insert(s);
                out.insert(name, s);
            }
    };
    for (VeltPlugin* p : plugins)
        add(p->plugin->Name(), p->object);
    // A stack a plug-in hangs on one of its windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        add(QStringLiteral("window %1").arg(w->objectName()), w);
    return out;
}

// Whatever could undo or redo an edit now: the stacks themselves and every enabled undo or redo
// action of any window (an undo group's or a stack's).
QStringList undoable(const QMultiMap<QString, QUndoStack*>& stacks)
{
    QStringList out;
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it)
        if (it.value()->canUndo() || it.value()->canRedo())
            out << QStringLiteral("%1: a stack of %2 command(s)").arg(it.key()).arg(it.value()->count());
    for (QWidget* w : QApplication::allWidgets())
        for (QAction* a : w->actions())
            if (a->isEnabled() && (a->text().startsWith(QLatin1String("Undo")) || a->text().startsWith(QLatin1String("Redo"))))
                out << QStringLiteral("action \"%1\"").arg(a->text());
    return out;
}

} // namespace

class TestHostSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lostLinkDropsWhatWasShownKeepsTheEdits();
    void anotherUserSeesNothingOfTheLast();

private:
    // The first user's unsaved edit in every editor of every loaded plug-in; the stacks edited.
    QMultiMap<QString, QUndoStack*> editEverywhere();
    // The stacks whose last edit is not the first user's any more.
    static QStringList editsLost(const QMultiMap<QString, QUndoStack*>& stacks);
    // A recording of the object fetched from the file server for viewing; its file.
    QString fetchRecording();
    // Runs every request the plug-ins sent the operative check server since the last call in its
    // kernel on the test database, and hands the answers to every plug-in.
    void serveRoutewatch();
    // A real unsaved edit in every editor whose page shows a tree of records: the first
    // editable record's first property changed. The editors' "Save" actions.
    QList<QAction*> editRecords(const QMultiMap<QString, QUndoStack*>& stacks);
    // The login of `login` with one object: the host's tree, the connection's table of objects,
    // the link state and the login's first records.
    void logIn(const QString& login, int id, const QString& name);
    QObject* plugin(const QString& name) const { return fixture.plugin(name); }
    QObject* testWidget(const QString& pluginName, const char* name) const;
    void loadEverything();
    // What the first user reads in the chat, as the chat hub sends it.
    void talk();
    // A bus message as the link hands it: to every plug-in listening on its channel.
    void busMessage(const QByteArray& channel, const QByteArray& data);

    HostFixture fixture;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> account;
    QList<MobData*> records;
    int objectId = 0;
    int pluginFiles = 0;
    // What saves before any login.
    QSet<const QObject*> idleSavers;
    // The desk account's temporary files and the windows shown before any login.
    QSet<QString> idleFiles;
    QSet<const QWidget*> idleWindows;
    std::unique_ptr<RwRig> rig;
    QHash<QString, int> served;
};

void TestHostSession::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    // The desk account's temporary folder is the test's own: what the plug-ins leave there is
    // theirs alone.
    const QString deskTemp = fixture.dir.filePath(QStringLiteral("desk-tmp"));
    QVERIFY(QDir().mkpath(deskTemp));
    qputenv("TMPDIR", QFile::encodeName(deskTemp));
    QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(deskTemp).canonicalPath());
    tdb = std::make_unique<TestDatabase>(QStringLiteral("session"));
    QVERIFY2(tdb->isOpen(), qPrintable(tdb->error()));
    account = std::make_unique<ClientAccount>(tdb.get(), QStringLiteral("session_client"));
    QString error;
    QVERIFY2(account->open(&error), qPrintable(error));
    objectId = TestBuild::addObject(tdb->db(), kName, QString::number(kModem));
    QVERIFY(objectId > 0);

    const QString app = fixture.dir.path();
    QList<QPair<QString, QString>> plugins{{QStringLiteral("connection"), QStringLiteral("a_connection.so")}};
    const QDir built(QStringLiteral(CLIENT_PLUGIN_DIR));
    for (const QString& name : built.entryList({QStringLiteral("*.so")}, QDir::Files))
        plugins << qMakePair(built.filePath(name), name);
    // The client plug-ins among them, told by their metadata as the host tells them (the admin
    // panel's plug-ins are built into the same folder).
    pluginFiles = 1;
    for (int i = 1; i < plugins.size(); ++i)
        if (QPluginLoader(plugins.at(i).first).metaData().value(QStringLiteral("IID")).toString()
            == QLatin1String(PluginInterface_iid))
            ++pluginFiles;
    QVERIFY(pluginFiles > 10);
    {
        // The real connection plug-in is loaded too, as an ordinary one: a gateway nobody
        // listens on.
        QSettings s(app + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/Connection"), QStringLiteral("127.0.0.1:9"));
        s.setValue(QStringLiteral("Base/Login"), QStringLiteral("first"));
        s.setValue(QStringLiteral("Base/Password"), QStringLiteral("unused"));
        s.setValue(QStringLiteral("Base/AuthorizationAtStartUp"), true);
        s.setValue(QStringLiteral("Base/CheckingUpdatesEnabled"), false);
    }
    {
        // A fetched recording opens in a viewer that does nothing.
        QSettings s(app + QStringLiteral("/Settings/FileStore.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("ViewerBySuffix/wav"), QStringLiteral("/bin/true"));
    }
    // The operative check server's data: a graphic object, a rule and a plan the users edit.
    for (const char* sql :
         {"INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (902, 'rw_first', false)",
          "INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects'), (20, 2, 'Rule A'),"
          " (50, 3, 'Plan A')",
          "INSERT INTO \"Person_Setup\" VALUES (2, 902, 30, 205), (2, 902, 20, 205), (2, 902, 50, 205)",
          "INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES"
          " (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]')",
          "INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\") VALUES (20, 1, '{}'), (50, 4, '{}')",
          "INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\") VALUES"
          " (20, 1, 'S1', '{101}'), (50, 1, 'P1', '{101}')"})
        QVERIFY2(tdb->exec(QLatin1String(sql)), sql);
    rig = std::make_unique<RwRig>();
    rig->k->useDatabase(tdb->db());
    rig->clock = kT;
    qputenv("TESSIL_CLIENT_DIR", app.toUtf8());
    QVERIFY(fixture.start(plugins, 1, 0));
    // Every client plug-in is one the host took.
    QCOMPARE(fixture.host->GetPlugins()->size(), pluginFiles);
    for (const QObject* saver : enabledSavers().keys())
        idleSavers.insert(saver);
    for (const QString& file : deskFiles())
        idleFiles.insert(file);
    idleWindows = windowsShown();
    QObject* connection = plugin(QStringLiteral("Connection"));
    QVERIFY(connection);
    QCOMPARE(fixture.host->GetConnectionInterface(), qobject_cast<ConnectionInterface*>(connection));
    QVERIFY(QMetaObject::invokeMethod(
        connection, "setConnectionString",
        Q_ARG(QStringList, QStringList({tdb->name(), TestDatabase::host(), account->loginName(), account->password(),
                                        QString::number(TestDatabase::port())}))));
}

void TestHostSession::cleanupTestCase()
{
    // The rows' records are the test's: the real connection plug-in frees those it finds.
    if (fixture.host)
        fixture.host->GetObjectItems()->clear();
    fixture.stop();
    rig.reset();
    qDeleteAll(records);
    account.reset();
    tdb.reset();
}

void TestHostSession::logIn(const QString& login, int id, const QString& name)
{
    QObject* connection = plugin(QStringLiteral("Connection"));
    KernelNotifyer* n = fixture.host->GetKernelNotifyer();
    n->OnConnectionStateChanged(false, QString());
    QVERIFY(QMetaObject::invokeMethod(connection, "setLogin", Q_ARG(QString, login)));

    fixture.host->GetObjectItems()->clear();
    QStandardItemModel* model = fixture.host->GetObjectsModel();
    model->clear();
    QList<QStandardItem*> group{new QStandardItem(QStringLiteral("Fleet"))};
    for (int c = 1; c < 5; ++c)
        group << new QStandardItem();
    group.first()->setData(0, Qt::UserRole + 1);
    auto* r = new MobData;
    r->id = id;
    r->time_unix = kT;
    r->sens_3 = 64;
    records << r;
    QList<QStandardItem*> row{new QStandardItem(name)};
    row.first()->setData(name, Qt::UserRole);
    row.first()->setData(ptr(r), Qt::UserRole + 1);
    row.first()->setData(0, Qt::UserRole + 2);
    row.first()->setData(id, kTreeIdRole);
    for (int c = 1; c < 4; ++c)
        row << new QStandardItem();
    row << new QStandardItem(QStringLiteral("Fleet"));
    group.first()->appendRow(row);
    fixture.host->GetObjectItems()->insert(uint(id), row.first());
    model->appendRow(group);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QString(), QStringLiteral("Time"), QStringLiteral("Speed"),
                                      QStringLiteral("Group")});

    QMap<int, KalmoObject*>* info = qobject_cast<ConnectionInterface*>(connection)->GetObjectsInfo();
    qDeleteAll(*info);
    info->clear();
    auto* o = new KalmoObject;
    o->id = id;
    o->name = name;
    info->insert(id, o);

    n->OnConnectionStateChanged(true, QStringLiteral("127.0.0.1:1"));
    QByteArray link("127.0.0.1:1");
    n->OnConnectToServer(link);
    n->OnObjectsReceived();
    n->OnProfileRecieved();
}

QObject* TestHostSession::testWidget(const QString& pluginName, const char* name) const
{
    QObject* o = nullptr;
    QMetaObject::invokeMethod(plugin(pluginName), "testWidget", Q_RETURN_ARG(QObject*, o), Q_ARG(QString, QLatin1String(name)));
    return o;
}

// What the first user does with the object in each plug-in that takes objects' data.
void TestHostSession::loadEverything()
{
    // Events: the object's panic button in the monitoring log and the event windows.
    QVERIFY(fixture.deliver("Get_personalsetup4objects",
                            v11([this](QDataStream& s) { s << qint32(1) << qint32(objectId) << QList<int>{kPanicCode}; })));
    MobData record;
    record.id = objectId;
    record.time_unix = kT;
    for (VeltPlugin* p : *fixture.host->GetPlugins()) {
        QByteArray alarm = (kName + QStringLiteral("^Panic button {%1}").arg(kPanicCode)).toUtf8();
        p->plugin->ActionFromServer(Kalmo::Alarm, alarm, record);
        QByteArray info = (kName + QStringLiteral("^Ignition on {%1}").arg(kPanicCode)).toUtf8();
        p->plugin->ActionFromServer(Kalmo::Information, info, record);
    }

    // A picture of the object's camera, shown in a window of its own and kept on the disk.
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "PNG"));
        QVERIFY(fixture.deliver("get_image", v11([&](QDataStream& s) { s << png << record; })));
    }

    // The object's commands in their window, one of them opened for its parameters; the object
    // found by the advanced search, its name typed.
    QVERIFY(fixture.deliver("Get_object_command", v11([this](QDataStream& s) {
        s << qint32(objectId) << qint32(1) << QByteArray("valve") << qint32(3) << QStringLiteral("Close the valve")
          << QByteArray("Watchserver1") << qint32(1) << qint32(77) << qint32(3);
    })));
    QPushButton* command = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains(kName))
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Close the valve"))
                    command = b;
    QVERIFY(command);
    command->click();
    QVERIFY(fixture.deliver("Get_command_params", v11([](QDataStream& s) {
        s << qint32(1) << QByteArray("valve_no") << QStringLiteral("Valve") << qint32(10) << QByteArray("3");
    })));
    QWidget* search = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("AdvancedSearchPanel"))
            search = w;
    QVERIFY(search && search->findChild<QLineEdit*>());
    search->show();
    search->findChild<QLineEdit*>()->setText(kName);
    QVERIFY(fixture.deliver("Advanced_search", v11([this](QDataStream& s) {
        s << true << qint32(1) << qint32(objectId) << kName.toUtf8() << QByteArray("3") << QStringLiteral("Valve")
          << QByteArray("valve_no");
    })));

    // The object chosen in the monitoring tree: its readings and its Oper.check page.
    QTreeView* tree = nullptr;
    if (QWidget* page = fixture.host->pluginPanel()->findChild<QWidget*>(QStringLiteral("MonitoringPage")))
        for (QTreeView* v : page->findChildren<QTreeView*>())
            if (QLatin1String(v->metaObject()->className()) == QLatin1String("QMegaTreeView"))
                tree = v;
    QVERIFY(tree);
    // Mapped up through the tree's proxies as the plug-in maps its rows down.
    QList<const QAbstractProxyModel*> proxies;
    for (auto* m = qobject_cast<const QAbstractProxyModel*>(tree->model()); m;
         m = qobject_cast<const QAbstractProxyModel*>(m->sourceModel()))
        proxies.prepend(m);
    QModelIndex shown = fixture.host->GetObjectItems()->value(uint(objectId))->index();
    for (const QAbstractProxyModel* m : qAsConst(proxies))
        shown = m->mapFromSource(shown);
    QVERIFY(shown.isValid());
    tree->setCurrentIndex(shown);
    QCOMPARE(tree->currentIndex(), shown);

    // The track player: "View only" of the object's black-box file.
    auto* player = dynamic_cast<Player*>(plugin(QStringLiteral("PlayerPlugin")));
    QVERIFY(player);
    // The test's own copy of the Player's code runs the file view: its kernel is the host too.
    Player::pIKernel = fixture.host.get();
    player->setBlackBoxDialogs({nullptr, nullptr, [](const QString&, const QString&) {}});
    BlackBoxDumpWriter dump;
    dump.modem(kModem);
    QList<BlackBoxRecord> points;
    for (uint k = 0; k < 3; ++k) {
        BlackBoxRecord b;
        b.x = 375000000 + 10000 * int(k);
        b.y = 554500000;
        b.time = kT + 60 * k;
        b.speed = 20;
        points << b;
    }
    dump.records(points);
    const QString file = fixture.dir.filePath(QStringLiteral("dump.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(dump.bytes());
    }
    QVERIFY(player->viewBlackBox(file, false));
    QVERIFY(player->tracks().contains(objectId));

    // The fast track player: the object's route answer.
    auto* view = qobject_cast<QTreeView*>(testWidget(QStringLiteral("RushtrackPlugin"), "tree"));
    QVERIFY(view);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    auto* items = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    QVERIFY(items && items->item(0, 0) && items->item(0, 0)->child(0, 0));
    items->item(0, 0)->child(0, 0)->setCheckState(Qt::Checked);
    qobject_cast<QDateTimeEdit*>(testWidget(QStringLiteral("RushtrackPlugin"), "editFrom"))->setDateTime(QDateTime::fromSecsSinceEpoch(kT));
    qobject_cast<QDateTimeEdit*>(testWidget(QStringLiteral("RushtrackPlugin"), "editTo"))->setDateTime(QDateTime::fromSecsSinceEpoch(kT + 600));
    qobject_cast<QPushButton*>(testWidget(QStringLiteral("RushtrackPlugin"), "btnUpdate"))->click();
    RushtrackRouteData route;
    route.sensorTypes.insert(objectId, {});
    for (int k = 0; k < 3; ++k) {
        QMap<int, New_Sens> rec;
        New_Sens x, y, speed, course;
        x.value = 375000000.0f + 10000 * k;
        y.value = 554500000.0f;
        speed.value = 20;
        course.value = 90;
        rec.insert(1, x);
        rec.insert(2, y);
        rec.insert(3, speed);
        rec.insert(4, course);
        route.samples[objectId].insert(kT + 60 * k, rec);
    }
    QVERIFY(fixture.deliver("Get_routes", route.answer()));
    auto* save = qobject_cast<QPushButton*>(testWidget(QStringLiteral("RushtrackPlugin"), "btnSaveInFile"));
    QVERIFY(save);
    QVERIFY(QTest::qWaitFor([save] { return save->isEnabled(); }, TestTime::deadline(10000)));

    // The recordings of the object over a day, the file server's listing among them.
    QObject* clips = plugin(QStringLiteral("ClipvaultPlugin"));
    QVERIFY(clips);
    QVERIFY(QMetaObject::invokeMethod(clips, "getParam"));
    DialogObjsFromTo* pick = nullptr;
    QVERIFY(QMetaObject::invokeMethod(clips, "selectionDialog", Q_RETURN_ARG(DialogObjsFromTo*, pick)));
    QVERIFY(pick);
    pick->treeObjs->setCheckedSelectAll(Qt::Checked);
    pick->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(kT));
    pick->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(kT + 86400));
    pick->accept();
    QVERIFY(!fixture.sentData("Get_file_list").isEmpty());
    QVERIFY(fixture.deliver("Get_file_list", v11([this](QDataStream& s) {
        s << quint32(1) << qint32(7) << qint32(objectId);
        s << quint32(1) << qint32(7) << kRecording.toUtf8();
        s << quint32(1) << qint32(7) << kRecording.toUtf8();
        s << quint32(1) << qint32(7) << QDateTime::fromSecsSinceEpoch(kT + 600);
    })));
}

void TestHostSession::busMessage(const QByteArray& channel, const QByteArray& data)
{
    for (VeltPlugin* p : *fixture.host->GetPlugins()) {
        QList<QByteArray>* listen = p->plugin->GetListenInterfaces();
        if (!listen || !listen->contains(channel))
            continue;
        QByteArray c = channel, d = data;
        p->plugin->MessageFromServer(c, d);
    }
}

void TestHostSession::talk()
{
    const QByteArray chat(kChatBusIdentifier);
    const QByteArray nick = kChatNick.toUtf8();
    busMessage(chat, v11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("first"); }));
    busMessage(chat, v11([&](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"first", nick}; }));
    busMessage(chat, v11([&](QDataStream& s) { s << QByteArray("Message") << nick << kChatLine.toUtf8(); }));
    busMessage(chat, v11([&](QDataStream& s) { s << QByteArray("PrivateMessage") << nick << kPrivateLine.toUtf8(); }));
}

QMultiMap<QString, QUndoStack*> TestHostSession::editEverywhere()
{
    const QMultiMap<QString, QUndoStack*> stacks = undoStacks(*fixture.host->GetPlugins());
    for (QUndoStack* s : stacks)
        s->push(new UnsavedEdit);
    return stacks;
}

QStringList TestHostSession::editsLost(const QMultiMap<QString, QUndoStack*>& stacks)
{
    QStringList out;
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it)
        if (!it.value()->canUndo() || it.value()->undoText() != kEdit)
            out << QStringLiteral("%1: \"%2\"").arg(it.key(), it.value()->undoText());
    return out;
}

QString TestHostSession::fetchRecording()
{
    QObject* clips = plugin(QStringLiteral("ClipvaultPlugin"));
    QStandardItemModel* rows = nullptr;
    QString folder;
    if (!QMetaObject::invokeMethod(clips, "resultModel", Q_RETURN_ARG(QStandardItemModel*, rows))
        || !QMetaObject::invokeMethod(clips, "fetchFolder", Q_RETURN_ARG(QString, folder)) || !rows)
        return QString();
    // The file server's row: its second column names the file as remote.
    QModelIndex row;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < rows->rowCount(parent) && !row.isValid(); ++r) {
            const QModelIndex name = rows->index(r, 1, parent);
            if (name.data().toString().startsWith(QLatin1String("remote://")))
                row = name;
            walk(rows->index(r, 0, parent));
        }
    };
    walk(QModelIndex());
    if (!row.isValid() || !QMetaObject::invokeMethod(clips, "view", Q_ARG(QModelIndex, row)))
        return QString();
    fixture.deliver("Get_file", v11([](QDataStream& s) { s << true << kRecording << QByteArray("RIFFcabin"); }));
    return folder + QLatin1Char('/') + kRecording;
}

void TestHostSession::serveRoutewatch()
{
    const QString prefix = QStringLiteral("SetCommand:Routewatch1/");
    QHash<QString, int> asked;
    for (const QString& line : qAsConst(probe::calls()))
        if (const int at = line.indexOf(prefix); at >= 0)
            ++asked[line.mid(at + prefix.size())];
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (it.value() == served.value(it.key()))
            continue;
        served[it.key()] = it.value();
        QByteArray c = it.key().toUtf8(), d = fixture.sentData(c);
        rig->clear();
        rig->k->AdminCommand(c, d, 902, nullptr);
        // Each plug-in takes the answers to its own requests.
        for (const SentAction& a : qAsConst(rig->actions))
            if (a.a1 == a.a2)
                for (VeltPlugin* p : *fixture.host->GetPlugins()) {
                    QByteArray name = a.a1, data = a.a3;
                    p->plugin->AnswerFromServer(name, data);
                }
    }
}

QList<QAction*> TestHostSession::editRecords(const QMultiMap<QString, QUndoStack*>& stacks)
{
    QList<QAction*> saves;
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it) {
        QUndoStack* stack = it.value();
        QObject* editor = stack->parent();
        // The editor's page is where its undo action is: a trial command names it.
        stack->push(new UnsavedEdit);
        QWidget* page = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            for (QAction* a : w->actions())
                if (!page && a->isEnabled() && a->text() == QStringLiteral("Undo ") + kEdit)
                    for (QWidget* p = w; p && !page; p = p->parentWidget())
                        if (p->findChild<QTreeView*>())
                            page = p;
        stack->undo();
        stack->clear();
        if (!page)
            continue;
        auto* tree = page->findChild<QTreeView*>();
        auto* rows = qobject_cast<QStandardItemModel*>(tree->model());
        QTableView* table = page->findChild<QTableView*>();
        auto* properties = table ? qobject_cast<QStandardItemModel*>(table->model()) : nullptr;
        if (!rows || !properties)
            continue;
        // The first record the user may edit (a section or a graphic object), depth first.
        QStandardItem* target = nullptr;
        std::function<void(QStandardItem*)> walk = [&](QStandardItem* item) {
            for (int r = 0; item && r < item->rowCount() && !target; ++r) {
                QStandardItem* child = item->child(r, 0);
                const bool record = child->data(kRoleGraphObject).toLongLong() != 0
                    || child->data(kRoleSectionData).toLongLong() != 0;
                if (record && (child->data(kRoleRights).toUInt() & kRightEditable))
                    target = child;
                walk(child);
            }
        };
        walk(rows->invisibleRootItem());
        if (!target)
            continue;
        QMetaObject::invokeMethod(editor, "select", Qt::DirectConnection, Q_ARG(QModelIndex, target->index()));
        QStandardItem* cell = properties->item(0, 1);
        if (!cell || !cell->isEditable())
            continue;
        QMetaObject::invokeMethod(editor, "onPropertyItemClicked", Qt::DirectConnection, Q_ARG(QModelIndex, cell->index()));
        cell->setText(cell->text() + QStringLiteral(" edited"));
        qInfo().noquote() << it.key() << "edits" << target->text() << "in" << properties->item(0, 0)->text();
        for (QAction* a : page->findChildren<QAction*>())
            if (a->text() == QLatin1String("Save"))
                saves << a;
    }
    return saves;
}

// The link goes: no plug-in shows the object or the server's answers about it any more, or can
// save them; the connection's own objects tree stays until the next login makes it anew. Every
// plug-in's unsaved edit stays, and is there still when the same user comes back.
void TestHostSession::lostLinkDropsWhatWasShownKeepsTheEdits()
{
    SKIP_WITHOUT_TEST_DB();
    logIn(QStringLiteral("first"), objectId, kName);
    loadEverything();
    if (QTest::currentTestFailed())
        return;
    QStandardItemModel* objects = fixture.host->GetObjectsModel();
    const QStringList before = placesShowing(kName, objects);
    QVERIFY2(before.size() >= 4, qPrintable(before.join(QLatin1Char('\n'))));
    QVERIFY(!mapsShowing(fixture.host.get(), kName).isEmpty());
    QVERIFY(!fileSavers().isEmpty());
    QTest::qWait(50);
    serveRoutewatch();
    const QList<QAction*> saves = editRecords(undoStacks(*fixture.host->GetPlugins()));
    QVERIFY(saves.size() >= 3);
    for (QAction* save : saves)
        QVERIFY(save->isEnabled());
    const QMultiMap<QString, QUndoStack*> stacks = editEverywhere();
    qInfo().noquote() << "editors:" << QStringList(stacks.keys()).join(QLatin1String(", "));
    // The operative editors at least.
    QVERIFY(stacks.size() >= 3);
    QVERIFY(!undoable(stacks).isEmpty());

    // Requests the link's end leaves unanswered: the gate log's journal, an advanced search.
    QVERIFY(QMetaObject::invokeMethod(plugin(QStringLiteral("GatelogPlugin")), "FilterOffSlot"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("AdvancedSearchPanel"))
            w->findChild<QLineEdit*>()->setText(kOther);
    QVERIFY(QMetaObject::invokeMethod(plugin(QStringLiteral("MonitoringPlugin")), "AdvancedSearchSlot"));
    QVERIFY(waiting().size() >= 2);

    fixture.host->GetKernelNotifyer()->OnConnectionStateChanged(false, QString());
    QCoreApplication::processEvents();
    // The answers never come: nothing waits for them.
    QVERIFY2(waiting().isEmpty(), qPrintable(QStringLiteral("still waits:\n") + waiting().join(QLatin1Char('\n'))));
    const QStringList after = placesShowing(kName, objects) + mapsShowing(fixture.host.get(), kName);
    QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("still shown:\n") + after.join(QLatin1Char('\n'))));
    const QStringList savers = fileSavers();
    QVERIFY2(savers.isEmpty(), qPrintable(QStringLiteral("still saves:\n") + savers.join(QLatin1Char('\n'))));
    QVERIFY2(editsLost(stacks).isEmpty(), qPrintable(editsLost(stacks).join(QLatin1Char('\n'))));
    for (QAction* save : saves)
        QVERIFY(save->isEnabled());

    logIn(QStringLiteral("first"), objectId, kName);
    // The reload a new link asks for waits for the event loop.
    QTest::qWait(50);
    serveRoutewatch();
    QVERIFY2(editsLost(stacks).isEmpty(), qPrintable(editsLost(stacks).join(QLatin1Char('\n'))));
    for (QAction* save : saves)
        QVERIFY(save->isEnabled());
}

void TestHostSession::anotherUserSeesNothingOfTheLast()
{
    SKIP_WITHOUT_TEST_DB();
    logIn(QStringLiteral("first"), objectId, kName);
    loadEverything();
    if (QTest::currentTestFailed())
        return;
    talk();
    // What was loaded shows the object's name and can be saved; the chat shows what was said.
    const QStringList before = placesShowing(kName);
    QVERIFY2(before.size() >= 5, qPrintable(before.join(QLatin1Char('\n'))));
    // The track player draws the object's name at its marker.
    QVERIFY(!mapsShowing(fixture.host.get(), kName).isEmpty());
    QVERIFY(!fileSavers().isEmpty());
    const QStringList read{kChatNick, kChatLine, kPrivateLine, kRecording};
    for (const QString& text : read)
        QVERIFY2(!placesShowing(text).isEmpty(), qPrintable(text));
    const QString fetched = fetchRecording();
    QVERIFY(!fetched.isEmpty());
    QVERIFY(QFile::exists(fetched));
    const QMultiMap<QString, QUndoStack*> stacks = editEverywhere();
    QVERIFY(stacks.size() >= 3);
    QVERIFY(!undoable(stacks).isEmpty());
    // The editors that held edits over the link's return asked the first user what becomes of them.
    QVERIFY(!questionsOpen().isEmpty());

    // The editors' edits kept over the link's return can be saved, and undone.
    const QStringList edited = newSavers(idleSavers);
    QVERIFY2(edited.size() >= 3, qPrintable(edited.join(QLatin1Char('\n'))));

    logIn(QStringLiteral("second"), objectId + 1000, kOther);
    QCoreApplication::processEvents();
    QStringList after;
    for (const QString& text : QStringList{kName} + read)
        for (const QString& place : placesShowing(text) + mapsShowing(fixture.host.get(), text))
            after << QStringLiteral("%1: %2").arg(text, place);
    QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("still shown:\n") + after.join(QLatin1Char('\n'))));
    const QStringList savers = fileSavers() + newSavers(idleSavers);
    QVERIFY2(savers.isEmpty(), qPrintable(QStringLiteral("still saves:\n") + savers.join(QLatin1Char('\n'))));
    const QStringList undo = undoable(stacks);
    QVERIFY2(undo.isEmpty(), qPrintable(QStringLiteral("still undoes:\n") + undo.join(QLatin1Char('\n'))));
    // No window the first user's session opened is left for the next (a command's parameters
    // among them, whose OK would send it to the first user's object).
    QStringList windows;
    for (const QWidget* w : windowsShown())
        if (!idleWindows.contains(w))
            windows << QStringLiteral("%1 \"%2\" (%3)").arg(w->objectName(), w->windowTitle(),
                                                            QLatin1String(w->metaObject()->className()));
    QVERIFY2(windows.isEmpty(), qPrintable(QStringLiteral("still open:\n") + windows.join(QLatin1Char('\n'))));
    // Nor is the next user asked what becomes of the last one's edits.
    const QStringList asking = questionsOpen();
    QVERIFY2(asking.isEmpty(), qPrintable(asking.join(QLatin1Char('\n'))));
    QVERIFY2(!QFile::exists(fetched), qPrintable(fetched));
    // Nor anything else the first user's sessions wrote in the desk account's temporary folder.
    QStringList left;
    for (const QString& file : deskFiles())
        if (!idleFiles.contains(file))
            left << file;
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still on the disk:\n") + left.join(QLatin1Char('\n'))));
    auto* player = dynamic_cast<Player*>(plugin(QStringLiteral("PlayerPlugin")));
    QVERIFY(player->tracks().isEmpty());
    QVERIFY(!player->current());
}

QTEST_MAIN(TestHostSession)
#include "tst_host_session.moc"
