// The search tab pair of the real find plug-in in the client host beside the real map plug-in,
// on both back ends (a map directory with its semantic base, and the test database): the world
// view, walks by double clicks in the lists, "LinkUp", the context menu's link entries, show on
// map with its zoom, and the links-window double click; every list emptied inside its own double
// click or menu choice (the widget tests also run under ASan).
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCodec>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "common/clientprompter.h"
#include "mapstore/filebase.h"
#include "mapstore/msem.h"
#include "mapstore/place.h"
#include "mapstore/testing/mapgen.h"
#include "plugins/Find/find.h"
#include "plugins/Find/findtabwidget.h"
#include "plugins/Find/graphlinksdialog.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/testdb.h"

namespace {

QTextCodec* cp1251()
{
    return QTextCodec::codecForName("Windows-1251");
}

// ---- the map of these tests: one description, written to both back ends ----

struct TField
{
    int number;
    int kind;   // 1 info, 2 link, 3 incoming link (file base only), 4 graph links
    const char* name;
    int linked; // link: the template linked to; incoming: the linking template
};

struct TTemplate
{
    int number;
    const char* name;
    QList<TField> fields;
};

// Countries (1) <- regions (2) <- nature reserves (7, none) and towns (6) <- streets (9) <- houses
// (10). A house's first link, to a quarter (8), is left empty before its street link.
QList<TTemplate> templates()
{
    return {
        {1, "Страна", {{1, 1, "Имя", 0}, {3, 3, "Регионы", 2}}},
        {2, "Регион", {{1, 1, "Имя", 0}, {2, 2, "Страна", 1}, {3, 3, "Заповедники", 7}, {4, 3, "Города", 6}}},
        {6, "Город", {{1, 1, "Имя", 0}, {2, 2, "Регион", 2}, {3, 3, "Улицы", 9}}},
        {7, "Заповедник", {{1, 1, "Имя", 0}, {2, 2, "Регион", 2}}},
        {8, "Квартал", {{1, 1, "Имя", 0}}},
        {9, "Улица", {{1, 1, "Имя", 0}, {2, 2, "Город", 6}, {5, 4, "Графические ссылки", 0}, {6, 3, "Дома", 10}}},
        {10, "Дом", {{1, 1, "Номер", 0}, {2, 2, "Квартал", 8}, {3, 2, "Улица", 9}, {5, 4, "Графические ссылки", 0}}},
    };
}

struct TObject
{
    qint64 id;
    int templateNo;
    const char* name; // null: no field 1
    qint64 upper;     // the object its link field names (0: none)
    QList<qint64> graphs;
};

enum : qint64 {
    kAtlantis = 101,
    kBorea = 102,
    kNorth = 201,
    kTownCo = 301,
    kUnnamedTown = 302,
    kBlankTown = 303,
    kGarden = 401,
    kForest = 402,
    kHouse1 = 501,
    kHouse2 = 502,
    kHouse10 = 503,
};

QList<TObject> objects()
{
    return {
        {kAtlantis, 1, "Атлантида", 0, {}},
        {kBorea, 1, "Борея", 0, {}},
        {kNorth, 2, "Северный", kAtlantis, {}},
        {kTownCo, 6, "Город & Ко", kNorth, {}},
        {kUnnamedTown, 6, nullptr, kNorth, {}},
        {kBlankTown, 6, "", kNorth, {}},
        {kGarden, 9, "Садовая", kTownCo, {11, 12}},
        {kForest, 9, "Лесная", kTownCo, {}},
        {kHouse1, 10, "1", kGarden, {21}},
        {kHouse2, 10, "2", kGarden, {}},
        {kHouse10, 10, "10", kGarden, {}},
    };
}

// Graphic objects: vertical lines, so that a box's diagonal runs along a meridian.
//   11: 0.009 degree long at (37.5, 55.5); 12: 0.09 degree long at (37.9, 55.5);
//   21: one point at (37.6, 55.6).
const int kX11 = 375000000, kY11 = 555000000, kLen11 = 90000;
const int kX12 = 379000000, kY12 = 555000000, kLen12 = 900000;
const int kX21 = 376000000, kY21 = 556000000;

MGraphObjects* graphics()
{
    auto* gos = new MGraphObjects;
    auto add = [&](qint64 id, QVector<qint32> xy) {
        auto* o = new MGraphObject;
        o->Graph_Id = id;
        o->map = 1;
        o->layer = 20;
        o->type = 1;
        o->scale = 1;
        o->parts = 1;
        o->changeTime = 1700000000;
        o->setPoints(xy.constData(), xy.size() / 2);
        gos->append(o);
    };
    add(11, {kX11, kY11, kX11, kY11 + kLen11});
    add(12, {kX12, kY12, kX12, kY12 + kLen12});
    add(21, {kX21, kY21, kX21, kY21});
    return gos;
}

QByteArray int64s(const QList<qint64>& ids)
{
    QByteArray b;
    for (qint64 id : ids)
        b.append(reinterpret_cast<const char*>(&id), 8);
    return b;
}

bool writeFileBase(const QString& mapDir, QString* error)
{
    std::unique_ptr<MGraphObjects> gos(graphics());
    if (!writeMapDirectory(mapDir, gos.get(), error))
        return false;
    std::unique_ptr<MTemplates> ts(new MTemplates);
    for (const TTemplate& t : templates()) {
        auto* mt = new MTemplate;
        mt->number = quint16(t.number);
        mt->name = QString::fromUtf8(t.name);
        mt->fileName = new QString(mt->name);
        for (const TField& f : t.fields) {
            auto* mf = new MTemplateField;
            mf->fieldNo = quint16(f.number);
            mf->kind = quint8(f.kind);
            mf->valueType = f.kind == 1 ? 1 : 13;
            mf->name = QString::fromUtf8(f.name);
            mf->linkedTemplate = quint16(f.linked);
            mf->linkFlag = f.kind == 3 ? 1 : 0;
            mf->templateNo = mt->number;
            mf->role = f.kind == 2 ? QStringLiteral("link") : QStringLiteral("info");
            mf->typeText = f.kind == 1 ? QStringLiteral("text") : QStringLiteral("bigint");
            mt->addField(mf);
        }
        ts->append(mt);
    }
    QList<MSemObject*> sems;
    for (const TObject& o : objects()) {
        auto* so = new MSemObject;
        so->Sem_Id = o.id;
        so->templateNo = quint16(o.templateNo);
        so->map = 1;
        if (o.name)
            so->addSem(1, 1, cp1251()->fromUnicode(QString::fromUtf8(o.name)));
        if (o.templateNo == 10) {
            so->addSem(2, 13, QByteArray()); // the quarter: there, but empty
            so->addSem(3, 13, int64s({o.upper}));
        } else if (o.upper) {
            so->addSem(2, 13, int64s({o.upper}));
        }
        if (!o.graphs.isEmpty())
            so->addSem(5, 13, int64s(o.graphs));
        sems << so;
    }
    const bool ok = writeSemBase(mapDir, ts.get(), sems, error);
    qDeleteAll(sems);
    return ok;
}

bool writeDatabase(TestDatabase& tdb, QString* error)
{
    std::unique_ptr<MGraphObjects> gos(graphics());
    if (!copyTownToBase(tdb, gos.get(), error))
        return false;
    QStringList sql;
    QMap<int, int> upperOf; // template -> the template its link names
    for (const TTemplate& t : templates()) {
        sql << QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (%1,'%2')")
                   .arg(t.number)
                   .arg(QString::fromUtf8(t.name));
        sql << QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\") "
                              "VALUES (1,%1,'%2','text','info',true)")
                   .arg(t.number)
                   .arg(QString::fromUtf8(t.fields.first().name));
        sql << QStringLiteral("CREATE TABLE \"Data_%1\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)").arg(t.number);
        for (const TField& f : t.fields)
            if (f.kind == 2 && f.linked != 8)
                upperOf.insert(t.number, f.linked);
    }
    // Search order under a region: the reserves first, then the towns.
    for (auto it = upperOf.constBegin(); it != upperOf.constEnd(); ++it) {
        sql << QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\") "
                              "VALUES (%1,%2,true,%3)")
                   .arg(it.value())
                   .arg(it.key())
                   .arg(it.key() == 7 ? 1 : 2);
        sql << QStringLiteral("CREATE TABLE \"Sem_Sem_%1_%2\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")
                   .arg(it.key())
                   .arg(it.value());
    }
    for (const TObject& o : objects()) {
        sql << QStringLiteral("INSERT INTO \"Data_%1\" VALUES (%2,%3)")
                   .arg(o.templateNo)
                   .arg(o.id)
                   .arg(o.name ? QStringLiteral("'%1'").arg(QString::fromUtf8(o.name)) : QStringLiteral("NULL"));
        sql << QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (%1,1,%2)").arg(o.id).arg(o.templateNo);
        if (o.upper)
            sql << QStringLiteral("INSERT INTO \"Sem_Sem_%1_%2\" VALUES (%3,%4)").arg(o.templateNo).arg(upperOf.value(o.templateNo)).arg(o.id).arg(o.upper);
        for (qint64 g : o.graphs)
            sql << QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (%1,%2,%3)").arg(o.templateNo).arg(o.id).arg(g);
    }
    for (const QString& s : sql)
        if (!tdb.exec(s)) {
            *error = s + QStringLiteral(": ") + tdb.error();
            return false;
        }
    return true;
}

