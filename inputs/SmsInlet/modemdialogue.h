#pragma once

// The AT dialogue with a GSM modem in PDU mode, one command at a time: each command waits for
// its final result ("OK", "ERROR", "+CMS ERROR", "+CME ERROR") or its time-out before the next
// goes out. A listing ("AT+CMGL=4") collects the stored messages; what to delete is decided after
// its "OK", so a delete never lands inside a listing. Bytes in, lines out; no port here.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct ListedMessage
{
    int index = -1;
    QByteArray pdu; // hex text
};

class ModemDialogue
{
public:
    // Writes a command line to the modem.
    std::function<void(const QByteArray&)> write;
    // A listing ended with "OK": returns the indexes to delete.
    std::function<QList<int>(const QList<ListedMessage>&)> listed;
    // A command failed or went unanswered (for the log); timedOut: the modem is not answering.
    std::function<void(const QString& text, bool timedOut)> failed;

    // Queues the set-up ("ATZ", "ATI", "AT+CMGF=0"), dropping whatever was pending.
    void portOpened(quint32 now);
    // The listing cycle: "AT+CMGF=0" then "AT+CMGL=4", unless one is still on its way.
    void requestListing(quint32 now);
    // Modem output as it arrives.
    void takeBytes(const QByteArray& bytes, quint32 now);
    // Checks the running command's age; true when it timed out (the dialogue is then reset and
    // the caller reopens the port).
    bool checkTimeout(quint32 now);
    void reset();

    bool idle() const { return current.isEmpty() && queue.isEmpty(); }
    QByteArray currentCommand() const { return current; }

    int timeoutSeconds = 10;
    // Longest line kept; a longer one is noise and dropped.
    static constexpr int MaxLine = 1024;

private:
    void send(const QByteArray& command, quint32 now);
    void next(quint32 now);
    void line(const QByteArray& text, quint32 now);

    QList<QByteArray> queue;
    QByteArray current;
    quint32 sentAt = 0;
    QByteArray partial;
    QList<ListedMessage> messages;
    int pendingIndex = -1; // a "+CMGL:" header waits for its PDU line
};

// The index of a "+CMGL:" header ("+CMGL: 12,1,,25", blanks allowed); -1 when none.
int cmglIndex(const QByteArray& line);
