#pragma once

// The objects admin plug-in: nine menu actions on the panel's Objectkeep servers, each opening one
// editor window docked at the bottom of the panel, and the routing of the server's answers to
// the visible editors (each takes only what it asked its own server for; a closed editor still
// gets the answers and not-delivered reports of its saves). GUI thread only.
//
// Editors are made by createEditor (objectdesk_editors.cpp), docked on first use, and belong to
// the panel's main window from then on; the shell keeps the pointers and never deletes them.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "admin/interfaces/adminplugininterface.h"

class AdminKernelInterface;
class QAction;
class QTranslator;
class SetupBase;

class Objectdesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    // The editors, in the order answers and the closing check visit them.
    enum Editor {
        CardEditor,
        ControlEditor,
        SensorEditor,
        GroupEditor,
        UserListEditor,
        PersonalEditor,
        TemplateCardEditor,
        TemplateSensorEditor,
        TemplateControlEditor,
        EditorCount
    };

    Objectdesk();
    ~Objectdesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    bool mayClose() override;
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;

    void sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data);
    // The editor if it was opened (tests, screenshots).
    SetupBase* editor(Editor which) const;
    // Opens an editor as its menu action does, for the server instance name (tests, screenshots).
    void open(Editor which, const QByteArray& server);
    // Test seam: builds the editors instead of createEditor (null restores it).
    using EditorFactory = std::function<SetupBase*(Editor, Objectdesk*, AdminKernelInterface*)>;
    void useEditorFactory(EditorFactory factory) { editorFactory = std::move(factory); }

public slots:
    void OnCard();
    void OnSensors();
    void OnControls();
    void OnGroups();
    void OnPersConfig();
    void OnTemplCard();
    void OnTemplSensors();
    void OnTemplControls();
    void OnConnections();

protected:
    void startSetup(SetupBase* editor);

private:
    // Builds one editor: the editor classes' constructors with this plug-in and the panel.
    SetupBase* createEditor(Editor which);
    void openEditor(Editor which, QAction* action);
    void startSetupFor(SetupBase* editor, QAction* action);
    QAction* makeAction(const QString& text, void (Objectdesk::*slot)());

    QTranslator* translator = nullptr;
    QList<QString> serverNames;
    QList<QAction*> menu;
    QAction* actCard = nullptr;
    QAction* actSensors = nullptr;
    QAction* actControls = nullptr;
    QAction* actGroups = nullptr;
    QAction* actPersConfig = nullptr;
    QAction* actTemplCard = nullptr;
    QAction* actTemplSensors = nullptr;
    QAction* actTemplControls = nullptr;
    QAction* actConnections = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QPointer<SetupBase> editors[EditorCount];
    EditorFactory editorFactory;
};