// ---- the host ----

class Recorder : public ClientPrompter
{
public:
    void information(QWidget*, const QString& title, const QString& text) override { boxes << title + QStringLiteral("|") + text; }
    QStringList boxes;
};

struct Rig
{
    HostFixture fx;
    std::unique_ptr<TestDatabase> tdb;
    Find* find = nullptr;
    Recorder prompter;
    QString error;

    bool start(bool database, bool evenPanes = true)
    {
        const QString app = fx.dir.path();
        qputenv("TESSIL_CLIENT_DIR", app.toUtf8());
        QSettings s(app + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        if (database) {
            tdb = std::make_unique<TestDatabase>(QStringLiteral("findtabs"));
            if (!tdb->isOpen() || !writeDatabase(*tdb, &error))
                return false;
            tdb->writeBaseKeys(s);
        } else {
            const QString mapDir = app + QStringLiteral("/Maps");
            if (!writeFileBase(mapDir, &error))
                return false;
            s.setValue(QStringLiteral("Base/PathToMap"), mapDir);
            set_MapDir(mapDir);
        }
        s.setValue(QStringLiteral("Base/LoadFromSQL"), database);
        s.setValue(QStringLiteral("Base/LoadFromSql"), database);
        s.sync();
        ClientPrompter::setActive(&prompter);
        if (!fx.start({{QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}, {QStringLiteral(FIND_PLUGIN), QStringLiteral("libFind.so")}}))
            return false;
        fx.host->resize(1000, 900);
        fx.host->show();
        // Room for both tab sets, whatever the panel starts with.
        if (auto* split = fx.host->findChild<QSplitter*>(QStringLiteral("findSplitter")); split && evenPanes)
            split->setSizes({1, 1});
        for (VeltPlugin* p : qAsConst(*fx.host->GetPlugins()))
            if (p->plugin->Name() == QLatin1String("FindPlugin"))
                find = static_cast<Find*>(p->object); // the module's own class: no cast by meta-object here
        return find != nullptr;
    }
    ~Rig()
    {
        fx.stop();
        ClientPrompter::setActive(nullptr);
        set_MapDir(QString());
    }

    QTabWidget* top() const { return find->TopTabs(); }
    QTabWidget* bottom() const { return find->BottomTabs(); }
    QString topCaption() const { return label(0); }
    QString bottomCaption() const { return label(1); }
    // The two captions: the labels above the upper and the lower tab set.
    QString label(int which) const
    {
        QTabWidget* set = which == 0 ? top() : bottom();
        const QList<QLabel*> labels = set->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        return labels.isEmpty() ? QStringLiteral("?") : labels.first()->text();
    }
    int steps() const { return GlobalHistory && GlobalHistory->steps ? GlobalHistory->steps->size() : 0; }
};

QTreeView* listOf(QTabWidget* set, int tab = -1)
{
    QWidget* page = set->widget(tab < 0 ? set->currentIndex() : tab);
    return page ? page->findChild<QTreeView*>() : nullptr;
}

// Tab titles of a set and, per tab, its rows in shown order.
QStringList titles(QTabWidget* set)
{
    QStringList out;
    for (int i = 0; i < set->count(); ++i)
        out << set->tabText(i);
    return out;
}

QStringList rows(QTabWidget* set, int tab = -1)
{
    QStringList out;
    if (QTreeView* v = listOf(set, tab))
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, 0).data().toString();
    return out;
}

