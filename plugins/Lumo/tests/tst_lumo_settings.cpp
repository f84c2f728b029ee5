// The map plug-in's settings page over "Settings/Lumo.ini" (what it shows for missing and odd
// keys, which fields it enables, what Save writes and Cancel discards), its translation and its
// pictures (action icons, layout pictures, the area texture).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QSettings>
#include <QtTest>

#include "common/clientprompter.h"
#include "plugins/Lumo/lumo.h"
#include "plugins/Lumo/mapview.h"

namespace {

// Stands in for the message box, so Save can finish without a user, and leaves a count that the
// test can check.
class CountingPrompter : public ClientPrompter
{
public:
    int warnings = 0;
    void warning(QWidget*, const QString&, const QString&) override { ++warnings; }
};

using Keys = QMap<QString, QString>;

// The values are stored as plain text, as in a file edited by hand. With no keys nothing is
// written, which gives the "no file" case. The file is complete on return, when s is destroyed, so
// call this before creating the plug-in.
void writeIni(const QString& dir, const Keys& keys)
{
    QSettings s(dir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        s.setValue(it.key(), it.value());
}

} // namespace

class TestLumoSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ClientPrompter::setActive(&prompter); }
    void cleanupTestCase() { ClientPrompter::setActive(nullptr); }
    // Qt Test runs this after every data row, also when a check has failed, so the global
    // application folder never keeps pointing to a removed temporary directory.
    void cleanup() { NSMap::setAppDir(QString()); }
    void shownValues_data();
    void shownValues();
    void enabledFields_data();
    void enabledFields();
    void editSaveCancel();
    void translationAndPictures_data();
    void translationAndPictures();

private:
    CountingPrompter prompter;
};

void TestLumoSettings::shownValues_data()
{
    QTest::addColumn<Keys>("file");
    QTest::addColumn<QStringList>("shown"); // sql, driver index, host, port, login, password, base, path, smooth, tips
    // These are the values the page falls back to, key by key. The later rows that set a single
    // key expect the same list with at most one entry changed.
    QTest::newRow("no file") << Keys()
                             << QStringList{"0", "0", "127.0.0.1", "5432", "postgres", "", "MapBase", "", "0", "0"};
    // The password stands here unprotected and is shown unchanged, so files with a plain password
    // remain usable.
    QTest::newRow("every key") << Keys{{"Base/LoadFromSql", "true"},   {"Base/SqlDriver", "sqlite3"},
                                       {"Base/SqlHostName", "db.lan"}, {"Base/SqlPort", "6543"},
                                       {"Base/SqlLogin", "maps"},      {"Base/SqlPassword", "clear text"},
                                       {"Base/BaseName", "City"},      {"Base/PathToMap", "/srv/maps"},
                                       {"Paint/EnableSmooth", "true"}, {"Paint/ShowToolTips", "true"}}
                               << QStringList{"1", "1", "db.lan", "6543", "maps", "clear text", "City", "/srv/maps", "1", "1"};
    // Only the exact text selects the second driver.
    QTest::newRow("driver in capitals") << Keys{{"Base/SqlDriver", "SQLite3"}}
                                        << QStringList{"0", "0", "127.0.0.1", "5432", "postgres", "", "MapBase", "", "0", "0"};
    // The file holds the protected form, and the field must show the original "s3cret".
    QTest::newRow("protected password") << Keys{{"Base/SqlPassword", NSMap::protectPassword(QStringLiteral("s3cret"))}}
                                        << QStringList{"0", "0", "127.0.0.1", "5432", "postgres", "s3cret", "MapBase", "", "0", "0"};
}

void TestLumoSettings::shownValues()
{
    QFETCH(Keys, file);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    writeIni(dir.path(), file);
    NSMap::setAppDir(dir.path());
    Lumo lumo;
    // The caller owns the page. It is declared after lumo and so is destroyed before the plug-in
    // whose members point to its fields.
    std::unique_ptr<QWidget> page(lumo.GetOptionWidget());
    // The order of this list must match the "shown" column. Boxes appear as "0" or "1", and the
    // driver as its index in the list.
    const QStringList got{QString::number(lumo.cbSqlMap->isChecked()), QString::number(lumo.cmbDriver->currentIndex()),
                          lumo.edHost->text(), QString::number(lumo.spPort->value()), lumo.edLogin->text(),
                          lumo.edPassword->text(), lumo.edBaseName->text(), lumo.edPath->text(),
                          QString::number(lumo.cbSmooth->isChecked()), QString::number(lumo.cbToolTips->isChecked())};
    QCOMPARE(got, shown);
    // The typed characters are hidden on screen only. text() above still returns the real
    // password.
    QCOMPARE(lumo.edPassword->echoMode(), QLineEdit::Password);
    // Filling the fields is no change.
    QVERIFY(!lumo.btnSave->isEnabled());
    QVERIFY(!lumo.btnCancel->isEnabled());
}

