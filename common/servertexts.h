#pragma once

// The fixed texts the servers send (event messages, route-history headers, the names of the
// operative root layers and of the default plan, the card's name field) shown in the client's
// language. The servers send them in their own language, mostly Russian, and they stay so on the
// wire (they are stored, compared and sent back); only what the client shows is translated.
//
// Whole texts (headers, layer names, card field names) are known in both the Russian and the
// English form; event phrases are recognised anywhere in a text in their Russian form, with a
// number in place of "%1" kept as it came. Anything else is shown as it came.

#include <QCoreApplication>
#include <QString>

class ServerTexts
{
    Q_DECLARE_TR_FUNCTIONS(ServerTexts)
public:
    // The text to show for a text as a server sent it.
    static QString show(const QString& wire);

    // The text to show for a map template or field name as the map stores it. The address
    // classifier's names are known in English and in Russian (a map holds either, often both);
    // any other name is the map maker's own and is shown as stored.
    static QString mapName(const QString& stored);

    // The name under which Routewatch stores the default interception plan's layer.
    static QString defaultPlanKey() { return QStringLiteral("for gen control"); }
};
