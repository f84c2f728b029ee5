#pragma once

// The client side's chief header: the notifier relays that carry events between the client host
// and its plug-ins, the plug-in interfaces, and the host's KernelInterface.
//
// A client plug-in is a QObject that derives from its interfaces after QObject, declares them with
// Q_INTERFACES and exports itself with Q_PLUGIN_METADATA(IID PluginInterface_iid). The interfaces
// carry inline default bodies, so a plug-in overrides only what it uses. Plug-ins are built with
// hidden inline symbols (add_tessil_plugin), so each answers its own GetPluginVersion().

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QMultiHash>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include "common/commonclass.h"
#include "common/dinamicmapmodel.h"
#include "common/records.h"
#include "common/sessionend.h"

class QAction;
class QCloseEvent;
class QImage;
class QMouseEvent;
class QSqlQueryModel;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QWidget;

class DialogObjsFromTo;
class KernelInterface;

// The build revision of a plug-in's own source tree ("<count>:<12 hex digits>"), fixed when the
// plug-in is built.
#ifndef TESSIL_PLUGIN_REVISION
#define TESSIL_PLUGIN_REVISION "0:000000000000"
#endif

namespace Kalmo {
// The kind of a live event handed to ActionFromServer.
enum ActionMessages {
    Alarm = 1,
    Information = 2,
};
} // namespace Kalmo

// What GetMapPhoto2 draws (flags): the map, the background left unfilled, the dynamic model.
enum PhotoModeFlag {
    PhotoMap = 1,
    PhotoTransparent = 2,
    PhotoDynamic = 4,
};
typedef int PhotoMode;

// ---------------------------------------------------------------------------------------------
// Notifier relays. Each slot re-emits the signal of the same name with "Signal" appended; the
// names (with their spellings) and argument types are what the plug-ins connect by.

