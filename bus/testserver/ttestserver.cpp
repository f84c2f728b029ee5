#include "bus/testserver/ttestserver.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>

TTestServer::TTestServer(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TTestServer::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    QSettings settings(iniPath, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("ReportData"), true);
    templ->setValue(QStringLiteral("EchoData"), false);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
    settings.beginGroup(QStringLiteral("Main"));
    reportData = settings.value(QStringLiteral("ReportData"), true).toBool();
    echoData = settings.value(QStringLiteral("EchoData"), false).toBool();
    settings.endGroup();
    return true;
}

void TTestServer::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    QDataStream in(data);
    in.setVersion(BusFrame::StreamVersion);
    if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        QCoreApplication::quit();
    } else if (command == "Echo") {
        answer(command, data, id, QColor(Qt::blue));
    } else if (command == "GetName") {
        answer(command, connector->GetServerName().toUtf8(), id);
    } else if (command == "GetLinks") {
        QList<QByteArray> outs;
        QList<QByteArray> ins;
        for (const TMyLocalSocket* link : qAsConst(connector->outConnections))
            outs << link->peerName + (link->state() == QLocalSocket::ConnectedState ? "+" : "-");
        for (const TMyLocalSocket* link : qAsConst(connector->inConnections))
            ins << link->peerName;
        QByteArray answerData;
        QDataStream out(&answerData, QIODevice::WriteOnly);
        out.setVersion(BusFrame::StreamVersion);
        out << outs << ins;
        answer(command, answerData, id);
    } else if (command == "SendData") {
        quint8 type = 0;
        QByteArray payload;
        QByteArray target;
        qint32 count = 0;
        in >> type >> payload >> target >> count;
        const int n = qMax(1, int(count));
        for (int i = 1; i <= n; ++i) {
            const QByteArray bytes = n > 1 ? payload + QByteArray::number(i) : payload;
            if (target.isEmpty())
                connector->SetDataAll(type, bytes);
            else if (target == "*out")
                connector->SetOutDataAll(type, bytes);
            else
                connector->SetData(type, QString::fromUtf8(target), bytes);
        }
        answer(command, QByteArray::number(n), id);
    } else if (command == "RaiseAction") {
        QByteArray c;
        QByteArray second;
        QByteArray d;
        QColor colour;
        qint32 actionId = 0;
        in >> c >> second >> d >> colour >> actionId;
        SetAction(c, second, d, colour, actionId);
    } else if (command == "RaiseBusMessage") {
        QByteArray first;
        QByteArray second;
        qint32 messageId = 0;
        in >> first >> second >> messageId;
        SendBusMessage(first, second, messageId);
    } else if (command == "QueueState") {
        QByteArray answerData;
        QDataStream out(&answerData, QIODevice::WriteOnly);
        out.setVersion(BusFrame::StreamVersion);
        const QString peer = QString::fromUtf8(data);
        out << qint32(connector->queuedFrames(peer)) << qint64(connector->queuedBytes(peer));
        answer(command, answerData, id);
    } else {
        answer(command, QByteArray("Unknown command"), id, QColor(Qt::red));
    }
}

void TTestServer::NewData(uchar type, QByteArray& data, TMyLocalSocket* link)
{
    ++received;
    if (reportData)
        SetAction(QByteArrayLiteral("DataReceived"), QByteArray::number(type), data, QColor(Qt::green), received);
    if (echoData && link)
        connector->SetData(uchar(type + 1), QString::fromUtf8(link->peerName), data);
}
