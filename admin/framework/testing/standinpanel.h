#pragma once

// A stand-in admin panel for headless tests of admin plug-ins and editors: it records every
// SetCommand and delivers answers as Morvane does: one answer per request, to the plug-ins that
// sent that command to that server, oldest first. With perCommandOnly set it delivers as the
// older panels did: to the plug-in that last sent the command, once, forgetting it afterwards (of
// two requests out, only the first answer arrives). Its main window takes the docked editors.
// AdminPrompter answers the editors' questions and file dialogs from a script and records what
// was asked.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPair>
#include <QStringList>

#include <functional>

#include "admin/interfaces/adminkernelinterface.h"
#include "common/clientprompter.h"

class AdminPluginInterface;

struct SentCommand
{
    QByteArray receiver;
    QByteArray command;
    QByteArray data;
    AdminPluginInterface* sender = nullptr;
};

class StandinPanel : public AdminKernelInterface
{
public:
    StandinPanel();
    ~StandinPanel() override;

    bool SetCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data,
                    AdminPluginInterface* sender) override;
    QMainWindow* MainWindow() override { return window; }

    // Hands the answer to the plug-in waiting for it; false when none waits.
    bool deliver(const QByteArray& server, const QByteArray& command, const QByteArray& data);
    // Tells the plug-in waiting for it that the request never reached server, as the panel does
    // when the supervisor reports the server not running; false when none waits.
    bool notDelivered(const QByteArray& server, const QByteArray& command);

    bool perCommandOnly = false;
    // False: the link is down; requests are refused (and not recorded), as the panel does.
    bool linkUp = true;

    QList<SentCommand> sent;
    // The commands sent, in order ("receiver/command").
    QStringList sentNames() const;
    // The requests of one command, in order.
    QList<SentCommand> sentOf(const QByteArray& command) const;
    void clear() { sent.clear(); }

private:
    AdminPluginInterface* takeWaiting(const QByteArray& server, const QByteArray& command);

    QMainWindow* window;
    QHash<QString, AdminPluginInterface*> lastSender;                  // perCommandOnly
    QHash<QPair<QString, QByteArray>, QList<AdminPluginInterface*>> queues; // Morvane's
};

class AdminPrompter : public ClientPrompter
{
public:
    AdminPrompter() { setActive(this); }
    ~AdminPrompter() override { setActive(nullptr); }

    // Answers in order; when a list runs out the default below is used.
    QList<int> buttons;                     // questionYesNoCancel, questionButtons
    int defaultButton = QMessageBox::No;
    QList<bool> yesNo;                      // question
    bool defaultYes = false;
    QStringList texts;                      // getText (an empty list cancels)
    QStringList files;                      // getOpenFileName
    QList<int> dialogResults;               // exec of a dialog the caller built
    std::function<int(QDialog*)> onExec;    // when set, runs instead of dialogResults

    QStringList asked;   // questions, in order
    QStringList warned;  // warnings, information and critical texts
    QStringList titles;  // the title of every box and question, in order

    bool question(QWidget*, const QString& title, const QString& text) override;
    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void critical(QWidget*, const QString& title, const QString& text) override;
    QString getText(QWidget*, const QString& title, const QString& label, const QString& current, bool* ok) override;
    int exec(QDialog* dialog) override;
    int questionYesNoCancel(QWidget*, const QString& title, const QString& text) override;
    int questionButtons(QWidget*, const QString& title, const QString& text, int buttonSet, int defaultChoice) override;
    QString getOpenFileName(QWidget*, const QString& title, const QString& dir, const QString& filter) override;
};