QStringList selected(QTabWidget* set)
{
    QStringList out;
    if (QTreeView* v = listOf(set))
        for (const QModelIndex& i : v->selectionModel()->selectedRows())
            out << i.data().toString();
    return out;
}

QModelIndex rowNamed(QTreeView* v, const QString& name)
{
    for (int r = 0; v && r < v->model()->rowCount(); ++r)
        if (v->model()->index(r, 0).data().toString() == name)
            return v->model()->index(r, 0);
    return {};
}

// A real double click on the row: the list's own mouse handling, which goes on after the slot.
bool doubleClick(QTabWidget* set, const QString& name)
{
    QTreeView* v = listOf(set);
    const QModelIndex i = rowNamed(v, name);
    if (!i.isValid())
        return false;
    v->scrollTo(i);
    const QPoint at = v->visualRect(i).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Pages emptied inside the click go once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Opens the context menu on a row and chooses the entry whose text begins with `entry` (empty:
// closes the menu without a choice). Returns the menu's entry texts.
QStringList menuChoice(QTabWidget* set, const QString& name, const QString& entry)
{
    QTreeView* v = listOf(set);
    const QModelIndex i = rowNamed(v, name);
    if (!i.isValid())
        return {QStringLiteral("no row ") + name};
    v->setCurrentIndex(i);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            if (!chosen && !entry.isEmpty() && a->text().startsWith(entry))
                chosen = a;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    QWidget* page = v->parentWidget();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), page->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(page, &e);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

// Frees the objects behind a list's rows (a list filled outside a tab set), keeping the rows.
void freeObjects(FindTabWidget* tab)
{
    for (int r = 0; r < tab->itemModel->rowCount(); ++r) {
        QStandardItem* item = tab->itemModel->item(r);
        delete reinterpret_cast<MSemObject*>(quintptr(item->data(ObjectRole).toULongLong()));
        item->setData(0, ObjectRole);
    }
}

// Down from the world view: a double click on the country, then on each name in the lower list.
bool walkDown(Rig& rig, const QStringList& lowerNames)
{
    if (!doubleClick(rig.top(), QStringLiteral("Атлантида")))
        return false;
    for (const QString& n : lowerNames)
        if (!doubleClick(rig.bottom(), n))
            return false;
    return true;
}

} // namespace

class TestFindTabs : public QObject
{
    Q_OBJECT
private slots:
    void lowerSetAt1280();
    void walk_data();
    void walk();
    void linkEntries_data();
    void linkEntries();
    void showOnMap_data();
    void showOnMap();
    void linksWindowDoubleClick_data();
    void linksWindowDoubleClick();
    void stepForm_data();
    void stepForm();
    void lazyLowerTabs();
    void filter_data();
    void filter();
    void tabFill_data();
    void tabFill();
    void oneStepPerLinksDoubleClick_data();
    void oneStepPerLinksDoubleClick();
    void lowerWithoutTabs_data();
    void lowerWithoutTabs();
    void linksDialogRows_data();
    void linksDialogRows();

private:
    void backEnds();
};

void TestFindTabs::backEnds()
{
    QTest::addColumn<bool>("database");
    QTest::newRow("map directory") << false;
    QTest::newRow("database") << true;
}

// The lower set, where houses are picked, as the panel starts in a 1,280 x 860 window: rows to
// pick from, not three.
void TestFindTabs::lowerSetAt1280()
{
    Rig rig;
    QVERIFY2(rig.start(false, false), qPrintable(rig.error));
    rig.fx.host->resize(1280, 860);
    QVERIFY(doubleClick(rig.top(), QStringLiteral("Атлантида")));
    QTreeView* list = listOf(rig.bottom());
    QVERIFY(list);
    const int row = list->fontMetrics().height();
    QTRY_VERIFY2(list->viewport()->height() >= 8 * row,
                 qPrintable(QStringLiteral("%1 px for rows of %2").arg(list->viewport()->height()).arg(row)));
    // The upper set keeps its share too.
    QVERIFY(listOf(rig.top())->viewport()->height() >= 8 * row);
}

void TestFindTabs::walk_data()
{
    backEnds();
}

// World view, down two levels by double clicks, then "LinkUp". Each double click empties the
// lower lists; the second one frees the very list that was clicked, inside its own handler.
void TestFindTabs::walk()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    // First display: the countries of template 1, sorted by character code.
    QCOMPARE(titles(rig.top()), QStringList{"Country"});
    QCOMPARE(rows(rig.top()), (QStringList{"Атлантида", "Борея"}));
    QCOMPARE(rig.topCaption(), QStringLiteral("World"));
    QCOMPARE(rig.bottom()->count(), 0);
    const int start = rig.steps();

    QVERIFY(doubleClick(rig.top(), QStringLiteral("Атлантида")));
    // The file base names a tab by its incoming-link field, the database by the linking template.
    QCOMPARE(titles(rig.bottom()), QStringList{database ? "Регион" : "Регионы"});
    QCOMPARE(rows(rig.bottom()), QStringList{"Северный"});
    QCOMPARE(rig.bottomCaption(), QStringLiteral("Страна: Атлантида"));
    QCOMPARE(rig.topCaption(), QStringLiteral("World"));
    QCOMPARE(rig.steps(), start + 1);

    QPointer<QWidget> clicked = rig.bottom()->currentWidget();
    QVERIFY(doubleClick(rig.bottom(), QStringLiteral("Северный")));
    // The list that was double-clicked is gone, once its own click handling had finished.
    QVERIFY(clicked.isNull());
    // Reserves come first in either order but link nothing here, so they get no tab. "no name"
    // (field 1 empty) and "none" (no field 1) sort before Cyrillic names; the database's light
    // objects carry "none" as the name of both.
    const QStringList towns = database ? QStringList{"none", "none", "Город & Ко"} : QStringList{"no name", "none", "Город & Ко"};
    QCOMPARE(titles(rig.bottom()), QStringList{database ? "Город" : "Города"});
    QCOMPARE(rows(rig.bottom()), towns);
    QCOMPARE(rig.bottomCaption(), QStringLiteral("Регион: Северный"));
    // The upper set shows the new upper object's lists (the map directory kept the world view).
    QCOMPARE(rig.topCaption(), QStringLiteral("Страна: Атлантида"));
    QCOMPARE(titles(rig.top()), QStringList{database ? "Регион" : "Регионы"});
    QCOMPARE(rows(rig.top()), QStringList{"Северный"});
    QCOMPARE(selected(rig.top()), QStringList{"Северный"});
    QCOMPARE(rig.steps(), start + 2);
    MSearchHistoryStep* last = GlobalHistory->last();
    QCOMPARE(last->upper->Sem_Id, qint64(kAtlantis));
    QCOMPARE(last->lower->Sem_Id, qint64(kNorth));

    // Down once more: the town's streets; its name keeps its '&' as plain text.
    QVERIFY(doubleClick(rig.bottom(), QStringLiteral("Город & Ко")));
    QCOMPARE(rows(rig.bottom()), (QStringList{"Лесная", "Садовая"}));
    QCOMPARE(rig.bottomCaption(), QStringLiteral("Город: Город & Ко"));
    QCOMPARE(rig.topCaption(), QStringLiteral("Регион: Северный"));
    QCOMPARE(selected(rig.top()), QStringList{"Город & Ко"});
    QCOMPARE(rig.top()->tabText(rig.top()->currentIndex()), QString(database ? "Город" : "Города"));

    // Up from (region, town): the region's country becomes the upper object.
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.steps(), start + 4);
    last = GlobalHistory->last();
    QCOMPARE(last->upper->Sem_Id, qint64(kAtlantis));
    QCOMPARE(last->lower->Sem_Id, qint64(kNorth));
    QCOMPARE(rig.topCaption(), QStringLiteral("Страна: Атлантида"));
    QCOMPARE(rows(rig.bottom()), towns);

    // Up from a country: the world view with that country, no link to follow.
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.steps(), start + 5);
    QVERIFY(!GlobalHistory->last()->upper);
    QCOMPARE(GlobalHistory->last()->lower->Sem_Id, qint64(kAtlantis));
    QCOMPARE(titles(rig.top()), QStringList{"Country"});
    QCOMPARE(selected(rig.top()), QStringList{"Атлантида"});
    QCOMPARE(rows(rig.bottom()), QStringList{"Северный"});
}