// Map events of one map window; the map plug-in makes one per window.
class Notifyer : public QObject
{
    Q_OBJECT
public:
    explicit Notifyer(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void OnMapMovedSignal();
    void OnMapMouseMoveSignal(int x, int y, QMouseEvent* e);
    void OnMapMouseUpSignal(int x, int y, QMouseEvent* e);
    void OnMapMouseDownSignal(int x, int y, QMouseEvent* e);
    void OnMapScaleChangedSignal(int scale);
    void OnObjectsClickedSignal(QList<qint64>* lst);
    void OnObjectsHintedSignal(QList<qint64>* lst);
    void OnDynamicObjectsHintedSignal(QList<MapPrimitiveRib>* lst);
    void OnDynamicObjectsClickedSignal(QList<MapPrimitiveRib>* lst);
    void OnOffCenterDinObjectSignal(MapPrimitiveRib* pMPRib);
    void OnMapPrimitivesClickedSignal(QList<MapPrimitiveRib>* lst, int x, int y, QMouseEvent* e);
    void OnMapPrimitivesClickedPtrSignal(QList<MapQt::MapPrimitive*>* lst, int x, int y, QMouseEvent* e);
    void OnMapPrimitivesHintedSignal(QList<MapPrimitiveRib>* lst, int x, int y);
    void OnChangeCountMapsSignal(int index1, int index2);
    void OnKeyPressEscSignal();
    void OnMapKeyPressSignal(int key);

public slots:
    void OnMapMoved() { emit OnMapMovedSignal(); }
    void OnMapMouseMove(int x, int y, QMouseEvent* e) { emit OnMapMouseMoveSignal(x, y, e); }
    void OnMapMouseUp(int x, int y, QMouseEvent* e) { emit OnMapMouseUpSignal(x, y, e); }
    void OnMapMouseDown(int x, int y, QMouseEvent* e) { emit OnMapMouseDownSignal(x, y, e); }
    void OnMapScaleChanged(int scale) { emit OnMapScaleChangedSignal(scale); }
    void OnObjectsClicked(QList<qint64>* lst) { emit OnObjectsClickedSignal(lst); }
    void OnObjectsHinted(QList<qint64>* lst) { emit OnObjectsHintedSignal(lst); }
    void OnDynamicObjectsHinted(QList<MapPrimitiveRib>* lst) { emit OnDynamicObjectsHintedSignal(lst); }
    void OnDynamicObjectsClicked(QList<MapPrimitiveRib>* lst) { emit OnDynamicObjectsClickedSignal(lst); }
    void OnOffCenterDinObject(MapPrimitiveRib* pMPRib) { emit OnOffCenterDinObjectSignal(pMPRib); }
    void OnMapPrimitivesClicked(QList<MapPrimitiveRib>* lst, int x, int y, QMouseEvent* e)
    {
        emit OnMapPrimitivesClickedSignal(lst, x, y, e);
    }
    void OnMapPrimitivesClickedPtr(QList<MapQt::MapPrimitive*>* lst, int x, int y, QMouseEvent* e)
    {
        emit OnMapPrimitivesClickedPtrSignal(lst, x, y, e);
    }
    void OnMapPrimitivesHinted(QList<MapPrimitiveRib>* lst, int x, int y)
    {
        emit OnMapPrimitivesHintedSignal(lst, x, y);
    }
    void OnChangeCountMaps(int index1, int index2) { emit OnChangeCountMapsSignal(index1, index2); }
    void OnKeyPressEsc() { emit OnKeyPressEscSignal(); }
    void OnMapKeyPress(int key) { emit OnMapKeyPressSignal(key); }
};

// Events of the client's link to the server side; one object, owned by the host.
class KernelNotifyer : public QObject
{
    Q_OBJECT
public:
    explicit KernelNotifyer(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void OnConnectToServerSignal(QByteArray& connection);
    void OnChangeActiveMapModelSignal(int index);
    void OnAnswerFromServerSignal(QByteArray& command, QByteArray& data);
    void OnSetNavigationDataSignal(const QModelIndex& itemIndex);
    void OnSelectIdObjectSignal(quint32 id);
    void OnObjectsReceivedSignal();
    void OnConnectionStateChangedSignal(bool connect, QString host);
    void OnProfileRecievedSignal();
    void OnWindowSetTitleSignal(QString title);
    void OnSetInformationAboutCurrentUserSignal(CurrentUser& CUser);
    void Signal_GetModelActiveZVK(QStandardItemModel* modelActiveZVK);
    void OnSettingsChangedSignal();
    void OnDataToReportSignal(uint timeFrom, uint timeTo, QList<int> ObjsList, uint timeCur);
    void OnTimeSelectedByReportSignal(uint time);

public slots:
    void OnChangeActiveMapModel(int index) { emit OnChangeActiveMapModelSignal(index); }
    void OnAnswerFromServer(QByteArray& command, QByteArray& data) { emit OnAnswerFromServerSignal(command, data); }
    void OnConnectToServer(QByteArray& connection) { emit OnConnectToServerSignal(connection); }
    void OnSetNavigationData(QModelIndex itemIndex) { emit OnSetNavigationDataSignal(itemIndex); }
    void OnSelectIdObject(quint32 id) { emit OnSelectIdObjectSignal(id); }
    void OnObjectsReceived() { emit OnObjectsReceivedSignal(); }
    void OnConnectionStateChanged(bool connected, QString host) { emit OnConnectionStateChangedSignal(connected, host); }
    void OnProfileRecieved() { emit OnProfileRecievedSignal(); }
    void OnWindowSetTitle(QString title) { emit OnWindowSetTitleSignal(title); }
    void OnSetInformationAboutCurrentUser(CurrentUser& CUser) { emit OnSetInformationAboutCurrentUserSignal(CUser); }
    void GetModelActiveZVK(QStandardItemModel* modelActiveZVK) { emit Signal_GetModelActiveZVK(modelActiveZVK); }
    void OnSettingsChanged() { emit OnSettingsChangedSignal(); }
    void OnDataToReport(uint timeFrom, uint timeTo, QList<int> ObjsList, uint timeCur)
    {
        emit OnDataToReportSignal(timeFrom, timeTo, ObjsList, timeCur);
    }
    void OnTimeSelectedByReport(uint time) { emit OnTimeSelectedByReportSignal(time); }
};

// The archive track player's "objects selected" event.
class PlayerNotifyer : public QObject
{
    Q_OBJECT
public:
    explicit PlayerNotifyer(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void OnSelectObjectsSignal();

public slots:
    void OnSelectObjects() { emit OnSelectObjectsSignal(); }
};

// Mail and data events of a data pump.
class DataPumpNotifyer : public QObject
{
    Q_OBJECT
public:
    explicit DataPumpNotifyer(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void OnMailSignal();
    void OnDataRecievedSignal(MobData& mobData);
    void OnMailSendedSignal();

public slots:
    void OnMail() { emit OnMailSignal(); }
    void OnDataRecieved(MobData& mobData) { emit OnDataRecievedSignal(mobData); }
    void OnMailSended() { emit OnMailSendedSignal(); }
};

// ---------------------------------------------------------------------------------------------
// Plug-in interfaces.

// Every client plug-in. The calling order a plug-in may rely on: SetKernelInterface first, then
// SetMapModel once per map window, placement of its widgets and actions, ChangeActiveMapModel;
// AnswerFromServer, ActionFromServer and MessageFromServer at any time while connected; closeEvent
// once, while the map windows still exist.
class PluginInterface
{
public:
    virtual ~PluginInterface() {}

