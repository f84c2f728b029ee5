#pragma once

// The panel's side of the admin plug-in interface: what a plug-in may ask of the admin panel.
// The panel's main window implements it and hands it to every plug-in through
// AdminPluginInterface::SetKernelInterface. The virtual operations keep this order.

#include <QByteArray>
#include <QtPlugin>

// How long an editor's save made while its earlier one is unanswered waits for that answer before
// it goes anyway: the panel forgets the requests of a dropped link without telling the plug-ins.
constexpr qint64 kSaveAnswerWaitMs = 30000;

class QMainWindow;
class AdminPluginInterface;

#define AdminKernelInterface_iid "com.dorvex.Kalmo5.AdminKernelInterface/1.0"

class AdminKernelInterface
{
public:
    virtual ~AdminKernelInterface() {}

    // Sends command to the server instance named receiver through the supervisor; the server's
    // answer to it comes back to sender's AnswerFromServer. Requests of one command to one
    // server are answered in the order they were sent. False when the request could not leave
    // (no link to the supervisor): no answer will come.
    virtual bool SetCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data,
                            AdminPluginInterface* sender) = 0;
    // The panel's main window; plug-ins dock their editors into it (they then belong to it).
    virtual QMainWindow* MainWindow() = 0;
};

Q_DECLARE_INTERFACE(AdminKernelInterface, AdminKernelInterface_iid)

// The command name under which a server answers this request. Most answer under the request's
// own name; a few changes answer with the whole list under the list's load command, and the panel
// must wait for that name or the answer is taken for a later load's.
inline QByteArray adminAnswerName(const QByteArray& command)
{
    if (command == "Alarms_fix_comment")
        return QByteArrayLiteral("Alarms_load_comments");
    return command;
}
