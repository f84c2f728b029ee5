/*
 * Binds the rights editor to the commands of one server. reload() asks for the users, the
 * permission descriptions and the objects tree, and reloadPersonSetup() asks for one user's
 * rights. workingAnswer() passes each reply to the base-class reader that fits its command.
 */
#include "admin/Wattdesk/persconf4objects.h"

#include <QAction>
#include <QDataStream>
#include <QStandardItemModel>
#include <QTreeView>

namespace wattdesk {

PersConf4Objects::PersConf4Objects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : PersonalConfigBaseE(plugin, kernel, parent)
{
    QAction* first = addObjectAction(QObject::tr("ChangeFirst"));
    first->setEnabled(false);
    // The base puts this kind into its save and copy requests.
    setupKind = 1;
}

void PersConf4Objects::makeTitle(QByteArray& name)
{
    // The title takes the name only up to its first zero byte, if there is one.
    const int zero = name.indexOf('\0');
    setWindowTitle(QString::fromLatin1(zero < 0 ? name : name.left(zero)) + QObject::tr("  : Personal config"));
}

void PersConf4Objects::reload()
{
    // The base clears the editor first, so the three answers fill an empty one.
    PersonalConfigBaseE::reload();
    sendCommand(servName, QByteArrayLiteral("Get_user_list"), QByteArray());
    sendCommand(servName, QByteArrayLiteral("Get_persprop4objects_desc"), QByteArray());
    sendCommand(servName, QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
}

void PersConf4Objects::reloadPersonSetup(int userId)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(userId);
    sendCommand(servName, QByteArrayLiteral("Get_personalsetup4objects_X"), data);
}

bool PersConf4Objects::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    static const QList<QByteArray> mine = {"Get_user_list", "Get_persprop4objects_desc", "Get_full_objects_tree",
                                           "Get_personalsetup4objects_X"};
    // takeAnswer() is reached only for a command on the list, so other answers are turned down
    // without it.
    if (!mine.contains(command) || !takeAnswer(server, command))
        return false;
    in.device()->seek(0);
    if (command == "Get_user_list") {
        fillUserModel(in);
    } else if (command == "Get_persprop4objects_desc") {
        modelProperties->clear();
        fillPropModel(nullptr, in);
        // clear() removes the header labels too, so they are set again after each fill.
        modelProperties->setHorizontalHeaderLabels({QObject::tr("Description")});
        viewProperties->expandAll();
        // The new boxes all start unticked; a setup that came in earlier shows only after a
        // recount.
        recount();
    } else if (command == "Get_full_objects_tree") {
        fillObjects(in);
    } else {
        takeSetup(in);
    }
    return true;
}

} // namespace wattdesk
