/*
 * Sets up the shared user list for this server with its request command, title suffix and
 * behaviour flags.
 */
#include "admin/Wattdesk/listusers.h"

namespace wattdesk {

ListUsers::ListUsers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : UserListBase({QByteArrayLiteral("Get_user_list"), QObject::tr("  : List users"),
                    ServerOrder | FixedMask | TakenAsSaved},
                   plugin, kernel, parent)
{
}

} // namespace wattdesk
