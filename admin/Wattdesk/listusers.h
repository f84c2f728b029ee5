#pragma once

// The users of the metering server: one row per account (ID, Login, Password, Description, Is
// admin), saved one row at a time with "Fix_user". Stored passwords never reach the panel: every
// stored user shows the same mask, and a change without a typed password keeps the stored one. A
// new row starts as no administrator and is sent only with a real login and a typed password;
// once sent, the list is asked for again (so it is never added twice). Leaving an edited row asks
// first: "No" puts the row back as it was, and a new row that was never sent goes.

#include "admin/framework/setupbase.h"

#include <QHash>
#include <QPersistentModelIndex>

class PasswEditDelegate;
class QStandardItem;

namespace wattdesk {

class ListUsers : public SetupBase
{
    Q_OBJECT
public:
    enum Column { ColId, ColLogin, ColPassword, ColDescription, ColAdmin, ColumnCount };
    static constexpr int IdRole = Qt::UserRole + 1;       // user id on the id cell
    static constexpr int PasswordRole = Qt::UserRole + 1; // typed password on the password cell

    struct UserFields
    {
        qint32 id = 0;
        QString login;
        QString password;
        QString description;
        bool admin = false;
    };

    ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~ListUsers() override;

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;

    void fillUserModel(QDataStream& in);
    void setHeaderForProperties();
    UserFields rowFields(int row) const;
    // Why row cannot be sent, or empty when it can.
    QString refusal(int row) const;
    static QByteArray fixUserRequest(const UserFields& user);

    // wasChange, where a refused save counts as Cancel and "No" puts the row back.
    int askToLeave();
    int currentRow() const { return currentUser.isValid() ? currentUser.row() : -1; }
    QStandardItemModel* usersModel() const { return modelUsers; }
    QTreeViewStartEd* usersView() const { return viewUsers; }
    QAction* saveAction() const { return actSave; }
    static QString passwordMask() { return QStringLiteral("********"); }

public slots:
    void saveProperties() override;
    void OnReload();
    void OnClickedUser(QModelIndex index);
    void OnAddUser();
    void OnDelUser();
    void OnChangedUser(QStandardItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void attachChangeHandler(bool attach);
    void setCurrentRow(int row);
    void setRow(int row, const UserFields& user, bool stored);
    void restoreCurrentRow();

    PasswEditDelegate* passwordDelegate = nullptr;
    QPersistentModelIndex currentUser;
    QHash<qint32, UserFields> stored; // as the last list gave them, by id
    bool saveRefused = false;
    bool rewriting = false;
};

} // namespace wattdesk
