#pragma once

// The Alarms client plug-in: one page with the alarm journal above and the alarm-zone editor
// below (hidden until switched on). Binds to the operative region of the map to draw the checked
// zones, asks "Routewatch1" for the journal, the comments and the zone trees on every connect, and
// acts on an answer only while a request of its own under that name is outstanding.

#include "plugins/operative/bindtomapmodel.h"
#include "plugins/operative/requestledger.h"

#include "common/interfaces.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

class AlarmZoneEditor;
class AlarmsJournal;
class QAction;
class TypicalPanel;

class Alarms : public QObject, public PluginInterface, public BindToMapModel
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    Alarms();
    ~Alarms() override;

    QString Name() override { return QStringLiteral("AlarmsPlugin"); }
    QString Hint() override { return QStringLiteral("Alarms"); }
    QIcon Icon() override { return QIcon(); }
    QWidget* CentralTab() override { return nullptr; }
    using PluginInterface::CentralTab;
    QWidget* PluginsTab() override { return mainWidget; }
    using PluginInterface::PluginsTab;
    QList<QAction*>* ListActions() override { return &pluginActions; }
    void SetKernelInterface(KernelInterface* kernel) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int window) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    // The link lost or another user logged in: the journal empties until the alarms come again;
    // another user's login takes the zone tree and its unsaved choices too.
    void SessionEnded(SessionEnd why) override;
    void ChangeActiveMapModel(int window) override { Q_UNUSED(window); }
    void ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record) override;

    // Test seams.
    AlarmsJournal* journal() const { return journalPart; }
    AlarmZoneEditor* zones() const { return zonePart; }
    QAction* setupAction() const { return actSetup; }

public slots:
    void get(bool unused);
    void get();
    void ConnectToServer(QByteArray& connection);
    void setupOnOff(bool on);

private slots:
    void queryToServer(const QByteArray& command, const QByteArray& data);
    void selectObject(quint32 objectId);

private:
    KernelInterface* kernelInterface = nullptr;
    KernelNotifyer* kernelNotifyer = nullptr;
    QList<QAction*> pluginActions;
    QPointer<QWidget> mainWidget;
    TypicalPanel* panJournal = nullptr;
    QAction* actSetup = nullptr;
    AlarmsJournal* journalPart = nullptr;
    AlarmZoneEditor* zonePart = nullptr;
    RequestLedger ledger;
    QTranslator translator;
};