    virtual QString Name() = 0;
    virtual QString Hint() = 0;
    virtual QIcon Icon() { return QIcon(); }
    virtual QWidget* CentralTab() { return nullptr; }
    virtual QWidget* PluginsTab() { return nullptr; }
    virtual QWidget* JournalTab(QTabWidget* journal)
    {
        Q_UNUSED(journal);
        return nullptr;
    }
    // Owned by the plug-in.
    virtual QList<QAction*>* ListActions() { return nullptr; }
    virtual void SetKernelInterface(KernelInterface* kernel) { Q_UNUSED(kernel); }
    virtual QToolBar* CentralBar() { return nullptr; }
    virtual void SetMapModel(MapQt::DinamicMapModel* model, int window)
    {
        Q_UNUSED(model);
        Q_UNUSED(window);
    }
    virtual void AnswerFromServer(QByteArray& command, QByteArray& data)
    {
        Q_UNUSED(command);
        Q_UNUSED(data);
    }
    virtual void ChangeActiveMapModel(int window) { Q_UNUSED(window); }
    // text: UTF-8 "<object name>^<message ending in {code}>".
    virtual void ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record)
    {
        Q_UNUSED(kind);
        Q_UNUSED(text);
        Q_UNUSED(record);
    }
    virtual void ActionFromServerE(Kalmo::ActionMessages kind, QByteArray& text, ZData* record)
    {
        Q_UNUSED(kind);
        Q_UNUSED(text);
        Q_UNUSED(record);
    }
    virtual QWidget* PluginsTab(QTabWidget* panel)
    {
        Q_UNUSED(panel);
        return nullptr;
    }
    virtual QWidget* PluginsTab(QTabWidget* panel, QTabWidget* second)
    {
        Q_UNUSED(panel);
        Q_UNUSED(second);
        return nullptr;
    }
    virtual QWidget* CentralTab(QTabWidget* central)
    {
        Q_UNUSED(central);
        return nullptr;
    }
    // No QStringLiteral here: its static data would be one process-wide object shared by every
    // plug-in, and all would answer the first one's revision.
    virtual QString GetPluginVersion() { return QString::fromLatin1("5.4." TESSIL_PLUGIN_REVISION); }
    virtual void closeEvent(QCloseEvent* event) { Q_UNUSED(event); }
    // A new page on every call; the host takes it over.
    virtual QWidget* GetOptionWidget() { return nullptr; }
    // The host's word that the session a plug-in served is over. Either way everything the plug-in
    // shows or keeps of objects and of the server's answers (names, tracks, markers, readings,
    // logs, a file ready to save) goes, and answers awaited never come. LinkEnded: the link went
    // and the same user may come back: his own unsaved edits (and their undo) stay, so that he
    // saves them then. UserChanged: another user logged in at this client (a shared desk), who
    // may not observe those objects: the last user's edits go too, never to be saved or undone by
    // the next one. Pure, so that no plug-in keeps the last user's objects by default.
    using SessionEnd = Session::SessionEnd;
    virtual void SessionEnded(SessionEnd why) = 0;
    virtual void MessageFromServer(QByteArray& channel, QByteArray& data)
    {
        Q_UNUSED(channel);
        Q_UNUSED(data);
    }
    virtual QList<QByteArray>* GetListenInterfaces() { return nullptr; }
    // Asked when the operator quits, before any plug-in is closed: false keeps the program open (a
    // plug-in with unsaved changes asks whether to save them, drop them or stay).
    virtual bool mayQuit() { return true; }
};

// The map plug-in: map windows (by window index, in Initialise order, never reused) of one to nine
// map views (by map index). An index out of range selects nothing.
class MapInterface
{
public:
    virtual ~MapInterface() {}

