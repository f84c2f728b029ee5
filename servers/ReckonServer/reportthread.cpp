#include "servers/ReckonServer/reportthread.h"

ReportThread::ReportThread(const QByteArray& command, const QByteArray& data, int id, const QSqlDatabase& database)
    : job(command, data, id)
    , source(database)
{
}

ReportThread::~ReportThread()
{
    wait();
}

void ReportThread::KillReportThread()
{
    job.cancelled();
}

void ReportThread::run()
{
    // A connection that does not open ends the job like a cancel: "KillReport", no result.
    if (!job.isStopped())
        job.openDataBase(source);
    job.run();
}
