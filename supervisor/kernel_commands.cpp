// The supervisor's own gateway commands: scheme, system settings, program entries, update
// version, program control, per-server settings and logs, database parameters, connection
// administration and the server-update countdown.

#include "supervisor/tkernelkeldrun.h"

#include "supervisor/clientlogin.h"
#include "bus/commandlist.h"

#include "bus/recordkeepers.h"
#include "common/inivalue.h"
#include "common/records.h"
#include "common/tlog.h"
#include "renewal/renewal.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

QDataStream& v11(QDataStream& s)
{
    s.setVersion(Gateway::StreamVersion);
    return s;
}

void writeColour(QDataStream& out, const QColor& colour)
{
    out << qint8(colour.red()) << qint8(colour.green()) << qint8(colour.blue()) << qint8(colour.alpha());
}

// Values a settings map may carry: what an ini file can hold. Anything else (pictures, cursors,
// user types) would make the stream build objects a console program cannot have.
bool isPlainVariantType(quint32 type)
{
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// Qt's QMap<QString, QVariant> stream form, read with only plain values allowed.
bool readSettingsMap(QDataStream& in, QMap<QString, QVariant>& map)
{
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        in >> key;
        const QByteArray type = in.device()->peek(4);
        if (type.size() < 4 || !isPlainVariantType(qFromBigEndian<quint32>(type.constData())))
            return false;
        QVariant value;
        in >> value;
        if (in.status() != QDataStream::Ok)
            return false;
        map.insert(key, value);
    }
    return in.status() == QDataStream::Ok;
}

// The "Base" group belongs to the supervisor (a server's database connection with its login and
// password among it): "Get_Plugin_Settings" does not show it, so no panel may change it unseen.
// Keys as QSettings reads them: "/Base//Login/" is "Base/Login".
bool isHiddenPluginSetting(const QStringList& parts)
{
    return parts.size() > 1 && parts.first() == QLatin1String("Base");
}

bool isHiddenPluginSetting(const QString& key)
{
    return isHiddenPluginSetting(key.split(QLatin1Char('/'), Qt::SkipEmptyParts));
}

// Keys "Set_Plugin_Settings" must not write: the hidden ones above, in the supervisor's own ini
// the program a "Plugin%1" group starts ("Add_new_plugin" takes only a plain file name), and in any
// ini the statements a relay runs ("ObjectsFromSQL", "CardsFromSQL"; its scheme command refuses
// them as well).
bool pluginSettingAllowed(const QString& key, bool supervisorIni)
{
    const QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (isHiddenPluginSetting(parts))
        return false;
    const QString name = parts.isEmpty() ? QString() : parts.last();
    if (name.endsWith(QLatin1String("FromSQL"), Qt::CaseInsensitive))
        return false;
    return !(supervisorIni && name.compare(QLatin1String("PluginPath"), Qt::CaseInsensitive) == 0);
}

// The value to store for one edited key: its ini form read back as the type it names, and a
// key that holds a list now stays a list (its text splits at ",", as the panel showed it joined).
bool pluginSettingValue(const QSettings& ini, const Setting& setting, QVariant* value)
{
    bool ok = false;
    *value = IniValue::fromText(setting.value, &ok);
    if (!ok)
        return false;
    if (value->type() == QVariant::String && ini.value(setting.key).type() == QVariant::StringList) {
        QStringList items = value->toString().split(QLatin1Char(','));
        for (QString& item : items)
            item = item.trimmed();
        *value = items;
    }
    return true;
}

// Database passwords stay on the server: "GetSystemSetting" reaches every admin panel.
bool isPasswordKey(const QString& key)
{
    return key.endsWith(QLatin1String("Password"), Qt::CaseInsensitive);
}

// Keys "SaveSystemSettings" must not write: the passwords "GetSystemSetting" hides and the
// supervisor's own database connection ("Base/Sql..."), which no panel may point elsewhere
// unseen. Keys as QSettings reads them: "/Base//SqlHostName/" is "Base/SqlHostName".
bool systemSettingAllowed(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QString() : parts.last();
    if (isPasswordKey(name))
        return false;
    return !(parts.size() == 2 && parts.first().compare(QLatin1String("Base"), Qt::CaseInsensitive) == 0
             && name.startsWith(QLatin1String("Sql"), Qt::CaseInsensitive));
}

} // namespace

