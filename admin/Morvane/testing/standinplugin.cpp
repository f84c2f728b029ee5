// A stand-in admin plug-in for the panel's tests: it serves the program "Objectkeep", offers one
// menu action, sends what a test asks through the panel and records the answers it is handed and
// how often it was asked to close. A test reaches it through QPluginLoader(file).instance(), by
// its properties and invokable methods.

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QObject>
#include <QStringList>

#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/adminplugininterface.h"

class MorvaneStandin : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID AdminPluginInterface_iid)
    Q_INTERFACES(AdminPluginInterface)
    // "server|command|data as hex", one per answer, in arrival order.
    Q_PROPERTY(QStringList answers MEMBER answers)
    Q_PROPERTY(bool allowClose MEMBER allowClose)
    Q_PROPERTY(int closeAsked MEMBER closeAsked)
    // Sends the same command again from inside AnswerFromServer, this many times.
    Q_PROPERTY(int resendOnAnswer MEMBER resendOnAnswer)
    Q_PROPERTY(bool hasKernel READ hasKernel)
    // Runs an event loop of this many milliseconds inside AnswerFromServer, as a dialog would.
    Q_PROPERTY(int nestedLoopMs MEMBER nestedLoopMs)
    Q_PROPERTY(bool inNestedLoop MEMBER inNestedLoop)
    // "UserChanged" or "LinkEnded", one per notice, in order.
    Q_PROPERTY(QStringList sessionEnds MEMBER sessionEnds)

public:
    MorvaneStandin()
    {
        auto* open = new QAction(QStringLiteral("Stand-in users"), this);
        open->setWhatsThis(QStringLiteral("Objectkeep"));
        auto* elsewhere = new QAction(QStringLiteral("Stand-in nowhere"), this);
        elsewhere->setWhatsThis(QStringLiteral("NoSuchProgram"));
        actions << open << elsewhere;
    }

    QStringList NamePlugins() override { return {QStringLiteral("Objectkeep")}; }
    void SetKernelInterface(AdminKernelInterface* k) override { kernel = k; }
    QList<QAction*>* ListMenuActions() override { return &actions; }
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override
    {
        answers << QString::fromUtf8(server + '|' + command + '|' + data.toHex());
        if (nestedLoopMs > 0) {
            QEventLoop loop;
            QTimer::singleShot(nestedLoopMs, &loop, &QEventLoop::quit);
            inNestedLoop = true;
            loop.exec();
            inNestedLoop = false;
        }
        if (resendOnAnswer > 0 && kernel) {
            --resendOnAnswer;
            kernel->SetCommand(server, command, QByteArray(), this);
        }
    }
    void NotDelivered(QByteArray& server, QByteArray& command) override
    {
        answers << QString::fromUtf8(server + '|' + command + "|not delivered");
    }
    void SessionEnded(SessionEnd why) override
    {
        sessionEnds << QString::fromLatin1(why == SessionEnd::UserChanged ? "UserChanged" : "LinkEnded");
    }
    bool mayClose() override
    {
        ++closeAsked;
        return allowClose;
    }
    bool hasKernel() const { return kernel != nullptr; }

    Q_INVOKABLE void send(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
    {
        if (kernel)
            kernel->SetCommand(receiver, command, data, this);
    }

private:
    AdminKernelInterface* kernel = nullptr;
    QList<QAction*> actions;
    QStringList answers;
    QStringList sessionEnds;
    bool allowClose = true;
    int closeAsked = 0;
    int resendOnAnswer = 0;
    int nestedLoopMs = 0;
    bool inNestedLoop = false;
};

#include "standinplugin.moc"
