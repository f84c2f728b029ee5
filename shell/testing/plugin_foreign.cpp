#include <QObject>
#include <QtPlugin>

#include "shell/testing/probe.h"

// A plug-in of another kind: the host must never create it.
class ForeignPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.Other/1.0")
public:
    ForeignPlugin() { probe::record(QStringLiteral("Foreign"), QStringLiteral("construct")); }
};

#include "plugin_foreign.moc"
