#pragma once

// Stop signals of a server program (SIGTERM from a supervisor stop or the service manager, SIGINT
// from a terminal, SIGHUP from a closed one): the handler only writes a byte into a socket pair, and the notifier on the
// other end raises received() on the event loop, where the program stops as "QuitSignal" does.
// One per process; created by the shared server main.

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    // Puts the default handlers back.
    ~StopSignals() override;

    // Handles SIGTERM, SIGINT and SIGHUP from now on; false (logged) when the socket pair cannot be made.
    bool install();

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* notifier = nullptr;
};