void TestLumoSettings::enabledFields_data()
{
    QTest::addColumn<bool>("sql");
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("driverOn");
    QTest::addColumn<bool>("pathOn");
    QTest::addColumn<bool>("serverOn");
    // The driver list follows the SQL box. The path is needed for a file map or a database file,
    // and the server fields only for SQL with driver 0. In a file map the chosen driver therefore
    // makes no difference.
    QTest::newRow("file map") << false << 0 << false << true << false;
    QTest::newRow("file map, sqlite chosen") << false << 1 << false << true << false;
    QTest::newRow("database server") << true << 0 << true << false << true;
    QTest::newRow("database file") << true << 1 << true << true << false;
}

void TestLumoSettings::enabledFields()
{
    QFETCH(bool, sql);
    QFETCH(int, driver);
    QFETCH(bool, driverOn);
    QFETCH(bool, pathOn);
    QFETCH(bool, serverOn);
    QTemporaryDir dir;
    NSMap::setAppDir(dir.path());
    Lumo lumo;
    std::unique_ptr<QWidget> page(lumo.GetOptionWidget());
    page->show();
    // The driver is chosen first, while the list is still disabled, so ticking the box has to take
    // the index already set into account.
    lumo.cmbDriver->setCurrentIndex(driver);
    // With no settings file the box starts unticked, so one click turns it on. The check after it
    // guards that assumption.
    if (sql)
        lumo.cbSqlMap->click();
    QCOMPARE(lumo.cbSqlMap->isChecked(), sql);
    QCOMPARE(lumo.cmbDriver->isEnabled(), driverOn);
    QCOMPARE(lumo.edPath->isEnabled(), pathOn);
    QCOMPARE(lumo.btnPath->isEnabled(), pathOn);
    // The fields have different classes, and the casts give the initializer list one common type.
    for (QWidget* w : {static_cast<QWidget*>(lumo.edHost), static_cast<QWidget*>(lumo.spPort),
                       static_cast<QWidget*>(lumo.edLogin), static_cast<QWidget*>(lumo.edPassword),
                       static_cast<QWidget*>(lumo.edBaseName)})
        QCOMPARE(w->isEnabled(), serverOn);
}

void TestLumoSettings::editSaveCancel()
{
    QTemporaryDir dir;
    // "SQLite3" is not the exact driver text, so the page shows index 0. The other two keys have
    // no field on the page and serve to check that Save leaves them alone.
    writeIni(dir.path(), {{"Base/SqlDriver", "SQLite3"}, {"Base/UseCache", "true"}, {"Base/MemoBlock", "77"}});
    NSMap::setAppDir(dir.path());
    Lumo lumo;
    std::unique_ptr<QWidget> page(lumo.GetOptionWidget());
    page->show();
    // An edit enables Save and Cancel; Cancel reads the file again.
    lumo.edHost->setText(QStringLiteral("elsewhere"));
    QVERIFY(lumo.btnSave->isEnabled() && lumo.btnCancel->isEnabled());
    // The file has no host key, so reading it again brings back the default address and not an
    // empty field.
    QTest::mouseClick(lumo.btnCancel, Qt::LeftButton);
    QCOMPARE(lumo.edHost->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!lumo.btnSave->isEnabled() && !lumo.btnCancel->isEnabled());

    lumo.cbSqlMap->click();
    lumo.edLogin->setText(QStringLiteral("reader"));
    lumo.edPassword->setText(QStringLiteral("pa ss"));
    lumo.spPort->setValue(6000);
    lumo.cbToolTips->click();
    // Reset here so that the count below covers the Save click alone.
    prompter.warnings = 0;
    QTest::mouseClick(lumo.btnSave, Qt::LeftButton);
    QCOMPARE(prompter.warnings, 1); // the restart notice
    QVERIFY(!lumo.btnSave->isEnabled() && !lumo.btnCancel->isEnabled());
    QSettings s(dir.path() + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("Base/LoadFromSql")).toString(), QStringLiteral("true"));
    // The list was never touched, yet Save writes the text for the index shown, which replaces the
    // odd "SQLite3" from the start.
    QCOMPARE(s.value(QStringLiteral("Base/SqlDriver")).toString(), QStringLiteral("postgres"));
    QCOMPARE(s.value(QStringLiteral("Base/SqlLogin")).toString(), QStringLiteral("reader"));
    QCOMPARE(s.value(QStringLiteral("Base/SqlPort")).toInt(), 6000);
    QCOMPARE(s.value(QStringLiteral("Paint/ShowToolTips")).toString(), QStringLiteral("true"));
    // An unticked box is written out as "false" and not left out of the file.
    QCOMPARE(s.value(QStringLiteral("Paint/EnableSmooth")).toString(), QStringLiteral("false"));
    // The password is not stored as it was typed, and the views read it back.
    const QString stored = s.value(QStringLiteral("Base/SqlPassword")).toString();
    QVERIFY(stored != QLatin1String("pa ss") && !stored.contains(QLatin1String("pa ss")));
    // Protection has to be reversible, since the view must hand the real password to the database.
    QCOMPARE(NSMap::readPassword(stored), QStringLiteral("pa ss"));
    // Keys the page does not own stay.
    QCOMPARE(s.value(QStringLiteral("Base/UseCache")).toString(), QStringLiteral("true"));
    QCOMPARE(s.value(QStringLiteral("Base/MemoBlock")).toString(), QStringLiteral("77"));
    // A view made now reads what the page wrote.
    int bytes = 0;
    // No map is opened here. Constructing the view is enough to load the settings, with the
    // password already in readable form.
    NSMap::TMapControl v(&bytes, nullptr, nullptr);
    QCOMPARE(v.sqlPassword, QStringLiteral("pa ss"));
    QCOMPARE(v.sqlLogin, QStringLiteral("reader"));
    QVERIFY(v.bFromBase && v.bToolTips);
}

