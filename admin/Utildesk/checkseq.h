#pragma once

// The report window of the database utility plug-in: asks one utility server for its sequence
// check ("Start_Check_Seq", an empty request: nothing typed reaches the server) and shows the
// answer's lines, UTF-8 each, read-only and scrolled to the first line.

#include <QByteArray>
#include <QDockWidget>

class AdminKernelInterface;
class AdminPluginInterface;
class QDataStream;
class QTextEdit;

class CheckSeq : public QDockWidget
{
    Q_OBJECT
public:
    CheckSeq(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    // The server asked from now on; the dock's title names it.
    void setServerName(const QByteArray& name);
    QByteArray server() const { return serverName; }
    void start();
    // True when the answer was a report this window asked for (the view then shows it).
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in);
    // The link went: the report asked for will not come.
    void linkEnded() { asked = 0; }
    void output(QByteArray& line);

    QTextEdit* report() const { return view; }

private:
    AdminPluginInterface* plugin = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QByteArray serverName;
    QTextEdit* view = nullptr;
    int asked = 0;
};
