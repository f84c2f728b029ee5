// The server scheme: the scene and its undo history, server kinds from "PluginsInfo", the diagram
// from "Shema", the editing tools, saving with "Save_shema" and registering a new server kind
// with "Add_new_plugin".

#include "admin/Morvane/mwmorvane.h"

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/mwmorvaneform.h"
#include "admin/Morvane/qmylabel.h"
#include "admin/Morvane/schemecodec.h"
#include "admin/Morvane/serverplugin.h"
#include "admin/Morvane/undocommands.h"
#include "common/servertexts.h"
#include "common/clientprompter.h"
#include "supervisor/schemenames/schemenames.h"

#include <QAction>
#include <QSet>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>
#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Construction

void mwMorvane::setupScheme()
{
    scene = new DiagramScene(operationsMenu, nullptr);
    scene->undoStack()->setUndoLimit(100);
    scene->setSceneRect(QRectF(0, 0, 5000, 5000));
    scene->setBackgroundBrush(QPixmap(QStringLiteral(":/icons/background.png")));
    connect(scene, &DiagramScene::itemInserted, this, &mwMorvane::itemInserted);
    view = new QGraphicsView(scene, this);
    setCentralWidget(view);

    undoGroup = new QUndoGroup(this);
    undoGroup->addStack(scene->undoStack());
    undoGroup->setActiveStack(scene->undoStack());
    ui->undoView->setGroup(undoGroup);
    // The history keeps 100 edits; the box shows it and does not offer another figure.
    ui->undoLimit->setRange(0, 1000);
    ui->undoLimit->setValue(scene->undoStack()->undoLimit());
    ui->undoLimit->setReadOnly(true);
    ui->undoLimit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ui->undoView->setCleanIcon(QIcon(QStringLiteral(":/icons/ok.png")));
    // Qt's own "<empty>" would stay English without Qt's translations beside the panel.
    ui->undoView->setEmptyLabel(tr("<empty>"));
    QAction* undo = undoGroup->createUndoAction(this);
    QAction* redo = undoGroup->createRedoAction(this);
    undo->setIcon(QIcon(QStringLiteral(":/icons/undo.png")));
    redo->setIcon(QIcon(QStringLiteral(":/icons/redo.png")));
    ui->mainToolBar->addAction(undo);
    ui->mainToolBar->addAction(redo);
}

void mwMorvane::setupNewKindDialog()
{
    newKindDialog = new QDialog;
    auto* layout = new QVBoxLayout(newKindDialog);
    programChooser = new QComboBox(newKindDialog);
    layout->addWidget(programChooser);
    kindNameEdit = new QLineEdit(newKindDialog);
    kindNameEdit->setObjectName(tr("Name of server"));
    layout->addWidget(kindNameEdit);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(tr("Color"), newKindDialog));
    colourSwatch = new QMyLabel(newKindDialog);
    colourRow->addWidget(colourSwatch);
    layout->addLayout(colourRow);
    auto* shapeRow = new QHBoxLayout;
    rectangleButton = new QRadioButton(tr("Rectangle"), newKindDialog);
    rectangleButton->setChecked(true);
    circleButton = new QRadioButton(tr("Circle"), newKindDialog);
    shapeRow->addWidget(rectangleButton);
    shapeRow->addWidget(circleButton);
    layout->addLayout(shapeRow);
    newKindButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, newKindDialog);
    newKindButtons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(newKindButtons);
    connect(newKindButtons, &QDialogButtonBox::accepted, this, &mwMorvane::buttonOk);
    connect(newKindButtons, &QDialogButtonBox::rejected, this, &mwMorvane::buttonCancel);
    connect(colourSwatch, &QMyLabel::pressDblKlick, this, &mwMorvane::klickedColor);
    colourPicker = new QColorDialog;
}

// ---------------------------------------------------------------------------------------------
// Kinds and diagram

