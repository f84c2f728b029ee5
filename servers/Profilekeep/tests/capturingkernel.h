#pragma once

// A server kernel in the test process: commands go straight to its AdminCommand slot, and the
// actions it would send and the program ends it would ask for are kept here. The kernel declares
// the protected virtual sendAction(a1, a2, a3, colour, id) and quitProgram(code).

#include <QByteArray>
#include <QColor>
#include <QList>

struct SentAction
{
    QByteArray a1, a2, a3;
    QColor colour;
    int id = 0;
};

template <class Kernel>
class Capturing : public Kernel
{
public:
    QList<SentAction> sent;
    QList<int> quits;

    void command(const QByteArray& name, const QByteArray& payload, int userId)
    {
        QByteArray c = name;
        QByteArray d = payload;
        this->AdminCommand(c, d, userId, nullptr);
    }

protected:
    void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                    int id) override
    {
        sent.append({a1, a2, a3, colour, id});
    }
    void quitProgram(int code) override { quits.append(code); }
};
