#include "servers/StreamPeer/streampeer.h"

#include "bus/commandlist.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QColor>

QString streamAboutText(const QString& revision, const QStringList& workLines)
{
    QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n")
                       .arg(QStringLiteral("5.4.") + revision, getTessilVersion());
    if (!workLines.isEmpty())
        text += QString::fromUtf8("\n----\nИнформация о работе модуля.\n") + workLines.join(QLatin1Char('\n'));
    return text;
}

TStreamPeer::TStreamPeer(const QString& programName, const QString& revision, QObject* parent)
    : TServerPlugin(parent)
    , program(programName)
    , rev(revision)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TStreamPeer::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    iniFile = iniPath.isEmpty() ? getIniNameDefault(false) : iniPath;
    logMessage(tr("%1 passes every data frame on to its Connections").arg(program));
    return true;
}

QString TStreamPeer::aboutText() const
{
    return streamAboutText(rev, workLines());
}

QStringList TStreamPeer::workLines() const
{
    qint64 all = 0;
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        all += it.value();
    return {QString::fromUtf8("Принято кадров: %1").arg(all), QString::fromUtf8("Передано кадров: %1").arg(passed)};
}

void TStreamPeer::transform(uchar, QByteArray&)
{
}

void TStreamPeer::stageCommand(const QByteArray&, const QByteArray&, int)
{
}

void TStreamPeer::NewData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    ++taken[type];
    transform(type, data);
    connector->SetOutDataAll(type, data);
    ++passed;
}

// Every command AdminCommand below takes itself, placed as one that changes what is stored or one
// that does not: a new branch adds its name to one of the two. None writes. A stage with commands
// of its own adds them to these in its own lists.
namespace {

const char* const kReaders[] = {"About", "QuitSignal"};

} // namespace

QList<QByteArray> TStreamPeer::writingCommands()
{
    return {};
}

QList<QByteArray> TStreamPeer::readingCommands()
{
    return commandList(kReaders);
}

void TStreamPeer::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), id);
    } else if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        if (exitOnQuit)
            QCoreApplication::exit(0);
    } else {
        stageCommand(command, data, id);
    }
}