    virtual int Initialise(QWidget* parent, int modelSource) = 0;
    virtual Notifyer* GetMapNotifyer(int window) = 0;
    virtual void SetScale(int scale, int window, int map) = 0;
    virtual void SetMapCoordinate(int x, int y, int window, int map) = 0;
    virtual void RepaintMap(int window) = 0;
    virtual void FastRepaintMap(int window) = 0;
    virtual void SetMapDirectory(QString directory, int window) = 0;
    virtual MapQt::DinamicMapModel* GetMapModel(int window) = 0;
    virtual int GetActiveMap(int window) = 0;
    virtual QWidget* CentralTab(int window) = 0;
    virtual void SetVisible(int window, bool visible) = 0;
    virtual QRect GetGeometryWnd(int window, int map) = 0;
    virtual int ConvertToGeo(int& x, int& y, int window, int map) = 0;
    virtual void CheckMap(QPoint position, QList<qint64>* found, int window, int map) = 0;
    virtual void ReloadMap(int window) = 0;
    virtual void GetMapPhoto(QPixmap* picture, int window, int map) = 0;
    virtual void GetMapPhoto2(QImage* picture, MapQt::DinamicMapModel* model, PhotoMode mode) = 0;
    virtual int GetMapCoordinate(int& x, int& y, int window, int map) = 0;
    virtual int GetMapScale(int& scale, int window, int map) = 0;
    virtual int ConvertToScreen(int& x, int& y, int window, int map) = 0;
    virtual int Set2D(bool on, int window, int map) = 0;
    virtual int SetPresent(bool on, int window, int map) = 0;
    virtual int SetShowMap(bool on, int window, int map) = 0;
    virtual int GetShowMap(bool& on, int window, int map) = 0;
    virtual int SetMapManage(bool on, int window, int map) = 0;
    virtual int SetPresentScale(int scale, int window, int map) = 0;
    virtual int GetPresentScale(int& scale, int window, int map) = 0;
    virtual int SetPresentCoordinate(int x, int y, int window, int map) = 0;
    virtual int GetPresentCoordinate(int& x, int& y, int window, int map) = 0;
    virtual int RedrawMap(int window, int map) = 0;
    virtual bool SetBackgroundMode(bool on) = 0;
};

// The connection plug-in's record of one tracked object.
struct KalmoObject
{
    qint32 id = 0;
    QString name;
    QIcon icon;
    QColor penColor;
    QColor brushColor;
    MobData* live = nullptr;
};

// The client connection plug-in: commands to named servers; the answer goes to the requester's
// AnswerFromServer.
class ConnectionInterface
{
public:
    virtual ~ConnectionInterface() {}

    virtual void SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data,
                            PluginInterface* requester) = 0;
    virtual QStringList GetConnectionString() = 0;
    virtual QMap<int, KalmoObject*>* GetObjectsInfo() = 0;
    virtual QString GetLogin() = 0;
    virtual MapQt::MapLayer* GetLayerObj() = 0;
    virtual QString Get_Login_Info() { return QLatin1String(""); }
    virtual int Get_Current_Korvan_Info() { return 0; }
    // Seconds until the link is tried again while it is down; -1 when no try is planned (the
    // operator declined the login or the host).
    virtual int NextTrySeconds() { return -1; }
    // Whether a command given now leaves for the server; while the link is down it is dropped,
    // so a save is not given at all and the operator is told instead.
    virtual bool IsLinkUp() { return true; }
};

// The monitoring plug-in (a marker interface).
class MonitoringInterface
{
public:
    virtual ~MonitoringInterface() {}
};

// The archive track player.
class PlayerInterface
{
public:
    virtual ~PlayerInterface() {}

    virtual PlayerNotifyer* GetPlayerNotifyer() = 0;
    virtual int currentUnixTime() = 0;
    // Moves every view to t; `sender` names the view that already shows it (null: none).
    virtual void setPos(uint t, QObject* sender) = 0;
};

// Map-store search services of the find plug-in. Lists returned by pointer are new and belong to
// the caller.
class FindInterface
{
public:
    virtual ~FindInterface() {}

