#pragma once

// Which answers a plug-in acts on. The client connection hands an answer to the plug-in that
// asked last under that name, and to every plug-in when nobody is recorded (another plug-in's
// answer among them), so a plug-in takes a tree or save answer only while a request of its own
// under that name is outstanding. The server's events come unasked and always pass.

#include <QHash>
#include <QString>

class RequestLedger
{
public:
    // Records one request; its answer is expected under answerName(command).
    void asked(const QString& command);
    // Whether the answer is for this plug-in; a taken answer settles one outstanding request.
    bool take(const QString& answer);
    bool outstanding(const QString& answer) const { return pending.value(answer) > 0; }
    // Forgets every outstanding request (the link went down: those answers never come).
    void clear() { pending.clear(); }

    static bool isEvent(const QString& answer);
    // The name the server answers a request under.
    static QString answerName(const QString& command);

private:
    QHash<QString, int> pending;
};
