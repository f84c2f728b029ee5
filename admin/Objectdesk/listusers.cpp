#include "admin/Objectdesk/listusers.h"

#include "admin/framework/passweditdelegate.h"
#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolBar>

namespace {

const char* const kNewUser = "[New user]";
const char* const kPassword = "[Password]";
const char* const kDescription = "[Description]";
const char* const kEmail = "[Email]";
const char* const kPhone = "[Mobile phone]";

// Empty texts travel as empty strings, never as null ones.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString unlessPlaceholder(const QString& text, const char* placeholder)
{
    return text == QLatin1String(placeholder) ? QStringLiteral("") : nonNull(text);
}

QStandardItem* userTextCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(text.toLower(), ListUsers::SortRole);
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
    passwordDelegate = new PasswEditDelegate(this);
    viewUsers->setItemDelegateForColumn(ColPassword, passwordDelegate);
    findLabel = new QLabel(tr("Find:"), this);
    findLine = new QLineEdit(this);
    findLine->setObjectName(QStringLiteral("findStr"));
    findLine->setMaximumWidth(200);
    connect(viewUsers, &QTreeView::clicked, this, &ListUsers::OnClickedUser);
    connect(viewUsers, &QTreeViewStartEd::startEdit, this, &ListUsers::OnStartEdit);

    actReload = addUserAction(QObject::tr("Reload"));
    actAdd = addUserAction(QObject::tr("Add user"));
    actDelete = addUserAction(QObject::tr("Del user"));
    actSave = addUserAction(QObject::tr("Save"));
    tbUsers->addSeparator();
    addPropertyWidget(findLabel, tbUsers);
    addPropertyWidget(findLine, tbUsers);
    connect(actReload, &QAction::triggered, this, &ListUsers::OnReload);
    connect(actAdd, &QAction::triggered, this, &ListUsers::OnAddUser);
    connect(actDelete, &QAction::triggered, this, &ListUsers::OnDelUser);
    connect(actSave, &QAction::triggered, this, &ListUsers::saveProperties);
    connect(findLine, &QLineEdit::textChanged, this, &SetupBase::filterUsers);
    setUsersFilterColumn(ColLogin);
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
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : List users"));
}

void ListUsers::setHeaderForProperties()
{
    modelUsers->setColumnCount(ColumnCount);
    const QStringList headers{QObject::tr("ID"),          QObject::tr("Login"), QObject::tr("Password"),
                              QObject::tr("Description"), QObject::tr("Email"), QObject::tr("Mobile phone"),
                              QObject::tr("Is admin")};
    for (int c = 0; c < headers.size(); ++c)
        modelUsers->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
}

bool ListUsers::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == "Get_users_list") {
        if (!takeAnswer(server, command))
            return false;
        fillUserModel(in);
        return true;
    }
    if (command == "Fix_user") {
        if (!takeAnswer(server, command))
            return false;
        // The server says why a change was refused (empty when it was made).
        QString why;
        in >> why;
        if (in.status() == QDataStream::Ok && !why.isEmpty())
            ClientPrompter::active()->warning(this, QString(), tr("The user was not saved: %1").arg(why));
        setProperiesChanged(false);
        reload();
        return true;
    }
    return false;
}

void ListUsers::reload()
{
    attachChangeHandler(false);
    modelUsers->removeRows(0, modelUsers->rowCount());
    attachChangeHandler(true);
    sendCommand(servName, QByteArrayLiteral("Get_users_list"), QByteArray());
    actSave->setEnabled(false);
    setCurrentRow(-1);
    const QList<QLineEdit*> lines = tbUsers->findChildren<QLineEdit*>(QStringLiteral("findStr"));
    if (!lines.isEmpty())
        lines.first()->clear();
}

void ListUsers::fillUserModel(QDataStream& in)
{
    attachChangeHandler(false);
    if (in.device())
        in.device()->seek(0);
    modelUsers->removeRows(0, modelUsers->rowCount());
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 id = 0;
        QString login, password, description, email, phone;
        bool admin = false;
        in >> id >> login >> password >> description >> admin >> email >> phone;
        if (in.status() != QDataStream::Ok)
            break;
        auto* idCell = new QStandardItem(QString::number(id));
        idCell->setData(id, IdRole);
        idCell->setData(id, SortRole);
        idCell->setEditable(false);
        auto* passwordCell = new QStandardItem;
        passwordCell->setData(QStringLiteral(""), PasswordRole); // the received field is dropped
        auto* adminCell = new QStandardItem;
        adminCell->setData(admin, Qt::EditRole);
        adminCell->setData(admin, SortRole);
        QList<QStandardItem*> row{idCell,           userTextCell(login), passwordCell, userTextCell(description),
                                  userTextCell(email), userTextCell(phone), adminCell};
        for (QStandardItem* item : row) {
            item->setDragEnabled(false);
            item->setDropEnabled(false);
        }
        modelUsers->appendRow(row);
    }
    attachChangeHandler(true);
    setHeaderForProperties();
    setProperiesChanged(false);
}

