#pragma once

// The admin plug-in of the database utility server ("Utils_Server"): "Check Sequences in DB" asks
// the server of the menu used for its sequence check and shows the report in a window docked at
// the bottom of the panel (made once, then retargeted). GUI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "admin/Utildesk/checkseq.h"
#include "admin/interfaces/adminplugininterface.h"

class QAction;
class QTranslator;

class Utildesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Utildesk();
    ~Utildesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    void SessionEnded(SessionEnd why) override;
    bool mayClose() override { return true; }

    CheckSeq* window() const { return checkWindow; }

public slots:
    void onCheckSeq();

private:
    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QList<QString> serverKinds;
    QList<QAction*> menu;
    QAction* actCheck = nullptr;
    QPointer<CheckSeq> checkWindow;
};
