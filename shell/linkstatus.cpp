/*
 * Turns the link state into the text and colour of a label. State changes from the notifier, a new
 * connection object and the timer all lead to refresh(), which builds the text anew from the kept
 * fields. The timer matters only while the link is down, when the seconds to the next try have to
 * be counted.
 */
#include "shell/linkstatus.h"

#include "common/interfaces.h"

LinkStatus::LinkStatus(KernelNotifyer* notifier, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("linkStatus"));
    setContentsMargins(6, 0, 6, 0);
    tick.setInterval(1000);
    connect(&tick, &QTimer::timeout, this, &LinkStatus::refresh);
    connect(notifier, &KernelNotifyer::OnConnectionStateChangedSignal, this, &LinkStatus::onStateChanged);
    refresh();
}

void LinkStatus::setConnection(ConnectionInterface* c)
{
    connection = c;
    refresh();
    if (!up && connection)
        tick.start();
    else
        tick.stop();
}

void LinkStatus::onStateChanged(bool connected, const QString& peer)
{
    if (connected) {
        up = true;
        everUp = true;
        host = peer;
        tick.stop();
    } else {
        // Repeated reports of a lost link keep the first time; the null check covers a report
        // before any link was up.
        if (up || lostAt.isNull())
            lostAt = QDateTime::currentDateTime();
        up = false;
        tick.start();
    }
    refresh();
}

void LinkStatus::refresh()
{
    QString text;
    if (up) {
        const QString login = connection ? connection->GetLogin() : QString();
        text = login.isEmpty() ? tr("Connected to %1").arg(host) : tr("Connected as %1 at %2").arg(login, host);
        setStyleSheet(QString());
    } else {
        text = everUp ? tr("Link lost since %1").arg(lostAt.toString(QStringLiteral("HH:mm:ss"))) : tr("Not connected");
        // Below zero means no try is due; the hint to use Connect needs a connection object.
        const int next = connection ? connection->NextTrySeconds() : -1;
        if (next >= 0)
            text += tr("; next try in %1 s").arg(next);
        else if (connection)
            text += tr("; use Connect to try again");
        // Down is shown in a colour the eye catches, not only in words.
        setStyleSheet(QStringLiteral("QLabel { background: #c62828; color: white; font-weight: bold; }"));
    }
    setText(text);
}
