#pragma once

// The object editor base of Objectdesk: on the left the list of objects (object mode, with the
// search panel) or of object templates (template mode), on the right the property rows of the
// chosen one, whose columns and record form each derived editor defines through the hooks below.
// It owns the list and its requests, the current object, the save request, the change flag,
// template creation, renaming, copying and deletion, object deletion and creation from a
// template, the row operations and carrying a row to several objects.
//
// Answers are taken only from the editor's own server while it waits for that command
// (SetupBase::takeAnswer), and a properties answer only for the current id. A refused object
// creation reopens the creation dialog after the answer's handler has returned, never inside it.

#include <QHash>
#include <QList>
#include <QString>

#include "admin/framework/setupbase.h"

class DialogAddObject;
class DialogListObjects;
class FindObjectsModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItem;
class QTimer;
struct RowEditorSpec;

// One field of the search panel: shown text, field key, match kind (-1: the editor's default).
struct FindField
{
    QString text;
    QString key;
    int kind = -1;
};

class SetupObjects : public SetupBase
{
    Q_OBJECT
public:
    // Match kinds of the search request.
    enum FindKind { FindContains = 0, FindEqualsText = 1, FindEqualsNumber = 2 };
    // Search scopes.
    enum FindScope { FindCards = 1, FindSensors = 2, FindCommands = 3, FindGroups = 4 };

    SetupObjects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool templateMode);
    ~SetupObjects() override;

    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    // The answers of its saves.
    bool takesWhileClosed(const QByteArray& command) const override;
    void reload() override;
    // Another server's ids are other objects: the names kept from refused renames go.
    void setServName(QByteArray& name) override;
    bool saveChanges() override;

    // Hooks of the derived editors.
    virtual void clearPropertyModel();
    virtual void readPropertyModel(QDataStream& in);
    virtual void outputOneProp(QDataStream& out, int row);
    virtual void setHeaderForProperties();
    virtual bool prefixBeforeDelProp(const QList<QStandardItem*>& row);
    virtual void fillExample(QDataStream& in);
    virtual QList<FindField> getFindFields();
    virtual int getFindQuery();
    virtual int getFindCondition();
    virtual void clonePropertyRow(QList<QStandardItem*>& out, const QList<QStandardItem*>& in);

    void blockPropItemChanged(bool block);
    void fillObjectModel(QDataStream& in);
    void fillTemplateMap(QDataStream& in);
    // Runs the creation dialog with a server's code (0: a new entry) and sends the request.
    void createObjByTemplate(int code);
    void multiDelOneProp(const QList<int>& ids, int row);
    void multiSaveOneProp(const QList<int>& ids, int row);
    void addFindPanel();

    bool isTemplateMode() const { return templateMode; }
    // How long a card save may wait for its answer before the administrator is told.
    void setSaveAnswerTimeout(int ms);
    int currentObject() const { return currentObjectId; }
    FindObjectsModel* searchProxy() const { return findProxy; }

public slots:
    void OnReload();
    void OnAddObj();
    void OnAddByTemplate();
    void OnDelObj();
    void OnChangedObj(QStandardItem* item);
    void OnClickedObj(QModelIndex index);
    void OnDelProperty();
    void saveProperties() override;
    void OnMultiSaveProp();
    void OnUp();
    void OnDown();
    void OnCopy();
    void OnPaste();
    void OnChangedProperty(QStandardItem* item);
    void OnCopyTemplate();
    void onEditedFind1(const QString& text);
    void setFindCondition();