void mwMorvane::dropDiagram()
{
    // Items may sit in an open menu's nested loop: their menus and actions go at the next pass.
    for (DiagramItem* item : scene->allServers()) {
        if (item->startStopAction)
            item->startStopAction->deleteLater();
        item->startStopAction = nullptr;
    }
    scene->clearDiagram();
    // No item or command refers to the replaced kinds any more.
    qDeleteAll(retiredKinds);
    retiredKinds.clear();
}

void mwMorvane::clearScheme()
{
    dropDiagram();
    addItemMenu->clear();
    qDeleteAll(serverKinds);
    serverKinds.clear();
    shemaData.clear();
    loadedNames.clear();
    diagramKinds.clear();
    schemeApplied = false;
    ui->action_Save->setEnabled(false);
}

void mwMorvane::CreatePluginsAction(QByteArray& data)
{
    addItemMenu->clear();
    // Items and undo commands of the diagram on show still use the kinds: they go with it.
    scene->dropInsertKind();
    retiredKinds.append(serverKinds);
    serverKinds.clear();
    const QList<SchemeKind> kinds = SchemeCodec::readKinds(data);
    for (const SchemeKind& read : kinds) {
        auto* kind = new ServerPlugin(this);
        kind->name = read.name;
        kind->shapeKind = read.shapeKind;
        kind->instanceCounter = read.counter;
        kind->color = read.colour;
        serverKinds.append(kind);
        auto* action = new QAction(kind->name, kind);
        connect(action, &QAction::triggered, this, &mwMorvane::addPlugin);
        addItemMenu->addAction(action);
    }
    ui->action_Add->setMenu(addItemMenu);
}

DiagramItem* mwMorvane::buildServer(ServerPlugin* kind, const SchemeServer& record)
{
    auto* item = new DiagramItem(kind);
    item->name = record.name;
    item->pluginId = record.number;
    item->running = record.running;
    scene->addServer(item);
    item->setPos(record.pos);
    item->CreatePolygon(record.rect);

    const QByteArray name = record.name.toUtf8();
    item->contextMenu = new QMenu(static_cast<QWidget*>(item));
    item->contextMenu->setTitle(record.name);
    connect(item->contextMenu, &QMenu::aboutToShow, this, &mwMorvane::aboutMenuToShow);
    item->startStopAction = new QAction(record.running ? tr("Stop Programm") : tr("Start Programm"), this);
    item->startStopAction->setData(name);
    connect(item->startStopAction, &QAction::triggered, this, &mwMorvane::menuStartStopProgramm);
    QMenu* menu = item->contextMenu;
    menu->addAction(item->startStopAction);
    menu->addAction(ui->action_DataView);
    menu->addAction(ui->action_LogsView);
    menu->addSeparator();
    menu->addAction(ui->action_Settings);
    menu->addSeparator();
    menu->addAction(ui->action_Remove);
    menu->addAction(ui->action_About);
    menu->addSeparator();
    for (AdminPluginInterface* plugin : qAsConst(plugins)) {
        const QList<QAction*>* actions = plugin->ListMenuActions();
        if (!actions)
            continue;
        for (QAction* action : *actions) {
            if (action->whatsThis() == record.kind) {
                action->setData(name);
                menu->addAction(action);
            }
        }
    }
    return item;
}

