/*
 * Checks the settings helpers against real files: how the default ini name follows the program's
 * name, how a template fills an ini, how a database is opened from a settings group and how a
 * relative path is kept below a directory. main has a second role: with an environment variable
 * set it prints the ini names and exits, and dottedExecutableName starts a renamed copy of the
 * program in that way. The database tests use Qt's global list of connections, so those that open
 * one also remove it.
 */
#include "common/settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

class TstSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaultIniName()
    {
        const QString dir = QCoreApplication::applicationDirPath();
        // The name comes from the executable, so these strings hold as long as the test program is
        // called tst_settings.
        QCOMPARE(getIniNameDefault(false), dir + QStringLiteral("/tst_settings.ini"));
        QCOMPARE(getIniNameDefault(true), dir + QStringLiteral("/tst_settings.ini_def"));
    }

    void dottedExecutableName()
    {
        // A copy of this very program named a.b.c must look for a.ini.
        QTemporaryDir dir;
        // The name is cut at the first dot, which leaves a; cutting at the last one would give
        // a.b.ini.
        const QString copy = dir.path() + QStringLiteral("/a.b.c");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this variable the child would run the whole test suite and start a copy of
        // itself again.
        env.insert(QStringLiteral("TST_SETTINGS_PRINT_INI"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(copy, QStringList());
        QVERIFY(p.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), dir.path() + QStringLiteral("/a.ini"));
        QCOMPARE(lines.value(1), dir.path() + QStringLiteral("/a.ini_def"));
    }

    void rebuildFromTemplate()
    {
        QTemporaryDir dir;
        const QString iniPath = dir.path() + QStringLiteral("/s.ini");
        const QString tplPath = dir.path() + QStringLiteral("/s.ini_def");
        {
            QSettings s(iniPath, QSettings::IniFormat);
            s.setValue(QStringLiteral("Main/A"), QString());
            s.setValue(QStringLiteral("Main/Own"), QStringLiteral("mine"));
            QSettings t(tplPath, QSettings::IniFormat);
            t.setValue(QStringLiteral("Main/A"), QStringLiteral("tplA"));
            t.setValue(QStringLiteral("Main/B"), QStringLiteral("tplB"));
            // This key lies one level deeper than Main/B, and Top below has no group at all; the
            // checks after the rebuild expect neither of them to be copied.
            t.setValue(QStringLiteral("Main/Sub/C"), QStringLiteral("nested"));
            t.setValue(QStringLiteral("Top"), QStringLiteral("top"));
            t.setValue(QStringLiteral("Other/D"), 4);
            rebuildSettingsByTemplate(s, t);
        }
        // Read back from disk: the rebuild must have synced.
        QSettings s(iniPath, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Main/A")).toString(), QString()); // present though empty: kept
        QCOMPARE(s.value(QStringLiteral("Main/B")).toString(), QStringLiteral("tplB"));
        QCOMPARE(s.value(QStringLiteral("Main/Own")).toString(), QStringLiteral("mine"));
        QCOMPARE(s.value(QStringLiteral("Other/D")).toInt(), 4);
        QVERIFY(!s.contains(QStringLiteral("Main/Sub/C")));
        QVERIFY(!s.contains(QStringLiteral("Top")));
        // Copying goes one way: the ini's own keys must not turn up in the template.
        QSettings t(tplPath, QSettings::IniFormat);
        QVERIFY(!t.contains(QStringLiteral("Main/Own")));
    }

    void openSqlite_data()
    {
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("relative below app dir") << QStringLiteral("tst_settings_db/arch.sqlite") << false;
        QTest::newRow("absolute as given") << QStringLiteral("arch.sqlite") << true;
    }
    void openSqlite()
    {
        QFETCH(QString, baseName);
        QFETCH(bool, absolute);
        QTemporaryDir dir;
        QString expected;
        if (absolute) {
            // The temporary directory exists only while the slot runs, so the full path is built
            // here and not in the data table.
            baseName = dir.path() + QLatin1Char('/') + baseName;
            expected = baseName;
        } else {
            // SQLite creates a missing database file but not the directories above it.
            QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("tst_settings_db"));
            expected = QCoreApplication::applicationDirPath() + QLatin1Char('/') + baseName;
        }
        QSettings s(dir.path() + QStringLiteral("/x.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("sqlite3"));
        s.setValue(QStringLiteral("Base/BaseName"), baseName);
        QString conn;
        const QSqlError err = openDataBaseBySettings(conn, s, QStringLiteral("Base"), QString());
        QCOMPARE(err.type(), QSqlError::NoError);
        // An empty connection name comes back as BaseName just as the settings spell it, while the
        // database file below is the path resolved against the application directory.
        QCOMPARE(conn, baseName);
        QCOMPARE(QSqlDatabase::database(conn, false).databaseName(), expected);
        QVERIFY(QFile::exists(expected));
        // The QSqlDatabase here is a temporary that ends with its statement, because
        // removeDatabase must find no copy of the connection still in use.
        QSqlDatabase::database(conn, false).close();
        QSqlDatabase::removeDatabase(conn);
        if (!absolute)
            QFile::remove(expected);
    }

    void baseIniRedirects()
    {
        QTemporaryDir dir;
        const QString other = dir.path() + QStringLiteral("/db.ini");
        {
            QSettings o(other, QSettings::IniFormat);
            o.setValue(QStringLiteral("Base/DBType"), QStringLiteral("sqlite3"));
            o.setValue(QStringLiteral("Base/BaseName"), dir.path() + QStringLiteral("/other.sqlite"));
        }
        QSettings s(dir.path() + QStringLiteral("/x.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/BaseIni"), other);
        // A decoy: unknownTypeFails shows that this type gives an error, so success means the type
        // was read from the other ini.
        s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("Postgres"));
        QString conn = QStringLiteral("redirected");
        const QSqlError err = openDataBaseBySettings(conn, s, QStringLiteral("Base"), QString());
        QCOMPARE(err.type(), QSqlError::NoError);
        QCOMPARE(QSqlDatabase::database(conn, false).databaseName(), dir.path() + QStringLiteral("/other.sqlite"));
        // The call must leave the caller's settings at the top level, otherwise later keys would
        // be looked up below a leftover group.
        QVERIFY(s.group().isEmpty());
        QSqlDatabase::database(conn, false).close();
        QSqlDatabase::removeDatabase(conn);
    }

    void unknownTypeFails()
    {
        QTemporaryDir dir;
        QSettings s(dir.path() + QStringLiteral("/x.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("Postgres"));
        QString conn;
        const QSqlError err = openDataBaseBySettings(conn, s, QStringLiteral("Base"), QString());
        QVERIFY(err.type() != QSqlError::NoError);
        QCOMPARE(conn, QStringLiteral("Dorvex")); // name and connection both from the default BaseName
        // A refused type must leave no connection registered under the name that came back.
        QVERIFY(!QSqlDatabase::contains(conn));
    }

    void pathInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Settings/x.ini") << QStringLiteral("/app/Settings/x.ini");
        QTest::newRow("dot segments inside") << QStringLiteral("a/../b.ini") << QStringLiteral("/app/b.ini");
        QTest::newRow("escapes") << QStringLiteral("../etc/passwd") << QString();
        // /app/a/../../x resolves to /x, so a name that first goes down can still leave the
        // directory.
        QTest::newRow("escapes deep") << QStringLiteral("a/../../x") << QString();
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("dir itself") << QStringLiteral(".") << QString();
        // /app2/x starts with the characters /app, so a bare prefix comparison would accept it;
        // the separator has to count.
        QTest::newRow("sibling prefix") << QStringLiteral("../app2/x") << QString();
    }
    void pathInside()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot has the same name and hides the function. A
        // refused name gives an empty result.
        QCOMPARE(::pathInside(QStringLiteral("/app"), name), expected);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Being set is enough, the value is not read. The check comes before the tests so that the
    // child prints its two lines and no test output.
    if (qEnvironmentVariableIsSet("TST_SETTINGS_PRINT_INI")) {
        std::printf("%s\n%s\n", qPrintable(getIniNameDefault(false)), qPrintable(getIniNameDefault(true)));
        return 0;
    }
    TstSettings t;
    // qExec returns the number of failed tests, which becomes the exit code, so 0 means success.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_settings.moc"
