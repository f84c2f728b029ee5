#include "admin/Relaydesk/schemaretrans.h"
#include "admin/interfaces/savenotsent.h"

#include "admin/Relaydesk/schemegrouping.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "common/clientprompter.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/treeobjcheckable.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kToolBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
    "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";

QToolBar* styledBar(QWidget* parent)
{
    QToolBar* bar = new QToolBar(parent);
    bar->setStyleSheet(QString::fromLatin1(kToolBarStyle));
    return bar;
}

QVBoxLayout* tightBox(QWidget* w)
{
    QVBoxLayout* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    return box;
}

// The retranslator's reasons for not storing a save, shown in the panel's language.
const char* const kSaveRefusals[] = {
    QT_TRANSLATE_NOOP("SchemaRetrans", "the scheme was changed by someone else since it was loaded"),
    QT_TRANSLATE_NOOP("SchemaRetrans", "the settings file cannot be written"),
};

QString refusalText(const QByteArray& why)
{
    for (const char* known : kSaveRefusals)
        if (why == known)
            return QCoreApplication::translate("SchemaRetrans", known);
    return QString::fromUtf8(why);
}

void collectIds(const QStandardItem* item, QSet<int>* ids)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r, 0);
        if (!child)
            continue;
        const QVariant id = child->data(kTreeIdRole);
        if (id.isValid() && id.toInt() >= 0)
            ids->insert(id.toInt());
        collectIds(child, ids);
    }
}

} // namespace

SchemaRetrans::SchemaRetrans(AdminPluginInterface* requester_, AdminKernelInterface* kernel_, QWidget* parent)
    : QDockWidget(parent)
    , requester(requester_)
    , kernel(kernel_)
{
    QWidget* body = new QWidget(this);
    QVBoxLayout* main = tightBox(body);
    main->addWidget(styledBar(body));
    QSplitter* splitter = new QSplitter(body);
    main->addWidget(splitter);

    QWidget* serverPane = new QWidget(splitter);
    buildServerPane(serverPane);

    QWidget* objectPane = new QWidget(splitter);
    QVBoxLayout* objectBox = tightBox(objectPane);
    QLineEdit* filter = new QLineEdit(objectPane);
    objectBox->addWidget(filter);
    objectBox->addWidget(styledBar(objectPane));
    objects = new QStandardItemModel(0, 1, this);
    tree = new TreeObjCheckable(nullptr);
    tree->setParent(objectPane);
    tree->hide(); // only its view is placed; its select-all box stays out
    tree->setObjectName(QStringLiteral("treeView"));
    objectBox->addWidget(tree->getTreeView());
    connect(filter, &QLineEdit::textEdited, tree, &TreeObjCheckable::setFilterStr);
    connect(tree->getTreeView()->model(), &QAbstractItemModel::dataChanged, this, [this] {
        if (!filling)
            markChanged();
    });
    splitter->addWidget(serverPane);
    splitter->addWidget(objectPane);
    setWidget(body);
}

void SchemaRetrans::buildServerPane(QWidget* pane)
{
    QVBoxLayout* box = tightBox(pane);
    serverBar = styledBar(pane);
    box->addWidget(serverBar);
    connect(addAction(QObject::tr("Reload")), &QAction::triggered, this, &SchemaRetrans::onReload);
    connect(addAction(QObject::tr("Save")), &QAction::triggered, this, &SchemaRetrans::onSave);
    connect(addAction(QObject::tr("Add new")), &QAction::triggered, this, &SchemaRetrans::onAdd);
    connect(addAction(QObject::tr("Delete")), &QAction::triggered, this, &SchemaRetrans::onDelete);

    servers = new QStandardItemModel(0, ColumnCount, this);
    servers->setHorizontalHeaderLabels({QObject::tr("Server"), QObject::tr("Host"), QObject::tr("Port"), QObject::tr("Objects")});
    connect(servers, &QStandardItemModel::itemChanged, this, [this] {
        if (!filling)
            markChanged();
    });
    // No cell drag and drop: a dropped cell would leave a row without its list or share one.
    table = new QTableView(pane);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setIconSize(QSize(32, 32));
    table->setAlternatingRowColors(true);
    table->setVerticalHeader(new QHeaderView(Qt::Vertical, table));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setModel(servers);
    box->addWidget(table);
    connect(table, &QTableView::clicked, this, &SchemaRetrans::onClicked);
    connect(table, &QTableView::activated, this, &SchemaRetrans::onClicked);
    // Keyboard moves act as clicks.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid())
            onClicked(i);
    });
}

