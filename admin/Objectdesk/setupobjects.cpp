#include "admin/Objectdesk/setupobjects.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QFont>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>

#include "admin/Objectdesk/dialogaddobject.h"
#include "admin/Objectdesk/dialoglistobjects.h"
#include "admin/Objectdesk/findobjectsmodel.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "common/servertexts.h"
#include "common/clientprompter.h"
#include "common/objectcard.h"
#include "common/savednotices.h"

namespace {

QByteArray stream11(const std::function<void(QDataStream&)>& write)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    write(out);
    return data;
}

QString utf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// A list answer from its start: qint32 count, then (qint32 id, UTF-8 name) pairs, up to the end
// of the data.
QList<QPair<qint32, QString>> readIdNames(QDataStream& in)
{
    QList<QPair<qint32, QString>> rows;
    in.device()->seek(0);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        in >> id >> name;
        if (in.status() != QDataStream::Ok)
            break;
        rows.append(qMakePair(id, utf8UpToZero(name)));
    }
    return rows;
}

} // namespace

SetupObjects::SetupObjects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent,
                           bool templateMode)
    : SetupBase(plugin, kernel, parent), templateMode(templateMode)
{
    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    connect(saveTimer, &QTimer::timeout, this, &SetupObjects::onSaveAnswerTimeout);
    dialogListObjects = new DialogListObjects(this);
    dialogAddObject = new DialogAddObject(this);
    viewProperties->setModel(modelProperties);
    setVisibleUsers(false);
    setVisibleObjects(true);
    setVisibleProps(true);
    clearPropertyModel();
    connect(modelProperties, &QStandardItemModel::itemChanged, this, &SetupObjects::OnChangedProperty);
    connect(viewObjects, &QTreeView::clicked, this, &SetupObjects::OnClickedObj);
    if (templateMode) {
        viewObjects->setModel(modelObjects);
    } else {
        findProxy = new FindObjectsModel(this);
        findProxy->setSourceModel(modelObjects);
        findProxy->setSortRole(AdminRole::Sort);
        viewObjects->setModel(findProxy);
    }
    viewObjects->setSortingEnabled(true);
    actReload = addObjectAction(tr("Reload"), SLOT(OnReload()));
    if (templateMode) {
        actAdd = addObjectAction(tr("AddT"), SLOT(OnAddObj()));
        actDelete = addObjectAction(tr("DelT"), SLOT(OnDelObj()));
        addObjectAction(tr("CopyT..."), SLOT(OnCopyTemplate()));
    }
    listCommand = templateMode ? QByteArrayLiteral("Get_template_list_v2") : QByteArrayLiteral("Get_objects");
    fixCommand = templateMode ? QByteArrayLiteral("Fix_template_desc_v2") : QByteArrayLiteral("Fix_object_v2");
    propertiesCommand = templateMode ? QByteArrayLiteral("Get_template_card_v2") : QByteArrayLiteral("Get_object_card_v2");
}

SetupObjects::~SetupObjects()
{
    emptyCopyBuffer();
}

// --- hooks with the base's bodies -------------------------------------------------------------

void SetupObjects::clearPropertyModel()
{
    modelProperties->removeRows(0, modelProperties->rowCount());
    setProperiesChanged(false);
}

void SetupObjects::readPropertyModel(QDataStream&) {}
void SetupObjects::outputOneProp(QDataStream&, int) {}
void SetupObjects::setHeaderForProperties() {}
bool SetupObjects::prefixBeforeDelProp(const QList<QStandardItem*>&)
{
    return true;
}
void SetupObjects::fillExample(QDataStream&) {}
QList<FindField> SetupObjects::getFindFields()
{
    return {};
}
int SetupObjects::getFindQuery()
{
    return FindCards;
}
int SetupObjects::getFindCondition()
{
    return FindContains;
}

void SetupObjects::clonePropertyRow(QList<QStandardItem*>& out, const QList<QStandardItem*>& in)
{
    out.clear();
    for (QStandardItem* item : in)
        out.append(item ? item->clone() : new QStandardItem);
}

// --- requests and answers ---------------------------------------------------------------------

