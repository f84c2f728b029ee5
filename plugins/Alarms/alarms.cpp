#include "plugins/Alarms/alarms.h"

#include "plugins/Alarms/alarmsjournal.h"
#include "plugins/Alarms/alarmzoneeditor.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/typicalpanel.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdlib>

static void initAlarmsResources()
{
    Q_INIT_RESOURCE(alarms);
}

Alarms::Alarms()
{
    initAlarmsResources();
    // The client's folder, as the shell and the other plug-ins read it (a test host names its own).
    const QString appDir = clientApplicationDir();
    if (loadClientTranslation(&translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Alarms")))
        QCoreApplication::installTranslator(&translator);
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    GraphObject::init();

    mainWidget = new QWidget;
    auto* layout = new QVBoxLayout(mainWidget);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    auto* splitter = new QSplitter(Qt::Vertical, mainWidget);
    layout->addWidget(splitter);

    panJournal = new TypicalPanel(this);
    splitter->addWidget(panJournal);
    panJournal->addToolAction(tr("Get"), QStringLiteral(":/icon/resources/reload.png"), SLOT(get(bool)));
    actSetup = panJournal->addToolAction(tr("Setup panel On/Off"), QStringLiteral(":/icon/resource/redactor_on.png"),
                                         SLOT(setupOnOff(bool)));
    actSetup->setObjectName(QStringLiteral("alarmsSetup"));
    actSetup->setCheckable(true);
    actSetup->setChecked(false);
    journalPart = new AlarmsJournal(panJournal, this);
    panJournal->panelLayout()->addWidget(journalPart->view());
    connect(journalPart, &AlarmsJournal::request, this, &Alarms::queryToServer);
    connect(journalPart, &AlarmsJournal::objectSelected, this, &Alarms::selectObject);

    zonePart = new AlarmZoneEditor(this, this);
    splitter->addWidget(zonePart->panel());
    zonePart->panel()->hide();
    connect(zonePart, &AlarmZoneEditor::request, this, &Alarms::queryToServer);
}

Alarms::~Alarms()
{
    // Our primitives leave the map (still there: the map plug-in goes last) before the objects go.
    delete zonePart;
    zonePart = nullptr;
    qDeleteAll(pluginActions);
}

void Alarms::SetKernelInterface(KernelInterface* kernel)
{
    kernelInterface = kernel;
    kernelNotifyer = kernel ? kernel->GetKernelNotifyer() : nullptr;
    if (kernelNotifyer)
        connect(kernelNotifyer, &KernelNotifyer::OnConnectToServerSignal, this, &Alarms::ConnectToServer);
}

void Alarms::SetMapModel(MapQt::DinamicMapModel* model, int window)
{
    Q_UNUSED(model);
    setupMap(kernelInterface, window, MapQt::RegionOperative);
}

void Alarms::ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record)
{
    // Live alarms come as "Check_pos_in_alarmzones" answers; the general notices add nothing.
    Q_UNUSED(kind);
    Q_UNUSED(text);
    Q_UNUSED(record);
}

void Alarms::get(bool unused)
{
    Q_UNUSED(unused);
    actSetup->setEnabled(true);
    queryToServer(QByteArrayLiteral("Alarms_get"), QByteArray());
    queryToServer(QByteArrayLiteral("Alarms_load_comments"), QByteArray());
}

void Alarms::get()
{
    get(false);
}

void Alarms::ConnectToServer(QByteArray& connection)
{
    Q_UNUSED(connection);
    // Answers asked for over the old link never come.
    ledger.clear();
    get(false);
    // Back on the link with zone choices unsaved (only the same user keeps them): his tree stays
    // for him to save; "Reload" reads it anew.
    if (!zonePart->hasUnsaved())
        zonePart->getSetup();
}

void Alarms::setupOnOff(bool on)
{
    zonePart->panel()->setVisible(on);
    if (on)
        zonePart->getSetup();
}

void Alarms::queryToServer(const QByteArray& command, const QByteArray& data)
{
    ConnectionInterface* connection = kernelInterface ? kernelInterface->GetConnectionInterface() : nullptr;
    if (!connection)
        return;
    // A command given while the link is down goes nowhere: a change the operator saves is kept
    // unsaved and he is told now, not left waiting for an answer that never comes.
    if (!connection->IsLinkUp()) {
        static const QList<QByteArray> writes{QByteArrayLiteral("Fix_alarmzones"), QByteArrayLiteral("Alarms_fix"),
                                              QByteArrayLiteral("Alarms_fix_comment")};
        if (writes.contains(command)) {
            qWarning("Alarms: %s not sent, no link to the server", command.constData());
            ClientPrompter::active()->warning(nullptr, tr("Save"),
                                              tr("Not saved: there is no link to the server. The changes are kept "
                                                 "unsaved; save again once the link is back."));
        }
        return;
    }
    QByteArray server = QByteArrayLiteral("Routewatch1");
    QByteArray c = command;
    QByteArray d = data;
    ledger.asked(QString::fromLatin1(command));
    connection->SetCommand(server, c, d, this);
}

void Alarms::selectObject(quint32 objectId)
{
    if (kernelNotifyer)
        emit kernelNotifyer->OnSelectIdObjectSignal(objectId);
}

void Alarms::SessionEnded(SessionEnd why)
{
    journalPart->forget();
    // The zones chosen and not saved are the user's own edit: they stay for him over a lost link.
    if (why == SessionEnd::UserChanged)
        zonePart->forget();
}

void Alarms::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    if (!ledger.take(QString::fromLatin1(command)))
        return; // another plug-in's answer, or one nobody here waits for
    if (command == "Check_pos_in_alarmzones") {
        journalPart->addLiveAlarm(data);
    } else if (command == "Alarms_fix") {
        journalPart->fixConfirmed(data);
    } else if (command == "Alarms_get") {
        journalPart->loadAlarms(data);
    } else if (command == "Alarms_load_comments") {
        journalPart->loadComments(data);
    } else if (command == "Get_tree_alarmzones") {
        if (!zonePart->loadZoneTree(data)) {
            setupOnOff(false);
            actSetup->setChecked(false);
            actSetup->setEnabled(false);
        }
    } else if (command == "Get_tree_graphobj") {
        zonePart->loadGraphObjects(data);
    } else if (command == "Fix_alarmzones") {
        zonePart->zonesSaved(data);
    }
}
