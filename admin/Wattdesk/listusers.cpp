#include "admin/Wattdesk/listusers.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolBar>

#include "admin/framework/passweditdelegate.h"
#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"

namespace wattdesk {

namespace {

const char* const kNewUser = "[New user]";
const char* const kPassword = "[Password]";
const char* const kDescription = "[Description]";

QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    return item;
}

} // namespace

ListUsers::ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    setVisibleUsers(true);
    setVisibleObjects(false);
    setVisibleProps(false);
    // Rows stand in the server's order (by login).
    viewUsers->setSortingEnabled(false);
    proxyUsers->sort(-1);
    passwordDelegate = new PasswEditDelegate(this);
    viewUsers->setItemDelegateForColumn(ColPassword, passwordDelegate);
    connect(viewUsers, &QTreeView::clicked, this, &ListUsers::OnClickedUser);
    actReload = addUserAction(QObject::tr("Reload"));
    actAdd = addUserAction(QObject::tr("Add user"));
    actDelete = addUserAction(QObject::tr("Del user"));
    actSave = addUserAction(QObject::tr("Save"));
    connect(actReload, &QAction::triggered, this, &ListUsers::OnReload);
    connect(actAdd, &QAction::triggered, this, &ListUsers::OnAddUser);
    connect(actDelete, &QAction::triggered, this, &ListUsers::OnDelUser);
    connect(actSave, &QAction::triggered, this, &ListUsers::saveProperties);
    attachChangeHandler(true);
}

ListUsers::~ListUsers() = default;

void ListUsers::attachChangeHandler(bool attach)
{
    if (attach)
        connect(modelUsers, &QStandardItemModel::itemChanged, this, &ListUsers::OnChangedUser, Qt::UniqueConnection);
    else
        disconnect(modelUsers, &QStandardItemModel::itemChanged, this, &ListUsers::OnChangedUser);
}

void ListUsers::makeTitle(QByteArray& name)
{
    const int zero = name.indexOf('\0');
    setWindowTitle(QString::fromLatin1(zero < 0 ? name : name.left(zero)) + QObject::tr("  : List users"));
}

void ListUsers::setHeaderForProperties()
{
    modelUsers->setColumnCount(ColumnCount);
    const QStringList headers{QObject::tr("ID"), QObject::tr("Login"), QObject::tr("Password"),
                              QObject::tr("Description"), QObject::tr("Is admin")};
    for (int c = 0; c < headers.size(); ++c)
        modelUsers->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
}

bool ListUsers::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == "Fix_user" && takeAnswer(server, command)) {
        // The server says why a change was refused (empty when it was made).
        QString why;
        in >> why;
        if (in.status() == QDataStream::Ok && !why.isEmpty()) {
            ClientPrompter::active()->warning(this, QString(), tr("The user was not saved: %1").arg(why));
            reload();
        }
        return true;
    }
    if (command != "Get_user_list" || !takeAnswer(server, command))
        return false;
    fillUserModel(in);
    return true;
}

void ListUsers::reload()
{
    attachChangeHandler(false);
    modelUsers->removeRows(0, modelUsers->rowCount());
    attachChangeHandler(true);
    setCurrentRow(-1);
    setProperiesChanged(false);
    sendCommand(servName, QByteArrayLiteral("Get_user_list"), QByteArray());
}

void ListUsers::setRow(int row, const UserFields& u, bool isStored)
{
    auto* id = cell(isStored ? QStringLiteral("%0").arg(u.id) : QString());
    if (isStored)
        id->setData(int(u.id), IdRole);
    id->setEditable(false);
    auto* password = cell(isStored ? passwordMask() : QString::fromLatin1(kPassword));
    password->setData(QStringLiteral(""), PasswordRole); // what is typed; the stored one never comes
    auto* admin = cell(QString());
    admin->setData(u.admin, Qt::EditRole);
    const QList<QStandardItem*> cells{id, cell(u.login), password, cell(u.description), admin};
    if (row < modelUsers->rowCount()) {
        for (int c = 0; c < cells.size(); ++c)
            modelUsers->setItem(row, c, cells.at(c));
    } else {
        modelUsers->appendRow(cells);
    }
}

void ListUsers::fillUserModel(QDataStream& in)
{
    attachChangeHandler(false);
    in.device()->seek(0);
    modelUsers->removeRows(0, modelUsers->rowCount());
    stored.clear();
    setCurrentRow(-1);
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        UserFields u;
        QString password; // always empty from the server; never kept
        in >> u.id >> u.login >> password >> u.description >> u.admin;
        if (in.status() != QDataStream::Ok)
            break;
        stored.insert(u.id, u);
        setRow(modelUsers->rowCount(), u, true);
    }
    attachChangeHandler(true);
    setHeaderForProperties();
    setProperiesChanged(false);
}

ListUsers::UserFields ListUsers::rowFields(int row) const
{
    UserFields u;
    auto text = [this, row](int column) {
        const QStandardItem* item = modelUsers->item(row, column);
        return item ? item->text() : QString();
    };
    if (const QStandardItem* id = modelUsers->item(row, ColId))
        u.id = id->data(IdRole).toInt();
    if (const QStandardItem* password = modelUsers->item(row, ColPassword))
        u.password = nonNull(password->data(PasswordRole).toString());
    if (const QStandardItem* admin = modelUsers->item(row, ColAdmin))
        u.admin = admin->data(Qt::EditRole).toBool();
    u.login = nonNull(text(ColLogin));
    u.description = nonNull(text(ColDescription));
    if (u.id == 0 && u.description == QLatin1String(kDescription))
        u.description = QStringLiteral("");
    return u;
}

