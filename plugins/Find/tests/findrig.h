#pragma once

// The find plug-in object of the test's own process on the find map fixture: the fixture is
// written once into a test database and a map directory, and each back end gets a client folder
// ("Settings/Lumo.ini" naming the database or the map directory, "Settings/Find.ini") that the
// plug-in reads through TESSIL_CLIENT_DIR.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "plugins/Find/find.h"
#include "testsupport/findfixture.h"
#include "testsupport/testdb.h"

struct FindRig
{
    QTemporaryDir dir;
    std::unique_ptr<TestDatabase> tdb;
    findfix::Fixture fixture;
    QString error;

    // The town's objects and the houses of its address chain.
    explicit FindRig(int objects = 400, int houses = 80) : fixture(objects, houses) {}

    QString mapDir() const { return dir.filePath(QStringLiteral("maps")); }
    QString clientDir(int baseType) const { return dir.filePath(QStringLiteral("client%1").arg(baseType)); }

    // Both back ends, once; false with `error` when the database or the files could not be made.
    bool prepare()
    {
        if (tdb)
            return true;
        tdb = std::make_unique<TestDatabase>(QStringLiteral("findrig%1").arg(quintptr(this)));
        if (!tdb->isOpen()) {
            error = tdb->error();
            return false;
        }
        return fixture.writeDatabase(*tdb, &error) && fixture.writeMapDirectory(mapDir(), &error);
    }

    // A new plug-in object on the back end (0 files, 1 database), with these "Main" keys of
    // Find.ini. The map store's process-wide caches start empty, as in a fresh client.
    std::unique_ptr<Find> make(int baseType, const QVariantMap& findKeys = {})
    {
        const QString client = clientDir(baseType);
        QDir().mkpath(client + QStringLiteral("/Settings"));
        {
            QSettings lumo(client + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
            lumo.clear();
            lumo.setValue(QStringLiteral("Base/LoadFromSql"), baseType == 1);
            lumo.setValue(QStringLiteral("Base/PathToMap"), mapDir());
            lumo.setValue(QStringLiteral("Base/BaseName"), tdb->name());
            lumo.setValue(QStringLiteral("Base/SqlHostName"), TestDatabase::host());
            lumo.setValue(QStringLiteral("Base/SqlLogin"), TestDatabase::user());
            lumo.setValue(QStringLiteral("Base/SqlPort"), TestDatabase::port());
            QSettings find(client + QStringLiteral("/Settings/Find.ini"), QSettings::IniFormat);
            find.clear();
            for (auto it = findKeys.constBegin(); it != findKeys.constEnd(); ++it)
                find.setValue(QStringLiteral("Main/") + it.key(), it.value());
        }
        qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
        delete Layers;
        Layers = nullptr;
        drop_page_caches();
        close_global_sem_base();
        set_MapDir(mapDir());
        return std::make_unique<Find>();
    }
};
