#include "admin/Routedesk/setupalarmstext.h"

#include "admin/framework/adminroles.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "common/clientprompter.h"

namespace {

// The (status, text) the server holds for a comment row; none on a row not yet stored.
constexpr int kStoredText = Qt::UserRole + 2;

struct StatusRow
{
    const char* text;
    SetupAlarmsText::AlarmStatus status;
};

const StatusRow kStatuses[] = {
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Alarm"), SetupAlarmsText::Alarm},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Cancel"), SetupAlarmsText::Cancel},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Test"), SetupAlarmsText::Test},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Received"), SetupAlarmsText::Received},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "SendGroup"), SetupAlarmsText::SendGroup},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Arrival"), SetupAlarmsText::Arrival},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Reason"), SetupAlarmsText::Reason},
    {QT_TRANSLATE_NOOP("SetupAlarmsText", "Close"), SetupAlarmsText::Close},
};

// Translated once, when the first editor builds its list, and kept for the process.
const QStringList& statusTexts()
{
    static const QStringList texts = [] {
        QStringList t;
        for (const StatusRow& row : kStatuses)
            t.append(QCoreApplication::translate("SetupAlarmsText", row.text));
        return t;
    }();
    return texts;
}

} // namespace

SetupAlarmsText::SetupAlarmsText(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    rebuildStatusList();
    viewProperties->setDragDropMode(QAbstractItemView::NoDragDrop);
    viewProperties->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(viewObjects, &QTreeView::clicked, this, &SetupAlarmsText::onStatusClicked);
    // Arrow keys move the current status as a click does.
    connect(viewObjects->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && current.row() != previous.row())
                    onStatusClicked(current);
            });
    connect(viewProperties, &QTreeView::clicked, this, &SetupAlarmsText::onActivated);
    connect(viewProperties, &QTreeView::activated, this, &SetupAlarmsText::onActivated);
    connect(modelProperties, &QStandardItemModel::itemChanged, this, &SetupAlarmsText::onChanged);
    // Later: the edit's own change goes out before a list held back while typing is shown.
    connect(viewProperties->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { QMetaObject::invokeMethod(this, &SetupAlarmsText::showHeldList, Qt::QueuedConnection); });
    actReload = addObjectAction(tr("Reload"));
    connect(actReload, &QAction::triggered, this, &SetupAlarmsText::onReload);
    actAddProperty = addPropertyAction(tr("Add comment"));
    connect(actAddProperty, &QAction::triggered, this, &SetupAlarmsText::onAdd);
    actDelProperty = addPropertyAction(tr("Del comment"));
    connect(actDelProperty, &QAction::triggered, this, &SetupAlarmsText::onDel);
}

void SetupAlarmsText::rebuildStatusList()
{
    modelObjects->clear();
    modelObjects->setColumnCount(1);
    modelObjects->setHeaderData(0, Qt::Horizontal, tr("Alarm status"), Qt::EditRole);
    const QStringList& texts = statusTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto* item = new QStandardItem(texts.at(i));
        item->setData(int(kStatuses[i].status), AdminRole::Record);
        item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        modelObjects->appendRow(item);
    }
    viewObjects->setCurrentIndex(modelObjects->index(0, 0));
    viewObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewObjects->setDragDropMode(QAbstractItemView::NoDragDrop);
}

void SetupAlarmsText::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + tr("  : Setup Alarms Comments"));
}

void SetupAlarmsText::reload()
{
    if (!sendCommand(servName, QByteArrayLiteral("Alarms_load_comments"), QByteArray())) {
        tell(tr("Not sent: there is no link to the server. The changes are kept."));
        return;
    }
    requestsOut.append(SentRequest());
}