TPlugin* TKernelKeldrun::findInstance(const QString& serverName) const
{
    for (TPlugin* instance : plugins) {
        if (instance->serverName == serverName)
            return instance;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scheme

QByteArray TKernelKeldrun::pluginsInfo() const
{
    // The counters as saved last: a save that is not applied yet must not hand the old ones to the
    // next panel, whose save would then write them back.
    QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << qint16(programs.size());
    for (const TPlugin* entry : programs) {
        const int maxId = ini.value(QStringLiteral("Plugin%1/MaxID").arg(entry->number), entry->maxId).toInt();
        s << entry->name.toUtf8() << qint8(entry->typeFlag ? 1 : 0) << qint16(maxId);
        writeColour(s, entry->color);
    }
    return out;
}

// The links of one server as its ini holds them: "NoName" or empty is none; single blanks
// separate, so two in a row give an empty name.
QStringList TKernelKeldrun::schemeLinks(const QString& serverName) const
{
    const QString path = getIniFilePath(serverName);
    if (path.isEmpty())
        return {};
    QSettings ini(path, QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("Base/Connections"), QStringLiteral("NoName"));
    // A comma makes the reader's value a list ("A,B" by hand, or a list write): as the servers
    // read it, not as no links (which a save would then write).
    if (value.type() == QVariant::StringList)
        return RecordKeepers::busNames(value);
    const QString links = value.toString();
    if (links == QLatin1String("NoName") || links.isEmpty())
        return {};
    return links.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

// The scheme as the files hold it (what the next "Reread" applies, and what a save replaces):
// the records of the scheme file up to the first unreadable one, and its version, a digest of
// the file and of every record's links. False when the file cannot be read.
bool TKernelKeldrun::readStoredScheme(QList<SchemeRecord>* records, QByteArray* version) const
{
    records->clear();
    QFile file(shemaFilePath());
    if (!file.exists()) {
        *version = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    SchemeReader reader(&buffer);
    SchemeRecord record;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(bytes);
    while (reader.next(record) == SchemeReader::Record) {
        records->append(record);
        digest.addData(QByteArray(1, '\0'));
        digest.addData(schemeLinks(record.busName).join(QLatin1Char(' ')).toUtf8());
    }
    *version = digest.result();
    return true;
}

bool TKernelKeldrun::LoadShema(QByteArray& out)
{
    out.clear();
    QList<SchemeRecord> records;
    QByteArray version;
    if (!readStoredScheme(&records, &version))
        log(tr("Can not open file %1").arg(QFileInfo(shemaFilePath()).absoluteFilePath()));
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << qint16(records.size());
    for (const SchemeRecord& record : qAsConst(records)) {
        // A saved server that does not run yet has no number: the panel knows it by its name.
        const TPlugin* instance = findInstance(record.busName);
        s << qint16(instance ? instance->number : 0) << record.program.toUtf8() << record.busName.toUtf8()
          << record.rect() << record.point() << (instance && instance->enabled);
        const QStringList names = schemeLinks(record.busName);
        s << qint16(names.size());
        for (const QString& name : names)
            s << name.toUtf8();
    }
    // Panels that know versions send it back with their save; older ones stop reading before it.
    s << version;
    return true;
}

// The answer every "Save_shema" gets: why nothing was stored (empty when stored), then the version
// the files now hold.
void TKernelKeldrun::answerSaveShema(MySSlSocket* socket, const QString& why)
{
    if (!why.isEmpty())
        log(tr("Save_shema refused: %1\n").arg(why));
    QList<SchemeRecord> records;
    QByteArray version;
    readStoredScheme(&records, &version);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << why.toUtf8() << version;
    answer(socket, QByteArrayLiteral("Save_shema"), out);
}

bool TKernelKeldrun::SaveShema(QByteArray& in, QString* why)
{
    struct Record
    {
        SchemeRecord scheme;
        QStringList links;
    };
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        else
            log(tr("Save_shema refused: %1\n").arg(reason));
        return true;
    };

    QDataStream s(in);
    v11(s);
    QByteArray hub;
    quint16 count = 0;
    s >> hub >> count;
    QList<Record> records;
    for (quint16 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QByteArray program;
        QByteArray bus;
        QRect rect;
        QPoint point;
        quint16 linkCount = 0;
        s >> program >> bus >> rect >> point >> linkCount;
        Record record;
        record.scheme.program = QString::fromUtf8(program);
        record.scheme.busName = QString::fromUtf8(bus);
        record.scheme.x = rect.x();
        record.scheme.y = rect.y();
        record.scheme.width = rect.width();
        record.scheme.height = rect.height();
        record.scheme.pointX = point.x();
        record.scheme.pointY = point.y();
        for (quint16 j = 0; j < linkCount && s.status() == QDataStream::Ok; ++j) {
            QByteArray link;
            s >> link;
            record.links.append(QString::fromUtf8(link));
        }
        records.append(record);
    }
    quint16 maxIdCount = 0;
    s >> maxIdCount;
    QList<quint16> maxIds;
    for (quint16 j = 0; j < maxIdCount && s.status() == QDataStream::Ok; ++j) {
        quint16 value = 0;
        s >> value;
        maxIds.append(value);
    }
    // Panels that know versions send the one they loaded last.
    QByteArray loadedVersion;
    const bool versioned = s.status() == QDataStream::Ok && !s.atEnd();
    if (versioned)
        s >> loadedVersion;

    // Every name is a word of the scheme file; bus names also name ini files and log folders.
    for (const Record& record : qAsConst(records)) {
        bool good = isSchemeWord(record.scheme.program) && isSafeBusName(record.scheme.busName)
                 && !getIniFilePath(record.scheme.busName).isEmpty();
        for (const QString& link : record.links)
            good = good && isSchemeWord(link);
        if (!good)
            return refuse(tr("record \"%1\" \"%2\" holds a name that is empty, has blanks or leads out of the settings folder")
                              .arg(record.scheme.program, record.scheme.busName));
    }
    if (s.status() != QDataStream::Ok && count > records.size())
        return refuse(tr("the request ends before its %1 records").arg(count));
    // Two servers of one name would run two processes on one ini file.
    QSet<QString> names;
    for (const Record& record : qAsConst(records)) {
        if (names.contains(record.scheme.busName))
            return refuse(tr("the server name \"%1\" is used twice").arg(record.scheme.busName));
        names.insert(record.scheme.busName);
    }
    if (versioned) {
        QList<SchemeRecord> stored;
        QByteArray storedVersion;
        if (!readStoredScheme(&stored, &storedVersion))
            return refuse(tr("the scheme file cannot be read"));
        if (storedVersion != loadedVersion)
            return refuse(tr("the scheme was changed by someone else since it was loaded"));
    }

    // Written beside the old file and swapped in: a kill or a full disk in the middle leaves the
    // old scheme, never a cut-off one the next start would load.
    QStringList lines;
    for (const Record& record : qAsConst(records))
        lines.append(record.scheme.line());
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    QSaveFile file(shemaFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        refuse(tr("the scheme file cannot be written"));
        return false;
    }

    const QString hubName = QString::fromUtf8(hub);
    for (const Record& record : qAsConst(records)) {
        const QString path = getIniFilePath(record.scheme.busName);
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.beginGroup(QStringLiteral("Base"));
            ini.setValue(QStringLiteral("Connections"), record.links.join(QLatin1Char(' ')));
            ini.setValue(QStringLiteral("ServerName"), record.scheme.busName);
            ini.setValue(QStringLiteral("LogName"), logDirFor(record.scheme.busName));
            ini.setValue(QStringLiteral("AdminServerName"), hubName);
            ini.endGroup();
            ini.sync();
        }
        secureIniFile(path);
        if (TPlugin* instance = findInstance(record.scheme.busName)) {
            instance->rect = record.scheme.rect();
            instance->point = record.scheme.point();
        }
    }

    QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Base/AdminServerName"), hubName);
    for (int j = 0; j < maxIds.size(); ++j)
        ini.setValue(QStringLiteral("Plugin%1/MaxID").arg(j), int(maxIds.at(j)));
    ini.sync();
    secureIniFile(ini.fileName());
    return true;
}

bool TKernelKeldrun::reread(MySSlSocket* socket)
{
    clearPrograms();
    {
        QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
        countPlugins = ini.value(QStringLiteral("Base/CountPlugins"), QStringLiteral("0")).toInt();
        for (int i = 0; i < countPlugins; ++i) {
            ini.beginGroup(QStringLiteral("Plugin%1").arg(i));
            auto* entry = new TPlugin();
            entry->color = QColor(ini.value(QStringLiteral("PluginColor"), QStringLiteral("#ff0000")).toString());
            entry->name = ini.value(QStringLiteral("PluginName"), QStringLiteral("NoName")).toString();
            entry->path = ini.value(QStringLiteral("PluginPath"), QStringLiteral("NoName")).toString();
            entry->maxId = qint16(ini.value(QStringLiteral("MaxID"), 0).toInt());
            entry->typeFlag = ini.value(QStringLiteral("PluginType"), QStringLiteral("Rect")).toString() != QLatin1String("Rect");
            entry->number = qint16(i);
            ini.endGroup();
            if (!programPathAllowed(i, entry->path)) {
                delete entry;
                continue;
            }
            programs.append(entry);
        }
    }

    QFile file(shemaFilePath());
    if (file.open(QIODevice::Append))
        file.close();
    if (!file.open(QIODevice::ReadOnly)) {
        log(tr("Can not open file %1").arg(QFileInfo(file).absoluteFilePath()));
        return false;
    }
    QStringList namesRead;
    SchemeReader reader(&file);
    SchemeRecord record;
    int position = 0;
    for (;;) {
        const SchemeReader::Status status = reader.next(record);
        if (status == SchemeReader::End)
            break;
        if (status == SchemeReader::Error)
            return false;
        ++position;
        namesRead.append(record.busName);
        if (findInstance(record.busName))
            continue;
        TPlugin* entry = nullptr;
        for (TPlugin* candidate : qAsConst(programs)) {
            if (candidate->name == record.program) {
                entry = candidate;
                break;
            }
        }
        if (!entry)
            continue;
        if (getIniFilePath(record.busName).isEmpty()) {
            log(tr("Scheme record \"%1\": bus name cannot name an ini file; skipped\n").arg(record.busName));
            continue;
        }
        makeInstance(entry, record, unusedRecordNumber(position));
    }
    file.close();

    for (int i = 0; i < plugins.size();) {
        TPlugin* instance = plugins.at(i);
        if (namesRead.contains(instance->serverName)) {
            QSettings ini(getIniFilePath(instance->serverName), QSettings::IniFormat);
            const bool enabled = ini.value(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True")).toBool();
            if (enabled) {
                if (!instance->isRunning()) {
                    checkIniFile(instance);
                    prepareArguments(instance);
                    instance->startProgram(opts.appDir);
                    instance->enabled = true;
                }
                if (instance->state() == QProcess::Running)
                    SendSignalToPluginAndWait(QByteArrayLiteral("ReloadConfig"), instance, 10);
            } else if (instance->isRunning()) {
                SendSignalToPluginAndWait(QByteArrayLiteral("QuitSignal"), instance, 10);
                instance->stop();
            }
            ++i;
        } else {
            if (instance->isRunning()) {
                SendSignalToPluginAndWait(QByteArrayLiteral("QuitSignal"), instance, 10);
                instance->stop();
            }
            plugins.removeAt(i);
            disconnect(instance, nullptr, this, nullptr);
            delete instance;
        }
    }

    QByteArray shema;
    LoadShema(shema);
    answer(socket, QByteArrayLiteral("PluginsInfo"), pluginsInfo());
    answer(socket, QByteArrayLiteral("Shema"), shema);
    LoadPermisions();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Every command dispatch (kernel_gateway.cpp) takes, placed as one that changes what is stored
// (the scheme, the program entries, the servers' and the supervisor's ini files, the programs
// themselves at an update) or one that does not: a new branch adds its name to one of the two.
// A login's rehash of the user's own password is no edit that administrators share.

namespace {

const char* const kWriters[] = {"Save_shema", "Add_new_plugin", "SaveSystemSettings", "Set_Plugin_Settings",
                                "Start_programm", "Stop_programm", "CloseServerCommand_StartTimer"};
const char* const kReaders[] = {"GetServersName", "Reread", "ExamineUpdateVersion", "GetSystemSetting", "Load_shema",
                                "Autorization", "Select_Login", "CheckProtocolVers", "Restart_programms",
                                "CloseServerCommand_StopTimer", "Get_connection", "Get_Plugin_Settings",
                                "Read_Plugin_Logs", "Pong", "DisconnectUser", "MessageToUserFromAdmin"};

} // namespace

QList<QByteArray> TKernelKeldrun::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> TKernelKeldrun::readingCommands()
{
    return commandList(kReaders);
}

// ---------------------------------------------------------------------------------------------
// System settings

namespace {

// What a settings save was made on: a digest of the settings as the panel was given them.
template <typename T>
QByteArray settingsVersion(const T& settings)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    v11(s);
    s << settings;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

const char* const kStaleSettings = "the settings were changed by someone else since they were loaded";

} // namespace

QMap<QString, QVariant> TKernelKeldrun::visibleSystemSettings()
{
    QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
    QMap<QString, QVariant> map;
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys) {
        if (!isPasswordKey(key))
            map.insert(key, ini.value(key));
    }
    return map;
}

bool TKernelKeldrun::GetSystemSettings(QByteArray& out)
{
    out.clear();
    const QMap<QString, QVariant> map = visibleSystemSettings();
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    // The version after the map: panels that read only the map are not disturbed by it.
    s << map << settingsVersion(map);
    return true;
}

void TKernelKeldrun::answerSettingsSave(MySSlSocket* socket, const QByteArray& command, const QByteArray& receiver,
                                        const QString& why, const QStringList& refused)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << why << refused;
    answer(socket, command, out, QColor(Qt::black), receiver);
}

void TKernelKeldrun::saveSystemSettings(MySSlSocket* socket, const QByteArray& data)
{
    QDataStream in(data);
    v11(in);
    QMap<QString, QVariant> map;
    bool removeEmpty = false;
    QString why;
    QStringList refused;
    if (readSettingsMap(in, map)) {
        in >> removeEmpty;
        // A panel that names the version it read is refused when the settings changed since.
        QByteArray version;
        if (!in.atEnd())
            in >> version;
        if (!version.isEmpty() && version != settingsVersion(visibleSystemSettings())) {
            why = QString::fromLatin1(kStaleSettings);
            log(tr("SaveSystemSettings: refused, %1\n").arg(why));
        } else {
            QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!systemSettingAllowed(it.key())) {
                    log(tr("SaveSystemSettings: key \"%1\" refused\n").arg(it.key()));
                    refused << it.key();
                    continue;
                }
                ini.setValue(it.key(), it.value());
                const QString text = it.value().toString();
                if (removeEmpty && (text.isEmpty() || text == QLatin1String("0")))
                    ini.remove(it.key());
            }
            ini.sync();
            secureIniFile(ini.fileName());
        }
    } else if (!data.isEmpty()) {
        why = QStringLiteral("the settings cannot be read");
        log(tr("SaveSystemSettings: the settings map cannot be read; nothing written\n"));
    }
    answerSettingsSave(socket, QByteArrayLiteral("SaveSystemSettings"), QByteArray(), why, refused);
    QByteArray out;
    GetSystemSettings(out);
    answer(socket, QByteArrayLiteral("GetSystemSetting"), out);
}

