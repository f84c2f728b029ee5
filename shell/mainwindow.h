#pragma once

// The client host ("MainWindow"): loads the client plug-ins from the "/plugins/" folder of its
// application directory, hands each one its KernelInterface, makes the map windows, places the
// plug-ins' widgets and actions, and closes them in order.
//
// Start order: every plug-in is created (the map plug-in first, the connection plug-in last); the
// list holds the map plug-in, the connection plug-in, then the rest by file name; SetKernelInterface
// on each in list order; the map windows are made (later windows share the first one's model); per
// window SetMapModel on every plug-in and the widget placement; ListActions, JournalTab and
// CentralBar once per plug-in; ChangeActiveMapModel(0).

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/interfaces.h"

class LinkStatus;
class QCloseEvent;
class QMenu;
class QSqlQueryModel;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QTranslator;

// What the host hands Report when no player plug-in is loaded: a player that plays nothing.
class StandInPlayer : public QObject, public PlayerInterface
{
    Q_OBJECT
    Q_INTERFACES(PlayerInterface)
public:
    explicit StandInPlayer(QObject* parent = nullptr) : QObject(parent), notifyer(this) {}
    PlayerNotifyer* GetPlayerNotifyer() override { return &notifyer; }
    int currentUnixTime() override { return 0; }
    void setPos(uint, QObject*) override {}

private:
    PlayerNotifyer notifyer;
};

class MainWindow : public QMainWindow, public KernelInterface
{
    Q_OBJECT
public:
    // appDir: the application directory (default: the program's own folder).
    explicit MainWindow(const QString& appDir = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads the plug-ins and builds the window; returns the number of plug-ins loaded.
    int start();
    // Sizes the window (frame included once it is shown) to 1280 x 800 or the available part of
    // the screen when that is smaller; tool bars that do not fit one row take a second one, and
    // on a smaller screen the tab areas keep proportionally less.
    void fitToScreen(const QRect& available);
    // The label of a plug-in's pages and menu: its hint in the client's language. The hint
    // itself stays as it is, since plug-ins find each other by it.
    static QString pageLabel(const QString& hint);

    // How long the event loop keeps running at close so that the plug-ins' last frames leave.
    void setFlushInterval(int ms) { flushMs = ms; }
    // The login object handed out by GetUserInfo (null: none); not owned.
    void setUserInfo(UserInfo* info) { userInfo = info; }

    QString applicationDir() const { return appDir; }
    int mapWindowCount() const { return mapWindows; }
    QTabWidget* centralTabs() const { return central; }
    QTabWidget* mapTabs() const { return maps; }
    QTabWidget* pluginPanel() const { return panel; }
    QTabWidget* journalTabs() const { return journal; }
    QToolBar* mainToolBar() const { return toolBar; }
    LinkStatus* linkStatus() const { return linkState; }
    // The files that were skipped at start and why.
    QStringList loadErrors() const { return errors; }
    bool isShutDown() const { return shutDown; }

    // KernelInterface
    MapInterface* GetMapInterface() override { return mapInterface; }
    ConnectionInterface* GetConnectionInterface() override { return connection; }
    QList<VeltPlugin*>* GetPlugins() override { return &plugins; }
    QStandardItemModel* GetObjectsModel() override { return objectsModel; }
    double GetDistance(int x1, int y1, int x2, int y2) override;
    QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() override { return &sensorsCatalog; }
    DialogObjsFromTo* GetDialogObjsFromTo() override { return dialogObjs; }
    KernelNotifyer* GetKernelNotifyer() override { return &notifyer; }
    QString GetMapDirectory() override { return mapDirectory; }
    FindInterface* GetFindInterface() override { return findInterface; }
    PlayerInterface* GetPlayerInterface() override;
    UserInfo* GetUserInfo() override { return userInfo; }
    QSqlQueryModel* GetQueryModel() override { return queryModel; }
    QMap<QString, QString>* GetPluginsVersions() override { return &versions; }
    QString GetKernelVersion() override;
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return &objectItems; }
    void QuitClient() override;

public slots:
    // A settings dialog with one page per plug-in, built anew at every opening.
    QDialog* openSettings();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onMapTabChanged(int index);
    // A login's link-up or first records: another login than the one served ends its session.
    void onLoginSeen();
    void onLinkState(bool connected);

private:
    struct Candidate
    {
        QString path;
        QString role;
    };

    void readSettings();
    QList<Candidate> scanPlugins();
    VeltPlugin* instantiate(const Candidate& c);
    // The plug-ins' translation files of the client's language, installed before any plug-in.
    void installPluginTranslations();
    void placeWidgets(VeltPlugin* p, int window);
    void placeOnce(VeltPlugin* p);
    void addPage(QTabWidget* tabs, QWidget* page, const QString& label);
    void activateMap(int index);
    void shutdown(QCloseEvent* event);

    QString appDir;
    int mapWindows = 1;
    QString mapDirectory;
    int flushMs = 1000;
    bool started = false;
    bool shutDown = false;
    bool quitAsked = false; // a plug-in asked the client to quit: the operator is not asked
    // The user whose session the plug-ins serve; empty before the first login.
    QString sessionLogin;
    void endSession(PluginInterface::SessionEnd why);
    QStringList errors;

    // Owned here and alive longer than every plug-in.
    KernelNotifyer notifyer;
    QStandardItemModel* objectsModel;
    QMultiHash<uint, QStandardItem*> objectItems;
    QMap<int, QHash<short, SensorInfo>> sensorsCatalog;
    QMap<QString, QByteArray> profile;
    DialogObjsFromTo* dialogObjs;
    QSqlQueryModel* queryModel;
    QMap<QString, QString> versions;
    QList<VeltPlugin*> plugins;
    StandInPlayer standInPlayer;
    UserInfo* userInfo = nullptr;
    QTranslator* translator;
    QTranslator* qtTranslator;
    QTranslator* commonTranslator;

    MapInterface* mapInterface = nullptr;
    ConnectionInterface* connection = nullptr;
    FindInterface* findInterface = nullptr;
    PlayerInterface* playerInterface = nullptr;
    VeltPlugin* mapPlugin = nullptr;

    QTabWidget* central;
    QTabWidget* maps;
    QTabWidget* panel;
    QTabWidget* journal;
    QToolBar* toolBar;
    bool toolBarsWrapped = false;
    LinkStatus* linkState;
    QMenu* fileMenu;
    QList<int> windowIndexes; // by map tab
    QSet<QWidget*> placed;
    QHash<VeltPlugin*, bool> hadPanelPage;
};
