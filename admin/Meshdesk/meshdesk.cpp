/*
 * Turns clicks in a controller's menu into commands for that server. Each slot reads the server's
 * name from the action that fired and passes it to send(), which also counts the request in
 * devicesAsked when followUp() knows a second step for it. The answer comes in through
 * AnswerFromServer, which uses up one count, decodes the device list and queues chooseDevice;
 * there the picked UIN goes out under the follow-up command. Nothing is sent until
 * SetKernelInterface has supplied a kernel.
 */
#include "admin/Meshdesk/meshdesk.h"
#include "common/clientlanguage.h"

#include "admin/Meshdesk/dialog.h"
#include "admin/Meshdesk/resetdialog.h"
#include "admin/interfaces/adminkernelinterface.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QTimer>

#include "common/clientprompter.h"
#include "common/records.h"
#include "common/tlog.h"

namespace {

const QString kKind = QStringLiteral("ZController");

// Packs the bytes as QDataStream writes one QByteArray: a big-endian quint32 length, then the
// bytes. "ATZ" with CR LF becomes 00 00 00 05 41 54 5a 0d 0a.
QByteArray oneByteArray(const QByteArray& bytes)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding the same whichever Qt the panel is built with.
    out.setVersion(QDataStream::Qt_4_5);
    out << bytes;
    return data;
}

} // namespace

Meshdesk::Meshdesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/meshdesk.qm"));
    serverKinds.append(kKind);
    // The plug-in is the parent of each action and so frees it; the order of these calls is the
    // order of the menu.
    const auto make = [this](const QString& text, void (Meshdesk::*slot)()) {
        auto* action = new QAction(text, this);
        action->setWhatsThis(kKind);
        connect(action, &QAction::triggered, this, slot);
        menu.append(action);
        return action;
    };
    actQueryCounter = make(QObject::tr("Query counter"), &Meshdesk::OnQueryCounter);
    actQueryAll = make(QObject::tr("Query all counters"), &Meshdesk::OnAccess);
    actResetKS = make(QObject::tr("Reset KS"), &Meshdesk::OnResetKS);
    actSendCounterNumber = make(QObject::tr("Send counter number to KS"), &Meshdesk::OnSendCounterNumber);
    actSendCountersNumbers = make(QObject::tr("Send counters numbers to all KS"), &Meshdesk::OnSendCountersNumbers);
    actSendMainUIN = make(QObject::tr("Send main UIN"), &Meshdesk::OnSendMainUIN);
    actATcommand = make(QObject::tr("Send AT-command"), &Meshdesk::OnATcommand);
    actSendKINumber = make(QObject::tr("Send KI nuber to KS"), &Meshdesk::OnSendKINumber);
}

Meshdesk::~Meshdesk()
{
    QCoreApplication::removeTranslator(translator);
}

QStringList Meshdesk::NamePlugins()
{
    return serverKinds;
}

void Meshdesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* Meshdesk::ListMenuActions()
{
    // The list stays a member of the plug-in, so the pointer is good only as long as the plug-in
    // lives.
    return &menu;
}

// A non-empty result is also the test for "this command asks for devices", used by send() and
// AnswerFromServer. A new two-step command needs its pair here, otherwise its request is not
// counted and its answer is dropped.
QByteArray Meshdesk::followUp(const QByteArray& request)
{
    if (request == "Get_ZDevices_for_query_counter")
        return QByteArrayLiteral("Query_counter");
    if (request == "Get_ZDevices_for_reset")
        return QByteArrayLiteral("Reset_KS");
    if (request == "Get_ZDevices_for_send_counter_number")
        return QByteArrayLiteral("Send_counter_number");
    if (request == "Get_ZDevices_for_send_ki_number")
        return QByteArrayLiteral("Send_KI_number");
    return QByteArray();
}

QByteArray Meshdesk::target() const
{
    // sender() is known only while a slot runs on a signal, so this must be called from the action
    // slots themselves; called from elsewhere it yields an empty name.
    auto* action = qobject_cast<QAction*>(sender());
    return action ? action->data().toString().toLatin1() : QByteArray();
}

