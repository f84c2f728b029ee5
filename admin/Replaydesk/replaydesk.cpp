#include "admin/Replaydesk/replaydesk.h"
#include "common/clientlanguage.h"

#include "admin/framework/adminroles.h"
#include "admin/interfaces/adminkernelinterface.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>

#include <limits>

#include "common/treeobjcheckable.h"
#include "common/treesortfilterproxymodel.h"

namespace {

const QString kKind = QStringLiteral("Replayserver");
constexpr int kMaxDepth = 64;

QStandardItem* checkable(const QByteArray& name, int id)
{
    auto* item = new QStandardItem(QString::fromUtf8(name));
    item->setCheckable(true);
    item->setData(id, AdminRole::Id);
    return item;
}

int depthOf(const QStandardItem* item)
{
    int d = 0;
    for (; item; item = item->parent())
        ++d;
    return d;
}

// Levels of groups from item down (1 for a group without subgroups).
int groupHeight(const QStandardItem* item)
{
    int h = 0;
    for (int r = 0; r < item->rowCount(); ++r)
        h = qMax(h, groupHeight(item->child(r)));
    return h + 1;
}

bool isInside(const QStandardItem* item, const QStandardItem* ancestor)
{
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

} // namespace

Replaydesk::Replaydesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/Replaydesk.qm"));
    serverKinds.append(kKind);
    const auto make = [this](const QString& text, void (Replaydesk::*slot)()) {
        auto* action = new QAction(text, this);
        action->setWhatsThis(kKind);
        connect(action, &QAction::triggered, this, slot);
        menu.append(action);
    };
    make(QObject::tr("Get archive"), &Replaydesk::ShowDialogSlot);
    make(tr("Pause/Go"), &Replaydesk::SendPauseGoSlot);
    make(tr("Stop"), &Replaydesk::SendStopSlot);
    objectModel = new QStandardItemModel(this);
    sortProxy = new TreeSortFilterProxyModel(this);
    sortProxy->setSourceModel(objectModel);
    buildWindow();
}

Replaydesk::~Replaydesk()
{
    // A loaded module's instance may outlive the application object at exit, and a widget
    // cannot be deleted without it.
    if (!QCoreApplication::instance())
        return;
    delete requestWindow;
    QCoreApplication::removeTranslator(translator);
}

void Replaydesk::buildWindow()
{
    requestWindow = new QWidget;
    requestWindow->setObjectName(QStringLiteral("ReplayRequest"));
    auto* form = new QFormLayout(requestWindow);
    form->addRow(new QLabel(tr("Search")));
    searchField = new QLineEdit;
    form->addRow(searchField);
    objectTree = new TreeObjCheckable;
    form->addRow(objectTree);
    // The replayer takes qint32 seconds.
    const QDateTime first = QDateTime::fromSecsSinceEpoch(0);
    const QDateTime last = QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::max());
    QDateTime midnight = QDateTime::currentDateTime();
    midnight.setTime(QTime(0, 0));
    from = new QDateTimeEdit;
    to = new QDateTimeEdit;
    for (QDateTimeEdit* e : {from, to}) {
        e->setDateTimeRange(first, last);
        e->setCalendarPopup(true);
        e->setDisplayFormat(clientDateTimeFormat());
    }
    from->setDateTime(midnight);
    to->setDateTime(midnight.addDays(1));
    form->addRow(tr("From"), from);
    form->addRow(tr("To"), to);
    auto* buttons = new QHBoxLayout;
    auto* sendButton = new QPushButton(tr("Send"));
    auto* cancelButton = new QPushButton(tr("Cancel"));
    buttons->addWidget(sendButton);
    buttons->addWidget(cancelButton);
    form->addRow(buttons);
    connect(searchField, &QLineEdit::textChanged, objectTree, &TreeObjCheckable::setFilterStr);
    connect(sendButton, &QPushButton::clicked, this, &Replaydesk::SendArchiveSlot);
    connect(cancelButton, &QPushButton::clicked, this, &Replaydesk::closeWidgetSlot);
}

QStringList Replaydesk::NamePlugins()
{
    return serverKinds;
}

void Replaydesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* Replaydesk::ListMenuActions()
{
    return &menu;
}

