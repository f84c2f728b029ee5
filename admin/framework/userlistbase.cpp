#include "admin/framework/userlistbase.h"

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/framework/passweditdelegate.h"
#include "common/servertexts.h"
#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

enum Column { ColId, ColLogin, ColPassword, ColDescription, ColEmail, ColPhone };

const char* const kNewUser = QT_TRANSLATE_NOOP("UserListBase", "[New user]");
const char* const kPassword = QT_TRANSLATE_NOOP("UserListBase", "[Password]");
const char* const kDescription = QT_TRANSLATE_NOOP("UserListBase", "[Description]");
const char* const kEmail = QT_TRANSLATE_NOOP("UserListBase", "[Email]");
const char* const kPhone = QT_TRANSLATE_NOOP("UserListBase", "[Mobile phone]");

// A placeholder as the administrator sees it, in the panel's language.
QString shown(const char* placeholder)
{
    return QCoreApplication::translate("UserListBase", placeholder);
}

// Empty texts travel as empty strings, never as null ones.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString unlessPlaceholder(const QString& text, const char* placeholder)
{
    // A row typed in before a change of language may still hold the English form.
    return text == QLatin1String(placeholder) || text == shown(placeholder) ? QStringLiteral("") : nonNull(text);
}

QStandardItem* fixedCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    return item;
}

QStandardItem* textCell(const QString& text)
{
    QStandardItem* item = fixedCell(text);
    item->setData(text.toLower(), UserListBase::SortRole);
    return item;
}

} // namespace

UserListBase::UserListBase(const Style& listStyle, AdminPluginInterface* plugin, AdminKernelInterface* kernel,
                           QWidget* parent)
    : SetupBase(plugin, kernel, parent), style(listStyle)
{
    setVisibleUsers(true);
    setVisibleObjects(false);
    setVisibleProps(false);
    if (has(ServerOrder)) {
        viewUsers->setSortingEnabled(false);
        proxyUsers->sort(-1);
    }
    passwordDelegate = new PasswEditDelegate(this);
    viewUsers->setItemDelegateForColumn(ColPassword, passwordDelegate);
    connect(viewUsers, &QTreeView::clicked, this, &UserListBase::OnClickedUser);
    connect(viewUsers, &QTreeViewStartEd::startEdit, this, &UserListBase::OnStartEdit);

    // Save beside Reload: a narrow dock moves the last actions into the bar's overflow first.
    actReload = addUserAction(tr("Reload"));
    actSave = addUserAction(tr("Save"));
    actAdd = addUserAction(tr("Add user"));
    actDelete = addUserAction(tr("Del user"));
    connect(actReload, &QAction::triggered, this, &UserListBase::OnReload);
    connect(actAdd, &QAction::triggered, this, &UserListBase::OnAddUser);
    connect(actDelete, &QAction::triggered, this, &UserListBase::OnDelUser);
    connect(actSave, &QAction::triggered, this, &UserListBase::saveProperties);
    if (!has(ServerOrder)) {
        // On a row of its own under the actions: in a dock sharing the width with another, the
        // find box on the tool bar pushed Save into the bar's overflow.
        auto* findRow = new QWidget(this);
        findRow->setObjectName(QStringLiteral("findRow"));
        auto* row = new QHBoxLayout(findRow);
        row->setContentsMargins(4, 0, 4, 2);
        row->addWidget(new QLabel(tr("Find:"), findRow));
        findLine = new QLineEdit(findRow);
        findLine->setObjectName(QStringLiteral("findStr"));
        findLine->setMaximumWidth(200);
        row->addWidget(findLine);
        row->addStretch(1);
        if (auto* pane = qobject_cast<QVBoxLayout*>(wUsers->layout()))
            pane->insertWidget(pane->indexOf(tbUsers) + 1, findRow);
        connect(findLine, &QLineEdit::textChanged, this, &SetupBase::filterUsers);
        setUsersFilterColumn(ColLogin);
    }
    attachChangeHandler(true);
    clock.start();
}

UserListBase::~UserListBase() = default;

void UserListBase::attachChangeHandler(bool attach)
{
    if (attach)
        connect(modelUsers, &QStandardItemModel::itemChanged, this, &UserListBase::OnChangedUser, Qt::UniqueConnection);
    else
        disconnect(modelUsers, &QStandardItemModel::itemChanged, this, &UserListBase::OnChangedUser);
}

