// The picture driver of scripts/auxshot: the client host on a folder prepared by the script (the
// stand-in connection and the auxiliary plug-ins built), objects and answers handed in as the
// servers would send them, and each plug-in's page written as a PNG into the folder given.
// Each plug-in's picture is in its block.
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <cstdio>
#include <functional>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "shell/mainwindow.h"
#include "testsupport/streambytes.h"

namespace {


VeltPlugin* plugin(MainWindow& host, const QString& name)
{
    for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
        if (p->plugin->Name() == name)
            return p;
    return nullptr;
}

void deliver(MainWindow& host, const QByteArray& command, const QByteArray& data)
{
    if (VeltPlugin* c = plugin(host, QStringLiteral("Connection")))
        QMetaObject::invokeMethod(c->object, "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data));
}

bool shoot(QWidget* page, const QString& file)
{
    if (!page)
        return false;
    page->resize(1280, 640);
    page->show();
    QCoreApplication::processEvents();
    const bool ok = page->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "failed", qPrintable(file));
    return ok;
}

QList<MobData*> records;

// Three vehicles in one group, as Linkgate fills the host.
void fillObjects(MainWindow& host)
{
    auto* group = new QStandardItem(QStringLiteral("Garage"));
    group->setData(0, Qt::UserRole + 1);
    const QStringList names{QStringLiteral("Truck 1"), QStringLiteral("Truck 2"), QStringLiteral("Bus 3")};
    for (int id = 1; id <= names.size(); ++id) {
        auto* r = new MobData;
        r->id = id;
        r->sensors << Sensor(255, 150, 45.0f) << Sensor(255, 49, 2.0f) << Sensor(255, 145, 1.0f);
        records << r;
        auto* item = new QStandardItem(names[id - 1]);
        item->setData(qulonglong(quintptr(r)), Qt::UserRole + 1);
        group->appendRow(item);
        host.GetObjectItems()->insert(uint(id), item);
    }
    host.GetObjectsModel()->appendRow(group);
    host.GetKernelNotifyer()->OnObjectsReceived();
}

// -- A1 --
// Gatelog: a shift's journal with a departure whose fuel fell since its arrival (marked).
void gatelogShot(MainWindow& host, const QString& out)
{
    VeltPlugin* p = plugin(host, QStringLiteral("GatelogPlugin"));
    if (!p)
        return;
    const qint32 t0 = qint32(QDateTime(QDate::currentDate(), QTime(8, 30)).toSecsSinceEpoch());
    deliver(host, "ClearArchive", streamBytes([&](QDataStream& s) {
        s << qint32(3);
        s << t0 << qint32(1) << qint8(0) << qint32(60) << qint32(12000) << true << true << true << QStringLiteral("Ivanov");
        s << t0 + 600 << qint32(2) << qint8(1) << qint32(38) << qint32(8400) << true << false << true << QStringLiteral("Petrov");
        s << t0 + 1800 << qint32(3) << qint8(0) << qint32(70) << qint32(5100) << false << true << true << QStringLiteral("Ivanov");
    }));
    // Truck 1 leaves with 45 after arriving with 60: the entry's fuel cell gets the mark.
    auto* field = host.findChild<QLineEdit*>(QStringLiteral("gatelogObject"));
    QCompleter* c = field ? field->completer() : nullptr;
    if (!c)
        return;
    field->setText(QStringLiteral("Truck 1"));
    c->setCompletionPrefix(QStringLiteral("Truck 1"));
    c->setCurrentRow(0);
    QMetaObject::invokeMethod(p->object, "ObjectSelectSlot", Q_ARG(QModelIndex, c->currentIndex()));
    host.findChild<QComboBox*>(QStringLiteral("gatelogDirection"))->setCurrentIndex(1);
    host.findChild<QComboBox*>(QStringLiteral("gatelogResponsible"))->setEditText(QStringLiteral("Ivanov"));
    host.findChild<QPushButton*>(QStringLiteral("gatelogAdd"))->click();
    deliver(host, "InsertNewRow", streamBytes([&](QDataStream& s) {
        s << qint32(4) << t0 << qint32(60) << qint32(12000) << true << true << true;
    }));
    shoot(p->plugin->CentralTab(), out + QStringLiteral("/gatelog.png"));
}

// -- A2 --
// Talkline: Anna and Boris in the room, their lines, Boris leaving and coming back.
void talklineShot(MainWindow& host, const QString& out)
{
    VeltPlugin* p = plugin(host, QStringLiteral("Talkline"));
    if (!p)
        return;
    auto bus = [&](const std::function<void(QDataStream&)>& fill) {
        QByteArray channel("Talkhub_Chat"), data = streamBytes(fill);
        p->plugin->MessageFromServer(channel, data);
    };
    bus([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Anna"); });
    bus([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna", "Boris"}; });
    bus([](QDataStream& s) { s << QByteArray("Message") << QByteArray("Anna") << QByteArray("Truck 1 is back, fuel 60"); });
    bus([](QDataStream& s) { s << QByteArray("Message") << QByteArray("Boris") << QByteArray("Thanks, <b>noted</b>"); });
    bus([](QDataStream& s) { s << QByteArray("UserExits") << QByteArray("Boris"); });
    bus([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna", "Boris"}; });
    shoot(p->plugin->CentralTab(), out + QStringLiteral("/talkline.png"));
}

// -- A3 --
// Clipvault: Truck 1 with two local recordings and one on the file server, Bus 3 with one on the
// server, under the Garage group.
void clipvaultShot(MainWindow& host, const QString& out)
{
    VeltPlugin* p = plugin(host, QStringLiteral("ClipvaultPlugin"));
    if (!p)
        return;
    // The repository the plug-in takes by default: "FileStoreData" beside the program's folder.
    const QString store = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath()
        + QStringLiteral("/FileStoreData");
    QDir().mkpath(store + QStringLiteral("/1"));
    QFile index(store + QStringLiteral("/repositinfo.txt"));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (!index.open(QIODevice::WriteOnly))
        return;
    index.write((day + QStringLiteral("081500 61 1/cam1_") + day + QStringLiteral("_081500.avi\n") + day
                 + QStringLiteral("093000 4 1/cam2_") + day + QStringLiteral("_093000.avi\n")).toUtf8());
    index.close();
    QStandardItem* garage = host.GetObjectsModel()->item(0);
    for (int r = 0; garage && r < garage->rowCount(); ++r)
        garage->child(r)->setData(r + 1, Qt::UserRole + 10);
    DialogObjsFromTo* dialog = nullptr;
    QMetaObject::invokeMethod(p->object, "selectionDialog", Q_RETURN_ARG(DialogObjsFromTo*, dialog));
    if (!dialog)
        return;
    QList<int> ids{1, 3};
    dialog->treeObjs->setModelAndCheckedO(host.GetObjectsModel(), &ids);
    dialog->accept();
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    deliver(host, "Get_file_list", streamBytes([&](QDataStream& s) {
        s << QHash<qint32, qint32>{{1, 1}, {2, 3}};
        s << QHash<qint32, QByteArray>{{1, "cam1_noon.avi"}, {2, "door_noon.avi"}};
        s << QHash<qint32, QByteArray>{{1, "1/cam1_noon.avi"}, {2, "3/door_noon.avi"}};
        s << QHash<qint32, QDateTime>{{1, noon}, {2, noon.addSecs(600)}};
    }));
    QWidget* tab = p->plugin->PluginsTab();
    if (auto* view = tab->findChild<QTreeView*>(QStringLiteral("clipvaultTree")))
        view->expandAll();
    // The host lays the tab out in a narrow side panel: shot as a window of its own.
    tab->setParent(nullptr);
    shoot(tab, out + QStringLiteral("/clipvault.png"));
}

// Keyroster: three touch keys as the touch-key server lists them (the rows put straight into its
// model: the picture needs no server).
void keyrosterShot(MainWindow& host, const QString& out)
{
    VeltPlugin* p = plugin(host, QStringLiteral("Keyroster"));
    if (!p)
        return;
    QStandardItemModel* m = nullptr;
    QMetaObject::invokeMethod(p->object, "KeyModel", Q_RETURN_ARG(QStandardItemModel*, m));
    if (!m)
        return;
    const QList<QVariantList> rows{{1001, QStringLiteral("Key 1"), QStringLiteral("Ivanov"), QDate(2026, 1, 12)},
                                   {1002, QStringLiteral("Key 2"), QStringLiteral("Petrov"), QDate(2026, 2, 3)},
                                   {1017, QStringLiteral("Spare"), QString(), QDate(2026, 3, 30)}};
    m->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            m->setData(m->index(r, c), rows.at(r).at(c));
    shoot(p->plugin->CentralTab(), out + QStringLiteral("/keyroster.png"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    MainWindow host(QCoreApplication::applicationDirPath());
    host.start();
    fillObjects(host);
    // -- A1 run --
    gatelogShot(host, out);
    // -- A2 run --
    talklineShot(host, out);
    // -- A3 run --
    clipvaultShot(host, out);
    // -- Keyroster --
    keyrosterShot(host, out);
    host.close();
    qDeleteAll(records);
    return 0;
}
