// A stand-in find plug-in for the report page's tests: its address look-up answers at once with
// a fixed address and, before it returns, tells the test through lookingUp(call) (a direct
// signal), so that a test can do its mischief (an answer, a selector change) in the middle of a
// report body's reading, as a slow look-up letting events run would.

#include <QObject>
#include <QStringList>

#include "common/interfaces.h"
#include "shell/testing/emptyfind.h"

class StandInFind : public QObject, public PluginInterface, public EmptyFind
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface FindInterface)
public:
    QString Name() override { return QStringLiteral("Find"); }
    QString Hint() override { return QStringLiteral("Find"); }
    void SessionEnded(SessionEnd) override {}

    QStringList GetWhereAbouts(int, int, int, int) override
    {
        emit lookingUp(++m_calls);
        return {QStringLiteral("Main street 1"), QStringLiteral("Springfield")};
    }

    // The look-ups so far; the count starts again at 0.
    Q_INVOKABLE int takeCalls()
    {
        const int n = m_calls;
        m_calls = 0;
        return n;
    }

signals:
    void lookingUp(int call);

private:
    int m_calls = 0;
};

#include "standinfind.moc"