void SetupObjects::reload()
{
    clearPropertyModel();
    propertiesLoaded = false;
    currentIndex = QModelIndex();
    viewObjects->setCurrentIndex(QModelIndex());
    currentObjectId = 0;
    if (!templateMode) {
        sendCommand(servName, QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
        sendCommand(servName, QByteArrayLiteral("Get_template_list_v2"), QByteArray());
    }
    if (!exampleCommand.isEmpty())
        sendCommand(servName, exampleCommand, QByteArray());
    sendCommand(servName, listCommand, QByteArray());
}

void SetupObjects::setServName(QByteArray& name)
{
    if (name != servName) {
        sentNames.clear();
        refusedNames.clear();
    }
    SetupBase::setServName(name);
}

void SetupObjects::OnReload()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    reload();
}

bool SetupObjects::answerIsForCurrent(QDataStream& in)
{
    qint32 id = 0;
    in >> id;
    in.device()->seek(0);
    // Template answers carry the template number without its sign.
    return in.status() == QDataStream::Ok && (id == currentObjectId || (templateMode && id == qAbs(currentObjectId)));
}

bool SetupObjects::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    // An object's notice for the object editors, a template's for the template editors.
    if (command == SavedNotices::kCard || command == SavedNotices::kTemplate) {
        if ((command == SavedNotices::kTemplate) == templateMode) {
            savedElsewhere(server, in);
            listSavedElsewhere(server);
        }
        return false;
    }
    if (!takeAnswer(server, command))
        return false;
    if (command == listCommand) {
        fillObjectModel(in);
        listVersion.clear();
        if (!in.atEnd())
            in >> listVersion;
        if (in.status() != QDataStream::Ok)
            listVersion.clear();
    } else if (command == fixCommand) {
        takeFixAnswer(in);
    } else if (command == "Get_template_list_v2") {
        fillTemplateMap(in);
    } else if (command == "Get_full_objects_tree") {
        readTreeObjectModel::read(SetupBase::modelTreeObjects, in, false);
    } else if (command == "Create_obj_by_template_v2") {
        qint32 result = -1;
        in >> result;
        if (result == 0) {
            reload();
        } else {
            // Never a modal dialog inside the panel's delivery: the panel reads on meanwhile.
            QTimer::singleShot(0, this, [this, result]() { createObjByTemplate(result); });
        }
    } else if (command == "Copy_template_v2") {
        reload();
    } else if (command == propertiesCommand) {
        if (!answerIsForCurrent(in))
            return true; // an answer for an object no longer shown
        // Read while a save of the object is on its way (or held for it): the rows are one save
        // behind; the last save's answer reads them again.
        if (unansweredSaves.contains(currentObjectId) && saveTimer->isActive()) {
            rowsHeldBack = true;
            return true;
        }
        rowsHeldBack = false;
        const QByteArray version = sendsVersion ? ObjectCard::version(in.device()->readAll()) : QByteArray();
        in.device()->seek(0);
        // Edits made since the read was asked stay; only another version is someone else's change.
        if (propertiesLoaded && properiesChanged()) {
            if (sendsVersion && version != loadedVersion)
                tellChangedElsewhere(currentObjectId);
            return true;
        }
        if (sendsVersion)
            loadedVersion = version;
        blockPropItemChanged(true);
        readPropertyModel(in);
        blockPropItemChanged(false);
        setProperiesChanged(false);
        setPropertiesLoaded(true);
        warnedChangedElsewhere = 0;
    } else if (sendsVersion && command == saveCommand) {
        takeSaveAnswer(in);
    } else if (!exampleCommand.isEmpty() && command == exampleCommand) {
        fillExample(in);
    } else if (!searchCommand.isEmpty() && command == searchCommand) {
        QList<int> ids;
        readCheckedList(in, ids, 4);
        if (findProxy)
            findProxy->showOnly(ids);
    } else {
        return false;
    }
    return true;
}

bool SetupObjects::takesWhileClosed(const QByteArray& command) const
{
    return !saveCommand.isEmpty() && command == saveCommand;
}

void SetupObjects::blockPropItemChanged(bool block)
{
    if (block)
        disconnect(modelProperties, &QStandardItemModel::itemChanged, this, &SetupObjects::OnChangedProperty);
    else
        connect(modelProperties, &QStandardItemModel::itemChanged, this, &SetupObjects::OnChangedProperty,
                Qt::UniqueConnection);
}

