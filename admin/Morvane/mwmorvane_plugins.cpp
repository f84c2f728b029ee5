// The admin plug-in host: loading the plug-ins, sending their commands and handing each answer to
// the plug-in that asked for it, and their veto on closing.

#include "admin/Morvane/mwmorvane.h"

#include "common/clientprompter.h"

#include <QApplication>
#include <QDir>
#include <QStatusBar>
#include <QTimer>
#include <QJsonObject>
#include <QPluginLoader>
#include <QtDebug>

void mwMorvane::loadAdminPlugins()
{
    QDir dir(appDir + QStringLiteral("/plugins"));
    if (!dir.exists())
        return;
    // Client plug-ins and translations share the folder: a file is loaded only when its metadata
    // names the admin interface, so no other library's code runs in the panel.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        QPluginLoader loader(file.absoluteFilePath());
        const QJsonObject meta = loader.metaData();
        if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(AdminPluginInterface_iid))
            continue;
        QObject* root = loader.instance();
        auto* plugin = qobject_cast<AdminPluginInterface*>(root);
        if (!plugin) {
            qWarning().noquote() << QStringLiteral("Morvane: admin plug-in %1 not loaded: %2")
                                        .arg(file.fileName(), loader.errorString());
            continue;
        }
        plugin->SetKernelInterface(this);
        plugins << plugin;
    }
}

void mwMorvane::endPluginSessions(AdminPluginInterface::SessionEnd why)
{
    // A plug-in may show a question or send while it is told: each is told from a copy.
    const QList<AdminPluginInterface*> told = plugins;
    for (AdminPluginInterface* plugin : told)
        plugin->SessionEnded(why);
}

bool mwMorvane::SetCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data,
                           AdminPluginInterface* sender)
{
    const int zero = command.indexOf('\0');
    const QByteArray name = zero >= 0 ? command.left(zero) : command;
    // A command that never left gets no answer: waiting for one would take a later request's.
    if (!sendCommandMessageData(name.constData(), receiver, data))
        return false;
    if (sender)
        requesters[qMakePair(QString::fromLatin1(adminAnswerName(name)), receiver)].enqueue(sender);
    return true;
}

void mwMorvane::deliverAnswer(quint16 record, const QByteArray& command, QByteArray& data)
{
    const QString server = serverNameByRecord(record);
    if (server.isEmpty()) {
        qDebug("Morvane: \"%s\" from server %u, which is not on the scheme, dropped", command.constData(),
               unsigned(record));
        return;
    }
    QByteArray serverName = server.toUtf8();
    const auto key = qMakePair(QString::fromLatin1(command), serverName);
    auto it = requesters.find(key);
    if (it == requesters.end() || it->isEmpty()) {
        qDebug("Morvane: \"%s\" from %s, which no plug-in asked for, dropped", command.constData(),
               serverName.constData());
        return;
    }
    // Taken off before the call: a plug-in that asks again from inside its handler keeps that request.
    AdminPluginInterface* plugin = it->dequeue();
    if (it->isEmpty())
        requesters.erase(it);
    QByteArray name = command;
    plugin->AnswerFromServer(serverName, name, data);
}

void mwMorvane::deliverToAll(quint16 record, const QByteArray& command, const QByteArray& data)
{
    QByteArray serverName = serverNameByRecord(record).toUtf8();
    if (serverName.isEmpty())
        return;
    // A notice nobody asked for: every plug-in sees it and takes what concerns it.
    const QList<AdminPluginInterface*> all = plugins;
    for (AdminPluginInterface* plugin : all) {
        QByteArray name = command;
        QByteArray bytes = data;
        plugin->AnswerFromServer(serverName, name, bytes);
    }
}

void mwMorvane::deliverNotDelivered(const QByteArray& command, const QByteArray& receiver)
{
    const int zero = command.indexOf('\0');
    QByteArray name = zero >= 0 ? command.left(zero) : command;
    auto it = requesters.find(qMakePair(QString::fromLatin1(adminAnswerName(name)), receiver));
    if (it == requesters.end() || it->isEmpty())
        return;
    AdminPluginInterface* plugin = it->dequeue();
    if (it->isEmpty())
        requesters.erase(it);
    QByteArray server = receiver;
    plugin->NotDelivered(server, name);
}

bool mwMorvane::pluginsMayClose()
{
    for (AdminPluginInterface* plugin : qAsConst(plugins))
        if (!plugin->mayClose())
            return false;
    return true;
}

bool mwMorvane::awaitAnswersBeforeClosing()
{
    const bool awaited = loggedIn && (!requesters.isEmpty() || schemeSavesOut > 0);
    if (!awaited) {
        closeWaiting = false;
        return false;
    }
    if (closeWaiting && closeWaitClock.elapsed() >= closeAnswerWaitMs) {
        // Closing now may lose a save nobody confirmed: the user decides, knowing it.
        const bool wait = ClientPrompter::active()->question(
            this, tr("Exit"),
            tr("The servers have not answered the changes sent within %1 s: they may not be stored. "
               "Keep waiting for the answers? No closes the panel anyway.")
                .arg(closeAnswerWaitMs / 1000));
        if (!wait) {
            closeWaiting = false;
            return false;
        }
        closeWaitClock.restart();
    }
    if (!closeWaiting) {
        closeWaiting = true;
        closeWaitClock.start();
        statusBar()->showMessage(tr("Closing once the servers have answered the changes sent..."));
    }
    QTimer::singleShot(100, this, &mwMorvane::closeWhenAnswered);
    return true;
}

void mwMorvane::closeWhenAnswered()
{
    if (!closeWaiting)
        return;
    // A box about a save not stored is read first; the plug-ins are then asked again.
    const bool answered = !loggedIn || (requesters.isEmpty() && schemeSavesOut == 0)
                          || closeWaitClock.elapsed() >= closeAnswerWaitMs;
    if (!answered || QApplication::activeModalWidget()) {
        QTimer::singleShot(100, this, &mwMorvane::closeWhenAnswered);
        return;
    }
    close();
}
