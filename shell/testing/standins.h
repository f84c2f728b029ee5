#pragma once

// Stand-in client plug-ins for the host tests. Each records the host's calls in the probe log.
//   StandInMap: the map plug-in (map windows as plain widgets, one model per window unless shared);
//   StandInConnection: records SetCommand, sends frames later from the event loop (as a socket does)
//     and hands answers to their requester, or to every plug-in when none is known;
//   StandInRecorder: an ordinary plug-in with a panel page, a settings page and one action; its
//     closeEvent saves a profile entry through the connection.

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "common/interfaces.h"

class StandInBase : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    explicit StandInBase(const QString& name);
    ~StandInBase() override;

    QString Name() override { return name; }
    QString Hint() override { return name; }
    // Holds nothing; the notice is recorded by the host tests.
    void SessionEnded(SessionEnd) override {}
    QList<QAction*>* ListActions() override;
    void SetKernelInterface(KernelInterface* k) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int window) override;
    void ChangeActiveMapModel(int window) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    void closeEvent(QCloseEvent* event) override;
    QWidget* GetOptionWidget() override;

    KernelInterface* kernel = nullptr;

protected:
    QString name;
    QList<QAction*> actions;
};

class StandInMap : public StandInBase, public MapInterface
{
    Q_OBJECT
    Q_INTERFACES(MapInterface)
public:
    StandInMap();
    ~StandInMap() override;

    int Initialise(QWidget* parent, int modelSource) override;
    Notifyer* GetMapNotifyer(int window) override { return notifyers.value(window); }
    void SetScale(int, int, int) override {}
    void SetMapCoordinate(int, int, int, int) override {}
    void RepaintMap(int) override {}
    void FastRepaintMap(int) override {}
    void SetMapDirectory(QString, int) override {}
    MapQt::DinamicMapModel* GetMapModel(int window) override { return models.value(window); }
    int GetActiveMap(int window) override { return window >= 0 && window < windows.size() ? 0 : -1; }
    QWidget* CentralTab(int window) override { return windows.value(window); }
    using PluginInterface::CentralTab;
    void SetVisible(int, bool) override {}
    QRect GetGeometryWnd(int, int) override { return QRect(); }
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

    void closeEvent(QCloseEvent* event) override;

private:
    QList<QPointer<QWidget>> windows;
    QList<MapQt::DinamicMapModel*> models;
    QList<MapQt::DinamicMapModel*> ownModels;
    QList<Notifyer*> notifyers;
};

class StandInConnection : public StandInBase, public ConnectionInterface
{
    Q_OBJECT
    Q_INTERFACES(ConnectionInterface)
public:
    StandInConnection();
    ~StandInConnection() override;

    void SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data,
                    PluginInterface* requester) override;
    QStringList GetConnectionString() override { return connectionString; }
    QMap<int, KalmoObject*>* GetObjectsInfo() override { return &objects; }
    QString GetLogin() override { return login; }
    MapQt::MapLayer* GetLayerObj() override { return nullptr; }
    bool IsLinkUp() override { return linkUp; }
    // Another user logged in (the plug-ins read it at the login's first records).
    Q_INVOKABLE void setLogin(const QString& name) { login = name; }

    // Hands an answer to the plug-in that asked, or to every plug-in when none did.
    Q_INVOKABLE void deliver(const QByteArray& command, const QByteArray& data);
    // The data of the last request of that command.
    Q_INVOKABLE QByteArray sentData(const QByteArray& command) const { return lastData.value(QString::fromUtf8(command)); }
    // The database parameters a server would hand: name, host, user, password, port.
    Q_INVOKABLE void setConnectionString(const QStringList& params) { connectionString = params; }
    // A link down drops the commands given, as the real connection does.
    Q_INVOKABLE void setLinkUp(bool up) { linkUp = up; }
    Q_INVOKABLE void clearSent() { lastData.clear(); }

private:
    QMap<QString, PluginInterface*> requesters;
    QMap<QString, QByteArray> lastData;
    QMap<int, KalmoObject*> objects;
    QStringList connectionString;
    QString login = QStringLiteral("tester");
    bool linkUp = true;
};

class StandInRecorder : public StandInBase
{
    Q_OBJECT
public:
    explicit StandInRecorder(const QString& name);
    ~StandInRecorder() override;

    QWidget* PluginsTab() override;
    QWidget* JournalTab(QTabWidget* journal) override;
    void closeEvent(QCloseEvent* event) override;

    // Asks the connection for something; the answer is recorded by AnswerFromServer.
    Q_INVOKABLE void ask(const QByteArray& receiver, const QByteArray& command);

private:
    QPointer<QWidget> page;
};
