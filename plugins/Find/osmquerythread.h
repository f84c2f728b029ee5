// One reverse-geocoding request: the worker that Geocoder moves into a thread of its own. It sends
// "<base>/reverse?format=xml&lat=..&lon=..&addressdetails=1" and turns the XML answer into address
// parts (house number, road, suburb, city ... in document order).
//
// Threads: constructed in the caller's thread, then lives in its worker thread; process() and
// finished() run there. The result list is written only there, before the finished flag is set.

#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

class OsmQueryThread : public QObject
{
    Q_OBJECT
public:
    // Caps on what an answer may bring: the body, one part's text, and the parts of one answer.
    static constexpr qint64 kMaxBody = 1 << 20;
    static constexpr int kMaxPartLength = 256;
    static constexpr int kMaxParts = 32;

    // x and y in 1e-7 degree (x the longitude); limit > 0 caps the parts taken.
    OsmQueryThread(int x, int y, int limit);
    ~OsmQueryThread() override;

    void setResultList(QStringList& list) { result = &list; }
    // The service's scheme and host (and an optional path in front of "/reverse").
    void setBase(const QUrl& base) { baseUrl = base; }
    bool isFinished() const { return finishedFlag.load(std::memory_order_acquire); }

    // The request address for a point in degrees: 7 fixed decimals keep the point where it is
    // (six significant digits moved points east of 100 degrees by up to 40 m).
    static QUrl requestUrl(const QUrl& base, double longitude, double latitude);
    // Address parts of an answer body, at most `limit` when above 0, never more than kMaxParts.
    static QStringList parseAddress(const QByteArray& body, int limit);
    // Workers, network managers and replies alive in this process (tests check none is left).
    static int liveObjects();

signals:
    void finishedSignal();

public slots:
    void process();
    void finished(QNetworkReply* reply);
    // Frees the manager and its reply in the worker thread, as that thread ends.
    void release();

private:
    void complete();

    double longitude = 0;
    double latitude = 0;
    int partLimit = 0;
    QStringList* result = nullptr;
    std::atomic<bool> finishedFlag{false};
    QUrl baseUrl;
    QNetworkAccessManager* manager = nullptr;
    bool oversized = false;
};