// ---------------------------------------------------------------------------------------------
// Program entries

void TKernelKeldrun::getServersName(MySSlSocket* socket)
{
    const QFileInfoList files = QDir(opts.appDir).entryInfoList(QDir::Files | QDir::Executable);
    QStringList names;
    for (const QFileInfo& info : files) {
        if (!info.fileName().contains(QLatin1String("Keldrun")))
            names.append(info.fileName());
    }
    std::sort(names.begin(), names.end());
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << names;
    answer(socket, QByteArrayLiteral("GetServersName"), out);
}

void TKernelKeldrun::addNewPluginCommand(MySSlSocket* socket, const QByteArray& data)
{
    if (!adminCheck(socket))
        return;
    QDataStream in(data);
    v11(in);
    QString file;
    QString name;
    qint32 shape = 0;
    QColor colour;
    in >> file >> name >> shape >> colour;
    if (!isPlainFileName(file))
        return;
    if (!isSchemeWord(name)) {
        log(tr("Add_new_plugin refused: program name \"%1\" is empty or holds blanks\n").arg(name));
        return;
    }
    for (const TPlugin* entry : qAsConst(programs)) {
        if (entry->name == name)
            return;
    }
    auto* entry = new TPlugin();
    entry->name = name;
    entry->path = QStringLiteral("./") + file;
    entry->number = qint16(countPlugins);
    entry->maxId = 0;
    entry->typeFlag = quint8(shape) != 0;
    entry->color = colour;
    addNewPlugin(entry);
    programs.append(entry);

    QByteArray shema;
    LoadShema(shema);
    answer(socket, QByteArrayLiteral("PluginsInfo"), pluginsInfo(), colour);
    answer(socket, QByteArrayLiteral("Shema"), shema, colour);
}

