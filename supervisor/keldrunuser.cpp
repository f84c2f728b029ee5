// KeldrunUser: adds a user to "Connections" with a salted password hash, using the database keys
// of the supervisor's ini. Used to create the first administrator of a fresh database.
//
//   KeldrunUser -ini <keldrun.ini> -login <name> [-admin] [-if-empty] [-description <text>]
//
// The password is read from the first line of standard input, so it never shows in a process list.
// Exit codes: 0 created, 3 skipped because "Connections" already has rows (-if-empty), 1 error.

#include "common/password.h"
#include "common/settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString iniPath;
    QString login;
    QString description;
    bool admin = false;
    bool ifEmpty = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-ini") && i + 1 < args.size())
            iniPath = args.at(++i);
        else if (a == QLatin1String("-login") && i + 1 < args.size())
            login = args.at(++i);
        else if (a == QLatin1String("-description") && i + 1 < args.size())
            description = args.at(++i);
        else if (a == QLatin1String("-admin"))
            admin = true;
        else if (a == QLatin1String("-if-empty"))
            ifEmpty = true;
        else {
            std::fprintf(stderr, "KeldrunUser: unknown argument %s\n", qPrintable(a));
            return 1;
        }
    }
    if (iniPath.isEmpty() || login.isEmpty()) {
        std::fprintf(stderr,
                     "usage: KeldrunUser -ini <keldrun.ini> -login <name> [-admin] [-if-empty] [-description <text>]\n"
                     "       (the password is read from standard input)\n");
        return 1;
    }

    std::string line;
    std::getline(std::cin, line);
    const QString password = QString::fromStdString(line);
    if (password.isEmpty()) {
        std::fprintf(stderr, "KeldrunUser: an empty password is not accepted\n");
        return 1;
    }

    QSettings ini(iniPath, QSettings::IniFormat);
    QString connection = QStringLiteral("KeldrunUser");
    const QSqlError error = openDataBaseBySettings(connection, ini, QStringLiteral("Base"), QString());
    if (error.type() != QSqlError::NoError) {
        std::fprintf(stderr, "KeldrunUser: cannot open the database: %s\n", qPrintable(error.text()));
        return 1;
    }
    QSqlDatabase db = QSqlDatabase::database(connection);
    const QString hashed = hashPassword(password);
    if (hashed.isEmpty()) {
        std::fprintf(stderr, "KeldrunUser: the password could not be hashed\n");
        return 1;
    }
    if (!db.transaction()) {
        std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    // Until the commit no other account is stored: two runs at once (the setup scripts may start
    // two) would each find the table empty or the login free and both add one.
    QSqlQuery count(db);
    if (db.driverName().startsWith(QLatin1String("QPSQL"))
        && !count.exec(QStringLiteral("LOCK TABLE \"Connections\" IN SHARE ROW EXCLUSIVE MODE"))) {
        std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(count.lastError().text()));
        return 1;
    }
    if (ifEmpty) {
        if (!count.exec(QStringLiteral("SELECT count(*) FROM \"Connections\"")) || !count.next()) {
            std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(count.lastError().text()));
            return 1;
        }
        if (count.value(0).toLongLong() > 0) {
            std::printf("KeldrunUser: \"Connections\" already has users; nothing done\n");
            return 3;
        }
    }
    // A login names one account: the gateway would check a password against the first only.
    count.prepare(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = ?"));
    count.addBindValue(login);
    if (!count.exec() || !count.next()) {
        std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(count.lastError().text()));
        return 1;
    }
    if (count.value(0).toLongLong() > 0) {
        std::fprintf(stderr, "KeldrunUser: the login \"%s\" is taken; nothing done\n", qPrintable(login));
        return 4;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", \"Admin\") VALUES (?, ?, ?, ?)"));
    insert.addBindValue(login);
    insert.addBindValue(hashed);
    insert.addBindValue(description);
    insert.addBindValue(admin);
    if (!insert.exec()) {
        std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(insert.lastError().text()));
        return 1;
    }
    if (!db.commit()) {
        std::fprintf(stderr, "KeldrunUser: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    std::printf("KeldrunUser: user \"%s\" created%s\n", qPrintable(login), admin ? " (administrator)" : "");
    return 0;
}