void TestLumoSettings::translationAndPictures_data()
{
    QTest::addColumn<QString>("language"); // Settings/Kalmo.ini [Main] Language
    QTest::addColumn<bool>("shipped");     // plugins/Lumo_ru.qm present
    QTest::addColumn<bool>("translated");
    QTest::newRow("Russian chosen, translation shipped") << "ru" << true << true;
    // A language with a country part must still find the file named for the language alone.
    QTest::newRow("Russian of Russia chosen") << "ru_RU" << true << true;
    // The chosen language decides, not the mere presence of a translation file.
    QTest::newRow("English chosen, Russian shipped: English") << "en" << true << false;
    QTest::newRow("Russian chosen, nothing shipped: English") << "ru" << false << false;
}

void TestLumoSettings::translationAndPictures()
{
    QFETCH(QString, language);
    QFETCH(bool, shipped);
    QFETCH(bool, translated);
    QTemporaryDir dir;
    // QFile::copy() does not create missing folders, so this one must exist before the translation
    // is put in.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plugins")));
    if (shipped)
        QVERIFY(QFile::copy(QStringLiteral(LUMO_QM), dir.path() + QStringLiteral("/plugins/Lumo_ru.qm")));
    // The unnamed QSettings object lives to the end of this statement and then writes the file, in
    // time for the plug-in to read the language.
    QSettings(dir.path() + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Main/Language"), language);
    NSMap::setAppDir(dir.path());
    {
        // The application folder is set before this line because the action texts are checked
        // straight after construction. The block ends the plug-in's life, so the check after it
        // can show that "Save" is no longer translated.
        Lumo lumo;
        QCOMPARE(lumo.actCountMaps->text(), translated ? QStringLiteral("Количество карт") : QStringLiteral("Number of maps"));
        QCOMPARE(lumo.actVisibleNone->text(), translated ? QStringLiteral("Скрыть слои") : QStringLiteral("Hide layers"));
        std::unique_ptr<QWidget> page(lumo.GetOptionWidget());
        QCOMPARE(lumo.btnSave->text(), translated ? QStringLiteral("Сохранить") : QStringLiteral("Save"));
        // Every action has its picture.
        QCOMPARE(lumo.ListActions()->size(), 11);
        for (QAction* a : *lumo.ListActions())
            QVERIFY2(!a->icon().pixmap(32, 32).isNull(), qPrintable(a->whatsThis()));
    }
    // The translation leaves with the plug-in.
    QCOMPARE(QCoreApplication::translate("Lumo", "Save"), QStringLiteral("Save"));
    // The layout pictures, named without their suffix, and the area texture.
    for (int k = 1; k <= 8; ++k)
        QVERIFY(!QIcon(QStringLiteral(":/CountMaps/Resources/t%1").arg(k)).pixmap(100, 70).isNull());
    // A QImage made from an unknown resource path is null without any error, so a renamed or
    // dropped picture would go unnoticed without this check.
    QVERIFY(!QImage(QStringLiteral(":/LayerBrush/Texture1")).isNull());
    QVERIFY(!QImage(QStringLiteral(":/Pic/resources/branch-open.png")).isNull());
}

QTEST_MAIN(TestLumoSettings)
#include "tst_lumo_settings.moc"