bool ListUsers::checkCorrectRow(int row) const
{
    const QStandardItem* login = modelUsers->item(row, ColLogin);
    const QStandardItem* password = modelUsers->item(row, ColPassword);
    return login && password && login->text() != QLatin1String(kNewUser)
        && password->text() != QLatin1String(kPassword);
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
    if (u.id == 0) {
        u.login = unlessPlaceholder(text(ColLogin), kNewUser);
        u.description = unlessPlaceholder(text(ColDescription), kDescription);
        u.email = unlessPlaceholder(text(ColEmail), kEmail);
        u.phone = unlessPlaceholder(text(ColPhone), kPhone);
    } else {
        u.login = nonNull(text(ColLogin));
        u.description = nonNull(text(ColDescription));
        u.email = nonNull(text(ColEmail));
        u.phone = nonNull(text(ColPhone));
    }
    return u;
}

QString ListUsers::refusal(int row) const
{
    const UserFields u = rowFields(row);
    if (u.login.trimmed().isEmpty())
        return tr("The user has no login: type one before saving.");
    if (u.id == 0 && u.password.isEmpty())
        return tr("The new user '%1' has no password: type one before saving.").arg(u.login);
    if (!checkCorrectRow(row))
        return tr("The user '%1' is not complete: type a login and a password before saving.").arg(u.login);
    return QString();
}

QByteArray ListUsers::fixUserRequest(const UserFields& user)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << user.id << user.login << user.password << user.description << user.email << user.phone << user.admin;
    return bytes;
}

QByteArray ListUsers::deleteUserRequest(int id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(-id);
    return bytes;
}

void ListUsers::saveProperties()
{
    saveChanges();
}

bool ListUsers::saveChanges()
{
    if (!currentUser.isValid())
        return true;
    const QString why = refusal(currentUser.row());
    if (!why.isEmpty()) {
        ClientPrompter::active()->warning(nullptr, QString(), why);
        return false;
    }
    sendCommand(servName, QByteArrayLiteral("Fix_user"), fixUserRequest(rowFields(currentUser.row())));
    actSave->setEnabled(false);
    return true;
}

void ListUsers::closeEvent(QCloseEvent* event)
{
    if (wasChange() == QMessageBox::Cancel) {
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
}

void ListUsers::OnReload()
{
    if (wasChange() != QMessageBox::Cancel)
        reload();
}

void ListUsers::OnStartEdit(QModelIndex)
{
    actSave->setEnabled(false);
}

void ListUsers::OnChangedUser(QStandardItem* item)
{
    if (rewritingPassword || !item)
        return;
    if (item->column() == ColPassword) {
        rewritingPassword = true;
        item->setText(QString(item->data(PasswordRole).toString().size(), QLatin1Char('o')));
        rewritingPassword = false;
    }
    actSave->setEnabled(checkCorrectRow(item->row()));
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
    if (!source.isValid())
        return;
    const bool correct = checkCorrectRow(source.row());
    if (currentUser.isValid() && source.row() == currentUser.row())
        return;
    const int answer = wasChange();
    if (answer == QMessageBox::Cancel) {
        if (currentUser.isValid())
            viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentUser));
        actSave->setEnabled(correct);
        return;
    }
    if (answer == QMessageBox::No)
        actSave->setEnabled(false);
    setCurrentRow(source.row());
}

void ListUsers::OnAddUser()
{
    attachChangeHandler(false);
    auto* idCell = new QStandardItem;
    idCell->setEditable(false);
    auto* passwordCell = new QStandardItem(QString::fromLatin1(kPassword));
    passwordCell->setData(QStringLiteral(""), PasswordRole);
    auto* adminCell = new QStandardItem;
    adminCell->setData(false, Qt::EditRole); // an administrator is made on purpose, never by default
    adminCell->setData(false, SortRole);
    QList<QStandardItem*> row{idCell,
                              userTextCell(QString::fromLatin1(kNewUser)),
                              passwordCell,
                              userTextCell(QString::fromLatin1(kDescription)),
                              userTextCell(QString::fromLatin1(kEmail)),
                              userTextCell(QString::fromLatin1(kPhone)),
                              adminCell};
    for (QStandardItem* item : row) {
        item->setDragEnabled(false);
        item->setDropEnabled(false);
    }
    modelUsers->insertRow(0, row);
    attachChangeHandler(true);
    setCurrentRow(0);
    viewUsers->setCurrentIndex(proxyUsers->mapFromSource(modelUsers->index(0, ColId)));
}

void ListUsers::OnDelUser()
{
    if (!currentUser.isValid())
        return;
    const QStandardItem* id = modelUsers->item(currentUser.row(), ColId);
    const int userId = id ? id->data(IdRole).toInt() : 0;
    if (userId != 0)
        sendCommand(servName, QByteArrayLiteral("Fix_user"), deleteUserRequest(userId));
    reload();
}
