/*
 * Sets up the framework's user list with its load command, title text and behaviour flags.
 */
#include "admin/Objectdesk/listusers.h"

ListUsers::ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : UserListBase({QByteArrayLiteral("Get_users_list"), QObject::tr("  : List users"),
                    Contacts | NewRowFirst | SaveWhenSendable},
                   plugin, kernel, parent)
{
}