void mwMorvane::CreateShemaAction(QByteArray& data)
{
    if (keptSchemeEdits) {
        // Back after a supervisor restart with unsaved edits: they stay on show, and their save
        // carries the version they were made on, so a scheme changed meanwhile is not overwritten.
        keptSchemeEdits = false;
        schemeDropAgreed = false;
        keepKindCounters();
        schemeApplied = true;
        ui->action_Save->setEnabled(true);
        statusBar()->showMessage(tr("Connected again; the unsaved scheme edits are kept."));
        return;
    }
    const bool agreed = schemeDropAgreed;
    schemeDropAgreed = false;
    if (!agreed && schemeEditsUnsaved()) {
        // Sent unasked (a new server kind, another panel's Reread): the user's edits stay, and
        // their save goes with the version they were made on.
        keepKindCounters();
        statusBar()->showMessage(tr("The supervisor sent its scheme again; your unsaved scheme edits are kept. "
                                    "Reread shows the stored scheme."));
        return;
    }
    dropDiagram();
    diagramKinds.clear();
    for (const ServerPlugin* kind : qAsConst(serverKinds))
        diagramKinds.append(kind->name);
    const QList<SchemeServer> records = SchemeCodec::readServers(data, &schemeVersion);
    QList<DiagramItem*> built;
    loadedNames.clear();
    for (const SchemeServer& record : records) {
        loadedNames.insert(record.number, record.name);
        for (ServerPlugin* kind : qAsConst(serverKinds)) {
            if (kind->name == record.kind)
                built.append(buildServer(kind, record));
        }
    }
    auto lastNamed = [&built](const QString& name) -> DiagramItem* {
        for (int i = built.size() - 1; i >= 0; --i) {
            if (built.at(i)->name == name)
                return built.at(i);
        }
        return nullptr;
    };
    for (const SchemeServer& record : records) {
        DiagramItem* start = lastNamed(record.name);
        if (!start)
            continue; // a server of an unknown kind: written back from the loaded bytes
        for (const QString& link : record.links) {
            DiagramItem* end = lastNamed(link);
            if (!end) {
                // Not on the diagram: kept, so saving does not drop the connection.
                if (!start->keptLinks.contains(link))
                    start->keptLinks.append(link);
                continue;
            }
            auto* arrow = new Arrow(start, end, scene->arrowMenu);
            start->addStartArrow(arrow);
            end->addEndArrow(arrow);
            scene->addArrow(arrow);
            arrow->color = Qt::black;
            arrow->setZValue(-1000.0);
            arrow->updatePosition();
        }
    }
    shemaData = data;
    schemeApplied = true;
    ui->action_Save->setEnabled(true);
    showSchemeServers();
}

bool mwMorvane::schemeEditsUnsaved() const
{
    return schemeApplied && (!scene->undoStack()->isClean() || !heldSchemeSave.isEmpty());
}

bool mwMorvane::mayDropSchemeEdits(const QString& title, const QString& question)
{
    if (!schemeEditsUnsaved())
        return true;
    return ClientPrompter::active()->question(
        this, title,
        question.isEmpty() ? tr("The scheme has unsaved edits: the scheme loaded again replaces them. Drop the edits?")
                           : question);
}

void mwMorvane::keepKindCounters()
{
    // Servers placed on the kept diagram counted on the replaced kinds: their names stay unique.
    for (ServerPlugin* kind : qAsConst(serverKinds)) {
        for (const ServerPlugin* old : qAsConst(retiredKinds)) {
            if (old->name == kind->name)
                kind->instanceCounter = qMax(kind->instanceCounter, old->instanceCounter);
        }
    }
}

void mwMorvane::showSchemeServers()
{
    QRectF servers = scene->itemsBoundingRect();
    if (servers.isEmpty())
        return;
    servers.adjust(-40, -40, 40, 40);
    view->resetTransform();
    // Shrunk only when the scheme is larger than the view; never drawn larger than it is.
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    if (servers.width() > shown.width() || servers.height() > shown.height())
        view->fitInView(servers, Qt::KeepAspectRatio);
    view->centerOn(servers.center());
}

DiagramItem* mwMorvane::getDiagramitemByPluginid(int id)
{
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() == DiagramItem::Type && static_cast<DiagramItem*>(item)->pluginId == quint16(id))
            return static_cast<DiagramItem*>(item);
    }
    return nullptr;
}