void UserListBase::makeTitle(QByteArray& name)
{
    const int zero = name.indexOf('\0');
    setWindowTitle(QString::fromLatin1(zero < 0 ? name : name.left(zero)) + style.titleSuffix);
}

void UserListBase::setHeaderForProperties()
{
    QStringList headers{tr("ID"), tr("Login"), tr("Password"), tr("Description")};
    if (has(Contacts))
        headers << tr("Email") << tr("Mobile phone");
    headers << tr("Is admin");
    modelUsers->setColumnCount(headers.size());
    for (int c = 0; c < headers.size(); ++c)
        modelUsers->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
}

bool UserListBase::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == style.listCommand) {
        if (!takeAnswer(server, command))
            return false;
        fillUserModel(in);
        return true;
    }
    if (command != "Fix_user" || !takeAnswer(server, command))
        return false;
    takeFixUserAnswer(in);
    return true;
}

void UserListBase::takeFixUserAnswer(QDataStream& in)
{
    // The server says why a change was refused (empty when it was made).
    QString why;
    in >> why;
    const bool readable = in.status() == QDataStream::Ok;
    const bool known = !awaited.isEmpty();
    const SentSave sent = known ? awaited.takeFirst() : SentSave();
    // A change held for this answer was made on top of it: after a refusal it would be refused too.
    const qint32 account = known && !sent.remove ? sent.fields.id : 0;
    const bool hasHeld = account > 0 && held.contains(account) && !awaitsChange(account, -1);
    const SentSave next = hasHeld ? held.take(account) : SentSave();
    if (readable && !why.isEmpty()) {
        showUnsaved();
        ClientPrompter::active()->warning(this, windowTitle(), tr("The user was not saved: %1").arg(ServerTexts::show(why)));
        if (known && !sent.remove && keepRefused(sent))
            return;
        setProperiesChanged(anyRowEdited());
        readBack();
        return;
    }
    // Servers that know versions add the account and its version now stored.
    if (readable && !in.atEnd()) {
        qint32 id = 0;
        QByteArray version;
        in >> id >> version;
        if (in.status() == QDataStream::Ok && id > 0 && !version.isEmpty())
            versions.insert(id, version);
    }
    // The held change goes with the version now stored; its own answer reloads the list.
    if (hasHeld) {
        if (sendCommand(servName, QByteArrayLiteral("Fix_user"), fixUserRequest(next.fields))) {
            awaited.append(next);
            awaited.last().sentAt = clock.elapsed();
            return;
        }
        ClientPrompter::active()->warning(this, windowTitle(), noLinkText());
        keepRefused(next);
        return;
    }
    if (has(TakenAsSaved))
        return;
    // Edits made since the change left would go with the list read back: they stay, unsaved.
    if (known && edits != sent.editsBefore)
        return;
    setProperiesChanged(anyRowEdited());
    readBack();
}

bool UserListBase::keepRefused(const SentSave& sent)
{
    int row = -1;
    int fresh = -1; // a new row, when none is marked as the one sent
    for (int r = 0; r < modelUsers->rowCount() && row < 0; ++r) {
        const QStandardItem* id = modelUsers->item(r, ColId);
        const QVariant stamp = id ? id->data(IdRole) : QVariant();
        if (sent.fields.id > 0 ? stamp.toInt() == sent.fields.id : !stamp.isValid() && id->data(SentNewRole).toBool())
            row = r;
        else if (sent.fields.id == 0 && !stamp.isValid() && fresh < 0)
            fresh = r;
    }
    if (row < 0)
        row = fresh;
    if (row < 0)
        return false;
    markEdited(row, true);
    if (QStandardItem* id = modelUsers->item(row, ColId)) {
        const bool was = rewriting;
        rewriting = true;
        id->setData(QVariant(), SentNewRole);
        rewriting = was;
    }
    if (has(TakenAsSaved)) {
        // The send took the row as stored: what the list gave comes back, the typed password too.
        if (sent.wasStored)
            stored.insert(sent.fields.id, sent.storedBefore);
        if (QStandardItem* password = modelUsers->item(row, ColPassword)) {
            const bool was = rewriting;
            rewriting = true;
            password->setData(sent.fields.password, PasswordRole);
            rewriting = was;
        }
        // Edits made on another row since are that row's: they stay unsaved where they are.
        if (properiesChanged() && currentRow() != row)
            return true;
    }
    setCurrentRow(row);
    viewUsers->setCurrentIndex(proxyUsers->mapFromSource(modelUsers->index(row, ColLogin)));
    setProperiesChanged(true);
    if (has(SaveWhenSendable))
        actSave->setEnabled(refusal(row).isEmpty());
    return true;
}

