#pragma once

// Monitoring on its own, over a kernel of the test's: the objects model, the object index, a map
// that records every call and holds a real dynamic model, a connection that records commands, and
// a find service with a canned scale.

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <memory>

#include "common/clientprompter.h"
#include "plugins/Monitoring/monitoring.h"
#include "shell/testing/emptyfind.h"

namespace rig {

inline QVariant ptr(const void* p)
{
    return QVariant::fromValue<qulonglong>(quintptr(p));
}

inline QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

class Prompter : public ClientPrompter
{
public:
    QStringList asked;
    bool answer = true;
    int threeWay = 0x00004000; // QMessageBox::Yes
    QColor colour;
    QString file;
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        asked << title + "|" + text;
        return answer;
    }
    void information(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void critical(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    int questionYesNoCancel(QWidget*, const QString& title, const QString& text) override
    {
        asked << title + "|" + text;
        return threeWay;
    }
    QColor getColor(const QColor& initial, QWidget*, const QString&) override
    {
        asked << "colour|" + initial.name(QColor::HexArgb);
        return colour;
    }
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
};

class Map : public QObject, public MapInterface
{
public:
    QStringList calls;
    int active = 0;
    QMap<int, QRect> geometry; // by window
    MapQt::DinamicMapModel model;
    Notifyer notifyer;

    int Initialise(QWidget*, int) override { return 5; }
    Notifyer* GetMapNotifyer(int view) override { return view == 0 ? &notifyer : nullptr; }
    void SetScale(int scale, int view, int w) override { calls << QStringLiteral("scale %1 %2 %3").arg(scale).arg(view).arg(w); }
    void SetMapCoordinate(int x, int y, int view, int w) override
    {
        calls << QStringLiteral("centre %1 %2 %3 %4").arg(x).arg(y).arg(view).arg(w);
    }
    void RepaintMap(int view) override { calls << QStringLiteral("repaint %1").arg(view); }
    void FastRepaintMap(int) override {}
    void SetMapDirectory(QString, int) override {}
    MapQt::DinamicMapModel* GetMapModel(int view) override { return view == 0 ? &model : nullptr; }
    int GetActiveMap(int view) override { return view == 0 ? active : -1; }
    QWidget* CentralTab(int) override { return nullptr; }
    void SetVisible(int, bool) override {}
    QRect GetGeometryWnd(int, int w) override { return geometry.value(w, QRect()); }
    int ConvertToGeo(int&, int&, int, int) override { return 1; }
    void CheckMap(QPoint, QList<qint64>*, int, int) override {}
    void ReloadMap(int) override {}
    void GetMapPhoto(QPixmap*, int, int) override {}
    void GetMapPhoto2(QImage*, MapQt::DinamicMapModel*, PhotoMode) override {}
    int GetMapCoordinate(int&, int&, int, int) override { return 1; }
    int GetMapScale(int&, int, int) override { return 1; }
    int ConvertToScreen(int&, int&, int, int) override { return 1; }
    int Set2D(bool, int, int) override { return 1; }
    int SetPresent(bool, int, int) override { return 1; }
    int SetShowMap(bool, int, int) override { return 1; }
    int GetShowMap(bool&, int, int) override { return 1; }
    int SetMapManage(bool, int, int) override { return 1; }
    int SetPresentScale(int, int, int) override { return 1; }
    int GetPresentScale(int&, int, int) override { return 1; }
    int SetPresentCoordinate(int, int, int, int) override { return 1; }
    int GetPresentCoordinate(int&, int&, int, int) override { return 1; }
    int RedrawMap(int, int) override { return 1; }
    bool SetBackgroundMode(bool) override { return true; }
};

class Connection : public ConnectionInterface
{
public:
    struct Sent
    {
        QByteArray receiver, command, data;
    };
    QList<Sent> sent;
    QMap<int, KalmoObject*> objects;
    MapQt::MapLayer* layer = nullptr;
    // A link down drops the commands given, as the real connection does.
    bool linkUp = true;
    ~Connection() override { qDeleteAll(objects); }
    void SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data, PluginInterface*) override
    {
        if (linkUp)
            sent.append({receiver, command, data});
    }
    bool IsLinkUp() override { return linkUp; }
    QStringList GetConnectionString() override { return {}; }
    QMap<int, KalmoObject*>* GetObjectsInfo() override { return &objects; }
    QString GetLogin() override { return QStringLiteral("tester"); }
    MapQt::MapLayer* GetLayerObj() override { return layer; }
    QList<Sent> of(const QByteArray& command) const
    {
        QList<Sent> out;
        for (const Sent& s : sent)
            if (s.command == command)
                out << s;
        return out;
    }
};

class Find : public EmptyFind
{
public:
    int scale = 1;
    QList<QList<QPoint>> asked;
    int ComputeScale(QList<QPoint> points) override
    {
        asked << points;
        return scale;
    }
};

class Kernel : public KernelInterface
{
public:
    Map* map = nullptr; // null: no map plug-in
    Connection connection;
    Find* find = nullptr;
    QStandardItemModel model;
    QMultiHash<uint, QStandardItem*> items;
    KernelNotifyer notifyer;
    QMap<QString, QByteArray> profile;
    QMap<int, QHash<short, SensorInfo>> sensors;
    QMap<QString, QString> versions;
    QList<VeltPlugin*> plugins;