// ---------------------------------------------------------------------------------------------
// Update version

void TKernelKeldrun::examineUpdateVersion(MySSlSocket* socket, const QByteArray& data)
{
    QDataStream in(data);
    v11(in);
    QString prefix;
    QString extension;
    QString revision;
    in >> prefix >> extension >> revision;

    Renewal renewal;
    renewal.setApplicationDir(opts.appDir);
    const QString own = renewal.getFromVersionINI(QStringLiteral("revision"), QString(), opts.appDir);
    if (revision == own)
        return;
    const QString name = renewal.getName(own, prefix, extension);
    const QString store = opts.appDir + QStringLiteral("/../Updates/");
    if (!renewal.findArchive(store, name))
        return;
    const QByteArray archive = renewal.getBufferArchive(store, name);
    if (archive.isEmpty()) {
        // An empty archive would be saved and offered as an update: say nothing instead.
        log(tr("Update archive %1 cannot be read; no answer\n").arg(name));
        return;
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << own << archive;
    answer(socket, QByteArrayLiteral("ExamineUpdateVersion"), out);
}

// ---------------------------------------------------------------------------------------------
// Program control, per-server settings and logs, database parameters

void TKernelKeldrun::startProgramm(const QString& name)
{
    if (getIniFilePath(name).isEmpty())
        return;
    if (TPlugin* instance = findInstance(name))
        instance->enabled = true;
}

void TKernelKeldrun::stopProgramm(const QString& name)
{
    const QString path = getIniFilePath(name);
    if (path.isEmpty())
        return;
    TPlugin* instance = findInstance(name);
    if (!instance)
        return;
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("False"));
        SendSignalToPluginAndWait(QByteArrayLiteral("QuitSignal"), instance, 10);
        instance->stop();
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            // Not kept, the stop would be undone by the supervisor's next start: said, and tried once more.
            QSettings again(path, QSettings::IniFormat);
            again.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("False"));
            again.sync();
            log(again.status() == QSettings::NoError
                    ? tr("Stop_programm %1: its settings file was written at the second try\n").arg(name)
                    : tr("Stop_programm %1: its settings file %2 cannot be written: it starts again with the "
                         "supervisor\n")
                          .arg(name, path));
        }
    }
    secureIniFile(path);
}