void TestFindTabs::linkEntries_data()
{
    backEnds();
}

// The context menu of a list: one entry per object reached along outgoing links (a house's empty
// first link does not hide its street), '&' shown as it is, and a chosen entry that empties the
// very list whose menu it was.
void TestFindTabs::linkEntries()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко"), QStringLiteral("Садовая")}));
    QCOMPARE(rows(rig.bottom()), (QStringList{"1", "2", "10"})); // houses by number

    // House 1 -> street -> town -> region -> country, one entry each, in the order found; a menu
    // text doubles '&' so that it is not a shortcut marker.
    const QStringList house = menuChoice(rig.bottom(), QStringLiteral("1"), QString());
    QCOMPARE(house, (QStringList{"Street: Садовая", "Город: Город && Ко", "Регион: Северный", "Страна: Атлантида",
                                 "Показать на карте", "Показать инфо"}));
    // An object with nothing above it: only the two show entries.
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QMetaObject::invokeMethod(rig.find, "LinkUpBtnClicked");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(titles(rig.top()), QStringList{"Country"});
    QCOMPARE(menuChoice(rig.top(), QStringLiteral("Борея"), QString()), (QStringList{"Показать на карте", "Показать инфо"}));

    // Back down to the streets, then the country's entry of a street's menu: the lists are
    // rebuilt (the menu's own list among them) once the menu has closed. The entry's objects are
    // the region (the object the link leads from), the country, then the walk's third object on
    // (the country again): region template 2 above country template 1 makes the country the upper
    // object beside the current lower one, the town.
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко")}));
    const int before = rig.steps();
    QPointer<QWidget> page = rig.bottom()->currentWidget();
    menuChoice(rig.bottom(), QStringLiteral("Садовая"), QStringLiteral("Страна: Атлантида"));
    QCOMPARE(rig.steps(), before + 1);
    MSearchHistoryStep* last = GlobalHistory->last();
    QCOMPARE(last->upper->Sem_Id, qint64(kAtlantis));
    QCOMPARE(last->lower->Sem_Id, qint64(kTownCo));
    QCOMPARE(rig.topCaption(), QStringLiteral("Страна: Атлантида"));
    QCOMPARE(rows(rig.top()), QStringList{"Северный"});
    if (database) {
        // The database form rebuilds the upper set only and empties the lower ones.
        QCOMPARE(rig.bottom()->count(), 0);
    } else {
        QCOMPARE(rows(rig.bottom()), (QStringList{"Лесная", "Садовая"}));
        QCOMPARE(selected(rig.top()), QStringList{"Северный"});
        // The copy set shows the same rows over objects of its own.
        QTabWidget* copies = rig.find->CopyBottomTabs();
        QCOMPARE(rows(copies), rows(rig.bottom()));
        const QModelIndex a = listOf(rig.bottom())->model()->index(0, 0);
        const QModelIndex b = listOf(copies)->model()->index(0, 0);
        QVERIFY(a.data(ObjectRole).toULongLong() != b.data(ObjectRole).toULongLong());
    }
    // A target that is the current upper object changes nothing (map directory).
    if (!database) {
        menuChoice(rig.bottom(), QStringLiteral("Садовая"), QStringLiteral("Страна: Атлантида"));
        QCOMPARE(rig.steps(), before + 1);
    }
    QVERIFY(page.isNull());
}