void UserListBase::reload()
{
    attachChangeHandler(false);
    modelUsers->removeRows(0, modelUsers->rowCount());
    attachChangeHandler(true);
    setCurrentRow(-1);
    setProperiesChanged(false);
    if (has(SaveWhenSendable))
        actSave->setEnabled(false);
    sendCommand(servName, style.listCommand, QByteArray());
    if (findLine)
        findLine->clear();
}

void UserListBase::setRow(int row, const UserFields& u, bool isStored)
{
    QStandardItem* id = fixedCell(isStored ? QString::number(u.id) : QString());
    if (isStored) {
        id->setData(int(u.id), IdRole);
        id->setData(int(u.id), SortRole);
    }
    id->setEditable(false);
    const QString passwordText = isStored ? (has(FixedMask) ? passwordMask() : QString()) : shown(kPassword);
    QStandardItem* password = fixedCell(passwordText);
    password->setData(QStringLiteral(""), PasswordRole); // what is typed; the stored one never comes
    QStandardItem* admin = fixedCell(QString());
    admin->setData(u.admin, Qt::EditRole);
    admin->setData(u.admin, SortRole);
    QList<QStandardItem*> cells{id, textCell(u.login), password, textCell(u.description)};
    if (has(Contacts))
        cells << textCell(u.email) << textCell(u.phone);
    cells << admin;
    if (row < modelUsers->rowCount()) {
        for (int c = 0; c < cells.size(); ++c)
            modelUsers->setItem(row, c, cells.at(c));
    } else {
        modelUsers->appendRow(cells);
    }
}

void UserListBase::fillUserModel(QDataStream& in)
{
    attachChangeHandler(false);
    if (in.device())
        in.device()->seek(0);
    // Rows added or edited while the list was on its way are the administrator's: they stay.
    int keptCurrent = -1;
    const QList<QList<QStandardItem*>> unsaved = takeUnsavedRows(&keptCurrent);
    modelUsers->removeRows(0, modelUsers->rowCount());
    stored.clear();
    setCurrentRow(-1);
    for (const UserFields& u : readUsers(in, has(Contacts))) {
        stored.insert(u.id, u);
        setRow(modelUsers->rowCount(), u, true);
    }
    // Servers that know versions add them after the rows. A row kept with its edits keeps the
    // version of the read its edits were made on: saved, it is refused if the account changed
    // since, never stored over that change.
    QHash<qint32, QByteArray> keptVersions;
    for (const QList<QStandardItem*>& cells : unsaved) {
        const QVariant id = cells.value(ColId) ? cells.at(ColId)->data(IdRole) : QVariant();
        if (id.isValid())
            keptVersions.insert(id.toInt(), versions.value(id.toInt()));
    }
    versions.clear();
    qint32 counted = 0;
    if (in.status() == QDataStream::Ok && !in.atEnd())
        in >> counted;
    for (qint32 i = 0; i < counted && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 id = 0;
        QByteArray version;
        in >> id >> version;
        if (in.status() == QDataStream::Ok)
            versions.insert(id, version);
    }
    for (auto it = keptVersions.cbegin(); it != keptVersions.cend(); ++it) {
        if (it.value().isEmpty())
            versions.remove(it.key());
        else
            versions.insert(it.key(), it.value());
    }
    // A change held for an earlier one's answer is not in the list yet: its row shows it.
    for (const SentSave& next : qAsConst(held)) {
        for (int r = 0; r < modelUsers->rowCount(); ++r) {
            if (modelUsers->item(r, ColId)->data(IdRole).toInt() != next.fields.id)
                continue;
            UserFields shownFields = next.fields;
            shownFields.password.clear();
            setRow(r, shownFields, true);
        }
    }
    putBackUnsavedRows(unsaved, keptCurrent);
    attachChangeHandler(true);
    setHeaderForProperties();
    setProperiesChanged(anyRowEdited());
}

