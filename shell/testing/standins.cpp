/*
 * Implements plug-ins that write a line to the probe log for the host calls they receive and do
 * just enough real work for the host to run. The kernel pointer handed over by SetKernelInterface
 * links them: a recorder's ask() finds the connection through it, the connection remembers the
 * requester, and deliver() later routes the answer back or walks the kernel's plug-in list.
 * Widgets that the host may delete first are held in QPointer, so the destructors here delete what
 * is still left.
 */
#include "shell/testing/standins.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "shell/testing/probe.h"

namespace {

// The address as hex text: two log lines with equal text name the same living object.
QString ptr(const void* p)
{
    return QString::number(quintptr(p), 16);
}

// How many map windows exist right now, as the kernel's map interface sees them.
int liveWindows(KernelInterface* kernel)
{
    // Counting stops at the first null, which CentralTab() gives past the end of the list and also
    // for a window already deleted. No kernel or no map plug-in counts as 0.
    MapInterface* map = kernel ? kernel->GetMapInterface() : nullptr;
    int n = 0;
    while (map && map->CentralTab(n))
        ++n;
    return n;
}

} // namespace

StandInBase::StandInBase(const QString& n) : name(n)
{
    probe::record(name, QStringLiteral("construct"));
}

StandInBase::~StandInBase()
{
    // Runs after the derived destructor's body, so "destroy" is logged once the subclass has freed
    // its own widgets, models or objects.
    probe::record(name, QStringLiteral("destroy"));
    qDeleteAll(actions);
}

QList<QAction*>* StandInBase::ListActions()
{
    probe::record(name, QStringLiteral("ListActions"));
    // Made on the first call and kept, so repeated calls return the same action. The list and the
    // action stay owned by the plug-in.
    if (actions.isEmpty())
        actions << new QAction(name + QStringLiteral(" action"), nullptr);
    return &actions;
}

void StandInBase::SetKernelInterface(KernelInterface* k)
{
    kernel = k;
    probe::record(name, QStringLiteral("SetKernelInterface"));
}

void StandInBase::SetMapModel(MapQt::DinamicMapModel* model, int window)
{
    probe::record(name, QStringLiteral("SetMapModel"), QStringLiteral("%1:%2").arg(window).arg(ptr(model)));
}

void StandInBase::ChangeActiveMapModel(int window)
{
    probe::record(name, QStringLiteral("ChangeActiveMapModel"), QString::number(window));
}

void StandInBase::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    probe::record(name, QStringLiteral("AnswerFromServer"),
                  QString::fromUtf8(command) + QLatin1Char('=') + QString::fromUtf8(data));
}

void StandInBase::closeEvent(QCloseEvent*)
{
    probe::record(name, QStringLiteral("closeEvent"), QStringLiteral("windows=%1").arg(liveWindows(kernel)));
}

QWidget* StandInBase::GetOptionWidget()
{
    probe::record(name, QStringLiteral("GetOptionWidget"));
    auto* w = new QLabel(name + QStringLiteral(" settings"));
    w->setObjectName(name + QStringLiteral(" settings"));
    return w;
}

// ---------------------------------------------------------------------------------------------

StandInMap::StandInMap() : StandInBase(QStringLiteral("Map")) {}

StandInMap::~StandInMap()
{
    // A window already deleted along with its parent reads as null here, and deleting null does
    // nothing.
    for (const QPointer<QWidget>& w : qAsConst(windows))
        delete w.data();
    // Uses ownModels rather than models, because a shared model stands in models once per window:
    // Initialise(-1) then Initialise(0) leaves two entries there but one here.
    qDeleteAll(ownModels);
}

int StandInMap::Initialise(QWidget* parent, int modelSource)
{
    MapQt::DinamicMapModel* model = nullptr;
    // value() gives null for an index past the end, so an unknown source falls through to a new
    // model instead of failing.
    if (modelSource >= 0)
        model = models.value(modelSource);
    if (!model) {
        model = new MapQt::DinamicMapModel;
        ownModels << model;
    }
    auto* w = new QLabel(QStringLiteral("map window %1").arg(windows.size()), parent);
    windows << w;
    models << model;
    // The windows, models and notifyers lists grow together, so one window number indexes all
    // three. The notifyer is freed as a child of this object.
    notifyers << new Notifyer(this);
    probe::record(name, QStringLiteral("Initialise"), QString::number(modelSource));
    return windows.size() - 1;
}

void StandInMap::closeEvent(QCloseEvent* event)
{
    StandInBase::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------

StandInConnection::StandInConnection() : StandInBase(QStringLiteral("Connection")) {}

// The objects' table is the connection's, as in the real one: the tests fill it with new objects.
StandInConnection::~StandInConnection()
{
    qDeleteAll(objects);
}

void StandInConnection::SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data,
                                   PluginInterface* requester)
{
    // Logged before the link check, so a command dropped on a dead link still leaves this line but
    // no "sent" line.
    probe::record(name, QStringLiteral("SetCommand"),
                  QString::fromUtf8(receiver) + QLatin1Char('/') + QString::fromUtf8(command));
    if (!linkUp)
        return;
    // Keyed by command alone: a second request for the same command replaces the first requester
    // and its data, whatever the receiver.
    requesters.insert(QString::fromUtf8(command), requester);
    lastData.insert(QString::fromUtf8(command), data);
    // The frame leaves only when the event loop runs, as a socket's write does.
    const QByteArray cmd = command;
    Q_UNUSED(data);
    // With this object as context, the timer is dropped if the connection is destroyed within the
    // 20 ms, and "sent" is never logged.
    QTimer::singleShot(20, this, [this, cmd] { probe::record(name, QStringLiteral("sent"), QString::fromUtf8(cmd)); });
}

void StandInConnection::deliver(const QByteArray& command, const QByteArray& data)
{
    QByteArray c = command, d = data;
    // take() forgets the requester, so a second answer to the same command goes to all plug-ins.
    PluginInterface* requester = requesters.take(QString::fromUtf8(command));
    if (requester) {
        requester->AnswerFromServer(c, d);
        return;
    }
    if (!kernel)
        return;
    for (VeltPlugin* p : qAsConst(*kernel->GetPlugins()))
        p->plugin->AnswerFromServer(c, d);
}

// ---------------------------------------------------------------------------------------------

StandInRecorder::StandInRecorder(const QString& n) : StandInBase(n) {}

StandInRecorder::~StandInRecorder()
{
    // Null when the host's panel has already deleted the page.
    delete page.data();
}

QWidget* StandInRecorder::PluginsTab()
{
    probe::record(name, QStringLiteral("PluginsTab"));
    if (!page)
        page = new QLabel(name + QStringLiteral(" page"));
    return page;
}

QWidget* StandInRecorder::JournalTab(QTabWidget* journal)
{
    probe::record(name, QStringLiteral("JournalTab"));
    Q_UNUSED(journal);
    return nullptr;
}

void StandInRecorder::ask(const QByteArray& receiver, const QByteArray& command)
{
    ConnectionInterface* c = kernel ? kernel->GetConnectionInterface() : nullptr;
    if (!c)
        return;
    // SetCommand takes non-const references, so it needs named copies. The data stays empty.
    QByteArray r = receiver, cmd = command, data;
    c->SetCommand(r, cmd, data, this);
}

void StandInRecorder::closeEvent(QCloseEvent* event)
{
    StandInBase::closeEvent(event);
    // Saves its profile part on the way out, as the real plug-ins do.
    ask("Profilekeep1", "Save_profile");
}
