#pragma once

// The admin plug-in of the ZigBee site controller server ("ZController"): eight service commands
// from the controller's menu on the panel's scheme. Three go at once; four ask the controller for
// the devices they can address first and send the command for the UIN the administrator picks;
// one writes a typed AT command line into the controller's port. No editor window.
//
// A device list is taken only while this plug-in's request for it to that server is out, and the
// choice opens once the answer's handler has returned; an empty list sends nothing.

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include "admin/interfaces/adminplugininterface.h"

class QAction;
class QTranslator;

class Meshdesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Meshdesk();
    ~Meshdesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    void SessionEnded(SessionEnd why) override;

    // The follow-up of a device request ("Reset_KS" for "Get_ZDevices_for_reset"); empty for others.
    static QByteArray followUp(const QByteArray& request);

private slots:
    void OnAccess();
    void OnQueryCounter();
    void OnResetKS();
    void OnSendCounterNumber();
    void OnSendKINumber();
    void OnSendCountersNumbers();
    void OnSendMainUIN();
    void OnATcommand();

private:
    QByteArray target() const;
    void send(const QByteArray& server, const QByteArray& command, const QByteArray& data);
    void chooseDevice(const QByteArray& server, const QByteArray& command, const QList<QByteArray>& uins);

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QList<QString> serverKinds;
    QList<QAction*> menu;
    QAction* actQueryCounter = nullptr;
    QAction* actQueryAll = nullptr;
    QAction* actResetKS = nullptr;
    QAction* actSendCounterNumber = nullptr;
    QAction* actSendCountersNumbers = nullptr;
    QAction* actSendMainUIN = nullptr;
    QAction* actATcommand = nullptr;
    QAction* actSendKINumber = nullptr;
    QHash<QByteArray, int> devicesAsked; // "server/command" -> requests out
};