QAction* SchemaRetrans::addAction(const QString& text)
{
    QAction* a = new QAction(text, this);
    serverBar->addAction(a);
    return a;
}

void SchemaRetrans::makeTitle(const QString& title)
{
    setWindowTitle(title);
}

bool SchemaRetrans::sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    return kernel && kernel->SetCommand(receiver, command, data, requester);
}

QList<int> SchemaRetrans::rowIds(int row) const
{
    const QStandardItem* item = servers->item(row, ColServer);
    return item ? item->data(kListRole).value<QList<int>>() : QList<int>();
}

void SchemaRetrans::clearRows()
{
    filling = true;
    currentRow = QPersistentModelIndex();
    servers->removeRows(0, servers->rowCount());
    filling = false;
}

void SchemaRetrans::reload()
{
    clearRows();
    objects->clear();
    objects->setColumnCount(1);
    treeIds.clear();
    filling = true;
    tree->setModelAndCheckedO(objects, nullptr);
    filling = false;
    changed = false;
    rowsAsSaved = false;
    schemeShown = false;
    schemeVersion.clear();
    if (!kernel)
        return;
    if (pendingServer != servName)
        pendingTrees = pendingSchemes = 0; // the former server's answers are no longer taken
    pendingServer = servName;
    ++pendingTrees;
    ++pendingSchemes;
    sendCommand(servName, QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
    sendCommand(servName, QByteArrayLiteral("Get_schema_retrans"), QByteArray());
}

void SchemaRetrans::onReload()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    reload();
}

void SchemaRetrans::markChanged()
{
    changed = true;
    ++edits;
}

bool SchemaRetrans::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    // Also after another server was opened: the administrator learns whether his save was stored.
    if (command == "Set_schema_retrans" && server == saveServer && pendingSaves > 0) {
        --pendingSaves;
        saveAnswered(in);
        return true;
    }
    if (command == SavedNotices::kRetransScheme) {
        savedElsewhere(server, in);
        return false; // every editor of the scheme is told
    }
    if (server != pendingServer)
        return false;
    if (command == "Get_full_objects_tree" && pendingTrees > 0) {
        --pendingTrees;
        readTree(in);
        return true;
    }
    if (command == "Get_schema_retrans" && pendingSchemes > 0) {
        --pendingSchemes;
        readScheme(in);
        return true;
    }
    return false;
}

void SchemaRetrans::readTree(QDataStream& in)
{
    readTreeObjectModel::read(objects, in, false);
    treeIds.clear();
    collectIds(objects->invisibleRootItem(), &treeIds);
    // A row already current gets its ticks on the new tree.
    if (currentRow.isValid())
        showRow(currentRow.row());
    else {
        filling = true;
        tree->setModelAndCheckedO(objects, nullptr);
        filling = false;
    }
    tree->getTreeView()->collapseAll();
}

void SchemaRetrans::readScheme(QDataStream& in)
{
    QList<Setting> entries;
    in >> entries;
    // Newer retranslators add the version of the stored scheme.
    schemeVersion.clear();
    if (in.status() == QDataStream::Ok && !in.atEnd()) {
        in >> schemeVersion;
        if (in.status() != QDataStream::Ok)
            schemeVersion.clear();
    }
    const SchemeGrouping::Targets targets = SchemeGrouping::group(entries);
    clearRows();
    schemeShown = true;
    filling = true;
    for (auto it = targets.constBegin(); it != targets.constEnd(); ++it) {
        const QMap<QString, QString>& keys = it.value();
        const QString list = keys.value(listKey);
        QStandardItem* name = new QStandardItem(it.key());
        name->setData(QVariant::fromValue(SchemeGrouping::idsFromText(list)), kListRole);
        servers->appendRow({name, new QStandardItem(keys.value(QStringLiteral("Host"), QStringLiteral("127.0.0.1"))),
                            new QStandardItem(keys.value(QStringLiteral("Port"))), new QStandardItem(list)});
    }
    filling = false;
    changed = false;
    // The first row becomes current, with its ticks shown, as a click on it would make it.
    if (servers->rowCount() > 0)
        table->setCurrentIndex(servers->index(0, ColServer));
}

void SchemaRetrans::showRow(int row)
{
    QList<int> ids = rowIds(row);
    filling = true;
    tree->setModelAndCheckedO(objects, &ids);
    filling = false;
    tree->getTreeView()->collapseAll();
}

