// The administrator commands of the Retranslator, and the notices of saved cards.

#include "servers/Retranslator/retranslator.h"

#include "bus/commandlist.h"
#include "bus/workingadmcommands.h"

#include <QCoreApplication>
#include <QSqlDatabase>

// Every command AdminCommand below takes, placed as one that changes what is stored (or what the
// peers are given to store) or one that does not: a new branch adds its name to one of the two. A
// scheme save names the version it was made on and is refused with the reason when the scheme
// changed since; a notice of a saved card reads the card as stored then, and drops the card of an
// object deleted meanwhile.
namespace {

const char* const kWriters[] = {"Set_schema_retrans", "SavedCard"};

// "ReloadConfig" reads the settings and the cards again (it only fills in a missing default key or
// guid); "Force_Send_*" offer the peers the cards as last read.
const char* const kReaders[] = {
    "Input_Data_On", "Input_Data_Off", "About", "QuitSignal", "Get_schema_retrans", "ReloadConfig",
    "Force_Send_Card", "Force_Send_All_New_Cards",
};

} // namespace

QList<QByteArray> Retranslator::writingCommands()
{
    return WorkingAdmCommands::writingCommands() + commandList(kWriters);
}

QList<QByteArray> Retranslator::readingCommands()
{
    return WorkingAdmCommands::readingCommands() + commandList(kReaders);
}

void Retranslator::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket*)
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    auto admin = [&] {
        if (WorkingAdmCommands::isAdministrator(userId, db))
            return true;
        logMessage(tr("\"%1\" from user %2 refused: not an administrator").arg(QString::fromLatin1(command)).arg(userId));
        return false;
    };
    if (command == "Input_Data_On") {
        inputDataOn = true;
        return;
    }
    if (command == "Input_Data_Off") {
        inputDataOn = false;
        return;
    }
    if (command == "About")
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), userId);
    if (command == "QuitSignal") {
        if (userId == -1)
            QCoreApplication::exit(0);
        else
            logMessage(tr("\"QuitSignal\" from user %1 refused: only the supervisor stops this server").arg(userId));
    }
    {
        QDataStream in(data);
        v11(in);
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        v11(out);
        const auto tellPanels = [this](const QByteArray& kind, const QByteArray& payload) {
            SetAction(kind, kind, payload, QColor(Qt::red), -1);
        };
        if (WorkingAdmCommands::AdminCommand(command, in, userId, db, out, tellPanels)) {
            SetAction(command, command, answer, QColor(Qt::blue), userId);
            return;
        }
    }
    QDataStream in(data);
    v11(in);
    if (command == "Get_schema_retrans") {
        if (!admin())
            return;
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        v11(out);
        QList<Setting> list = schema();
        // Editors that know versions send it back with their save; older ones stop reading before it.
        out << list << schemaVersion();
        SetAction(command, command, answer, QColor(Qt::blue), userId);
    } else if (command == "Set_schema_retrans") {
        if (admin())
            saveSchema(in, userId);
    } else if (command == "SavedCard") {
        if (userId != 0) {
            logMessage(tr("\"SavedCard\" from user %1 refused: only servers announce cards").arg(userId));
            return;
        }
        qint32 id = 0;
        in >> id;
        sentCardIds.remove(quint32(id));
        const Card c = LoadCard(uint(id));
        if (c.guid.isEmpty()) {
            // Its old card would otherwise still be offered, and stored by the peers.
            for (auto it = cards.begin(); it != cards.end();)
                it = it->id == quint32(id) ? cards.erase(it) : std::next(it);
            renewIterator();
            logMessage(tr("\"SavedCard\" for object %1: no such object (deleted?), its card is no longer offered").arg(id));
            return;
        }
        cards.insert(c.guid, c);
        renewIterator();
        inData(QStringLiteral("Cart updated. New hash: %1").arg(QString::fromLatin1(c.hash().toHex())));
    } else if (command == "ReloadConfig") {
        if (!admin())
            return;
        LoadSettings(iniPath);
        Restart();
    } else if (command == "Force_Send_Card") {
        if (!admin())
            return;
        qint32 id = 0;
        in >> id;
        SendCardHash(uint(id));
    } else if (command == "Force_Send_All_New_Cards") {
        if (!admin())
            return;
        // Paced by a timer: the event loop keeps running between the hashes.
        for (quint32 id : offeredCardIds) {
            if (!sentCardIds.contains(id) && !forceQueue.contains(id))
                forceQueue.append(id);
        }
        if (!forceQueue.isEmpty() && !forceTimer.isActive())
            forceTimer.start();
    }
}
