/*
 * Surrounds a plug-in with an in-memory client, so that a test can seed what the plug-in reads and
 * look at what it did. Kernel hands out its own Connection and plain containers, and a Map that it
 * only borrows. Requests end in Connection::sent and no reply comes of itself: a test passes an
 * answer to the plug-in by hand. Calls to FastRepaintMap end as counts in Map::repaints, and
 * dialogs end in Prompter, which returns a preset answer or runs a callback. v11 and treeLines
 * turn streams and trees into values that compare in one line.
 */
#pragma once

// An operative plug-in over a kernel of the test's own: map windows that each hold a real
// dynamic model and count their repaints, a connection that records every request with its
// requester, and a prompter with set answers.

#include <QDialog>
#include <QMessageBox>
#include <QStandardItemModel>
#include <functional>
#include <memory>

#include "common/clientprompter.h"
#include "common/interfaces.h"
#include "plugins/operative/operativeroles.h"

namespace oprig {

// The stream version is fixed, so the bytes do not change with the default of the Qt in use.
// Whoever reads them must set the same version, as the dialog tests do.
inline QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// A tree as "name/rights(children ...)" lines, one per top-level row.
inline QStringList treeLines(QStandardItemModel* model, QStandardItem* from = nullptr)
{
    QStringList out;
    // A null parent reads the model's top-level rows, otherwise the children of that item are
    // read. Only column 0 is looked at.
    const int rows = from ? from->rowCount() : model->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* item = from ? from->child(r, 0) : model->item(r, 0);
        // A row without the role reads as 0, so an object without rights shows as "o5/0".
        QString text = item->text() + QLatin1Char('/') + QString::number(item->data(RoleRights).toUInt());
        // The brackets appear only where there are children: "top" with rights 1 over "o5" without
        // rights gives "top/1(o5/0)".
        if (item->rowCount() > 0)
            text += QLatin1Char('(') + treeLines(model, item).join(QLatin1Char(' ')) + QLatin1Char(')');
        out << text;
    }
    return out;
}

// Replaces the modal questions and dialogs, which would otherwise wait for a person.
class Prompter : public ClientPrompter
{
public:
    QStringList asked;
    int threeWay = QMessageBox::Yes;
    // A test that sets no callback gets every dialog rejected at once.
    std::function<int(QDialog*)> onExec = [](QDialog*) { return int(QDialog::Rejected); };
    int questionYesNoCancel(QWidget*, const QString& title, const QString& text) override
    {
        asked << title + QLatin1Char('|') + text;
        return threeWay;
    }
    int exec(QDialog* dialog) override { return onExec(dialog); }
};

// The three lists share one index, the window number. Raw pointers handed out by the getters end
// with this object, which owns the models and notifyers.
class Map : public MapInterface
{
public:
    explicit Map(int windows)
    {
        for (int i = 0; i < windows; ++i) {
            models.append(std::make_shared<MapQt::DinamicMapModel>());
            notifyers.append(std::make_shared<Notifyer>());
            repaints.append(0);
        }
    }
    QList<std::shared_ptr<MapQt::DinamicMapModel>> models;
    QList<std::shared_ptr<Notifyer>> notifyers;
    QList<int> repaints;

    int Initialise(QWidget*, int) override { return 0; }
    Notifyer* GetMapNotifyer(int w) override { return w >= 0 && w < notifyers.size() ? notifyers[w].get() : nullptr; }
    void SetScale(int, int, int) override {}
    void SetMapCoordinate(int, int, int, int) override {}
    void RepaintMap(int) override {}
    void FastRepaintMap(int w) override
    {
        // A repaint of a window that does not exist is dropped, not counted.
        if (w >= 0 && w < repaints.size())
            ++repaints[w];
    }
    void SetMapDirectory(QString, int) override {}
    MapQt::DinamicMapModel* GetMapModel(int w) override { return w >= 0 && w < models.size() ? models[w].get() : nullptr; }
    // An existing window answers 0 and a wrong index -1.
    int GetActiveMap(int w) override { return w >= 0 && w < models.size() ? 0 : -1; }
    QWidget* CentralTab(int) override { return nullptr; }
    void SetVisible(int, bool) override {}
    QRect GetGeometryWnd(int, int) override { return QRect(); }
    // The reference arguments stay as the caller set them, although the result is 1; the other
    // coordinate and scale getters do the same.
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
        // Kept to tell which plug-in asked, as several may share one connection.
        PluginInterface* requester = nullptr;
    };
    QList<Sent> sent;
    QMap<int, KalmoObject*> objects;
    void SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data, PluginInterface* requester) override
    {
        sent.append({receiver, command, data, requester});
    }
    QStringList GetConnectionString() override { return {}; }
    QMap<int, KalmoObject*>* GetObjectsInfo() override { return &objects; }
    QString GetLogin() override { return QStringLiteral("tester"); }
    MapQt::MapLayer* GetLayerObj() override { return nullptr; }
    QStringList commands() const
    {
        QStringList out;
        for (const Sent& s : sent)
            out << QString::fromUtf8(s.command);
        return out;
    }
};

class Kernel : public KernelInterface
{
public:
    // Not owned. A test sets it to null to play a map interface that has gone, and must do so
    // before it destroys the map.
    MapInterface* map = nullptr;
    Connection connection;
    QStandardItemModel objects;
    QMultiHash<uint, QStandardItem*> items;
    KernelNotifyer notifyer;
    QMap<QString, QByteArray> profile;
    QMap<int, QHash<short, SensorInfo>> sensors;
    QMap<QString, QString> versions;
    QList<VeltPlugin*> plugins;

    MapInterface* GetMapInterface() override { return map; }
    ConnectionInterface* GetConnectionInterface() override { return &connection; }
    QList<VeltPlugin*>* GetPlugins() override { return &plugins; }
    QStandardItemModel* GetObjectsModel() override { return &objects; }
    double GetDistance(int, int, int, int) override { return 0; }
    QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() override { return &sensors; }
    DialogObjsFromTo* GetDialogObjsFromTo() override { return nullptr; }
    KernelNotifyer* GetKernelNotifyer() override { return &notifyer; }
    QString GetMapDirectory() override { return QString(); }
    FindInterface* GetFindInterface() override { return nullptr; }
    PlayerInterface* GetPlayerInterface() override { return nullptr; }
    UserInfo* GetUserInfo() override { return nullptr; }
    QSqlQueryModel* GetQueryModel() override { return nullptr; }
    QMap<QString, QString>* GetPluginsVersions() override { return &versions; }
    QString GetKernelVersion() override { return QString(); }
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return &items; }
    void QuitClient() override {}
};

} // namespace oprig
