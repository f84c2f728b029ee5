#include "inputs/SmsInlet/modemdialogue.h"

int cmglIndex(const QByteArray& line)
{
    const int at = line.indexOf("+CMGL:");
    if (at < 0)
        return -1;
    int pos = at + 6;
    while (pos < line.size() && line.at(pos) == ' ')
        ++pos;
    int end = pos;
    while (end < line.size() && std::isdigit(uchar(line.at(end))))
        ++end;
    if (end == pos || end - pos > 6)
        return -1;
    return line.mid(pos, end - pos).toInt();
}

void ModemDialogue::reset()
{
    queue.clear();
    current.clear();
    partial.clear();
    messages.clear();
    pendingIndex = -1;
}

void ModemDialogue::portOpened(quint32 now)
{
    reset();
    queue << QByteArrayLiteral("ATZ") << QByteArrayLiteral("ATI") << QByteArrayLiteral("AT+CMGF=0");
    next(now);
}

void ModemDialogue::requestListing(quint32 now)
{
    if (current == "AT+CMGL=4" || queue.contains(QByteArrayLiteral("AT+CMGL=4")))
        return;
    // PDU mode again each time: a modem that was reset in between would list in text mode.
    queue << QByteArrayLiteral("AT+CMGF=0") << QByteArrayLiteral("AT+CMGL=4");
    next(now);
}

void ModemDialogue::send(const QByteArray& command, quint32 now)
{
    current = command;
    sentAt = now;
    if (command == "AT+CMGL=4") {
        messages.clear();
        pendingIndex = -1;
    }
    if (write)
        write(command + "\r\n");
}

void ModemDialogue::next(quint32 now)
{
    if (!current.isEmpty() || queue.isEmpty())
        return;
    send(queue.takeFirst(), now);
}

bool ModemDialogue::checkTimeout(quint32 now)
{
    if (current.isEmpty() || now - sentAt < quint32(timeoutSeconds))
        return false;
    const QString text = QStringLiteral("The modem did not answer \"%1\" within %2 s").arg(QString::fromLatin1(current)).arg(timeoutSeconds);
    reset();
    if (failed)
        failed(text, true);
    return true;
}

void ModemDialogue::takeBytes(const QByteArray& bytes, quint32 now)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!partial.isEmpty())
                line(partial, now);
            partial.clear();
            continue;
        }
        if (partial.size() >= MaxLine) {
            partial.clear(); // noise: its rest is dropped up to the line end
            continue;
        }
        partial.append(c);
    }
}

void ModemDialogue::line(const QByteArray& raw, quint32 now)
{
    const QByteArray text = raw.trimmed();
    if (text.isEmpty() || current.isEmpty())
        return; // unsolicited lines between commands
    if (text == current)
        return; // the modem's echo
    const bool ok = text == "OK";
    const bool error = text == "ERROR" || text.startsWith("+CMS ERROR") || text.startsWith("+CME ERROR");
    if (!ok && !error) {
        if (current != "AT+CMGL=4")
            return; // "ATI" lines and the like
        const int index = cmglIndex(text);
        if (index >= 0) {
            pendingIndex = index;
        } else if (pendingIndex >= 0) {
            messages.append(ListedMessage{pendingIndex, text});
            pendingIndex = -1;
        }
        return;
    }
    const QByteArray done = current;
    current.clear();
    if (error) {
        if (failed)
            failed(QStringLiteral("The modem answered \"%1\" with %2").arg(QString::fromLatin1(done), QString::fromLatin1(text)),
                   false);
        if (done == "AT+CMGF=0")
            queue.removeAll(QByteArrayLiteral("AT+CMGL=4")); // a listing would not be in PDU mode
    } else if (done == "AT+CMGL=4" && listed) {
        const QList<ListedMessage> got = messages;
        messages.clear();
        for (int index : listed(got))
            queue << QByteArrayLiteral("AT+CMGD=") + QByteArray::number(index);
    }
    next(now);
}