void TestFindTabs::showOnMap_data()
{
    backEnds();
}

// "Показать на карте": the linked graphic objects as blue traces, the links window when there
// are several, the zoom to all and to one; messages for an object without links.
void TestFindTabs::showOnMap()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    MapInterface* map = rig.fx.host->GetMapInterface();
    QVERIFY(map);
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко")}));
    auto where = [&] {
        int scale = 0, x = 0, y = 0;
        map->GetMapScale(scale, 0, map->GetActiveMap(0));
        map->GetMapCoordinate(x, y, 0, map->GetActiveMap(0));
        return QList<int>{scale, x, y};
    };
    auto near = [](const QList<int>& got, const QList<int>& want) {
        // The view centres on whole pixels of its planar grid: within one scale unit of 1e-7 degree
        // per unit of scale, as the map plug-in's own tests allow.
        const int slack = qMax(100, want[0]);
        return got[0] == want[0] && qAbs(got[1] - want[1]) <= slack && qAbs(got[2] - want[2]) <= slack;
    };

    // Street "Садовая": objects 11 and 12, apart. Distance along a meridian is R * dlat:
    //   11: 6378140 m * 0.009 deg * pi / 180 = 1001.86 m, scale 1001.86 / 4 = 250;
    //   12: 6378140 * 0.09 * pi / 180 = 10018.6 m, scale 2504.
    // All: the larger, later or earlier, box 12 alone wins (apart, longer diagonal; or not larger).
    const QList<int> at12 = {2504, kX12, kY12 + kLen12 / 2};
    const QList<int> at11 = {250, kX11, kY11 + kLen11 / 2};
    menuChoice(rig.bottom(), QStringLiteral("Садовая"), QStringLiteral("Показать на карте"));
    GraphLinksDialog* links = rig.find->MapLinksDialog();
    QVERIFY(links);
    QTRY_VERIFY(links->isVisible());
    auto* rowsModel = links->rowView->model();
    QCOMPARE(rowsModel->rowCount(), 3);
    QCOMPARE(rowsModel->index(0, 0).data().toString(), QStringLiteral("showAll"));
    QCOMPARE(rowsModel->index(0, 0).data(LinkRole).toInt(), -1);
    QCOMPARE(rowsModel->index(2, 0).data().toString(), QStringLiteral("link1"));
    QVERIFY2(near(where(), at12), qPrintable(QStringLiteral("%1 %2 %3").arg(where()[0]).arg(where()[1]).arg(where()[2])));
    QVERIFY(rig.find->ShineTimer().isActive());
    QCOMPARE(rig.find->HighlightObject()->primitives.size(), 2);
    QCOMPARE(rig.find->HighlightObject()->primitives.first()->pen->color(), QColor(Qt::blue));
    // One link, then the other: together they are the two objects.
    QList<QList<int>> seen;
    for (int link : {0, 1}) {
        QMetaObject::invokeMethod(rig.find, "GraphLinksClicked", Q_ARG(int, link));
        seen << where();
    }
    QVERIFY((near(seen[0], at11) && near(seen[1], at12)) || (near(seen[0], at12) && near(seen[1], at11)));
    // A link number past the traces leaves the map where it is.
    QMetaObject::invokeMethod(rig.find, "GraphLinksClicked", Q_ARG(int, 7));
    QCOMPARE(where(), seen[1]);
    QVERIFY(rig.prompter.boxes.isEmpty());

    // "Лесная" has no graph link: a message, the highlight untouched.
    menuChoice(rig.bottom(), QStringLiteral("Лесная"), QStringLiteral("Показать на карте"));
    QCOMPARE(rig.prompter.boxes, QStringList{"Find|There is no graph object linked. Nothing's been found!"});
    QCOMPARE(rig.find->HighlightObject()->primitives.size(), 2);

    // House 1: one point, no window; its box has no size, CalculateScale gives 1, raised to 60.
    QVERIFY(doubleClick(rig.bottom(), QStringLiteral("Садовая")));
    menuChoice(rig.bottom(), QStringLiteral("1"), QStringLiteral("Показать на карте"));
    QVERIFY(!rig.find->MapLinksDialog()->isVisible());
    QCOMPARE(rig.find->HighlightObject()->primitives.size(), 1);
    QVERIFY2(near(where(), (QList<int>{60, kX21, kY21})), qPrintable(QStringLiteral("%1 %2 %3").arg(where()[0]).arg(where()[1]).arg(where()[2])));
}