    MapInterface* GetMapInterface() override { return map; }
    ConnectionInterface* GetConnectionInterface() override { return &connection; }
    QList<VeltPlugin*>* GetPlugins() override { return &plugins; }
    QStandardItemModel* GetObjectsModel() override { return &model; }
    double GetDistance(int, int, int, int) override { return 0; }
    QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() override { return &sensors; }
    DialogObjsFromTo* GetDialogObjsFromTo() override { return nullptr; }
    KernelNotifyer* GetKernelNotifyer() override { return &notifyer; }
    QString GetMapDirectory() override { return QString(); }
    FindInterface* GetFindInterface() override { return find; }
    PlayerInterface* GetPlayerInterface() override { return nullptr; }
    UserInfo* GetUserInfo() override { return nullptr; }
    QSqlQueryModel* GetQueryModel() override { return nullptr; }
    QMap<QString, QString>* GetPluginsVersions() override { return &versions; }
    QString GetKernelVersion() override { return QString(); }
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return &items; }
    void QuitClient() override {}
};

// Monitoring over the kernel; objects are added as the connection plug-in adds them (a row per
// group the object is in, one record and one marker shared by its rows).
struct Rig
{
    QTemporaryDir dir;
    Kernel kernel;
    Map mapPlugin;
    Find findPlugin;
    std::unique_ptr<Monitoring> mon;
    QList<MobData*> records;
    QList<MapQt::MapCar*> markers;
    QMap<int, MobData*> recordOf;
    QMap<int, MapQt::MapCar*> markerOf;

    explicit Rig(bool withMap = true)
    {
        if (withMap) {
            kernel.map = &mapPlugin;
            kernel.find = &findPlugin;
            mapPlugin.model.ensureRegion(MapQt::RegionVehicles, 1);
            kernel.connection.layer = mapPlugin.model.region(MapQt::RegionVehicles)->layers.first();
        }
        mon = std::make_unique<Monitoring>(dir.path());
        mon->SetKernelInterface(&kernel);
        mon->SetMapModel(withMap ? &mapPlugin.model : nullptr, 0);
    }
    ~Rig()
    {
        mon.reset();
        qDeleteAll(records);
    }

    QStandardItem* group(const QString& name, QStandardItem* parent = nullptr)
    {
        QList<QStandardItem*> row{new QStandardItem(name)};
        for (int c = 1; c < 5; ++c)
            row << new QStandardItem;
        if (parent)
            parent->appendRow(row);
        else
            kernel.model.appendRow(row);
        kernel.model.setColumnCount(5);
        return row.first();
    }

    // An object row under group (top level when null); the first row of an id makes its record
    // and marker.
    QStandardItem* object(int id, QStandardItem* groupRow, bool withMarker = true)
    {
        if (!recordOf.contains(id)) {
            auto* r = new MobData;
            r->id = id;
            r->time_unix = int(QDateTime::currentSecsSinceEpoch());
            records << r;
            recordOf.insert(id, r);
            MapQt::MapCar* car = nullptr;
            if (withMarker && kernel.connection.layer) {
                car = new MapQt::MapCar;
                car->text = QStringLiteral("Car%1").arg(id);
                auto* o = new MapQt::MapObject;
                o->primitives << car;
                kernel.connection.layer->objects << o;
            }
            markerOf.insert(id, car);
            auto* k = new KalmoObject;
            k->id = id;
            k->name = QStringLiteral("Car%1").arg(id);
            kernel.connection.objects.insert(id, k);
        }
        QPixmap icon(32, 32);
        icon.fill(Qt::blue);
        QList<QStandardItem*> row{new QStandardItem(QIcon(icon), QStringLiteral("Car%1").arg(id))};
        row.first()->setData(QStringLiteral("Car%1").arg(id), Qt::UserRole);
        row.first()->setData(ptr(recordOf.value(id)), Qt::UserRole + 1);
        row.first()->setData(ptr(markerOf.value(id)), Qt::UserRole + 2);
        for (int c = 1; c < 5; ++c)
            row << new QStandardItem;
        if (groupRow)
            groupRow->appendRow(row);
        else
            kernel.model.appendRow(row);
        kernel.model.setColumnCount(5);
        kernel.items.insert(uint(id), row.first());
        return row.first();
    }

    // A new record of an object, installed and signalled as the connection plug-in does; shown
    // at once unless the test lets the records of a tick gather (show false).
    void record(int id, const MobData& r, bool show = true)
    {
        auto* copy = new MobData(r);
        copy->id = id;
        records << copy;
        recordOf[id] = copy;
        MapQt::MapCar* car = markerOf.value(id);
        if (car) {
            car->x = r.sens_1;
            car->y = r.sens_2;
        }
        for (QStandardItem* item : kernel.items.values(uint(id))) {
            item->setData(ptr(copy), Qt::UserRole + 1);
            kernel.notifyer.OnSetNavigationData(item->index());
        }
        // The row shows it at the tick.
        if (show)
            mon->showPending();
    }

    void select(QStandardItem* item)
    {
        QTreeView* tree = mon->tree();
        QModelIndex view = tree->model()->index(0, 0);
        // Map through both proxies as the plug-in does.
        const auto* outer = qobject_cast<const QSortFilterProxyModel*>(tree->model());
        const auto* inner = qobject_cast<const QSortFilterProxyModel*>(outer->sourceModel());
        view = outer->mapFromSource(inner->mapFromSource(item->index()));
        tree->setCurrentIndex(view);
    }

    void answer(const QByteArray& command, const QByteArray& data)
    {
        QByteArray c = command, d = data;
        mon->AnswerFromServer(c, d);
    }
};

} // namespace rig
