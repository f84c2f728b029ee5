#include "receivers/Tr206Inlet/tr206inlet.h"

#include "common/tlog.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QSettings>
#include <QTcpSocket>
#include <QTimerEvent>

static void initResources()
{
    Q_INIT_RESOURCE(tr206);
}

namespace {

struct CommandInfo
{
    const char* name;
    const char* code;
    const char* description; // the template's command row
};

const CommandInfo Commands[] = {
    {"ping", "N1", "Запросить координаты"},
    {"periodic_mode", "M2", "Периодический режим"},
    {"online_mode", "M3", "Онлайн режим"},
    {"motion_mode", "M4", "Режим движения"},
    {"standby_mode", "M7", "Дежурный режим"},
    {"alarm_off", "Ni", "Подтвердить прием тревоги"},
};

// The example device's commands, in their own order and with their own texts; standby_mode is
// not among them.
const char* const Examples[][2] = {
    {"periodic_mode", "Периодический режим"},
    {"motion_mode", "Режим движения"},
    {"online_mode", "Режим онлайн"},
    {"ping", "Запросить координаты"},
    {"alarm_off", "Подтвердить прием тревоги"},
};

struct TemplateSensor
{
    qint16 type;
    qint16 kind; // 'e': values with texts, 'i': a plain number
    const char* description;
    const char* texts; // '|'-separated, or empty
};

const TemplateSensor Sensors[] = {
    {13, 101, "Видимость спутников", "нет видимости|видны"},
    {21, 105, "Количество спутников", ""},
    {54, 101, "Связь", "нет|GPRS"},
    {49, 101, "Режим работы", "периодический|онлайн|режим движения|дежурный|потеряна связь|прекратил работу"},
    {55, 105, "Время неактуальности", ""},
    {15, 101, "Тревога", "нет|да"},
    {76, 101, "Тревожная кнопка", "норма|нажата"},
    {66, 101, "Состояние АКБ", "норма|разряжена"},
    {52, 101, "Контроль по зонам", "вне зоны|в зоне"},
    {53, 101, "Контроль по маршруту", "в графике|опережает|опаздывает"},
};

QByteArray stream(const std::function<void(QDataStream&)>& write)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    write(s);
    return out;
}

} // namespace

Tr206Inlet::Tr206Inlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
    initResources();
}

ReceiverProfile Tr206Inlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("Tr206Inlet");
    p.revision = QStringLiteral("64:4d053774e6bc");
    p.tcpPort = 4045;
    p.extraKeys.append(ReceiverProfile::ExtraKey{QStringLiteral("SatelliteCountTreshold"), QStringLiteral("6"), true});
    return p;
}

void Tr206Inlet::readExtraSettings(QSettings& settings)
{
    dec.satelliteThreshold = quint8(settings.value(QStringLiteral("SatelliteCountTreshold"), QStringLiteral("6")).toString().toInt());
}

bool Tr206Inlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}

void Tr206Inlet::Start()
{
    TReceiverKernel::Start();
    if (pollTimerId == 0)
        pollTimerId = startTimer(PollInterval);
    CheckTemplate();
}

void Tr206Inlet::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == pollTimerId)
        pollAlarms();
}

void Tr206Inlet::pollAlarms()
{
    const QList<DeviceRecord*> records = table.records();
    for (DeviceRecord* r : records) {
        if (alarmInLastState(*r))
            SendCommand(r->modem, Tr206Decoder::commandText(r->modem, "N1"));
    }
}

void Tr206Inlet::SendCommand(const QByteArray& modem, const QByteArray& text)
{
    TR206Obj* dev = table.find(modem);
    if (!dev)
        return;
    if (dev->socket && dev->socket->state() == QAbstractSocket::ConnectedState && writeToDevice(dev->socket, text))
        return;
    Tr206Decoder::enqueue(*dev, text);
}

QByteArray Tr206Inlet::commandCode(const QByteArray& command)
{
    for (const CommandInfo& c : Commands) {
        if (command == c.name)
            return QByteArray(c.code);
    }
    return QByteArray();
}

QSet<QByteArray> Tr206Inlet::deviceCommands() const
{
    QSet<QByteArray> names;
    for (const CommandInfo& c : Commands)
        names.insert(QByteArray(c.name));
    return names;
}

void Tr206Inlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand&, int userId)
{
    const QByteArray code = commandCode(command);
    if (code.isEmpty())
        return;
    logDeviceCommand(device.objectId, command, userId);
    SendCommand(device.modem, Tr206Decoder::commandText(device.modem, code));
}

void Tr206Inlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "Connection_state_changed") {
        connectionStateNotice(data, id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}

DeviceTemplate Tr206Inlet::deviceTemplate(const QByteArray& serverName)
{
    initResources();
    DeviceTemplate t;
    t.family = QStringLiteral("TR206");
    t.name = QStringLiteral("TR-206");
    t.templateDescription = QString::fromUtf8("Персональный трекер TR-206");
    t.serverName = serverName;
    for (const CommandInfo& c : Commands) {
        TemplateCommand tc;
        tc.name = QString::fromLatin1(c.name);
        tc.templateDescription = QString::fromUtf8(c.description);
        tc.code = 3;
        tc.inExamples = false;
        t.commands.append(tc);
    }
    for (const auto& e : Examples) {
        TemplateCommand tc;
        tc.name = QString::fromLatin1(e[0]);
        tc.controlDescription = QString::fromUtf8(e[1]);
        tc.specificInt = 3;
        tc.inTemplate = false;
        t.commands.append(tc);
    }
    for (const TemplateSensor& s : Sensors) {
        const QStringList texts = QString::fromUtf8(s.texts).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        TemplateRow row;
        row.cls = QStringLiteral("s");
        row.name = QStringLiteral("");
        row.description = QString::fromUtf8(s.description);
        row.specificData = stream([&](QDataStream& out) {
            out << QString() << qint32(0) << s.type << s.kind << texts << QString() << QByteArray();
        });
        t.rows.append(row);
    }
    const QImage picture(QStringLiteral(":/images/Pic/Man.png"));
    const QByteArray pictureBytes = stream([&](QDataStream& out) { out << picture; });
    TemplateRow pic;
    pic.cls = QStringLiteral("p");
    pic.name = QStringLiteral("pic");
    pic.description = QString::fromUtf8("Изображение на карте");
    pic.specificData = stream([&](QDataStream& out) { out << qint32(70) << pictureBytes << qint16(116); });
    t.rows.append(pic);
    return t;
}

void Tr206Inlet::CheckTemplate()
{
    const QSqlDatabase db = currentDatabase();
    if (!db.isOpen())
        return;
    ensureDeviceTemplate(db, deviceTemplate(connector->GetServerName().toUtf8()),
                         [](const QString& text) { logMessage(text); });
}