void TestFindTabs::linksWindowDoubleClick_data()
{
    backEnds();
}

// A double click in a links window on an object: the tab pair goes to the object's upper object.
// A house's first (empty) link does not hide its street.
void TestFindTabs::linksWindowDoubleClick()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко"), QStringLiteral("Садовая")}));
    const int before = rig.steps();
    MSemObject house;
    house.Sem_Id = kHouse1;
    house.templateNo = 10;
    house.addSem(1, 1, "1");
    house.addSem(2, 13, QByteArray());
    house.addSem(3, 13, int64s({kGarden}));
    QMetaObject::invokeMethod(rig.find, "GraphLinksDoubleClicked", Q_ARG(qint64, qint64(quintptr(&house))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.steps(), before + 1);
    MSearchHistoryStep* last = GlobalHistory->last();
    QCOMPARE(last->upper->Sem_Id, qint64(kGarden));
    // The file form keeps the lower object, the database form takes the house.
    QCOMPARE(last->lower->Sem_Id, qint64(database ? kHouse1 : kGarden));
    QCOMPARE(rig.topCaption(), QStringLiteral("Street: Садовая"));
    QCOMPARE(selected(rig.top()), QStringList{"1"});
    // Value 0 does nothing; the current lower object only is remembered.
    QMetaObject::invokeMethod(rig.find, "GraphLinksDoubleClicked", Q_ARG(qint64, 0));
    QCOMPARE(rig.steps(), before + 1);
}

void TestFindTabs::stepForm_data()
{
    // Steps as (upper, lower) Sem_Ids, 0 for no object; the previous step is shown first (from no
    // step), then the next one from it. -1: no previous step at all.
    QTest::addColumn<QList<qint64>>("steps"); // prev upper, prev lower, next upper, next lower
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("topTitles");
    QTest::addColumn<QString>("topCaption");
    QTest::addColumn<QStringList>("bottomTitles");
    QTest::addColumn<QString>("bottomCaption");
    const QString world = QStringLiteral("World");
    const QString atlantis = QStringLiteral("Страна: Атлантида");
    const QString north = QStringLiteral("Регион: Северный");
    const QStringList country = {"Country"}, regions = {"Регионы"}, towns = {"Города"}, none;
    QTest::newRow("first display: no step, an empty one") << QList<qint64>{-1, 0, 0, 0} << true << country << world << none << "";
    QTest::newRow("a country under the world view") << QList<qint64>{0, 0, 0, kAtlantis} << true << country << world << regions << atlantis;
    QTest::newRow("down: the new upper object's lists") << QList<qint64>{0, kAtlantis, kAtlantis, kNorth} << true << regions
                                                        << atlantis << towns << north;
    QTest::newRow("same upper object: upper set kept") << QList<qint64>{kAtlantis, kNorth, kAtlantis, kTownCo} << true << regions
                                                       << atlantis << QStringList{"Streets"} << QStringLiteral("Город: Город & Ко");
    QTest::newRow("no lower tab, same upper: caption only") << QList<qint64>{kAtlantis, kNorth, kAtlantis, kHouse1} << false
                                                           << regions << atlantis << towns << QStringLiteral("House: 1");
    QTest::newRow("no lower tab, no field 1: No info") << QList<qint64>{kAtlantis, kNorth, kAtlantis, kUnnamedTown} << false
                                                       << regions << atlantis << towns << "No info";
    QTest::newRow("no lower tab, other upper: caption kept") << QList<qint64>{kAtlantis, kNorth, kNorth, kUnnamedTown} << false
                                                            << regions << atlantis << towns << north;
    QTest::newRow("upper gone after a lower: world view") << QList<qint64>{kAtlantis, kNorth, 0, kAtlantis} << true << country
                                                          << world << regions << atlantis;
    QTest::newRow("upper gone, no lower before: kept") << QList<qint64>{kAtlantis, 0, 0, kAtlantis} << true << regions << atlantis
                                                       << regions << atlantis;
    QTest::newRow("no lower object: lower sets emptied") << QList<qint64>{kAtlantis, kNorth, kAtlantis, 0} << true << regions
                                                         << atlantis << none << "";
    QTest::newRow("upper object without groups: upper set emptied") << QList<qint64>{0, kAtlantis, kHouse1, kGarden} << true << none
                                                                    << QStringLiteral("House: 1") << QStringList{"Houses"}
                                                                    << QStringLiteral("Street: Садовая");
}