QList<QList<QStandardItem*>> UserListBase::takeUnsavedRows(int* current)
{
    QList<QList<QStandardItem*>> rows;
    const int currentAt = currentRow();
    for (int r = 0; r < modelUsers->rowCount();) {
        const QStandardItem* id = modelUsers->item(r, ColId);
        const bool fresh = id && !id->data(IdRole).isValid() && !id->data(SentNewRole).toBool();
        if (id && (fresh || id->data(EditedRole).toBool())) {
            if (r == currentAt)
                *current = rows.size();
            rows.append(modelUsers->takeRow(r));
        } else {
            ++r;
        }
    }
    return rows;
}

void UserListBase::putBackUnsavedRows(const QList<QList<QStandardItem*>>& rows, int current)
{
    int fresh = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QList<QStandardItem*>& cells = rows.at(i);
        const QVariant id = cells.value(ColId) ? cells.at(ColId)->data(IdRole) : QVariant();
        int at = -1;
        for (int r = 0; id.isValid() && r < modelUsers->rowCount() && at < 0; ++r) {
            if (modelUsers->item(r, ColId)->data(IdRole) == id)
                at = r;
        }
        if (at >= 0) {
            // The edits go over the account as read.
            modelUsers->removeRow(at);
        } else {
            at = has(NewRowFirst) && !id.isValid() ? fresh++ : modelUsers->rowCount();
        }
        modelUsers->insertRow(at, cells);
        if (i == current)
            setCurrentRow(at);
    }
}

void UserListBase::readBack()
{
    sendCommand(servName, style.listCommand, QByteArray());
}

void UserListBase::markEdited(int row, bool edited)
{
    QStandardItem* id = modelUsers->item(row, ColId);
    if (!id)
        return;
    const bool was = rewriting;
    rewriting = true;
    id->setData(edited ? QVariant(true) : QVariant(), EditedRole);
    rewriting = was;
}

bool UserListBase::anyRowEdited() const
{
    for (int r = 0; r < modelUsers->rowCount(); ++r) {
        const QStandardItem* id = modelUsers->item(r, ColId);
        if (id && id->data(EditedRole).toBool())
            return true;
    }
    return false;
}

QList<UserListBase::UserFields> UserListBase::readUsers(QDataStream& in, bool contacts)
{
    QList<UserFields> users;
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        UserFields u;
        QString password; // stored passwords never reach the panel
        in >> u.id >> u.login >> password >> u.description >> u.admin;
        if (contacts)
            in >> u.email >> u.phone;
        if (in.status() != QDataStream::Ok)
            break;
        users.append(u);
    }
    return users;
}

UserListBase::UserFields UserListBase::rowFields(int row) const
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
    if (const QStandardItem* admin = modelUsers->item(row, adminColumn()))
        u.admin = admin->data(Qt::EditRole).toBool();
    // A new row's untouched placeholders are no values; a stored user's texts are what they are.
    const bool fresh = u.id == 0;
    u.login = fresh ? unlessPlaceholder(text(ColLogin), kNewUser) : nonNull(text(ColLogin));
    u.description = fresh ? unlessPlaceholder(text(ColDescription), kDescription) : nonNull(text(ColDescription));
    if (has(Contacts)) {
        u.email = fresh ? unlessPlaceholder(text(ColEmail), kEmail) : nonNull(text(ColEmail));
        u.phone = fresh ? unlessPlaceholder(text(ColPhone), kPhone) : nonNull(text(ColPhone));
    }
    return u;
}

QString UserListBase::refusal(int row) const
{
    const UserFields u = rowFields(row);
    if (u.login.trimmed().isEmpty())
        return tr("The user has no login: type one before saving.");
    if (u.id == 0 && u.password.isEmpty())
        return tr("The new user '%1' has no password: type one before saving.").arg(u.login);
    return QString();
}

QByteArray UserListBase::fixUserRequest(const UserFields& user) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << user.id << user.login << user.password << user.description;
    if (has(Contacts))
        out << user.email << user.phone;
    out << user.admin;
    // The account as this list has it: the server refuses the change when it was changed since.
    if (user.id > 0 && versions.contains(user.id))
        out << versions.value(user.id);
    return bytes;
}

QByteArray UserListBase::deleteUserRequest(int id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(-id);
    return bytes;
}