void Meshdesk::send(const QByteArray& server, const QByteArray& command, const QByteArray& data)
{
    if (!kernel)
        return;
    // Counted before the command leaves, so the entry exists whenever the answer comes. Two clicks
    // on "Reset KS" for ZController1 leave 2 under "ZController1/Get_ZDevices_for_reset", and two
    // answers are then accepted.
    if (!followUp(command).isEmpty())
        ++devicesAsked[server + '/' + command];
    kernel->SetCommand(server, command, data, this);
}

void Meshdesk::OnAccess() { send(target(), QByteArrayLiteral("Need_query"), QByteArray()); }
void Meshdesk::OnSendCountersNumbers() { send(target(), QByteArrayLiteral("Send_counters_numbers"), QByteArray()); }
void Meshdesk::OnSendMainUIN() { send(target(), QByteArrayLiteral("Send_main_UIN"), QByteArray()); }
void Meshdesk::OnQueryCounter() { send(target(), QByteArrayLiteral("Get_ZDevices_for_query_counter"), QByteArray()); }
void Meshdesk::OnResetKS() { send(target(), QByteArrayLiteral("Get_ZDevices_for_reset"), QByteArray()); }
void Meshdesk::OnSendCounterNumber() { send(target(), QByteArrayLiteral("Get_ZDevices_for_send_counter_number"), QByteArray()); }
void Meshdesk::OnSendKINumber() { send(target(), QByteArrayLiteral("Get_ZDevices_for_send_ki_number"), QByteArray()); }

void Meshdesk::OnATcommand()
{
    // Taken before the dialog runs its own event loop, during which the action's data could be set
    // to another server.
    const QByteArray server = target();
    if (!kernel)
        return;
    Dialog dialog;
    if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
        return;
    // An empty line that is accepted still sends its CR LF, a payload of 00 00 00 02 0d 0a.
    send(server, QByteArrayLiteral("Write_direct_in_port"), oneByteArray(dialog.GetCommand() + "\r\n"));
}

void Meshdesk::SessionEnded(SessionEnd why)
{
    // The device lists asked for will not come (or are the last administrator's).
    Q_UNUSED(why)
    devicesAsked.clear();
}

void Meshdesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    const QByteArray next = followUp(command);
    if (next.isEmpty())
        return;
    const QByteArray key = server + '/' + command;
    auto it = devicesAsked.find(key);
    if (it == devicesAsked.end())
        return;
    // The request is used up before the list is decoded, so a malformed answer counts as its
    // answer too.
    if (--it.value() <= 0)
        devicesAsked.erase(it);
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<QByteArray> uins;
    readCheckedList(in, uins, 4);
    if (in.status() != QDataStream::Ok) {
        logMessage(QStringLiteral("Meshdesk: the device list of %1 (%2) is malformed; nothing sent")
                       .arg(QString::fromUtf8(server), QString::fromLatin1(command)));
        return;
    }
    // The panel reads on while the choice is open.
    const QByteArray s = server;
    const QByteArray c = command;
    // The lambda holds copies because server and command are references into the caller's data.
    // With this as context object, Qt drops the call if the plug-in is destroyed first.
    QTimer::singleShot(0, this, [this, s, c, uins] { chooseDevice(s, c, uins); });
}

void Meshdesk::chooseDevice(const QByteArray& server, const QByteArray& command, const QList<QByteArray>& uins)
{
    // Checked again because this runs later from the event loop, when the kernel may have been
    // replaced by null.
    if (!kernel)
        return;
    if (uins.isEmpty()) {
        ClientPrompter::active()->information(nullptr, QString(),
                                              QObject::tr("%1 reports no devices.").arg(QString::fromUtf8(server)));
        return;
    }
    ResetDialog dialog;
    dialog.SetUINS(uins);
    if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
        return;
    // The command argument is still the request: "Get_ZDevices_for_reset" is turned into
    // "Reset_KS" only here.
    kernel->SetCommand(server, followUp(command), oneByteArray(dialog.GetUIN()), this);
}
