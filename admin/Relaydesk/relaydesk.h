#pragma once

// The Relaydesk admin plug-in for the server-to-server Retranslator: two actions open the one
// scheme editor (SchemaRetrans) on the lists "Objects" or "Cards" of the server whose menu was
// used; two ask it to send object cards at once ("Force_Send_Card" with a key number from
// Dialog, "Force_Send_All_New_Cards").

#include <QObject>
#include <QStringList>

#include "admin/interfaces/adminplugininterface.h"

class SchemaRetrans;
class QTranslator;

class Relaydesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Relaydesk();
    ~Relaydesk() override;

    QStringList NamePlugins() override { return names; }
    void SetKernelInterface(AdminKernelInterface* k) override { kernel = k; }
    QList<QAction*>* ListMenuActions() override { return &menuActions; }
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;
    // Asks the editor before its unsaved scheme is dropped.
    bool mayClose() override;

    SchemaRetrans* editorWindow() const { return editor; } // test seam

private slots:
    void OnAccess();
    void OnAccessCards();
    void OnSendCard();
    void OnSendAllCards();

private:
    QAction* addMenuAction(const QString& text, void (Relaydesk::*slot)());
    void openSchemaRetrans(const QString& listKey);

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QStringList names;
    QList<QAction*> menuActions;
    SchemaRetrans* editor = nullptr;
};