void SchemaRetrans::storePrevios()
{
    if (!currentRow.isValid())
        return;
    QStandardItem* name = servers->item(currentRow.row(), ColServer);
    if (!name)
        return;
    // Only the ids the tree shows are replaced: ids of objects it lacks (all of them when the tree
    // answer never came) stay in the row.
    QList<int> ids;
    for (int id : name->data(kListRole).value<QList<int>>())
        if (!treeIds.contains(id))
            ids.append(id);
    QList<int> checked;
    tree->getCheckedObjs(&checked, QModelIndex());
    for (int id : checked)
        if (!ids.contains(id))
            ids.append(id);
    filling = true;
    name->setData(QVariant::fromValue(ids), kListRole);
    servers->item(currentRow.row(), ColObjects)->setText(SchemeGrouping::idsToText(ids));
    filling = false;
}

void SchemaRetrans::onClicked(const QModelIndex& index)
{
    if (currentRow.isValid() && index.row() == currentRow.row())
        return;
    storePrevios();
    if (servers->item(index.row(), ColServer))
        showRow(index.row());
    currentRow = servers->index(index.row(), ColServer);
}

void SchemaRetrans::onAdd()
{
    QStandardItem* name = new QStandardItem(QStringLiteral("[New server]"));
    name->setData(QVariant::fromValue(QList<int>()), kListRole);
    filling = true;
    servers->appendRow({name, new QStandardItem(QStringLiteral("[Host]")), new QStandardItem(QStringLiteral("[Port]")),
                        new QStandardItem(QString())});
    filling = false;
    markChanged();
}

void SchemaRetrans::onDelete()
{
    if (!currentRow.isValid())
        return;
    const int row = currentRow.row();
    currentRow = QPersistentModelIndex();
    filling = true;
    servers->removeRow(row);
    filling = false;
    markChanged();
    const QModelIndex next = table->selectionModel()->currentIndex();
    if (next.isValid())
        onClicked(next);
    else {
        filling = true;
        tree->setModelAndCheckedO(objects, nullptr);
        filling = false;
    }
}

bool SchemaRetrans::save()
{
    // Before the retranslator's scheme is shown (opened or reloaded, not yet answered) the rows
    // are not its scheme: saved, they would remove every target it has.
    if ((pendingSchemes > 0 || !schemeShown) && pendingServer == servName) {
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("The scheme has not come from the retranslator yet. Nothing was saved."));
        return false;
    }
    storePrevios();
    QStringList names;
    QList<Setting> entries;
    for (int r = 0; r < servers->rowCount(); ++r) {
        const QString name = servers->item(r, ColServer)->text();
        const QString problem = SchemeGrouping::nameProblem(name, names);
        if (!problem.isEmpty()) {
            ClientPrompter::active()->warning(this, windowTitle(),
                                              tr("Row %1: %2. The scheme was not saved.").arg(r + 1).arg(problem));
            table->setCurrentIndex(servers->index(r, ColServer));
            return false;
        }
        names.append(name);
        entries.append({name + QStringLiteral("/Host"), servers->item(r, ColHost)->text()});
        entries.append({name + QStringLiteral("/Port"), servers->item(r, ColPort)->text()});
        entries.append({name + QLatin1Char('/') + listKey, SchemeGrouping::idsToText(rowIds(r))});
    }
    std::sort(entries.begin(), entries.end(), [](const Setting& a, const Setting& b) { return a.key < b.key; });
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << entries;
    if (saveServer != servName) {
        pendingSaves = 0;
        heldSave.clear();
        saveServer = servName;
    }
    // Sent now, a save made before the earlier one is answered would carry the version that one
    // replaces and be refused as changed by someone else: it goes with the version the answer
    // brings. Not for an answer lost (a dropped panel link): after a while a save goes at once.
    if (pendingSaves > 0 && saveSent.isValid() && saveSent.elapsed() < kSaveAnswerWaitMs) {
        heldSave = data;
    } else if (!sendSave(data, schemeVersion)) {
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    savedEdits = edits;
    rowsAsSaved = true;
    // The edits stay flagged until the retranslator says it stored them.
    return true;
}

bool SchemaRetrans::sendSave(const QByteArray& entries, const QByteArray& version)
{
    QByteArray data = entries;
    if (!version.isEmpty()) {
        QDataStream out(&data, QIODevice::Append);
        out.setVersion(QDataStream::Qt_4_5);
        out << version;
    }
    if (!sendCommand(saveServer, QByteArrayLiteral("Set_schema_retrans"), data))
        return false;
    ++pendingSaves;
    saveSent.start();
    // The server only writes the scheme into its settings; without a reload records kept going to
    // the old targets. The reload has no answer, so nobody waits for one.
    if (kernel)
        kernel->SetCommand(saveServer, QByteArrayLiteral("ReloadConfig"), QByteArray(), nullptr);
    return true;
}

