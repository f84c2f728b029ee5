#pragma once

// The thread that carries one report job. The job's connection is cloned, used and removed on
// this thread; the thread object is freed by the kernel once the thread has finished.

#include "servers/ReckonServer/report.h"

#include <QSqlDatabase>
#include <QThread>

class ReportThread : public QThread
{
    Q_OBJECT
public:
    enum State { Waiting, Running, Finished };

    ReportThread(const QByteArray& command, const QByteArray& data, int id, const QSqlDatabase& database);
    ~ReportThread() override;

    Report job;
    State state = Waiting;

public slots:
    void KillReportThread();

protected:
    void run() override;

private:
    QSqlDatabase source;
};
