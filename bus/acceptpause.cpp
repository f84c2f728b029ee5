/*
 * Puts an event filter before the listening socket's read notifier, so that a connection is left
 * in the queue when no descriptor is free for it. A pause starts either from the filter's own
 * probe or from Qt's acceptError; both go through failed() and start the same single-shot timer,
 * which resumes accepting. The next newConnection ends the burst.
 */
#include "bus/acceptpause.h"

#include "common/tlog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

AcceptPause* AcceptPause::watch(QTcpServer* server, const QString& what)
{
    // On a later call the watcher found keeps its first name, and the new one is ignored.
    AcceptPause* p = server->findChild<AcceptPause*>(QString(), Qt::FindDirectChildrenOnly);
    if (!p)
        p = new AcceptPause(server, what);
    p->attach();
    return p;
}

AcceptPause::AcceptPause(QTcpServer* server, const QString& what)
    : QObject(server)
    , server(server)
    , what(what)
    , resume(new QTimer(this))
{
    resume->setSingleShot(true);
    resume->setInterval(PauseMs);
    connect(resume, &QTimer::timeout, this, [this] {
        // The server may have been closed during the pause.
        if (this->server->isListening())
            this->server->resumeAccepting();
    });
    // Qt pauses by itself on the first error of its socket; it never resumes.
    connect(server, &QTcpServer::acceptError, this, [this] {
        failed();
        resume->start();
    });
    connect(server, &QTcpServer::newConnection, this, &AcceptPause::worked);
}

void AcceptPause::attach()
{
    const QList<QSocketNotifier*> all = server->findChildren<QSocketNotifier*>();
    for (QSocketNotifier* n : all) {
        // Qt's notifier is known only by its descriptor, so it is searched for among the server's
        // children.
        if (n->type() == QSocketNotifier::Read && n->socket() == server->socketDescriptor()) {
            if (n != notifier) {
                notifier = n;
                n->installEventFilter(this);
            }
            return;
        }
    }
}

bool AcceptPause::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::SockAct || watched != notifier || !server->isListening())
        return false;
    // Before Qt's accept: is there a descriptor left for the connection?
    const int probe = ::fcntl(int(server->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    // Only the process's own descriptor limit pauses here; after other errors Qt's accept still
    // runs.
    if (errno != EMFILE)
        return false;
    failed();
    // Left enabled, the notifier would fire again at once, as the connection is still waiting.
    notifier->setEnabled(false);
    resume->start();
    return true;
}

void AcceptPause::failed()
{
    if (burst++ == 0)
        logMessage(QCoreApplication::translate("AcceptPause",
                                               "%1 %2: no file descriptor for a new connection: accepting pauses")
                       .arg(what)
                       .arg(server->serverPort()));
}

void AcceptPause::worked()
{
    // Runs on every new connection, so outside a burst it must stay silent.
    if (burst == 0)
        return;
    logMessage(QCoreApplication::translate("AcceptPause", "%1 %2: accepting again after %3 pauses")
                   .arg(what)
                   .arg(server->serverPort())
                   .arg(burst));
    burst = 0;
}
