/*
 * Plays the panel for the plug-ins without a server: SetCommand records each request and who waits
 * for it, and deliver or notDelivered then hands that plug-in its reply. AdminPrompter stands in
 * for the dialogs, answering from lists filled beforehand and noting most of what was said. A list
 * that has run out gives a default, so no prompt blocks.
 */
#include "admin/framework/testing/standinpanel.h"

#include <QDialog>

#include "admin/interfaces/adminplugininterface.h"

StandinPanel::StandinPanel() : window(new QMainWindow)
{
    window->resize(1200, 800);
    // Docked editors count as visible only in a shown window, as in the panel.
    window->show();
}

StandinPanel::~StandinPanel()
{
    delete window;
}

bool StandinPanel::SetCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data,
                              AdminPluginInterface* sender)
{
    // With the link down nothing is recorded, and SetupBase::sendCommand reports false.
    if (!linkUp)
        return false;
    sent.append(SentCommand{receiver, command, data, sender});
    // A request without a sender shows up in sent, but nobody waits for its reply.
    if (!sender)
        return true;
    lastSender.insert(QString::fromUtf8(command), sender);
    // Queued under the name of the answer, not of the request, because deliver looks it up by that
    // name.
    queues[qMakePair(QString::fromUtf8(adminAnswerName(command)), receiver)].append(sender);
    return true;
}

AdminPluginInterface* StandinPanel::takeWaiting(const QByteArray& server, const QByteArray& command)
{
    // Here the last sender of a command gets the reply, whatever the server. Otherwise it is first
    // come, first served per server: if P and then Q ask the same, P gets the first reply, Q the
    // second, and a third finds nobody.
    if (perCommandOnly)
        return lastSender.take(QString::fromUtf8(command));
    auto it = queues.find(qMakePair(QString::fromUtf8(command), server));
    if (it == queues.end() || it->isEmpty())
        return nullptr;
    AdminPluginInterface* plugin = it->takeFirst();
    if (it->isEmpty())
        queues.erase(it);
    return plugin;
}

bool StandinPanel::notDelivered(const QByteArray& server, const QByteArray& command)
{
    // The caller gives the command as sent; it is translated for the lookup, while the plug-in is
    // told the original name.
    AdminPluginInterface* plugin = takeWaiting(server, adminAnswerName(command));
    if (!plugin)
        return false;
    QByteArray s = server;
    QByteArray c = command;
    plugin->NotDelivered(s, c);
    return true;
}

bool StandinPanel::deliver(const QByteArray& server, const QByteArray& command, const QByteArray& data)
{
    AdminPluginInterface* plugin = takeWaiting(server, command);
    if (!plugin)
        return false;
    QByteArray s = server;
    QByteArray c = command;
    QByteArray d = data;
    plugin->AnswerFromServer(s, c, d);
    return true;
}

QStringList StandinPanel::sentNames() const
{
    QStringList names;
    // In order of sending, repeats included; a command "Get" to "srv" reads "srv/Get".
    for (const SentCommand& c : sent)
        names << QString::fromUtf8(c.receiver + '/' + c.command);
    return names;
}

QList<SentCommand> StandinPanel::sentOf(const QByteArray& command) const
{
    QList<SentCommand> r;
    for (const SentCommand& c : sent) {
        if (c.command == command)
            r.append(c);
    }
    return r;
}

bool AdminPrompter::question(QWidget*, const QString& title, const QString& text)
{
    titles << title;
    asked << text;
    // With yesNo holding true and false, the third question gets defaultYes.
    return yesNo.isEmpty() ? defaultYes : yesNo.takeFirst();
}

void AdminPrompter::information(QWidget*, const QString& title, const QString& text)
{
    titles << title;
    // Information, warnings and critical messages share this list, in the order they came.
    warned << text;
}

void AdminPrompter::warning(QWidget*, const QString& title, const QString& text)
{
    titles << title;
    warned << text;
}

void AdminPrompter::critical(QWidget*, const QString& title, const QString& text)
{
    titles << title;
    warned << text;
}

QString AdminPrompter::getText(QWidget*, const QString&, const QString& label, const QString&, bool* ok)
{
    asked << label;
    // No text left reads as a cancelled dialog; a queued empty text still counts as entered.
    const bool have = !texts.isEmpty();
    if (ok)
        *ok = have;
    return have ? texts.takeFirst() : QString();
}

int AdminPrompter::exec(QDialog* dialog)
{
    // onExec replaces the list entirely, so dialogResults is not used up while it is set.
    if (onExec)
        return onExec(dialog);
    return dialogResults.isEmpty() ? int(QDialog::Rejected) : dialogResults.takeFirst();
}

int AdminPrompter::questionYesNoCancel(QWidget*, const QString& title, const QString& text)
{
    titles << title;
    asked << text;
    return buttons.isEmpty() ? defaultButton : buttons.takeFirst();
}

int AdminPrompter::questionButtons(QWidget*, const QString& title, const QString& text, int, int)
{
    titles << title;
    asked << text;
    // Shares buttons with questionYesNoCancel, so queue the answers in the order both are asked.
    return buttons.isEmpty() ? defaultButton : buttons.takeFirst();
}

QString AdminPrompter::getOpenFileName(QWidget*, const QString&, const QString&, const QString&)
{
    // An empty name is what Qt returns for a cancelled file dialog. This call leaves no trace in
    // titles or asked.
    return files.isEmpty() ? QString() : files.takeFirst();
}