void SetupObjects::fillObjectModel(QDataStream& in)
{
    // The rows go in with the views detached: one reset for them, not signals per row.
    if (findProxy)
        findProxy->setSourceModel(nullptr);
    else
        viewObjects->setModel(nullptr);
    modelObjects->clear();
    modelObjects->setColumnCount(2);
    modelObjects->setHorizontalHeaderLabels({tr("ID"), tr("Name")});
    disconnect(modelObjects, &QStandardItemModel::itemChanged, this, &SetupObjects::OnChangedObj);
    const QList<QPair<qint32, QString>> rows = readIdNames(in);
    for (const auto& row : rows) {
        const qint32 id = row.first;
        const QString& text = row.second;
        auto* idItem = new QStandardItem(QString::number(id));
        idItem->setData(int(id), AdminRole::Id);
        idItem->setData(int(id), AdminRole::Sort);
        auto* nameItem = new QStandardItem(text);
        nameItem->setData(int(id), AdminRole::Id);
        nameItem->setData(text.toLower(), AdminRole::Sort);
        for (QStandardItem* item : {idItem, nameItem})
            item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        modelObjects->appendRow({idItem, nameItem});
    }
    if (findProxy) {
        findProxy->setSourceModel(modelObjects);
    } else {
        viewObjects->setModel(modelObjects);
    }
    listReadDue = false;
    keepRefusedNames();
    connect(modelObjects, &QStandardItemModel::itemChanged, this, &SetupObjects::OnChangedObj, Qt::UniqueConnection);
    restoreObjectSelection();
}

void SetupObjects::keepRefusedNames()
{
    for (int r = 0; r < modelObjects->rowCount(); ++r) {
        const int id = modelObjects->index(r, 0).data(AdminRole::Id).toInt();
        if (!refusedNames.contains(id))
            continue;
        // In italics, the stored name in its tip: it must not pass for a stored one.
        QStandardItem* name = modelObjects->item(r, 1);
        name->setToolTip(tr("Not stored; stored as \"%1\". Edit the name to send it again").arg(name->text()));
        name->setText(refusedNames.value(id));
        name->setFlags(name->flags() | Qt::ItemIsEditable);
        QFont italic = name->font();
        italic.setItalic(true);
        name->setFont(italic);
    }
}

void SetupObjects::takeFixAnswer(QDataStream& in)
{
    qint32 id = 0;
    QString why;
    in >> id >> why;
    if (in.status() != QDataStream::Ok)
        return;
    const QString name = sentNames.take(id);
    if (why.isEmpty())
        return;
    const bool rename = id > 0;
    if (rename)
        refusedNames.insert(id, name);
    QString text;
    if (rename)
        text = (templateMode ? tr("Template %1 was not renamed to \"%2\": %3. The list shows the stored names; your name "
                                  "stays in its row: edit it to send it again.")
                             : tr("Object %1 was not renamed to \"%2\": %3. The list shows the stored names; your name "
                                  "stays in its row: edit it to send it again."))
                   .arg(id)
                   .arg(name, ServerTexts::show(why));
    else
        text = (templateMode ? tr("Template %1 was not renamed or deleted: %2") : tr("Object %1 was not created or deleted: %2"))
                   .arg(qAbs(id))
                   .arg(ServerTexts::show(why));
    // Never a modal dialog inside the panel's delivery: the panel reads on meanwhile.
    QTimer::singleShot(0, this, [this, text]() { ClientPrompter::active()->warning(this, QString(), text); });
}

void SetupObjects::listSavedElsewhere(const QByteArray& server)
{
    if (server != servName || outstanding(listCommand) > 0)
        return;
    // A name being typed would go with the list's rows: read after it is sent (which reads anyway)
    // or, the typing given up, when its editor closes.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && viewObjects->viewport()->isAncestorOf(focus)) {
        listReadDue = true;
        connect(viewObjects->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &SetupObjects::listEditClosed,
                Qt::UniqueConnection);
        return;
    }
    listReadDue = false;
    sendCommand(servName, listCommand, QByteArray());
}

void SetupObjects::listEditClosed()
{
    if (!listReadDue)
        return;
    // After the editor is gone (the focus still in it now); a name it sent is being read already.
    QTimer::singleShot(0, this, [this]() {
        if (listReadDue)
            listSavedElsewhere(servName);
    });
}

