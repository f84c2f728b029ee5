#pragma once

// A call log shared by the host tests and the stand-in plug-ins they load: every stand-in writes
// "<name>:<call>[:<detail>]" lines into it, in the order the host calls them.

#include <QString>
#include <QStringList>

namespace probe {

QStringList& calls();
void record(const QString& who, const QString& what, const QString& detail = QString());
// The calls of one stand-in, without the name prefix.
QStringList callsOf(const QString& who);
// The position of the first line that begins with `prefix`, -1 when there is none.
int indexOf(const QString& prefix);
void reset();

} // namespace probe
