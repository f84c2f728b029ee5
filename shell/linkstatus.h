#pragma once

// The link state in the host's status bar: who is logged in where while the link is up; since
// when it is lost and when the next try comes while it is down (counted down each second).

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QTimer>

class ConnectionInterface;
class KernelNotifyer;

class LinkStatus : public QLabel
{
    Q_OBJECT
public:
    explicit LinkStatus(KernelNotifyer* notifier, QWidget* parent = nullptr);

    // The connection plug-in, once loaded (null: none).
    void setConnection(ConnectionInterface* c);
    bool isUp() const { return up; }

public slots:
    void onStateChanged(bool connected, const QString& host);

private:
    void refresh();

    ConnectionInterface* connection = nullptr;
    bool up = false;
    bool everUp = false;
    QString host;
    QDateTime lostAt;
    QTimer tick;
};