void Replaydesk::send(const QByteArray& server, const QByteArray& command, const QByteArray& data)
{
    if (kernel)
        kernel->SetCommand(server, command, data, this);
}

void Replaydesk::ShowDialogSlot()
{
    objectModel->clear();
    if (!kernel)
        return;
    ++treesAsked;
    send(QByteArrayLiteral("Objectkeep1"), QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
}

void Replaydesk::SessionEnded(SessionEnd why)
{
    // The tree asked for will not come.
    treesAsked = 0;
    if (why == SessionEnd::LinkEnded)
        return;
    // The request window shows the last administrator's objects and choices.
    requestWindow->hide();
    objectModel->clear();
    searchField->clear();
}

void Replaydesk::AnswerFromServer(QByteArray&, QByteArray& command, QByteArray& data)
{
    if (command != "Get_full_objects_tree" || treesAsked <= 0)
        return;
    --treesAsked;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    updateModel(in);
    objectTree->setModelAndCheckedO(objectModel, nullptr);
    objectTree->getTreeView()->collapseAll();
    requestWindow->setWindowModality(Qt::WindowModal);
    requestWindow->show();
}

void Replaydesk::updateModel(QDataStream& in)
{
    objectModel->clear();
    QHash<qint32, QStandardItem*> objectItems;
    QHash<qint32, QStandardItem*> groupItems;
    QSet<qint32> grouped;
    QList<qint32> objectOrder;
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        QImage picture;
        QColor text;
        QColor background;
        in >> id >> name >> picture >> text >> background;
        if (in.status() != QDataStream::Ok)
            break;
        if (QStandardItem* old = objectItems.value(id, nullptr))
            delete old;
        else
            objectOrder.append(id);
        objectItems.insert(id, checkable(name, id));
    }
    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        in >> id >> name;
        if (in.status() != QDataStream::Ok)
            break;
        if (groupItems.contains(id))
            continue; // a repeated group keeps its first entry
        QStandardItem* item = checkable(name, -id);
        groupItems.insert(id, item);
        objectModel->appendRow(item);
    }
    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 g = 0;
        qint32 h = 0;
        in >> g >> h;
        QStandardItem* child = groupItems.value(g, nullptr);
        QStandardItem* owner = groupItems.value(h, nullptr);
        // Only a top-level group moves, never into itself or below itself, nor past the depth.
        if (in.status() != QDataStream::Ok || !child || !owner || child->parent() || isInside(owner, child)
            || depthOf(owner) + groupHeight(child) >= kMaxDepth)
            continue;
        owner->appendRow(objectModel->takeRow(child->row()));
    }
    n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 g = 0;
        qint32 o = 0;
        in >> g >> o;
        QStandardItem* group = groupItems.value(g, nullptr);
        QStandardItem* object = objectItems.value(o, nullptr);
        if (in.status() != QDataStream::Ok || !group || !object)
            continue;
        group->appendRow(object->clone());
        grouped.insert(o);
    }
    for (qint32 id : qAsConst(objectOrder)) {
        QStandardItem* item = objectItems.value(id);
        if (grouped.contains(id))
            delete item;
        else
            objectModel->appendRow(item);
    }
}

void Replaydesk::SendArchiveSlot()
{
    QList<int> ids;
    objectTree->getCheckedObjs(&ids, QModelIndex());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(ids.size());
    for (int id : qAsConst(ids))
        out << qint32(id);
    out << qint32(from->dateTime().toSecsSinceEpoch()) << qint32(to->dateTime().toSecsSinceEpoch());
    send(QByteArrayLiteral("Replayserver_Server1"), QByteArrayLiteral("GedOvariro"), data);
    closeWidgetSlot();
}

void Replaydesk::closeWidgetSlot()
{
    requestWindow->close();
}

void Replaydesk::SendPauseGoSlot()
{
    auto* action = qobject_cast<QAction*>(sender());
    send(action ? action->data().toByteArray() : QByteArray(), QByteArrayLiteral("Pause_go"), QByteArray());
}

void Replaydesk::SendStopSlot()
{
    auto* action = qobject_cast<QAction*>(sender());
    send(action ? action->data().toByteArray() : QByteArray(), QByteArrayLiteral("Stop"), QByteArray());
}
