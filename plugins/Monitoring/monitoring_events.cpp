// Monitoring: events from the servers. Alarm and information windows, the monitoring log, the
// alarm map and accepting an event.

#include "plugins/Monitoring/monitoring.h"

#include "common/servertexts.h"
#include "plugins/Monitoring/monitoring_p.h"
#include "plugins/Monitoring/monitoringlog.h"

#include <QDataStream>
#include <QGridLayout>

using namespace MonitoringDetail;

// Shows and logs events that servers report, and sends back the operator's acceptance.
// ActionFromServer splits the text into call sign and message, takeEventCode cuts a code in braces
// out of the message, and the codes subscribed for that object decide whether a window opens; the
// log line does not depend on them. An alarm that opens its window also centres a separate map
// window through showAlarmMap. onAcceptEvent writes the acceptance to the log and sends it on.
bool Monitoring::takeEventCode(QString& text, int* code)
{
    const int open = text.indexOf(QLatin1Char('{'));
    // A brace at position 0 does not count, so a code needs text before it: Door{12} gives code 12
    // and leaves Door.
    if (open <= 0)
        return false;
    const int close = text.indexOf(QLatin1Char('}'), open);
    if (close < 0)
        return false;
    bool ok = false;
    const int value = text.mid(open + 1, close - open - 1).toInt(&ok, 10);
    if (!ok)
        return false;
    *code = value;
    // The text is changed only once the number has parsed; Door{x} stays as it is.
    text.remove(open, close - open + 1);
    return true;
}

void Monitoring::ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record)
{
    if (kind != Kalmo::Alarm && kind != Kalmo::Information)
        return;
    const int zero = text.indexOf('\0');
    const QString whole = QString::fromUtf8(zero < 0 ? text : text.left(zero));
    const QStringList fields = whole.split(QLatin1Char('^'), Qt::SkipEmptyParts);
    const QString callSign = fields.value(0);
    QString message = fields.value(1);
    int code = 0;
    const bool hasCode = takeEventCode(message, &code);
    // No entry for the object gives null: no window, only the log line.
    const QList<int>* subscribed = personal.value(record.id, nullptr);
    const bool wanted = hasCode && subscribed && subscribed->contains(code);
    // Unsigned, so that seconds past 2147483647 do not turn negative.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(uint(record.time_unix));
    if (kind == Kalmo::Alarm) {
        // This text makes neither a window nor a log line.
        if (whole == QLatin1String("NavData"))
            return;
        if (wanted && alarmWindow) {
            alarmWindow->SetEvent(callSign, record, message);
            alarmWindow->show();
            showAlarmMap(record);
        }
        MonitoringLog::WriteToLog(time, tr("Monitoring"), callSign, ServerTexts::show(message), LogEntryCategory::Alarm,
                                  record.id);
        return;
    }
    bool outOfService = false;
    // The first sensor of type 49 decides; 6 holds back the information window but not the log
    // line, and alarms are not tested for it.
    for (const Sensor& s : record.sensors) {
        if (s.type == 49) {
            outOfService = s.value == 6.0f;
            break;
        }
    }
    if (wanted && !outOfService && infoWindow) {
        infoWindow->SetEvent(callSign, record, message);
        infoWindow->show();
    }
    MonitoringLog::WriteToLog(time, tr("Monitoring"), callSign, ServerTexts::show(message),
                              LogEntryCategory::Information, record.id);
}

void Monitoring::showAlarmMap(const MobData& record)
{
    // Without a map plug-in there is no alarm map; window, sound and log line stand.
    mapInterface = kernel ? kernel->GetMapInterface() : nullptr;
    if (!mapInterface)
        return;
    // Built at the first alarm and reused; the index it gets keeps these calls off the view at
    // mapIndex.
    if (!alarmMapWindow) {
        alarmMapWindow = new QWidget;
        alarmMapWindow->setObjectName(QStringLiteral("AlarmMapWindow"));
        auto* grid = new QGridLayout(alarmMapWindow);
        alarmMapIndex = mapInterface->Initialise(alarmMapWindow, mapIndex);
        mapInterface->SetMapDirectory(kernel->GetMapDirectory(), alarmMapIndex);
        if (QWidget* view = mapInterface->CentralTab(alarmMapIndex))
            grid->addWidget(view, 0, 0);
        alarmMapWindow->resize(600, 400);
        alarmMapWindow->setWindowTitle(tr("Alarm"));
    }
    // Scale first: the map keeps its centre in pixels of the scale it has, and a new window starts
    // at some kilometres a pixel, so the centre set before the zoom would land that far off.
    mapInterface->SetScale(1000, alarmMapIndex, 0);
    mapInterface->SetMapCoordinate(record.sens_1, record.sens_2, alarmMapIndex, 0);
    alarmMapWindow->show();
    mapInterface->RepaintMap(alarmMapIndex);
}

void Monitoring::onAcceptEvent(MobData record, QString name, QString message, quint32 time)
{
    const QString received =
        QDateTime::fromSecsSinceEpoch(uint(record.time_unix)).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
    MonitoringLog::WriteToLog(QDateTime::fromSecsSinceEpoch(time), tr("Monitoring"), name,
                              tr("The message '%1' received in %2 is accepted").arg(ServerTexts::show(message), received),
                              LogEntryCategory::Information, record.id);
    // Only id and time are copied; the other fields go out as MobData sets them by default.
    MobData r;
    r.id = record.id;
    r.time_unix = record.time_unix;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << r << message << qint32(time);
    send("DOvariro1", "The_event_accepted", data);
}
