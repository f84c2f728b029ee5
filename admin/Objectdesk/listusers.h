#pragma once

// The user list editor of Objectdesk: the accounts of the objects server, one row per user (ID,
// Login, Password, Description, Email, Mobile phone, Is admin), saved one row at a time with
// "Fix_user". Stored passwords never reach it: the password cell holds only what was typed since
// the last reload. A new row starts as no administrator and is sent only with a real login and a
// typed password; the placeholders of cells left untouched go out as empty texts.

#include "admin/framework/setupbase.h"

#include <QPersistentModelIndex>

class PasswEditDelegate;
class QLabel;
class QLineEdit;
class QStandardItem;

class ListUsers : public SetupBase
{
    Q_OBJECT
public:
    enum Column { ColId, ColLogin, ColPassword, ColDescription, ColEmail, ColPhone, ColAdmin, ColumnCount };
    static constexpr int IdRole = Qt::UserRole + 1;       // user id on the id cell
    static constexpr int PasswordRole = Qt::UserRole + 1; // typed password on the password cell
    static constexpr int SortRole = Qt::UserRole + 16;

    struct UserFields
    {
        qint32 id = 0;
        QString login;
        QString password;
        QString description;
        QString email;
        QString phone;
        bool admin = false;
    };

    ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~ListUsers() override;

    void makeTitle(QByteArray& name) override;
    // Refuses, with a message, a row that cannot be sent (no login, a new user without password).
    bool saveChanges() override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;

    void setHeaderForProperties();
    void fillUserModel(QDataStream& in);
    bool checkCorrectRow(int row) const;
    // The fields a save of row sends (placeholders of a new row as empty texts).
    UserFields rowFields(int row) const;
    // Why row cannot be sent, or empty when it can.
    QString refusal(int row) const;

    // "Fix_user" payloads: an addition or change (flag last), a deletion.
    static QByteArray fixUserRequest(const UserFields& user);
    static QByteArray deleteUserRequest(int id);

    int currentRow() const { return currentUser.isValid() ? currentUser.row() : -1; }
    QAction* saveAction() const { return actSave; }
    QStandardItemModel* usersModel() const { return modelUsers; }
    QTreeViewStartEd* usersView() const { return viewUsers; }

public slots:
    void saveProperties() override;
    void OnReload();
    void OnStartEdit(QModelIndex index);
    void OnChangedUser(QStandardItem* item);
    void OnClickedUser(QModelIndex index);
    void OnAddUser();
    void OnDelUser();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setCurrentRow(int row);
    void attachChangeHandler(bool attach);

    PasswEditDelegate* passwordDelegate = nullptr;
    QLabel* findLabel = nullptr;
    QLineEdit* findLine = nullptr;
    QPersistentModelIndex currentUser;
    bool rewritingPassword = false;
};