bool UserListBase::sendCurrentRow()
{
    if (!currentUser.isValid())
        return true;
    const int row = currentUser.row();
    const QString why = refusal(row);
    if (!why.isEmpty()) {
        ClientPrompter::active()->warning(nullptr, windowTitle(), why);
        return false;
    }
    const UserFields u = rowFields(row);
    SentSave sent;
    sent.fields = u;
    sent.editsBefore = edits;
    sent.wasStored = stored.contains(u.id);
    sent.storedBefore = stored.value(u.id);
    // Sent before the account's earlier change is answered, this one would carry the version that
    // change replaces and be refused as changed by someone else: it goes with the version the
    // answer brings (not for an answer lost with a dropped panel link: after a while it goes at once).
    sent.sentAt = clock.elapsed();
    if (u.id > 0 && awaitsChange(u.id, sent.sentAt - kSaveAnswerWaitMs)) {
        held.insert(u.id, sent);
    } else if (sendCommand(servName, QByteArrayLiteral("Fix_user"), fixUserRequest(u))) {
        awaited.append(sent);
    } else {
        // The edits stay, and so does the question on leaving them.
        ClientPrompter::active()->warning(this, windowTitle(), noLinkText());
        return false;
    }
    markEdited(row, false);
    if (u.id == 0) {
        if (QStandardItem* id = modelUsers->item(row, ColId)) {
            const bool was = rewriting;
            rewriting = true;
            id->setData(true, SentNewRole);
            rewriting = was;
        }
    }
    if (has(SaveWhenSendable))
        actSave->setEnabled(false);
    if (!has(TakenAsSaved))
        return true; // the answer clears the flag and reads the list back
    if (u.id == 0) {
        // The new user's id comes with the list; until then the row could only be added again.
        attachChangeHandler(false);
        modelUsers->removeRow(row);
        attachChangeHandler(true);
        setCurrentRow(-1);
        setProperiesChanged(anyRowEdited());
        readBack();
        return true;
    }
    setProperiesChanged(anyRowEdited());
    UserFields kept = u;
    kept.password.clear();
    stored.insert(u.id, kept);
    if (QStandardItem* password = modelUsers->item(row, ColPassword)) {
        const bool was = rewriting;
        rewriting = true;
        password->setData(QStringLiteral(""), PasswordRole);
        rewriting = was;
    }
    return true;
}

QString UserListBase::noLinkText()
{
    return tr("Not sent: there is no link to the server. The changes are kept.");
}

bool UserListBase::takesWhileClosed(const QByteArray& command) const
{
    return command == "Fix_user";
}

void UserListBase::requestNotDelivered(const QByteArray& command)
{
    if (command != "Fix_user")
        return;
    // The oldest change is the one the server never got; one held for it would not get there either.
    const bool known = !awaited.isEmpty();
    const SentSave sent = known ? awaited.takeFirst() : SentSave();
    if (sent.fields.id > 0 && !awaitsChange(sent.fields.id, -1))
        held.remove(sent.fields.id);
    showUnsaved();
    ClientPrompter::active()->warning(
        this, windowTitle(),
        notSavedText(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(servName))));
    if (known && !sent.remove)
        keepRefused(sent);
}

void UserListBase::linkEnded()
{
    QList<SentSave> lost = awaited;
    lost += held.values();
    awaited.clear();
    held.clear();
    forgetRequests();
    QStringList saves;
    for (const SentSave& sent : qAsConst(lost)) {
        if (sent.remove) {
            saves << tr("the deletion of '%1'").arg(sent.fields.login);
        } else {
            keepRefused(sent);
            saves << QStringLiteral("'%1'").arg(sent.fields.login);
        }
    }
    if (saves.isEmpty())
        return;
    showUnsaved();
    ClientPrompter::active()->warning(this, windowTitle(),
                                      tr("No answer came to the save of %1: the link to the supervisor was lost. "
                                         "The changes are kept: save them again.")
                                          .arg(saves.join(QStringLiteral(", "))));
}

bool UserListBase::awaitsChange(qint32 id, qint64 sentAfter) const
{
    for (const SentSave& sent : awaited) {
        if (!sent.remove && sent.fields.id == id && sent.sentAt > sentAfter)
            return true;
    }
    return false;
}

void UserListBase::saveProperties()
{
    sendCurrentRow();
}

bool UserListBase::saveChanges()
{
    return sendCurrentRow();
}

