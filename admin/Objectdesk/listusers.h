#pragma once

// The user list editor of Objectdesk: the accounts of the objects server (ID, Login, Password,
// Description, Email, Mobile phone, Is admin), sorted, with a find line on the login; a new row
// goes on top, "Save" is on only while the row can be sent, and a save waits for the server's
// answer, then reloads. The rest is the framework's user list.

#include "admin/framework/userlistbase.h"

class ListUsers : public UserListBase
{
    Q_OBJECT
public:
    enum Column { ColId, ColLogin, ColPassword, ColDescription, ColEmail, ColPhone, ColAdmin, ColumnCount };

    ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
};