void SetupObjects::fillTemplateMap(QDataStream& in)
{
    DialogAddObject::mapTemplate.clear();
    const QList<QPair<qint32, QString>> rows = readIdNames(in);
    for (const auto& row : rows)
        DialogAddObject::mapTemplate.insert(row.first, row.second);
}

// --- the current object -----------------------------------------------------------------------

QModelIndex SetupObjects::objectSourceIndex(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return QModelIndex();
    return findProxy && viewIndex.model() == findProxy ? findProxy->mapToSource(viewIndex) : viewIndex;
}

void SetupObjects::restoreObjectSelection()
{
    if (currentObjectId == 0) {
        viewObjects->setCurrentIndex(QModelIndex());
        return;
    }
    for (int r = 0; r < modelObjects->rowCount(); ++r) {
        const QModelIndex source = modelObjects->index(r, 0);
        if (source.data(AdminRole::Id).toInt() != currentObjectId)
            continue;
        currentIndex = source;
        const QModelIndex shown = findProxy ? findProxy->mapFromSource(source) : source;
        if (shown.isValid())
            viewObjects->setCurrentIndex(shown);
        return;
    }
}

void SetupObjects::OnClickedObj(QModelIndex index)
{
    const QModelIndex source = objectSourceIndex(index);
    const int id = source.isValid() ? modelObjects->index(source.row(), 0).data(AdminRole::Id).toInt() : 0;
    // The id, not the row: a sort or a refill moves rows under a stored position.
    if (currentIndex.isValid() && id == currentObjectId)
        return;
    if (wasChange() == QMessageBox::Cancel) {
        restoreObjectSelection();
        return;
    }
    currentIndex = source;
    currentObjectId = id;
    // Until this object's rows arrive the pane shows nothing and saves nothing: a save of rows
    // that never came (or of the previous object's) would replace the stored card.
    clearPropertyModel();
    setPropertiesLoaded(false);
    sendCommand(servName, propertiesCommand, stream11([&](QDataStream& out) { out << qint32(id); }));
}

void SetupObjects::setPropertiesLoaded(bool loaded)
{
    propertiesLoaded = loaded;
    wProperties->setEnabled(loaded && currentObjectId >= 1);
    tbProperties->setEnabled(loaded && currentObjectId >= 1);
}

void SetupObjects::saveProperties()
{
    sendProperties();
}

bool SetupObjects::saveChanges()
{
    return sendProperties();
}

QString SetupObjects::saveProblem() const
{
    return QString();
}

bool SetupObjects::sendProperties()
{
    // Nothing is current (or a template not yet stored), or its rows are not in yet: there is no
    // row set to replace.
    if (currentObjectId < 1 || !propertiesLoaded)
        return true;
    const QString problem = saveProblem();
    if (!problem.isEmpty()) {
        ClientPrompter::active()->warning(this, QString(), tr("Not saved: %1").arg(problem));
        return false;
    }
    const int n = modelProperties->rowCount();
    const QByteArray rows = stream11([&](QDataStream& out) {
        out << qint32(currentObjectId) << qint32(n);
        for (int r = 0; r < n; ++r)
            outputOneProp(out, r);
    });
    if (!sendsVersion)
        return sendSave(rows);
    // Sent before the earlier save of the object is answered, this one would carry the version
    // that one replaces and be refused as changed by someone else: it waits for the version the
    // answer brings (not past the answer's time-out, nor when no answer is awaited any more).
    if (unansweredSaves.contains(currentObjectId) && saveTimer->isActive() && outstanding(saveCommand) > 0) {
        heldSaves.insert(currentObjectId, HeldSave{rows, loadedVersion});
        setProperiesChanged(false);
        return true;
    }
    return sendRows(currentObjectId, rows, loadedVersion);
}

bool SetupObjects::sendRows(int id, const QByteArray& rows, const QByteArray& version)
{
    QByteArray request = rows;
    QDataStream out(&request, QIODevice::Append);
    out.setVersion(QDataStream::Qt_4_5);
    out << version;
    if (!sendSave(request))
        return false;
    unansweredSaves.append(id);
    saveTimer->start(saveAnswerTimeoutMs);
    return true;
}