// "No" to the save question: a row taken as saved on sending goes back to what the list gave, and
// a row never sent goes.
void UserListBase::dropChanges()
{
    for (int r = 0; r < modelUsers->rowCount(); ++r)
        markEdited(r, false);
    if (!has(TakenAsSaved) || !currentUser.isValid())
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

void UserListBase::OnReload()
{
    if (wasChange() != QMessageBox::Cancel)
        reload();
}

void UserListBase::OnStartEdit(QModelIndex)
{
    if (has(SaveWhenSendable))
        actSave->setEnabled(false);
}

void UserListBase::OnChangedUser(QStandardItem* item)
{
    if (rewriting || !item)
        return;
    if (item->column() == ColPassword) {
        const QString typed = item->data(PasswordRole).toString();
        rewriting = true;
        if (!has(FixedMask))
            item->setText(QString(typed.size(), QLatin1Char('o')));
        else if (!typed.isEmpty())
            item->setText(passwordMask()); // the same mask whatever was typed: its length says nothing
        rewriting = false;
    }
    if (has(SaveWhenSendable))
        actSave->setEnabled(refusal(item->row()).isEmpty());
    markEdited(item->row(), true);
    ++edits;
    setProperiesChanged(true);
}

void UserListBase::setCurrentRow(int row)
{
    currentUser = row >= 0 ? QPersistentModelIndex(modelUsers->index(row, ColId)) : QPersistentModelIndex();
    currentIndex = currentUser;
}

void UserListBase::OnClickedUser(QModelIndex index)
{
    const QModelIndex source = proxyUsers->mapToSource(index);
    if (!source.isValid() || (currentUser.isValid() && source.row() == currentUser.row()))
        return;
    const QPersistentModelIndex clicked(source);
    const int answer = wasChange();
    if (answer == QMessageBox::Cancel) {
        if (currentUser.isValid()) {
            viewUsers->setCurrentIndex(proxyUsers->mapFromSource(currentUser));
            if (has(SaveWhenSendable))
                actSave->setEnabled(refusal(currentUser.row()).isEmpty());
        }
        return;
    }
    if (answer == QMessageBox::No && has(SaveWhenSendable))
        actSave->setEnabled(false);
    // "No" may have taken a never-sent row away; "Yes" on a new row may reload the list.
    if (clicked.isValid() && modelUsers->rowCount() > 0)
        setCurrentRow(clicked.row());
}

void UserListBase::OnAddUser()
{
    attachChangeHandler(false);
    UserFields u;
    u.login = shown(kNewUser);
    u.description = shown(kDescription);
    u.email = shown(kEmail);
    u.phone = shown(kPhone);
    u.admin = false; // an administrator is made on purpose, never by default
    if (has(NewRowFirst)) {
        modelUsers->insertRow(0);
        setRow(0, u, false);
    } else {
        setRow(modelUsers->rowCount(), u, false);
    }
    attachChangeHandler(true);
    if (has(NewRowFirst)) {
        setCurrentRow(0);
        viewUsers->setCurrentIndex(proxyUsers->mapFromSource(modelUsers->index(0, ColId)));
    }
}

void UserListBase::takeOutRow(int row)
{
    attachChangeHandler(false);
    modelUsers->removeRow(row);
    attachChangeHandler(true);
    setCurrentRow(-1);
    setProperiesChanged(anyRowEdited());
    if (has(SaveWhenSendable))
        actSave->setEnabled(false);
}

void UserListBase::OnDelUser()
{
    if (!currentUser.isValid())
        return;
    const int row = currentUser.row();
    const UserFields u = rowFields(row);
    if (u.id == 0) {
        // Never sent: nothing to ask the server.
        takeOutRow(row);
        return;
    }
    // The server refuses only the last administrator and the sender's own account: ask first.
    if (!ClientPrompter::active()->question(this, tr("Del user"), tr("Delete the user '%1'?").arg(u.login)))
        return;
    SentSave sent;
    sent.remove = true;
    sent.fields = u;
    sent.editsBefore = edits;
    if (!sendCommand(servName, QByteArrayLiteral("Fix_user"), deleteUserRequest(u.id))) {
        ClientPrompter::active()->warning(this, windowTitle(), noLinkText());
        return;
    }
    awaited.append(sent);
    // The row goes now; a refusal reads it back. Other rows keep their unsaved edits.
    takeOutRow(row);
    readBack();
}