    virtual QStringList GetWhereAbouts(int x, int y, int metres, int maxNames) = 0;
    virtual QString GetWhereAbouts(int x, int y, int metres) = 0;
    virtual int get_polygons_by_graph_id(qint64 graphId, QList<int>* coords, QList<int>* counts) = 0;
    virtual int ComputeScale(QList<QPoint> points) = 0;
    virtual int getAddressPoint(char* settlement, int settlementLen, char* street, int streetLen, char* house,
                                int houseLen, int* x, int* y, bool flag) = 0;
    virtual int getAddressPoint(char* region, char* settlement, int settlementLen, char* street, int streetLen,
                                char* house, int houseLen, int* x, int* y, bool flag1, bool flag2) = 0;
    virtual QList<qint64>* get_all_objects_hit_by_point(int x, int y, QList<int>* layers, int scaleLevel) = 0;
    virtual bool get_Objs_Info_From_Polygon(int* points, int count, int templ, QStringList* lines) = 0;
    virtual bool get_Objs_Info_From_Polygon2(int* points, int count, int templ, QStringList* lines) = 0;
    virtual QList<qint64>* get_objects_by_coords(int x, int y, int halfSide, QList<int>* layers) = 0;
    virtual QMap<long long, QList<int>> get_objs_coords_by_coords(int x, int y, int halfSide,
                                                                   QList<int>* layers) = 0;
};

#define PluginInterface_iid "com.dorvex.Kalmo5.PluginInterface/1.0"
#define MapInterface_iid "com.dorvex.Kalmo5.MapInterface/1.0"
#define ConnectionInterface_iid "com.dorvex.Kalmo5.ConnectionInterface/1.0"
#define MonitoringInterface_iid "com.dorvex.Kalmo5.MonitoringInterface/1.0"
#define PlayerInterface_iid "com.dorvex.Kalmo5.PlayerInterface/1.0"
#define FindInterface_iid "com.dorvex.Kalmo5.FindInterface/1.0"

Q_DECLARE_INTERFACE(PluginInterface, PluginInterface_iid)
Q_DECLARE_INTERFACE(MapInterface, MapInterface_iid)
Q_DECLARE_INTERFACE(ConnectionInterface, ConnectionInterface_iid)
Q_DECLARE_INTERFACE(MonitoringInterface, MonitoringInterface_iid)
Q_DECLARE_INTERFACE(PlayerInterface, PlayerInterface_iid)
Q_DECLARE_INTERFACE(FindInterface, FindInterface_iid)

// ---------------------------------------------------------------------------------------------
// The host side.

// One loaded plug-in of the host.
struct VeltPlugin
{
    PluginInterface* plugin = nullptr;
    QObject* object = nullptr; // the plug-in's QObject (the same object as plugin)
    QString fileName;          // the library's file name
};

// The host's record of the logged-in user, where the host keeps one.
class UserInfo
{
public:
    virtual ~UserInfo() {}
    virtual QString Login() = 0;
    virtual bool RunLogin() = 0; // once per encrypted link, in place of the plug-in's own dialog
    virtual QString LoginInfo() = 0;
    virtual int CurrentKorvanInfo() = 0;
};

// What the client host hands every plug-in. Every object it hands out belongs to the host and
// outlives every plug-in; each getter answers the same pointer at every call. The order of the
// operations is the interface's fixed layout; the reserved entries keep the free places.
class KernelInterface
{
public:
    virtual ~KernelInterface() {}

    virtual MapInterface* GetMapInterface() = 0;                                  // 1
    virtual void reserved2() {}                                                    // 2
    virtual void reserved3() {}                                                    // 3
    virtual ConnectionInterface* GetConnectionInterface() = 0;                    // 4
    virtual QList<VeltPlugin*>* GetPlugins() = 0;                                 // 5
    virtual QStandardItemModel* GetObjectsModel() = 0;                            // 6
    virtual double GetDistance(int x1, int y1, int x2, int y2) = 0;               // 7, km
    virtual QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() = 0;         // 8
    virtual DialogObjsFromTo* GetDialogObjsFromTo() = 0;                          // 9
    virtual void reserved10() {}                                                   // 10
    virtual KernelNotifyer* GetKernelNotifyer() = 0;                              // 11
    virtual QString GetMapDirectory() = 0;                                         // 12
    virtual FindInterface* GetFindInterface() = 0;                                // 13
    virtual PlayerInterface* GetPlayerInterface() = 0;                            // 14
    virtual UserInfo* GetUserInfo() = 0;                                           // 15
    virtual QSqlQueryModel* GetQueryModel() = 0;                                  // 16
    virtual void reserved17() {}                                                   // 17
    virtual QMap<QString, QString>* GetPluginsVersions() = 0;                     // 18
    virtual QString GetKernelVersion() = 0;                                        // 19
    virtual QMap<QString, QByteArray>* GetProfile() = 0;                          // 20
    virtual QMultiHash<uint, QStandardItem*>* GetObjectItems() = 0;               // 21
    virtual void QuitClient() = 0;                                                 // 22

    // Other names of the same operations.
    QStandardItemModel* GetModelVehicle() { return GetObjectsModel(); }
    QMap<int, QHash<short, SensorInfo>>* GetSensorsInfo() { return GetSensorsCatalog(); }
    QMultiHash<uint, QStandardItem*>* GetObjectsMap() { return GetObjectItems(); }
};