// The step form of the map directory, from the table of what a pair of steps shows.
void TestFindTabs::stepForm()
{
    QFETCH(QList<qint64>, steps);
    QFETCH(bool, result);
    QFETCH(QStringList, topTitles);
    QFETCH(QString, topCaption);
    QFETCH(QStringList, bottomTitles);
    QFETCH(QString, bottomCaption);
    Rig rig;
    QVERIFY2(rig.start(false), qPrintable(rig.error));
    bool shown = false;
    if (steps[0] >= 0) {
        QVERIFY(QMetaObject::invokeMethod(rig.find, "ShowStepPair", Q_RETURN_ARG(bool, shown), Q_ARG(qint64, -1),
                                          Q_ARG(qint64, 0), Q_ARG(qint64, steps[0]), Q_ARG(qint64, steps[1])));
        QVERIFY(shown);
    }
    QVERIFY(QMetaObject::invokeMethod(rig.find, "ShowStepPair", Q_RETURN_ARG(bool, shown), Q_ARG(qint64, steps[0]),
                                      Q_ARG(qint64, steps[1]), Q_ARG(qint64, steps[2]), Q_ARG(qint64, steps[3])));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shown, result);
    QCOMPARE(titles(rig.top()), topTitles);
    QCOMPARE(rig.topCaption(), topCaption);
    QCOMPARE(titles(rig.bottom()), bottomTitles);
    QCOMPARE(rig.bottomCaption(), bottomCaption);
}

// Database: of the lower tabs only the first pair is filled when made; another tab is filled when
// it first becomes current, in each lower set on its own.
void TestFindTabs::lazyLowerTabs()
{
    SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(true), qPrintable(rig.error));
    // A reserve under the region: its template comes first in the search order.
    QVERIFY(rig.tdb->exec(QStringLiteral("INSERT INTO \"Data_7\" VALUES (701,'Бор')")));
    QVERIFY(rig.tdb->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (701,1,7)")));
    QVERIFY(rig.tdb->exec(QStringLiteral("INSERT INTO \"Sem_Sem_7_2\" VALUES (701,%1)").arg(kNorth)));
    QVERIFY(walkDown(rig, {QStringLiteral("Северный")}));
    QTabWidget* copies = rig.find->CopyBottomTabs();
    QCOMPARE(titles(rig.bottom()), (QStringList{"Заповедник", "Город"}));
    QCOMPARE(titles(copies), (QStringList{"Заповедник", "Город"}));
    QCOMPARE(rows(rig.bottom(), 0), QStringList{"Бор"});
    QCOMPARE(rows(copies, 0), QStringList{"Бор"});
    QCOMPARE(rows(rig.bottom(), 1), QStringList());
    rig.bottom()->setCurrentIndex(1);
    QCOMPARE(rows(rig.bottom(), 1), (QStringList{"none", "none", "Город & Ко"}));
    QCOMPARE(rows(copies, 1), QStringList());
    copies->setCurrentIndex(1);
    QCOMPARE(rows(copies, 1), (QStringList{"none", "none", "Город & Ко"}));
}

void TestFindTabs::filter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty: every row") << "" << QStringList{"Атлантида", "Борея"};
    QTest::newRow("any case, anywhere") << "ТЛАН" << QStringList{"Атлантида"};
    QTest::newRow("a regular expression, not wildcards") << "^б" << QStringList{"Борея"};
    QTest::newRow("end anchor") << "а$" << QStringList{"Атлантида"};
    QTest::newRow("no match") << "x" << QStringList{};
}

// The filter line of a list: a case-insensitive regular expression over the names.
void TestFindTabs::filter()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, shown);
    Rig rig;
    QVERIFY2(rig.start(false), qPrintable(rig.error));
    auto* edit = rig.top()->currentWidget()->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(pattern);
    QCOMPARE(rows(rig.top()), shown);
}

void TestFindTabs::tabFill_data()
{
    // Names of the objects in list order (ids 1, 2, ...; "-" an object without field 1); the rows
    // as "name#id" in the order shown: by a leading number's value, otherwise by UTF-16 code, ties
    // in list order.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("capitals before small letters, ties keep list order")
        << QStringList{"b", "B", "a", "B"} << QStringList{"B#2", "B#4", "a#3", "b#1"};
    // 'Z' 0x5A < 'n' 0x6E; "no name" < "none" (' ' 0x20 < 'n'); Ё U+0401 < Е U+0415.
    QTest::newRow("no name, none, Cyrillic by code")
        << QStringList{"Ель", "", "-", "Ёж", "Z"} << QStringList{"Z#5", "no name#2", "none#3", "Ёж#4", "Ель#1"};
    // House numbers: by number, then by the suffix (by code); numbers before words.
    QTest::newRow("house numbers by number")
        << QStringList{"10", "9", "1", "2", "11", "100"} << QStringList{"1#3", "2#4", "9#2", "10#1", "11#5", "100#6"};
    QTest::newRow("house numbers with suffixes")
        << QStringList{"12", "2б", "2", "12/1", "2а", "02", "10к2", "ул. 3"}
        << QStringList{"2#3", "02#6", "2а#5", "2б#2", "10к2#7", "12#1", "12/1#4", "ул. 3#8"};
    // Past 64 bits a number still counts by its digits.
    QTest::newRow("long numbers") << QStringList{"123456789012345678901", "99999999999999999999", "7"}
                                  << QStringList{"7#3", "99999999999999999999#2", "123456789012345678901#1"};
    QTest::newRow("empty list") << QStringList{} << QStringList{};
}