QString ListUsers::refusal(int row) const
{
    const UserFields u = rowFields(row);
    if (u.login.trimmed().isEmpty() || (u.id == 0 && u.login == QLatin1String(kNewUser)))
        return QObject::tr("The user has no login: type one before saving.");
    if (u.id == 0 && u.password.isEmpty())
        return QObject::tr("The new user '%1' has no password: type one before saving.").arg(u.login);
    return QString();
}

QByteArray ListUsers::fixUserRequest(const UserFields& user)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << user.id << user.login << user.password << user.description << user.admin;
    return bytes;
}

void ListUsers::saveProperties()
{
    saveRefused = false;
    if (!currentUser.isValid())
        return;
    const int row = currentUser.row();
    const QString why = refusal(row);
    if (!why.isEmpty()) {
        saveRefused = true;
        ClientPrompter::active()->warning(nullptr, QString(), why);
        return;
    }
    const UserFields u = rowFields(row);
    sendCommand(servName, QByteArrayLiteral("Fix_user"), fixUserRequest(u));
    setProperiesChanged(false);
    if (u.id == 0) {
        // The new user's id comes with the list; until then the row could only be added again.
        reload();
        return;
    }
    UserFields kept = u;
    kept.password.clear();
    stored.insert(u.id, kept);
    if (QStandardItem* password = modelUsers->item(row, ColPassword)) {
        const bool was = rewriting;
        rewriting = true;
        password->setData(QStringLiteral(""), PasswordRole);
        rewriting = was;
    }
}

int ListUsers::askToLeave()
{
    saveRefused = false;
    if (!properiesChanged())
        return QMessageBox::No;
    const int answer = ClientPrompter::active()->questionYesNoCancel(
        nullptr, QString(), QObject::tr("There are unstored changes. Do you want to save it?"));
    if (answer == QMessageBox::Yes) {
        saveProperties();
        return saveRefused ? int(QMessageBox::Cancel) : int(QMessageBox::Yes);
    }
    if (answer == QMessageBox::No) {
        restoreCurrentRow();
        setProperiesChanged(false);
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

void ListUsers::restoreCurrentRow()
{
    if (!currentUser.isValid())
        return;
    const int row = currentUser.row();
    const qint32 id = rowFields(row).id;
    attachChangeHandler(false);
    if (id == 0) {
        modelUsers->removeRow(row);
        setCurrentRow(-1);
    } else {
        setRow(row, stored.value(id), true);
    }
    attachChangeHandler(true);
}

void ListUsers::closeEvent(QCloseEvent* event)
{
    if (askToLeave() == QMessageBox::Cancel) {
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
}

void ListUsers::OnReload()
{
    if (askToLeave() != QMessageBox::Cancel)
        reload();
}

void ListUsers::OnChangedUser(QStandardItem* item)
{
    if (rewriting || !item)
        return;
    if (item->column() == ColPassword) {
        // The same mask whatever was typed: its length says nothing.
        rewriting = true;
        if (!item->data(PasswordRole).toString().isEmpty())
            item->setText(passwordMask());
        rewriting = false;
    }
    setProperiesChanged(true);
}

void ListUsers::setCurrentRow(int row)
{
    currentUser = row >= 0 ? QPersistentModelIndex(modelUsers->index(row, ColId)) : QPersistentModelIndex();
    currentIndex = currentUser;
}

void ListUsers::OnClickedUser(QModelIndex index)
{
    const QModelIndex source = proxyUsers->mapToSource(index);
    if (!source.isValid() || (currentUser.isValid() && source.row() == currentUser.row()))
        return;
    const QPersistentModelIndex clicked(source);
    if (askToLeave() == QMessageBox::Cancel) {
        if (currentUser.isValid())
            viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentUser));
        return;
    }
    // "No" may have taken a never-sent row away; "Yes" on a new row reloads the list.
    if (clicked.isValid() && modelUsers->rowCount() > 0)
        setCurrentRow(clicked.row());
}

void ListUsers::OnAddUser()
{
    attachChangeHandler(false);
    UserFields u;
    u.login = QString::fromLatin1(kNewUser);
    u.description = QString::fromLatin1(kDescription);
    u.admin = false; // an administrator is made on purpose, never by default
    setRow(modelUsers->rowCount(), u, false);
    attachChangeHandler(true);
}

void ListUsers::OnDelUser()
{
    if (!currentUser.isValid())
        return;
    const int row = currentUser.row();
    const qint32 id = rowFields(row).id;
    if (id == 0) {
        attachChangeHandler(false);
        modelUsers->removeRow(row);
        attachChangeHandler(true);
        setCurrentRow(-1);
        setProperiesChanged(false);
        return;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(-id);
    sendCommand(servName, QByteArrayLiteral("Fix_user"), bytes);
    reload();
}

} // namespace wattdesk
