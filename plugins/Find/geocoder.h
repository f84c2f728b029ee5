// The reverse-geocoding client: the address parts of a map point from an outside service answering
// Nominatim's "/reverse" request in XML. Positions leave the machine, so the service is reached over
// https with certificate checks by default (the process's default TLS configuration: system CAs);
// plain http only when the base address says so.
//
// Threads: query() blocks its caller (the GUI thread) for at most the time-out plus the end of the
// worker thread it starts for the one request (OsmQueryThread).

#pragma once

#include <QStringList>
#include <QUrl>

class Geocoder
{
public:
    // The public service the request form fits.
    static QUrl defaultBase();
    // The base address a setting names; the default when it is empty.
    static QUrl baseFrom(const QString& setting);

    void setBase(const QUrl& base) { baseUrl = base; }
    QUrl base() const { return baseUrl; }
    // Milliseconds the caller waits at most; kept within 1 to 999.
    void setTimeout(int ms);
    int timeout() const { return timeoutMs; }

    // Address parts of the point (1e-7 degree), at most `limit` when above 0; ["Server error"]
    // when the service failed, ["Timeout"] when it did not answer in time.
    QStringList query(int x, int y, int limit) const;

private:
    QUrl baseUrl = defaultBase();
    int timeoutMs = 350;
};