void TKernelKeldrun::restartProgramms()
{
    killTimer(tickTimerId);
    tickTimerId = 0;
    SendSignalToPluginAndWait(QByteArrayLiteral("QuitSignal"), nullptr, 1000);
    clearInstances();
    clearPrograms();
    loaded = LoadSettings(false);
    if (!loaded) {
        // Nothing runs now: let the tick retry the load as it does at start-up.
        loadRetry = 0;
        log(tr("Restart_programms: the settings could not be loaded; retrying\n"));
    }
    tickTimerId = startTimer(opts.tickMs);
}

QList<Setting> TKernelKeldrun::visiblePluginSettings(const QString& path) const
{
    QList<Setting> list;
    QSettings ini(path, QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : qAsConst(keys)) {
        if (isHiddenPluginSetting(key))
            continue;
        // Typed values go in their ini form ("@Rect(1 2 3 4)"), a list as its items joined by ",".
        list.append(Setting{key, IniValue::toText(ini.value(key))});
    }
    return list;
}

void TKernelKeldrun::getPluginSettings(MySSlSocket* socket, const QByteArray& receiver)
{
    const QString path = getIniFilePath(QString::fromUtf8(receiver));
    if (path.isEmpty())
        return;
    const QList<Setting> list = visiblePluginSettings(path);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    // The version after the list: panels that read only the list are not disturbed by it.
    s << list << settingsVersion(list);
    answer(socket, QByteArrayLiteral("Get_Plugin_Settings"), out, QColor(Qt::black), receiver);
}

