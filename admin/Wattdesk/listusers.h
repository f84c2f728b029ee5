#pragma once

// The users of the metering server (ID, Login, Password, Description, Is admin) in the server's
// order (by login). Every stored user shows the same password mask, and a change without a typed
// password keeps the stored one. A sent row counts as stored at once; a new one is asked for again
// with the list (so it is never added twice). Leaving an edited row asks first: "No" puts the row
// back as it was, and a new row that was never sent goes. The rest is the framework's user list.

#include "admin/framework/userlistbase.h"

namespace wattdesk {

class ListUsers : public UserListBase
{
    Q_OBJECT
public:
    enum Column { ColId, ColLogin, ColPassword, ColDescription, ColAdmin, ColumnCount };

    ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
};

} // namespace wattdesk