bool SetupObjects::sendSave(const QByteArray& request)
{
    if (!sendCommand(servName, saveCommand, request)) {
        // The edits stay, and so does the question on leaving them.
        ClientPrompter::active()->warning(this, QString(),
                                          tr("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    setProperiesChanged(false);
    return true;
}

void SetupObjects::requestNotDelivered(const QByteArray& command)
{
    if (command != saveCommand)
        return;
    // The oldest save is the one the server never got; one held for it would not get there either.
    const int id = unansweredSaves.isEmpty() ? currentObjectId : unansweredSaves.takeFirst();
    if (unansweredSaves.isEmpty())
        saveTimer->stop();
    heldSaves.remove(id);
    if (id == currentObjectId)
        keepOrReadAgain(id);
    showUnsaved();
    ClientPrompter::active()->warning(this, QString(),
                                      notSavedText(tr("Not saved: the server %1 is not running. The changes are kept.")
                                          .arg(QString::fromUtf8(servName))));
}

void SetupObjects::keepOrReadAgain(int id)
{
    if (!rowsHeldBack || propertiesLoaded) {
        setProperiesChanged(true);
        return;
    }
    // The rows read while the save was out were not shown: read them now.
    if (!unansweredSaves.contains(id) || !saveTimer->isActive()) {
        rowsHeldBack = false;
        sendCommand(servName, propertiesCommand, stream11([&](QDataStream& out) { out << qint32(id); }));
    }
}

void SetupObjects::setSaveAnswerTimeout(int ms)
{
    saveAnswerTimeoutMs = ms;
}

void SetupObjects::onSaveAnswerTimeout()
{
    if (unansweredSaves.isEmpty())
        return;
    // The saves stay awaited: a late answer still brings the stored version, else the next save
    // would be refused as made on rows changed by someone else.
    const QList<int> ids = unansweredSaves;
    // Saves held for these answers wait no more: their edits stay unsaved.
    for (int id : ids)
        heldSaves.remove(id);
    if (ids.contains(currentObjectId))
        keepOrReadAgain(currentObjectId);
    showUnsaved();
    QStringList names;
    for (int id : ids)
        names << QString::number(id);
    ClientPrompter::active()->warning(this, QString(),
                                      tr("The server did not answer the save of object %1: it may not be "
                                         "stored. Reload it to see what is stored.")
                                          .arg(names.join(QStringLiteral(", "))));
}

void SetupObjects::takeSaveAnswer(QDataStream& in)
{
    qint32 id = 0;
    QString why;
    in >> id >> why;
    if (in.status() != QDataStream::Ok)
        return;
    // Servers that know versions add the one now stored.
    QByteArray stored;
    if (why.isEmpty() && !in.atEnd())
        in >> stored;
    unansweredSaves.removeOne(id);
    if (unansweredSaves.isEmpty())
        saveTimer->stop();
    // A save held for this answer was made on top of it: after a refusal it would be refused too.
    const bool held = heldSaves.contains(id) && !unansweredSaves.contains(id);
    const HeldSave next = held ? heldSaves.take(id) : HeldSave();
    if (!why.isEmpty()) {
        // The edits stay where they are still shown, for another try.
        if (id == currentObjectId)
            keepOrReadAgain(id);
        showUnsaved();
        const QString text = templateMode ? tr("Template %1 was not saved: %2") : tr("Object %1 was not saved: %2");
        ClientPrompter::active()->warning(this, QString(), text.arg(id).arg(ServerTexts::show(why)));
        return;
    }
    const bool storedKnown = in.status() == QDataStream::Ok && !stored.isEmpty();
    // Its "SavedCard" notices follow: they are checked against this version, not taken as another's.
    ownStoredId = id;
    // The held save was made on what this one stored; its own answer reads the card back.
    if (held) {
        if (!sendRows(id, next.rows, storedKnown ? stored : next.version) && id == currentObjectId)
            setProperiesChanged(true);
        if (id == currentObjectId && storedKnown)
            loadedVersion = stored;
        return;
    }
    if (id != currentObjectId)
        return;
    // Edits made meanwhile go on top of what was stored: the next save carries its version.
    if (storedKnown)
        loadedVersion = stored;
    // Stored: read it back, unless it is being edited again.
    if (!properiesChanged())
        sendCommand(servName, propertiesCommand, stream11([&](QDataStream& out) { out << qint32(id); }));
}

// An object's rows were stored (by another editor or panel, or this one's own save): shown without
// edits, they are read again; with edits, the administrator is told that his save will be refused
// as made on rows changed meanwhile, and the edits stay. After this editor's own stored save the
// notice may be its own: the rows are read, and only a version other than the one its save got
// counts as someone else's.
void SetupObjects::savedElsewhere(const QByteArray& server, QDataStream& in)
{
    qint32 id = 0;
    in >> id;
    if (in.status() != QDataStream::Ok || server != servName || id != currentObjectId
        || !propertiesLoaded || unansweredSaves.contains(id))
        return;
    if (!properiesChanged()) {
        sendCommand(servName, propertiesCommand, stream11([&](QDataStream& out) { out << qint32(id); }));
        return;
    }
    // After this editor's own stored save the notice may be its own: the version read tells.
    if (ownStoredId == id) {
        if (outstanding(propertiesCommand) == 0)
            sendCommand(servName, propertiesCommand, stream11([&](QDataStream& out) { out << qint32(id); }));
        return;
    }
    tellChangedElsewhere(id);
}

void SetupObjects::tellChangedElsewhere(int id)
{
    if (warnedChangedElsewhere == id)
        return;
    warnedChangedElsewhere = id;
    const QString text = templateMode ? tr("Template %1 was changed by someone else while you edit it: your save would be "
                                           "refused. Your edits stay; reload to see the stored rows.")
                                      : tr("Object %1 was changed by someone else while you edit it: your save would be "
                                           "refused. Your edits stay; reload to see the stored rows.");
    ClientPrompter::active()->warning(this, QString(), text.arg(id));
}

// --- templates and objects --------------------------------------------------------------------

void SetupObjects::OnAddObj()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    currentObjectId = 0;
    currentIndex = QModelIndex();
    auto* idItem = new QStandardItem;
    idItem->setFlags(idItem->flags() & ~Qt::ItemIsEditable);
    auto* nameItem = new QStandardItem(tr("[No data]"));
    modelObjects->appendRow({idItem, nameItem});
    wProperties->setEnabled(false);
    tbProperties->setEnabled(false);
}

void SetupObjects::OnChangedObj(QStandardItem* item)
{
    const QByteArray name = item->text().toUtf8();
    if (!ObjectCard::nameProblem(name).isEmpty()) {
        ClientPrompter::active()->warning(this, QString(),
                                          tr("Not saved: the name must be a text of 1 to %1 characters, not blank")
                                              .arg(ObjectCard::kMaxName));
        reload();
        return;
    }
    // The edited row's own id (0 for a row just added): the row clicked last may be another one,
    // which the name would rename.
    const int id = modelObjects->index(item->row(), 0).data(AdminRole::Id).toInt();
    refusedNames.remove(id);
    if (id > 0)
        sentNames.insert(id, item->text());
    sendCommand(servName, fixCommand, stream11([&](QDataStream& out) {
                    out << qint32(id) << name;
                    if (id > 0 && !listVersion.isEmpty())
                        out << listVersion;
                }));
    reload();
}

void SetupObjects::OnDelObj()
{
    if (currentObjectId <= 0)
        return;
    sendCommand(servName, fixCommand, stream11([&](QDataStream& out) { out << qint32(-currentObjectId); }));
    reload();
}

void SetupObjects::OnCopyTemplate()
{
    if (currentObjectId == 0)
        return;
    bool ok = false;
    const QString name = ClientPrompter::active()->getText(this, tr("Copy template"), tr("Name new template:"),
                                                           QString(), &ok);
    if (!ok)
        return;
    sendCommand(servName, QByteArrayLiteral("Copy_template_v2"),
                stream11([&](QDataStream& out) { out << qint32(currentObjectId) << name; }));
}

void SetupObjects::OnAddByTemplate()
{
    createObjByTemplate(0);
}

void SetupObjects::createObjByTemplate(int code)
{
    if (!dialogAddObject->open(code))
        return;
    const QMap<QString, QString> values = DialogAddObject::mapCardProps;
    sendCommand(servName, QByteArrayLiteral("Create_obj_by_template_v2"),
                stream11([&](QDataStream& out) { out << qint32(DialogAddObject::nTemplate) << values; }));
}

void SetupObjects::OnChangedProperty(QStandardItem*)
{
    setProperiesChanged(true);
}