void TKernelKeldrun::setPluginSettings(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data)
{
    const QString name = QString::fromUtf8(receiver);
    const QString path = getIniFilePath(name);
    if (path.isEmpty())
        return;
    QDataStream in(data);
    v11(in);
    QList<Setting> list;
    in >> list;
    QByteArray version;
    if (in.status() == QDataStream::Ok && !in.atEnd())
        in >> version;
    const bool own = path == getIniFilePath(QStringLiteral("keldrun"));
    QString why;
    QStringList refused;
    if (!own && !findInstance(name)) {
        // No ini is made for a server that was never in the scheme.
        why = QStringLiteral("no such server in the scheme");
    } else if (in.status() != QDataStream::Ok) {
        why = QStringLiteral("the settings cannot be read");
    } else if (!version.isEmpty() && version != settingsVersion(visiblePluginSettings(path))) {
        why = QString::fromLatin1(kStaleSettings);
    }
    if (!why.isEmpty()) {
        log(tr("Set_Plugin_Settings for %1: refused, %2\n").arg(name, why));
        answerSettingsSave(socket, QByteArrayLiteral("Set_Plugin_Settings"), receiver, why, refused);
        return;
    }
    {
        QSettings ini(path, QSettings::IniFormat);
        for (const Setting& setting : qAsConst(list)) {
            if (!pluginSettingAllowed(setting.key, own)) {
                log(tr("Set_Plugin_Settings for %1: key \"%2\" refused\n").arg(name, setting.key));
                refused << setting.key;
                continue;
            }
            QVariant value;
            if (!pluginSettingValue(ini, setting, &value)) {
                log(tr("Set_Plugin_Settings for %1: value of key \"%2\" is not a readable ini value; refused\n")
                        .arg(name, setting.key));
                refused << setting.key;
                continue;
            }
            ini.setValue(setting.key, value);
        }
        ini.sync();
    }
    secureIniFile(path);
    answerSettingsSave(socket, QByteArrayLiteral("Set_Plugin_Settings"), receiver, why, refused);
}

