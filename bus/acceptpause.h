#pragma once

// A listening TCP server whose accept fails for want of file descriptors leaves the waiting
// connection in the listening queue. Qt then either pauses accepting for good (the first error
// of its socket) or, once its socket has seen any error before, takes the failure for a passing
// one, and its notifier fires again at once: a busy loop that starves every open connection.
// Watched by an AcceptPause, accepting pauses for PauseMs and resumes, the open connections are
// served meanwhile, and the log gets one line per burst of failures and one when accepting works
// again. Call watch() again after every listen(): a new listening socket has a new notifier.

#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTimer;

class AcceptPause : public QObject
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 250;
    // The server's watcher (made on the first call, a child of server); what names the server in
    // the log before its port ("TCP port").
    static AcceptPause* watch(QTcpServer* server, const QString& what);
    // Failed or refused accepts since accepting last worked.
    int failures() const { return burst; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AcceptPause(QTcpServer* server, const QString& what);
    void attach();
    void failed();
    void worked();

    QTcpServer* server;
    QString what;
    QTimer* resume;
    QPointer<QSocketNotifier> notifier;
    int burst = 0;
};