bool SetupAlarmsText::fix(int operation, AlarmStatus status, const QString& text, const QString& replaced)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(operation) << qint32(status) << text;
    if (operation == 3)
        out << replaced;
    if (!sendCommand(servName, QByteArrayLiteral("Alarms_fix_comment"), data)) {
        tell(tr("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    SentRequest sent;
    sent.fix = true;
    requestsOut.append(sent);
    return true;
}

void SetupAlarmsText::requestNotDelivered(const QByteArray& command)
{
    if (command != "Alarms_fix_comment" && command != "Alarms_load_comments")
        return;
    // No list comes for it; the panel tells of the requests in the order they were sent.
    const SentRequest lost = requestsOut.isEmpty() ? SentRequest() : requestsOut.takeFirst();
    if (command != "Alarms_fix_comment")
        return;
    // The row keeps its text, but the server still holds what it held: the next edit replaces that.
    if (lost.fix && lost.row.isValid()) {
        const QScopedValueRollback<bool> quiet(filling, true);
        modelProperties->setData(lost.row, lost.storedBefore, kStoredText);
    }
    tell(notSavedText(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(servName))));
}

void SetupAlarmsText::tell(const QString& text)
{
    // Later: a change is made while the row's editor closes.
    QTimer::singleShot(0, this, [text] { ClientPrompter::active()->warning(nullptr, QString(), text); });
}

SetupAlarmsText::AlarmStatus SetupAlarmsText::currentStatus() const
{
    const QModelIndex current = viewObjects->currentIndex();
    return current.isValid() ? AlarmStatus(current.data(AdminRole::Record).toUInt()) : Close;
}

bool SetupAlarmsText::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    // Taken from the editor's own server while one of its requests is out.
    if (command != "Alarms_load_comments" || server != servName || requestsOut.isEmpty())
        return false;
    requestsOut.removeFirst();
    // Rebuilding the list under an open editor would throw away what is being typed: the newest
    // list waits until the editor closes.
    if (typing()) {
        heldList = in.device()->readAll();
        return true;
    }
    heldList.clear();
    fillComments(in);
    return true;
}

bool SetupAlarmsText::typing() const
{
    // The editor a row opens is its index widget while it is open.
    const QModelIndex current = viewProperties->currentIndex();
    return current.isValid() && viewProperties->indexWidget(current);
}

void SetupAlarmsText::showHeldList()
{
    if (heldList.isNull() || typing())
        return;
    const QByteArray list = heldList;
    heldList.clear();
    QDataStream in(list);
    in.setVersion(QDataStream::Qt_4_5);
    fillComments(in);
}

void SetupAlarmsText::fillComments(QDataStream& in)
{
    const AlarmStatus s = currentStatus();
    const QScopedValueRollback<bool> quiet(filling, true);
    modelProperties->clear();
    modelProperties->setColumnCount(1);
    modelProperties->setHeaderData(0, Qt::Horizontal, tr("Comment text"), Qt::EditRole);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 status = 0;
        QString text;
        in >> status >> text;
        if (in.status() != QDataStream::Ok)
            break;
        if (status != qint32(s))
            continue;
        auto* item = new QStandardItem(text);
        item->setData(int(status), AdminRole::Record);
        item->setData(text, kStoredText);
        modelProperties->appendRow(item);
    }
    previousText.clear();
}

void SetupAlarmsText::onStatusClicked(QModelIndex)
{
    reload();
}

void SetupAlarmsText::onReload()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    reload();
}

void SetupAlarmsText::onActivated(QModelIndex index)
{
    previousText = index.data(Qt::DisplayRole).toString();
}

void SetupAlarmsText::onAdd()
{
    auto* item = new QStandardItem(tr("New typical comment "));
    item->setData(int(currentStatus()), AdminRole::Record);
    {
        const QScopedValueRollback<bool> quiet(filling, true);
        modelProperties->appendRow(item);
    }
    previousText = QString();
    viewProperties->setCurrentIndex(item->index());
    viewProperties->edit(item->index());
}

void SetupAlarmsText::onChanged(QStandardItem* item)
{
    if (filling || !item)
        return;
    const AlarmStatus status = AlarmStatus(item->data(AdminRole::Record).toInt());
    const QVariant stored = item->data(kStoredText);
    // The stored pair of this very row is replaced in place, whichever row was clicked last.
    if (stored.isValid()) {
        if (stored.toString() == item->text())
            return;
        if (!fix(3, status, item->text(), stored.toString()))
            return; // the row keeps the pair the server holds
    } else if (!fix(1, status, item->text())) {
        return;
    }
    // Put back should the change not reach the server.
    requestsOut.last().row = QPersistentModelIndex(item->index());
    requestsOut.last().storedBefore = stored;
    {
        const QScopedValueRollback<bool> quiet(filling, true);
        item->setData(item->text(), kStoredText);
    }
    changed();
}

void SetupAlarmsText::onDel()
{
    const QModelIndex current = viewProperties->currentIndex();
    QStandardItem* item = current.isValid() ? modelProperties->itemFromIndex(current) : nullptr;
    if (item && !item->data(kStoredText).isValid()) {
        modelProperties->removeRow(item->row()); // never stored
        changed();
        return;
    }
    const bool sent = item ? fix(2, AlarmStatus(item->data(AdminRole::Record).toInt()), item->data(kStoredText).toString())
                           : fix(2, currentStatus(), QString());
    if (sent)
        changed();
}

void SetupAlarmsText::changed()
{
    // A refused change gets no answer: the load shows the list the server kept.
    reload();
}