void TKernelKeldrun::readPluginLogs(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data)
{
    const QString name = QString::fromUtf8(receiver);
    QDataStream in(data);
    v11(in);
    QDate date;
    in >> date;

    QString folder;
    if (name == QLatin1String("keldrun")) {
        folder = logDirFor(opts.programName);
    } else {
        const QString path = getIniFilePath(name);
        if (path.isEmpty())
            return;
        QSettings ini(path, QSettings::IniFormat);
        folder = ini.value(QStringLiteral("Base/LogName"), QString()).toString();
    }
    // Only logs under the application directory are handed out.
    const QString base = QDir::cleanPath(opts.appDir);
    const QString clean = QDir::cleanPath(QDir(base).absoluteFilePath(folder));
    bool inside = !folder.isEmpty() && clean.startsWith(base + QLatin1Char('/'));
    const QFileInfo folderInfo(clean);
    if (inside && folderInfo.exists()) {
        const QString canonBase = QFileInfo(base).canonicalFilePath();
        inside = folderInfo.canonicalFilePath().startsWith(canonBase + QLatin1Char('/'));
    }
    if (!inside) {
        log(tr("Read_Plugin_Logs refused: log folder \"%1\" of %2 is outside the application directory\n").arg(folder, name));
        return;
    }

    // A day's log may hold hundreds of megabytes: the panel gets its newest entries, in a frame it takes.
    bool cut = false;
    QByteArray text = QString::fromLocal8Bit(TLog::readDay(clean, date, LogAnswerBytes, &cut)).toUtf8();
    if (cut)
        text.prepend(tr("(older entries of this day are not shown)\n").toUtf8());
    answer(socket, QByteArrayLiteral("Read_Plugin_Logs"), text.isEmpty() ? QByteArray("") : text, QColor(Qt::black),
           receiver);
}

quint32 TKernelKeldrun::databaseOid()
{
    if (dbOid == 0) {
        QSqlQuery query;
        if (execSql(query, QStringLiteral("SELECT oid FROM pg_database WHERE datname = current_database()")) && query.next())
            dbOid = query.value(0).toUInt();
    }
    return dbOid;
}

void TKernelKeldrun::endClientLogin(int userId)
{
    if (clientSqlLogin.isEmpty() || userId <= 0)
        return;
    const QString login = ClientLogin::loginName(clientSqlLogin, databaseOid(), userId);
    QSqlQuery query;
    if (!login.isEmpty() && !execSql(query, QStringLiteral("SELECT api.client_login_end(?)"), {login}))
        log(tr("The database login %1 of user %2 could not be ended\n").arg(login).arg(userId));
}

void TKernelKeldrun::renewClientLogins()
{
    if (clientSqlLogin.isEmpty())
        return;
    QSet<int> users;
    for (const MySSlSocket* s : qAsConst(adminSockets)) {
        if (s->authorized && s->userId() > 0)
            users.insert(s->userId());
    }
    for (const int userId : qAsConst(users)) {
        const QString login = ClientLogin::loginName(clientSqlLogin, databaseOid(), userId);
        QSqlQuery query;
        if (!login.isEmpty() && !execSql(query, QStringLiteral("SELECT api.client_login_renew(?)"), {login}))
            log(tr("The database login %1 of user %2 could not be renewed\n").arg(login).arg(userId));
    }
}

void TKernelKeldrun::getConnection(MySSlSocket* socket)
{
    QStringList params = databaseParams;
    while (params.size() < 7)
        params.append(QString());
    // Each user gets a login of his own, with a new password at every hand-out, that reads only
    // his objects' rows; never the supervisor's account. The password is kept nowhere: the
    // database gets its SCRAM verifier, the client the answer.
    params[2].clear();
    params[3].clear();
    // The clients' own door: what they hold there never takes the servers' connections.
    if (!clientSqlHost.isEmpty())
        params[1] = clientSqlHost;
    if (!clientSqlPort.isEmpty())
        params[4] = clientSqlPort;
    const int userId = socket->userId();
    if (clientSqlLogin.isEmpty()) {
        log(tr("Get_connection from user %1: no client database account is configured (ClientSqlLogin); "
               "empty credentials sent\n")
                .arg(userId));
    } else {
        const QString login = ClientLogin::loginName(clientSqlLogin, databaseOid(), userId);
        QString password = ClientLogin::newPassword();
        QSqlQuery query;
        if (login.isEmpty()) {
            log(tr("Get_connection from user %1: no database login can be named after the client role \"%2\"; "
                   "empty credentials sent\n")
                    .arg(userId)
                    .arg(clientSqlLogin));
        } else if (!execSql(query, QStringLiteral("SELECT api.client_login_set(?, ?, ?, ?)"),
                            {login, clientSqlLogin, userId, ClientLogin::scramVerifier(password)})) {
            log(tr("Get_connection from user %1: the database login %2 was not made; empty credentials sent\n")
                    .arg(userId)
                    .arg(login));
        } else {
            params[2] = login;
            params[3] = password;
        }
        password.fill(QLatin1Char(' '));
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s);
    s << params;
    params[3].fill(QLatin1Char(' '));
    answer(socket, QByteArrayLiteral("Connection"), out);
    out.fill('\0');
}

// ---------------------------------------------------------------------------------------------
// Connection administration and the server-update countdown