// A list's rows: every object once, by name, the object itself behind each row; a second fill
// replaces the rows of the first.
void TestFindTabs::tabFill()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, shown);
    Rig rig;
    QVERIFY2(rig.start(false), qPrintable(rig.error));
    FindTabWidget tab;
    auto fill = [&](const QStringList& texts) {
        MSemObjs objs;
        objs.list = new QList<MSemObject*>; // an empty answer still empties the list
        for (int i = 0; i < texts.size(); ++i) {
            auto* o = new MSemObject;
            o->Sem_Id = i + 1;
            if (texts[i] != QLatin1String("-"))
                o->addSem(1, 1, cp1251()->fromUnicode(texts[i]));
            objs.append(o);
        }
        rig.find->TabFill(&objs, &tab);
        QVERIFY(objs.list->isEmpty()); // the rows own the objects now
    };
    fill({"old 1", "old 2", "old 3", "old 4", "old 5", "old 6"});
    QCOMPARE(tab.itemModel->rowCount(), 6);
    freeObjects(&tab);
    fill(names);
    QStringList rows, viewRows;
    for (int r = 0; r < tab.itemModel->rowCount(); ++r) {
        const QModelIndex i = tab.itemModel->index(r, 0);
        const auto* o = reinterpret_cast<MSemObject*>(quintptr(i.data(ObjectRole).toULongLong()));
        rows << i.data().toString() + QLatin1Char('#') + QString::number(o ? o->Sem_Id : 0);
        viewRows << tab.listView->model()->index(r, 0).data().toString();
    }
    QCOMPARE(rows, shown);
    QCOMPARE(tab.listView->model()->rowCount(), shown.size());
    for (int r = 0; r < shown.size(); ++r)
        QCOMPARE(viewRows[r], shown[r].section(QLatin1Char('#'), 0, 0));
    freeObjects(&tab);
}

void TestFindTabs::oneStepPerLinksDoubleClick_data()
{
    backEnds();
}

// The inspector's links window, opened by two map clicks: a double click on a row walks once.
void TestFindTabs::oneStepPerLinksDoubleClick()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко")}));
    QList<qint64> clicked = {21};
    for (int i = 0; i < 2; ++i)
        QVERIFY(QMetaObject::invokeMethod(rig.find, "OnObjectsClicked", Q_ARG(QList<qint64>*, &clicked)));
    GraphLinksDialog* window = rig.find->InfoLinksDialog();
    QVERIFY(window);
    QTreeView* view = window->rowView;
    // The street row of the map directory's house; the database names the house by its address.
    QModelIndex row = view->model()->index(0, 0);
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Street")))
            row = view->model()->index(r, 0);
    QVERIFY(row.isValid());
    const int before = rig.steps();
    QVERIFY(QMetaObject::invokeMethod(view, "doubleClicked", Q_ARG(QModelIndex, row)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.steps(), before + 1);
}

void TestFindTabs::lowerWithoutTabs_data()
{
    backEnds();
}

// A double click on a house, which nothing links to: the map directory's step form fails and the
// step is dropped, the lists and caption stay; the database form empties the lower sets and names
// the house in the caption (a caption kept from the street would name the wrong object).
void TestFindTabs::lowerWithoutTabs()
{
    QFETCH(bool, database);
    if (database)
        SKIP_WITHOUT_TEST_DB();
    Rig rig;
    QVERIFY2(rig.start(database), qPrintable(rig.error));
    QVERIFY(walkDown(rig, {QStringLiteral("Северный"), QStringLiteral("Город & Ко"), QStringLiteral("Садовая")}));
    const int before = rig.steps();
    QVERIFY(doubleClick(rig.bottom(), QStringLiteral("1")));
    if (database) {
        QCOMPARE(rig.steps(), before + 1);
        QCOMPARE(rig.bottom()->count(), 0);
        QCOMPARE(rig.bottomCaption(), QStringLiteral("House: 1"));
        // The street is the upper object now, its houses listed with the house selected.
        QCOMPARE(rig.topCaption(), QStringLiteral("Street: Садовая"));
        QCOMPARE(selected(rig.top()), QStringList{"1"});
    } else {
        QCOMPARE(rig.steps(), before);
        QCOMPARE(rows(rig.bottom()), (QStringList{"1", "2", "10"})); // houses by number
        QCOMPARE(rig.bottomCaption(), QStringLiteral("Street: Садовая"));
        QCOMPARE(rig.topCaption(), QStringLiteral("Город: Город & Ко"));
    }
}

void TestFindTabs::linksDialogRows_data()
{
    QTest::addColumn<qint64>("value");
    QTest::newRow("show all") << qint64(-1);
    QTest::newRow("link 0") << qint64(0);
    QTest::newRow("link 7") << qint64(7);
    QTest::newRow("an object's address, past 32 bits") << qint64(0x7f12345678LL);
}

// A links window's rows hand on their LinkRole value: as int when clicked, whole when
// double-clicked. Sizes: a 200 x 100 window gives the row panel 200 x (100 * 0.2 = 20) and the
// information view (200 * 0.8 = 160) x 100.
void TestFindTabs::linksDialogRows()
{
    QFETCH(qint64, value);
    GraphLinksDialog d;
    auto* item = new QStandardItem(QStringLiteral("row"));
    item->setData(value, LinkRole);
    d.rowModel->setItem(0, 0, item);
    QSignalSpy clicks(&d, &GraphLinksDialog::OnClicked);
    QSignalSpy doubles(&d, &GraphLinksDialog::OnDoubleClicked);
    const QModelIndex row = d.rowModel->index(0, 0);
    QVERIFY(QMetaObject::invokeMethod(d.rowView, "clicked", Q_ARG(QModelIndex, row)));
    QVERIFY(QMetaObject::invokeMethod(d.rowView, "doubleClicked", Q_ARG(QModelIndex, row)));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), int(value));
    QCOMPARE(doubles.size(), 1);
    QCOMPARE(doubles.at(0).at(0).toLongLong(), value);
    d.resize(200, 100);
    d.SetSizeWidget();
    QCOMPARE(d.rowPanel->size(), QSize(200, 20));
    QCOMPARE(d.infoViewPanel->size(), QSize(160, 100));
}

QTEST_MAIN(TestFindTabs)
#include "tst_find_tabs.moc"
