#pragma once

// A GSM modem stand-in on the far end of a pseudo-terminal pair: it answers the AT commands of
// the SMS input point (set-up, PDU mode, listing and deleting stored messages) after a short
// delay, and notes a command that arrives while the previous one is still unanswered.

#include "inputs/Radioinlet/tests/ptypair.h"

#include <QMap>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

class ModemStandIn : public QObject
{
    Q_OBJECT
public:
    QMap<int, QByteArray> stored; // index -> PDU hex text
    QList<QByteArray> commands;   // as received, in order
    int overlapping = 0;          // commands received before the last one was answered
    bool silent = false;          // answers nothing (a hung modem)
    int answerDelayMs = 20;

    bool open(const QString& path)
    {
        port.setPortName(path);
        if (!port.open(QIODevice::ReadWrite))
            return false;
        connect(&port, &QSerialPort::readyRead, this, &ModemStandIn::readCommands);
        return true;
    }
    void close() { port.close(); }
    int count(const QByteArray& command) const { return commands.count(command); }

private slots:
    void readCommands()
    {
        buffer += port.readAll();
        int end;
        while ((end = buffer.indexOf('\r')) >= 0) {
            const QByteArray line = buffer.left(end).trimmed();
            buffer.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            commands.append(line);
            if (silent)
                continue;
            if (answering)
                ++overlapping;
            answering = true;
            QTimer::singleShot(answerDelayMs, this, [this, line] { answer(line); });
        }
    }

private:
    void answer(const QByteArray& command)
    {
        QByteArray out;
        if (command == "ATI") {
            out = "\r\nStand-in GSM modem\r\n\r\nOK\r\n";
        } else if (command == "AT+CMGL=4") {
            for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
                out += "\r\n+CMGL: " + QByteArray::number(it.key()) + ",1,," + QByteArray::number(it.value().size() / 2 - 8)
                    + "\r\n" + it.value() + "\r\n";
            out += "\r\nOK\r\n";
        } else if (command.startsWith("AT+CMGD=")) {
            const int index = command.mid(8).toInt();
            out = stored.remove(index) ? QByteArray("\r\nOK\r\n") : QByteArray("\r\n+CMS ERROR: 321\r\n");
        } else {
            out = "\r\nOK\r\n";
        }
        // The answer in two writes: the reader must join lines across reads.
        const int half = out.size() / 2;
        port.write(out.left(half));
        port.flush();
        QTimer::singleShot(5, this, [this, rest = out.mid(half)] {
            port.write(rest);
            port.flush();
            answering = false;
        });
    }

    QSerialPort port;
    QByteArray buffer;
    bool answering = false;
};