void mwMorvane::setServerRunning(quint16 record, bool running)
{
    // Number 0 is no server of the scheme (servers placed in the panel have it too).
    if (record == 0)
        return;
    DiagramItem* item = getDiagramitemByPluginid(record);
    if (!item)
        return;
    item->running = running;
    if (item->startStopAction)
        item->startStopAction->setText(running ? tr("Stop Programm") : tr("Start Programm"));
    // A stopped or a new process is no longer the one whose link went silent.
    showAnswering(item, true);
    item->update();
}

void mwMorvane::setServerAnswering(quint16 record, const QByteArray& name, bool answering)
{
    DiagramItem* item = record != 0 ? getDiagramitemByPluginid(record) : nullptr;
    if (!item && !name.isEmpty()) {
        const QString wanted = QString::fromUtf8(name);
        const QList<QGraphicsItem*> all = scene->items();
        for (QGraphicsItem* i : all) {
            if (i->type() == DiagramItem::Type && static_cast<DiagramItem*>(i)->name == wanted) {
                item = static_cast<DiagramItem*>(i);
                break;
            }
        }
    }
    if (item)
        showAnswering(item, answering);
}

void mwMorvane::showAnswering(DiagramItem* item, bool answering)
{
    if (item->answering == answering)
        return;
    item->answering = answering;
    item->setToolTip(answering ? QString() : tr("%1 is not answering on the bus").arg(item->name));
    item->update();
}

QString mwMorvane::serverNameByRecord(quint16 record)
{
    if (record == 0)
        return QString();
    if (DiagramItem* item = getDiagramitemByPluginid(record))
        return item->name;
    // A server of a kind the panel does not show still answers.
    return loadedNames.value(record);
}