protected:
    // The card, sensor and command editors' common start: the properties view on its model, the
    // find panel (object mode), the property tool bar and the commands of spec.
    void buildRowEditor(const RowEditorSpec& spec);
    // Selected property rows (column 0 of the selection, in the selection's order).
    QList<int> selectedPropertyRows() const;
    // The items of a property row, up to its last filled column.
    QList<QStandardItem*> rowItems(int row) const;
    // The source row of the object list for a view index (through the search proxy).
    QModelIndex objectSourceIndex(const QModelIndex& viewIndex) const;
    // Re-selects the object row of currentObjectId in the view (after Cancel of the question).
    void restoreObjectSelection();
    // The id a properties answer is for, read from its first field (the stream is rewound).
    virtual bool answerIsForCurrent(QDataStream& in);
    // Why the rows shown cannot be saved (told to the administrator, nothing sent); empty when they can.
    virtual QString saveProblem() const;
    void requestNotDelivered(const QByteArray& command) override;
    // Sends request as saveCommand and clears the change flag; without a link the administrator
    // is told and the edits stay marked (false).
    bool sendSave(const QByteArray& request);

    FindObjectsModel* findProxy = nullptr;
    QByteArray listCommand;
    QByteArray fixCommand;
    QByteArray propertiesCommand;
    QByteArray saveCommand;
    QByteArray exampleCommand;
    QByteArray multiCommand;
    QByteArray searchCommand;
    int currentObjectId = 0;
    QLabel* findLabel = nullptr;
    QLineEdit* findText = nullptr;
    QLabel* fieldLabel = nullptr;
    QComboBox* fieldBox = nullptr;
    QList<QList<QStandardItem*>> copyBuffer;
    bool templateMode = false;
    // The save carries the version of the rows it replaces and is answered (the cards, sensors and
    // commands of objects and of templates).
    bool sendsVersion = false;
    DialogListObjects* dialogListObjects = nullptr;
    DialogAddObject* dialogAddObject = nullptr;

private:
    // The pane (and its Save) is on only while the current object's rows are shown.
    void setPropertiesLoaded(bool loaded);
    // Sends the rows shown (or holds them until the object's earlier save is answered); false
    // when they may not be saved.
    bool sendProperties();
    // Sends a versioned save: the rows, then the version they were made on; false without a link.
    bool sendRows(int id, const QByteArray& rows, const QByteArray& version);
    void takeSaveAnswer(QDataStream& in);
    void savedElsewhere(const QByteArray& server, QDataStream& in);
    // Tells once that the object shown with edits was stored by someone else meanwhile.
    void tellChangedElsewhere(int id);
    // Someone stored an object or template of the list: the list is read again (after an edit of
    // its names that is under way).
    void listSavedElsewhere(const QByteArray& server);
    // The typing in the list ended: a read put off for it is made (unless the name sent reads).
    void listEditClosed();
    // The answer to a create, rename or delete: a refusal is told, and a refused name stays in its
    // row for the next read of the list.
    void takeFixAnswer(QDataStream& in);
    // The names refused meanwhile put back into their rows of the list just read, editable.
    void keepRefusedNames();
    // A save of the current object not stored: its edits stay marked, or, when its rows were
    // held back while the save was out, they are read.
    void keepOrReadAgain(int id);
    void onSaveAnswerTimeout();

    bool propertiesLoaded = false;
    QByteArray loadedVersion;
    // The version the list ended with: a rename made on that list names it.
    QByteArray listVersion;
    QHash<int, QString> sentNames;    // renames sent and not yet answered, by id
    QHash<int, QString> refusedNames; // renames refused, kept in their rows until edited again
    bool listReadDue = false;         // a read of the list put off while a name was typed
    QTimer* saveTimer = nullptr;
    int saveAnswerTimeoutMs = 30000;
    QList<int> unansweredSaves; // object ids of the saves sent and not yet answered
    // A save made while the object's earlier one was unanswered: its rows and the version they
    // were loaded with (used when the answer brings none).
    struct HeldSave
    {
        QByteArray rows;
        QByteArray version;
    };
    QHash<int, HeldSave> heldSaves; // by object id
    int warnedChangedElsewhere = 0; // the object whose change elsewhere was told over edits
    int ownStoredId = 0;            // the object whose save this editor got stored last
    bool rowsHeldBack = false;      // the current object's rows came while its save was out
    void emptyCopyBuffer();
    void moveSelectedRow(int step);
    QString objectNames(const QList<int>& ids) const;
};
