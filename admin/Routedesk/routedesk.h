#pragma once

// The admin plug-in of the operative check server Routewatch: three menu actions on the panel's
// "Routewatch" servers, each opening one editor docked at the bottom of the panel (layers,
// personal access to layers, typical alarm comments), and the routing of the answers to the
// editors, each taking only what it asked for. GUI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "admin/interfaces/adminplugininterface.h"

class AdminKernelInterface;
class PersConf4OperCheck;
class QAction;
class QTranslator;
class SetupAlarmsText;
class SetupBase;
class SetupLayers;

class Routedesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Routedesk();
    ~Routedesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    // Offered to the editor that asked: a save it sent is said not stored.
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;
    bool mayClose() override;

    // The editors once opened (tests, pictures).
    SetupLayers* layersEditor() const;
    PersConf4OperCheck* accessEditor() const;
    SetupAlarmsText* commentsEditor() const;

private slots:
    void OnLayers();
    void OnAccess();
    void OnAlarmsTxt();

private:
    void startSetup(SetupBase* editor, QAction* action);

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QList<QString> serverKinds;
    QList<QAction*> menu;
    QAction* actLayers = nullptr;
    QAction* actAccess = nullptr;
    QAction* actComments = nullptr;
    QPointer<PersConf4OperCheck> access;
    QPointer<SetupLayers> layers;
    QPointer<SetupAlarmsText> comments;
};