QStringList mwMorvane::selectedServerNames() const
{
    QStringList names;
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    for (const QGraphicsItem* item : selected) {
        if (item->type() == DiagramItem::Type)
            names.append(static_cast<const DiagramItem*>(item)->name);
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Tools

void mwMorvane::itemInserted(DiagramItem* item)
{
    Q_UNUSED(item)
    scene->setMode(DiagramScene::AfterInsert);
}

void mwMorvane::Select()
{
    scene->setMode(DiagramScene::SelectMove);
}

void mwMorvane::addArrow()
{
    scene->setMode(DiagramScene::DrawArrow);
}

void mwMorvane::addPlugin()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* kind = action ? qobject_cast<ServerPlugin*>(action->parent()) : nullptr;
    if (!kind || !serverKinds.contains(kind))
        return;
    scene->insertPlugin = kind;
    scene->setMode(DiagramScene::InsertServer);
}

void mwMorvane::RemoveItem()
{
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    for (QGraphicsItem* item : selected) {
        // An earlier removal of this pass may have taken it out already (an arrow of a server).
        if (item->scene() != scene)
            continue;
        if (item->type() == Arrow::Type)
            scene->undoStack()->push(new RemoveArrowCommand(scene, static_cast<Arrow*>(item)));
        else if (item->type() == DiagramItem::Type)
            scene->undoStack()->push(new RemoveDiagramItemCommand(scene, static_cast<DiagramItem*>(item)));
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {
// The servers to save: those of the supervisor's scheme by record number (the order of its file),
// including those of kinds the panel does not know, as they came; then those placed in the panel.
QList<SchemeServer> schemeToSave(const DiagramScene* scene, const QStringList& known, const QByteArray& shemaData)
{
    QList<SchemeServer> loaded;
    QList<SchemeServer> placed;
    const QList<QGraphicsItem*> all = scene->items();
    // items() lists the last added first: backwards, servers placed in the panel keep their order.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->type() != DiagramItem::Type)
            continue;
        const auto* item = static_cast<const DiagramItem*>(*it);
        SchemeServer server;
        server.number = item->pluginId;
        server.kind = item->plugin ? item->plugin->name : QString();
        server.name = item->name;
        server.rect = SchemeCodec::wholeRect(item->polygon().boundingRect());
        server.pos = QPoint(qRound(item->pos().x()), qRound(item->pos().y()));
        for (const Arrow* arrow : item->startArrows)
            server.links.append(arrow->endItem->name);
        server.links.append(item->keptLinks);
        (server.number ? loaded : placed).append(server);
    }
    // Servers of kinds the diagram was not built with go back as they came.
    const QList<SchemeServer> records = SchemeCodec::readServers(shemaData);
    for (const SchemeServer& record : records) {
        if (!known.contains(record.kind))
            loaded.append(record);
    }
    // The supervisor's file order is the record numbers' order.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const SchemeServer& a, const SchemeServer& b) { return a.number < b.number; });
    return loaded + placed;
}
} // namespace

QByteArray mwMorvane::saveShemaData() const
{
    return schemeSaveRequest(schemeVersion);
}

QByteArray mwMorvane::schemeSaveRequest(const QByteArray& version) const
{
    // The supervisor writes it as every server's "AdminServerName": its own, when it told us.
    QString hub = settingsMap.value(QStringLiteral("Base/AdminServerName")).toString();
    if (hub.isEmpty())
        hub = QStringLiteral("Admin");
    QList<quint16> counters;
    for (const ServerPlugin* kind : qAsConst(serverKinds))
        counters.append(kind->instanceCounter);
    return SchemeCodec::writeSave(hub.toUtf8(), schemeToSave(scene, diagramKinds, shemaData), counters, version);
}

bool mwMorvane::sendSchemeSave(const QByteArray& request)
{
    if (!sendCommandMessageData("Save_shema", QByteArray(), request))
        return false;
    ++schemeSavesOut;
    schemeSaveSent.start();
    // The supervisor rewrote the server entries: the settings pages compare against fresh values.
    sendCommandMessageData("GetSystemSetting", QByteArray(), QByteArray());
    return true;
}

void mwMorvane::Save()
{
    if (!schemeApplied) {
        ClientPrompter::active()->warning(this, tr("Save"),
                                          tr("The scheme of this connection has not arrived yet: nothing saved."));
        return;
    }
    const QList<SchemeServer> servers = schemeToSave(scene, diagramKinds, shemaData);
    QStringList kinds;
    for (const ServerPlugin* kind : qAsConst(serverKinds))
        kinds.append(kind->name);
    QSet<QString> names;
    for (const SchemeServer& server : servers) {
        QString why = SchemeCodec::refusal(server);
        // Kept over a scheme sent again, an item may be of a kind the supervisor no longer has.
        if (why.isEmpty() && server.number == 0 && !kinds.contains(server.kind))
            why = tr("the server kind \"%1\" of %2 is no longer known; Reread shows the stored scheme")
                      .arg(server.kind, server.name);
        if (why.isEmpty() && names.contains(server.name))
            why = tr("the server name \"%1\" is used twice").arg(server.name);
        names.insert(server.name);
        if (!why.isEmpty()) {
            ClientPrompter::active()->warning(this, tr("Save"),
                                              tr("The supervisor would refuse the whole scheme: %1.").arg(why));
            return;
        }
    }
    // Sent before the earlier save is answered, this one would be refused as changed by someone
    // else: it goes once the answer brings the version now stored (not for an answer that never
    // comes: after a while a save goes at once).
    if (schemeSavesOut > 0 && schemeSaveSent.elapsed() < kSchemeAnswerWaitMs) {
        heldSchemeSave = schemeSaveRequest(QByteArray());
    } else if (!sendSchemeSave(saveShemaData())) {
        ClientPrompter::active()->warning(this, tr("Save"),
                                          tr("No link to the supervisor: the scheme was not sent and the edits stay."));
        return;
    }
    // The edits stay until the supervisor says it stored them.
    savedUndoIndex = scene->undoStack()->index();
}

void mwMorvane::schemeSaveAnswered(const QByteArray& data)
{
    QByteArray version;
    const QString why = SchemeCodec::readSaveAnswer(data, &version);
    if (schemeSavesOut > 0)
        --schemeSavesOut;
    // A save held for this answer was made on top of it: after a refusal it would be refused too.
    const QByteArray held = heldSchemeSave;
    heldSchemeSave.clear();
    if (!why.isEmpty()) {
        savedUndoIndex = -1;
        ClientPrompter::active()->warning(this, tr("Save"),
                                          tr("The supervisor did not save the scheme: %1. The edits stay; load the "
                                             "scheme again to see the stored one.")
                                              .arg(ServerTexts::show(why)));
        return;
    }
    if (!version.isEmpty())
        schemeVersion = version;
    // The held save's answer confirms both.
    if (!held.isEmpty()) {
        if (sendSchemeSave(SchemeCodec::withVersion(held, version)))
            return;
        savedUndoIndex = -1;
        ClientPrompter::active()->warning(this, tr("Save"),
                                          tr("No link to the supervisor: the scheme was not sent and the edits stay."));
        return;
    }
    // What was sent is stored: the edits made since stay undoable.
    if (savedUndoIndex >= 0 && savedUndoIndex == scene->undoStack()->index())
        scene->undoStack()->clear();
    savedUndoIndex = -1;
    ClientPrompter::active()->information(this, tr("Save"),
                                          tr("The scheme was saved. It takes effect with \"Reread\"."));
}

// ---------------------------------------------------------------------------------------------
// New server kind

void mwMorvane::showNewKindColour()
{
    QPixmap swatch(85, 35);
    swatch.fill(newKindColour);
    colourSwatch->setPixmap(swatch);
}

void mwMorvane::addNewPluginInSettings()
{
    newKindDialog->show();
    programChooser->clear();
    for (const QString& name : qAsConst(programNames))
        programChooser->addItem(name);
    newKindColour = Qt::black;
    showNewKindColour();
}

void mwMorvane::klickedColor()
{
    if (ClientPrompter::active()->exec(colourPicker) != QDialog::Accepted)
        return;
    newKindColour = colourPicker->currentColor();
    showNewKindColour();
}

QString mwMorvane::newKindRefusal(const QString& name, const QString& program) const
{
    if (!isSchemeWord(name))
        return tr("The name of a server kind must not hold blanks.");
    for (const ServerPlugin* kind : serverKinds) {
        if (kind->name == name)
            return tr("A server kind named %1 exists already.").arg(name);
    }
    if (programFileOfPath(QStringLiteral("./") + program).isEmpty())
        return tr("The program \"%1\" is no file of the supervisor's folder.").arg(program);
    return QString();
}

void mwMorvane::buttonOk()
{
    const bool circle = circleButton->isChecked();
    const QString name = kindNameEdit->text();
    if (name.isEmpty()) {
        ClientPrompter::active()->warning(nullptr, QString(), tr("Enter the server name."));
        addNewPluginInSettings();
        return;
    }
    chosenProgramPath = programChooser->currentText();
    if (!chosenProgramPath.isEmpty()) {
        const QString program = SchemeCodec::programOfPath(chosenProgramPath);
        // The supervisor drops a request it would refuse without a word: say why here.
        const QString why = newKindRefusal(name, program);
        if (!why.isEmpty()) {
            ClientPrompter::active()->warning(newKindDialog, tr("New server kind"), why);
            return;
        }
        chosenProgramName = program;
        const QByteArray data = SchemeCodec::writeNewKind(chosenProgramName, name, circle, newKindColour);
        if (!sendCommandMessageData("Add_new_plugin", QByteArray(), data)) {
            ClientPrompter::active()->warning(newKindDialog, tr("New server kind"),
                                              tr("No link to the supervisor: the server kind was not sent."));
            return;
        }
        // A new kind raises "CountPlugins": pages holding the old count would write it back.
        sendCommandMessageData("GetSystemSetting", QByteArray(), QByteArray());
    }
    newKindDialog->hide();
}

void mwMorvane::buttonCancel()
{
    newKindDialog->hide();
}
