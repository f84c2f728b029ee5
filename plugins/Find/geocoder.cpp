#include "plugins/Find/geocoder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include "plugins/Find/osmquerythread.h"

QUrl Geocoder::defaultBase()
{
    return QUrl(QStringLiteral("https://nominatim.openstreetmap.org"));
}

QUrl Geocoder::baseFrom(const QString& setting)
{
    const QString text = setting.trimmed();
    return text.isEmpty() ? defaultBase() : QUrl(text);
}

void Geocoder::setTimeout(int ms)
{
    timeoutMs = qBound(1, ms, 999);
}

QStringList Geocoder::query(int x, int y, int limit) const
{
    QStringList result;
    auto* worker = new OsmQueryThread(x, y, limit);
    worker->setResultList(result);
    worker->setBase(baseUrl);
    QThread thread;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &OsmQueryThread::process);
    // Direct: the worker's loop ends as soon as the answer is handled, without a trip through
    // the waiting (blocked) thread's event queue.
    QObject::connect(worker, &OsmQueryThread::finishedSignal, &thread, &QThread::quit, Qt::DirectConnection);
    // The manager and its reply are freed in their own thread as it ends, on every path.
    QObject::connect(&thread, &QThread::finished, worker, &OsmQueryThread::release, Qt::DirectConnection);
    QElapsedTimer elapsed;
    elapsed.start();
    thread.start();
    if (!thread.wait(ulong(timeoutMs))) {
        thread.exit(1);
        thread.wait();
    }
    // The thread has ended: the list is no longer written. An answer handled right at the limit
    // is kept whole; only an unfinished request is a time-out.
    if (!worker->isFinished()) {
        result.clear();
        result << QCoreApplication::translate("Find", "Timeout");
    }
    qDebug() << "count:" << elapsed.elapsed() << "msec:" << elapsed.elapsed();
    delete worker;
    return result;
}