MySSlSocket* TKernelKeldrun::findPeer(const QByteArray& receiver, bool* wellFormed)
{
    const QStringList pieces = QString::fromUtf8(receiver).split(QLatin1Char(':'));
    *wellFormed = pieces.size() >= 2;
    if (!*wellFormed)
        return nullptr;
    const QString address = pieces.at(0);
    const int port = pieces.at(1).toInt();
    for (MySSlSocket* socket : qAsConst(adminSockets)) {
        if (socket->peerAddress().toString() == address && int(socket->peerPort()) == port)
            return socket;
    }
    return nullptr;
}

bool TKernelKeldrun::disconnectUser(MySSlSocket* socket, const QByteArray& receiver)
{
    bool wellFormed = false;
    MySSlSocket* target = findPeer(receiver, &wellFormed);
    if (!wellFormed)
        return false;
    if (!target)
        return true;
    const QString notice = tr("Connection will be closed by admin request from connection %3:%4")
                               .arg(socket->peerAddress().toString())
                               .arg(socket->peerPort());
    routeEvent(0, QByteArrayLiteral("Information"), notice.toUtf8(), QByteArray(""), QColor(Qt::black), target->userId());
    target->flush();
    log(notice);
    const QString user = userNameById(target->userId());
    if (!user.isEmpty())
        WriteToLog(tr("User '%1' (IP: %2) will be forced off. Reason: %3").arg(user, target->peerText(), notice).toUtf8(), 2);
    target->abort();
    return false;
}

// An account deleted in any editor ends its open sessions: they would keep receiving as a user
// who no longer exists. users: the ids the accounts table holds now.
void TKernelKeldrun::closeSessionsOfDeletedUsers(const QVariantList& users)
{
    QSet<int> known;
    for (const QVariant& id : users)
        known.insert(id.toInt());
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* s : sockets) {
        if (!s->authorized || s->userId() <= 0 || known.contains(s->userId()))
            continue;
        log(tr("Connection %1 closed: its user %2 was deleted\n").arg(s->peerText()).arg(s->userId()));
        s->abort();
    }
}

bool TKernelKeldrun::messageToUser(MySSlSocket* socket, const QByteArray& receiver, const QByteArray& data)
{
    Q_UNUSED(socket);
    bool wellFormed = false;
    MySSlSocket* target = findPeer(receiver, &wellFormed);
    if (!wellFormed)
        return false;
    if (!target)
        return true;
    routeEvent(0, QByteArrayLiteral("MessageToUserFromAdmin"), data.isNull() ? QByteArray("") : data, QByteArray(""),
               QColor(Qt::black), target->userId());
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* s : sockets)
        s->flush();
    return false;
}

bool TKernelKeldrun::closeServerStartTimer(MySSlSocket* socket, const QByteArray& data)
{
    QDataStream in(data);
    v11(in);
    QString revision;
    qint32 seconds = 0;
    QByteArray message;
    in >> revision >> seconds >> message;

    Renewal renewal;
    renewal.setApplicationDir(opts.appDir);
    QString error;
    bool refused = !renewal.examineRunTimeQtVersion(revision, false, &error);
    // seconds * 1000 must fit the timer's int, or the update would start at once.
    if (!refused && seconds > std::numeric_limits<int>::max() / 1000) {
        refused = true;
        error = tr("The countdown of %1 seconds is too long; at most %2 seconds are possible.")
                    .arg(seconds)
                    .arg(std::numeric_limits<int>::max() / 1000);
    }
    if (refused) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        v11(s);
        s << qint32(-1) << error.toUtf8();
        answer(socket, QByteArrayLiteral("CloseServerCommand_StartTimer"), out, QColor(Qt::black),
               QByteArrayLiteral("CloseServerCommand_StartTimer"));
        return false;
    }

    const QString name = renewal.getName(revision, renewal.returnPrefixOS(), renewal.returnExpantionOS());
    if (renewal.findArchive(opts.appDir + QStringLiteral("/../Updates/"), name) && !revision.isEmpty() && seconds > 0) {
        updateArchive = revision;
        updateTimer->start(seconds * 1000);
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        v11(s);
        s << seconds << message;
        routeEvent(0, QByteArrayLiteral("CloseServerCommand_StartTimer"), QByteArray(""), out, QColor(Qt::black), -1);
    } else {
        updateArchive.clear();
        updateTimer->stop();
    }
    return true;
}

void TKernelKeldrun::timerUpdates_timeout()
{
    updateTimer->stop();
    Renewal renewal;
    renewal.setApplicationDir(opts.appDir);
    if (!renewal.UpdateUpdater(updateArchive)) {
        log(tr("Server update %1: the updater could not be unpacked\n").arg(updateArchive));
        return;
    }
    routeEvent(0, QByteArrayLiteral("CommandCloseAllClients"), QByteArray(""), QByteArray(""), QColor(Qt::black), -1);
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets)
        socket->flush();
    if (!renewal.startUpdateServer(updateArchive))
        log(tr("Server update %1: the updater could not be started\n").arg(updateArchive));
}
