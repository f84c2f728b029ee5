#pragma once

// The Counterdesk admin plug-in: one menu action, "Table of counters editor", on every Wattregistry
// server of the panel's scheme; it opens the one meter registry editor (CountersEditor) on the
// server whose menu was used and hands it the answers.

#include <QObject>
#include <QStringList>

#include "admin/interfaces/adminplugininterface.h"

class CountersEditor;
class QTranslator;

class Counterdesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Counterdesk();
    ~Counterdesk() override;

    QStringList NamePlugins() override { return names; }
    void SetKernelInterface(AdminKernelInterface* k) override { kernel = k; }
    QList<QAction*>* ListMenuActions() override { return &menuActions; }
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;
    // Asks the editor before its unsaved rows are dropped.
    bool mayClose() override;

    CountersEditor* editorWindow() const { return editor; } // test seam

private slots:
    void OnAccess();

private:
    void openSchemaRetrans();

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QStringList names;
    QList<QAction*> menuActions;
    QAction* actEditor = nullptr;
    CountersEditor* editor = nullptr;
};
