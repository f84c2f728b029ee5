#pragma once

// The admin plug-in of the update archive store ("VeltUpdater_Server"): "Setup UFiles" on such a
// server's menu opens a new update archive editor docked at the bottom of the panel; the newest
// editor gets the answers (older ones stay as they were). GUI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "admin/AdminVELTUpdater/setupbase.h"
#include "admin/interfaces/adminplugininterface.h"

class QAction;
class QTranslator;

class AdminVELTUpdater : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    AdminVELTUpdater();
    ~AdminVELTUpdater() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& first, QByteArray& command, QByteArray& data) override;
    bool mayClose() override;
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;

    // Docks the editor and points it at the server of the action that opened it.
    void startSetup(VeltUpdaterAdmin::SetupBase* editor);
    void sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data);

    VeltUpdaterAdmin::SetupBase* editor() const { return current; }

public slots:
    void OnUFiles();

private:
    QTranslator* translator = nullptr;
    QStringList kinds;
    QAction* menuAction = nullptr;
    QList<QAction*> menuActions;
    AdminKernelInterface* kernel = nullptr;
    QPointer<VeltUpdaterAdmin::SetupBase> current;
    // Editors made without a panel window to own them.
    QList<QPointer<VeltUpdaterAdmin::SetupBase>> loose;
    QList<QPointer<VeltUpdaterAdmin::SetupBase>> opened; // every editor of this session
};