void SchemaRetrans::notDelivered(const QByteArray& server, const QByteArray& command)
{
    // A read that gets no answer is not on its way: counted, it would hold every later save back
    // as made before the scheme came.
    if (server == pendingServer && command == "Get_full_objects_tree" && pendingTrees > 0)
        --pendingTrees;
    if (server == pendingServer && command == "Get_schema_retrans" && pendingSchemes > 0)
        --pendingSchemes;
    if (command != "Set_schema_retrans" || server != saveServer || pendingSaves <= 0)
        return;
    --pendingSaves;
    keepUnanswered(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(server)));
}

void SchemaRetrans::linkEnded()
{
    pendingTrees = pendingSchemes = 0;
    if (pendingSaves <= 0 && heldSave.isEmpty())
        return;
    pendingSaves = 0;
    keepUnanswered(saveUnansweredText(saveServer));
}

void SchemaRetrans::keepUnanswered(const QString& text)
{
    // No answer will come: the edits are unsaved, and a save held for this one waits no more.
    heldSave.clear();
    if (rowsAsSaved)
        changed = true;
    // Closed meanwhile (the scheme stays in it): back, so the edits are seen.
    show();
    raise();
    QTimer::singleShot(0, this, [this, text] { ClientPrompter::active()->warning(this, windowTitle(), text); });
}

void SchemaRetrans::saveAnswered(QDataStream& in)
{
    QByteArray why;
    QByteArray version;
    in >> why >> version;
    if (in.status() != QDataStream::Ok)
        version.clear();
    const QByteArray held = heldSave;
    heldSave.clear();
    if (!why.isEmpty()) {
        // A save waiting for this one was made on top of it: sent, it would be refused as well.
        QString text = tr("The retranslator did not save the scheme: %1.").arg(refusalText(why));
        if (rowsAsSaved) {
            changed = true;
            text = tr("The retranslator did not save the scheme: %1. The edits stay; reload the scheme to see the "
                      "stored one.")
                       .arg(refusalText(why));
        }
        // After the panel's reader returns: the box must not hold up its link.
        QTimer::singleShot(0, this, [this, text] { ClientPrompter::active()->warning(this, windowTitle(), text); });
        return;
    }
    // The save waiting for this one was made on what it stored, whatever is on show now.
    if (!held.isEmpty() && pendingSaves == 0 && !sendSave(held, version)) {
        changed = true;
        QTimer::singleShot(0, this, [this] {
            ClientPrompter::active()->warning(this, windowTitle(),
                                              tr("Not sent: there is no link to the server. The changes are kept."));
        });
    }
    // After a reload the rows and their version are the reload's.
    if (!rowsAsSaved)
        return;
    if (!version.isEmpty())
        schemeVersion = version;
    if (edits == savedEdits && pendingSaves == 0)
        changed = false;
}

void SchemaRetrans::savedElsewhere(const QByteArray& server, QDataStream& in)
{
    // A read or a save still unanswered: its answer tells.
    const bool showing = server == servName && !schemeVersion.isEmpty() && pendingSchemes == 0 && pendingSaves == 0;
    const SavedElsewhere::Step step = savedElsewhereStep.take(in, showing, schemeVersion, changed);
    if (step == SavedElsewhere::ReadAgain)
        reload();
    if (step != SavedElsewhere::Warn)
        return;
    // After the panel's reader returns: the box must not hold up its link.
    QTimer::singleShot(0, this, [this] {
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("The retranslation scheme was changed by someone else while you edit it: "
                                             "your save would be refused. Your edits stay; reload the scheme to see "
                                             "what is stored."));
    });
}

void SchemaRetrans::onSave()
{
    save();
}

int SchemaRetrans::wasChange()
{
    // A save sent with no edit since is not asked about again: its answer tells how it went. One
    // still held has not left.
    if (!changed || (pendingSaves > 0 && heldSave.isEmpty() && rowsAsSaved && edits == savedEdits))
        return QMessageBox::No;
    const int button = ClientPrompter::active()->questionYesNoCancel(
        this, windowTitle(), tr("The retranslation scheme was changed. Save the changes?"));
    if (button == QMessageBox::Yes)
        return save() ? int(QMessageBox::Yes) : int(QMessageBox::Cancel);
    if (button == QMessageBox::No) {
        changed = false;
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}
