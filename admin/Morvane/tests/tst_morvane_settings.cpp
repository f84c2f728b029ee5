// The server settings editors: the typed value delegate, the settings tree and its dialog, and,
// against the loopback fake gateway, the supervisor's settings window (pages, refill, change
// tracking, what a save sends) and the settings editor of one server.

#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/pluginsettingsdialog.h"
#include "admin/Morvane/settingstree.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "admin/Morvane/testing/settingswindow.h"
#include "admin/Morvane/variantdelegate.h"
#include "common/privatefolder.h"
#include "common/records.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "testsupport/testtime.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using fake::Certificates;
using fake::eventFrame;
using fake::v11;

using SettingsMap = QMap<QString, QVariant>;
// QFETCH and addColumn carry test data through the meta-type system, so the map type has to be
// declared before a data table can have a column of it. The alias is needed as well, because a
// macro argument cannot contain the comma of QMap<QString, QVariant>.
Q_DECLARE_METATYPE(SettingsMap)

namespace {

// The panel's prompter with a colour answer.
class SettingsPrompter : public PanelPrompter
{
public:
    // The answer to give. An invalid QColor stands for a cancelled picker, so a
    // default-constructed value means "cancelled".
    QColor colour;
    // The initial colour the panel passed in, kept so that a test can check what the picker would
    // have opened on.
    QColor offered;
    QColor getColor(const QColor& initial, QWidget*, const QString&) override
    {
        offered = initial;
        return colour;
    }
};

// One "SaveSystemSettings" payload taken apart: the changed keys with their full "group/key"
// names, the removal flag and, where present, the version.
struct SavedSettings
{
    SettingsMap map;
    bool removal = false;
    QByteArray version; // of the read the save was made on
};

// Reads the fields in the order they lie in the payload: map, flag, then the optional version. The
// order must follow the sender's, since QDataStream carries no field names.
SavedSettings readSave(const QByteArray& data)
{
    SavedSettings s;
    QDataStream in(data);
    // The layout of streamed Qt types depends on the stream version, so it is pinned here and not
    // left to the default of the Qt in use.
    in.setVersion(QDataStream::Qt_4_5);
    in >> s.map >> s.removal;
    // The version is a trailing field. A payload that ends after the flag leaves it empty, which
    // keeps "no version sent" apart from a failed read.
    if (!in.atEnd())
        in >> s.version;
    return s;
}

// Decodes the leading list of a "Set_Plugin_Settings" payload. Whatever follows the list, such as
// a version, is left unread.
QList<Setting> readSettingList(const QByteArray& data)
{
    QList<Setting> list;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> list;
    return list;
}

// The value cell of a one-row model, edited as the delegate's editor is typed into.
QVariant commitTyped(const QVariant& value, const QString& typed, bool type = true)
{
    // Column 0 stands for the names and column 1 for the values, as in the settings tree. The
    // delegate tells them apart by column, so the value has to sit in column 1.
    QStandardItemModel model(1, 2);
    const QModelIndex cell = model.index(0, 1);
    model.setData(cell, VariantDelegate::displayText(value), Qt::DisplayRole);
    // The typed value lives in the user role and the display role holds its text. The result is
    // read back from the user role, so its type can be compared too.
    model.setData(cell, value, Qt::UserRole);
    VariantDelegate delegate;
    QWidget parent;
    QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), cell);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // A text in place of the value makes the caller's comparison fail with a readable result,
    // where going on would use a null editor.
    if (!edit)
        return QStringLiteral("no editor");
    delegate.setEditorData(edit, cell);
    // With type false the editor is filled but never touched, so its modified flag stays off and
    // setModelData has nothing to store.
    if (type) {
        // Selecting all first makes the typed text replace the old one. Real key events are used
        // so that the editor's validator can refuse single characters, which setText would pass
        // by.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }
    delegate.setModelData(edit, &model, cell);
    return model.data(cell, Qt::UserRole);
}

// Whether another process holds a lock on the file (flock), as a panel on its working copy.
bool lockedElsewhere(const QString& path)
{
    // A descriptor of its own is essential: flock locks belong to the open file description, so
    // this new one competes with whoever holds the lock. O_CLOEXEC keeps it from leaking into
    // child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened, for instance because it does not exist yet, counts as not
    // locked, so a caller that polls simply tries again.
    if (fd < 0)
        return false;
    // LOCK_NB makes the call return at once. If the probe wins the lock itself, the close below
    // gives it up again, so asking leaves nothing held.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The tab titles from left to right. A null pointer gives an empty list, so a missing container
// shows as a failed comparison and not as a crash.
QStringList tabNames(const QTabWidget* tabs)
{
    QStringList names;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        names << tabs->tabText(i);
    return names;
}

} // namespace

// Each test gets a fresh application folder, gateway and panel from init(), while the
// certificates, the temporary folder and the prompter last for the whole run. The gateway plays
// the supervisor: a test sends it frames to pass on, waits until the panel has handled them, works
// the widgets and then reads the commands the panel sent. The helpers rely on a new gateway,
// because they count commands from zero.
class TestMorvaneSettings : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase and installed into each test's application folder by init().
    Certificates certs;
    // The system's temporary folder of this test: the panel's working copies go there.
    QTemporaryDir tmp;
    // The panel's application folder, which holds the client certificate files. It has to outlive
    // the window.
    QTemporaryDir* app = nullptr;
    fake::Gateway* gateway = nullptr;
    mwMorvane* window = nullptr;
    SettingsPrompter prompter;

    // Takes the panel from closed to logged in: it opens the link, waits for the login command,
    // accepts it and waits for the panel to ask for the system settings by itself. That request is
    // left unanswered, so the caller decides what the answer holds. A failed wait returns from
    // this helper alone and the test carries on, so the first failure reported is the one to look
    // at.
    void loggedIn()
    {
        window->Open();
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Autorization").size(), 1, TestTime::deadline(15000));
        gateway->send(eventFrame("Passwd_true", "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("GetSystemSetting").size(), 1, TestTime::deadline(5000));
    }
    // The supervisor's answer with these settings, then the window opened on them.
    void settingsShown(const SettingsMap& map)
    {
        loggedIn();
        // Counted before sending. Waiting for the count to rise shows that the panel has processed
        // the frame; having sent it says nothing about that.
        const int before = window->framesHandled("GetSystemSetting");
        gateway->send(eventFrame("GetSystemSetting", "", v11([&](QDataStream& s) { s << map; })));
        QTRY_COMPARE_WITH_TIMEOUT(window->framesHandled("GetSystemSetting"), before + 1, TestTime::deadline(5000));
        window->ShowServerOptionWidget();
    }
    QWidget* box(const QString& name) const { return window->findChild<QWidget*>(name); }
    // These three look the widgets up by the container's title and a tab or button text, so a test
    // names what a user would read on the screen.
    QTabWidget* tabs(const QString& boxName) const { return SettingsWindow::tabs(boxName); }
    // Asking for a page also brings its tab to the front. Tests use this to leave a page, so a
    // call whose result is dropped still has an effect.
    QWidget* page(const QString& boxName, const QString& pageName) const { return SettingsWindow::page(boxName, pageName); }
    QPushButton* button(const QString& boxName, const QString& text) const { return SettingsWindow::button(boxName, text); }
    // Waits until exactly count saves have arrived since the gateway was made and decodes the last
    // of them. The count is a running total: a test's second save is lastSave(2).
    SavedSettings lastSave(int count)
    {
        // The QTRY macros leave with a plain "return;", which a function returning a value cannot
        // contain. The lambda gives them a void function to return from.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("SaveSystemSettings").size(), count, TestTime::deadline(5000)); }();
        const QList<fake::Command> saves = gateway->commands("SaveSystemSettings");
        // After a failed wait the save may be missing, and at() would then go out of range. An
        // empty result lets the caller's comparison fail instead.
        return saves.size() >= count ? readSave(saves.at(count - 1).data) : SavedSettings();
    }

    // Two system pages and two server pages with values that suit the save tests. Plugin0's
    // counter of 150 fits its field, while Plugin1's 40000 is above the 32767 the field can show.
    // A save that sent the shown value unasked would therefore change Plugin1 on the server.
    static SettingsMap baseMap()
    {
        SettingsMap m;
        m.insert("Base/AdminPort", "8810");
        m.insert("Base/AdminServerName", "Hub");
        m.insert("Base/CountPlugins", "2");
        m.insert("Base/SqlLogin", "keeper");
        m.insert("Base/ExtSqlHostPort", "5433");
        m.insert("Db2/BaseName", "second");
        m.insert("Db2/SqlPort", "5432");
        m.insert("Db2/SqlHostName", "db2.local");
        m.insert("Plugin0/PluginName", "Archive");
        m.insert("Plugin0/PluginPath", "./Archive");
        m.insert("Plugin0/PluginColor", "#ff0000");
        m.insert("Plugin0/PluginType", "Rect");
        m.insert("Plugin0/MaxID", "150");
        m.insert("Plugin1/PluginName", "Watchserver");
        m.insert("Plugin1/MaxID", "40000");
        return m;
    }

private slots:
    void initTestCase()
    {
        // Makes the type known by name at run time as well, before the first data table with such
        // a column is built.
        qRegisterMetaType<SettingsMap>();
        QVERIFY2(certs.make(), qPrintable(certs.error));
        // The panel's questions go to this object and not to real dialogs, which would block the
        // run. It is a member, so it outlives each window that asks it.
        ClientPrompter::setActive(&prompter);
        QVERIFY(tmp.isValid());
        // Set before the first panel exists, because the temporary path is looked up when it is
        // needed. The folders that init() makes with QTemporaryDir then also lie below this one.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }

    // The order matters: the certificates must be in the folder and the gateway must listen before
    // the prompter can name its port, and all of it must stand before the window is made.
    void init()
    {
        app = new QTemporaryDir;
        QVERIFY(certs.installClient(app->path()));
        gateway = new fake::Gateway(certs);
        // No port is given, so the system picks a free one and runs side by side do not collide.
        QVERIFY(gateway->listen(QHostAddress::LocalHost));
        // Assigns the base part alone, which puts answers, recorded boxes and dialog handler back
        // to their defaults. A handler left from the last test would hold references to locals
        // that are gone. The colour belongs to the derived class and is reset on the next line.
        static_cast<PanelPrompter&>(prompter) = PanelPrompter();
        prompter.colour = QColor();
        prompter.host = QStringLiteral("127.0.0.1:%1").arg(gateway->serverPort());
        prompter.login = QStringLiteral("ad");
        prompter.password = QStringLiteral("p");
        window = new mwMorvane(nullptr, app->path());
    }

    // Takes things down in the reverse order of init(): the window goes while the gateway it talks
    // to and the folder it uses still exist. A pointer that is already null, as after a test that
    // deleted the window itself, is harmless.
    void cleanup()
    {
        delete window;
        window = nullptr;
        delete gateway;
        gateway = nullptr;
        delete app;
        app = nullptr;
        // Top-level widgets without a parent would otherwise show up in the next test, which
        // searches by title. They are marked and not deleted on the spot, because deleting one may
        // delete another that is still in this list.
        for (QWidget* top : QApplication::topLevelWidgets())
            top->deleteLater();
        // No event loop runs between tests, so the deferred deletions have to be delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the typed value delegate

    void displayText_data()
    {
        // One row for each kind of value the delegate writes in its own form. The last row shows
        // the fallback: a type without a text form appears as its type name in angle brackets.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid") << QVariant() << "<Invalid>";
        // The empty item has to survive as two commas in a row, or reading the text back would
        // give a shorter list.
        QTest::newRow("list with an empty item") << QVariant(QStringList{"a", "", "b"}) << "a,,b";
        QTest::newRow("date") << QVariant(QDate(2024, 2, 3)) << "2024-02-03";
        QTest::newRow("time") << QVariant(QTime(13, 4, 5)) << "13:04:05";
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 2, 3), QTime(13, 4, 5))) << "2024-02-03T13:04:05";
        QTest::newRow("colour") << QVariant(QColor(1, 2, 3, 4)) << "(1,2,3,4)";
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << "(1,2,3,4)";
        QTest::newRow("size") << QVariant(QSize(5, 6)) << "(5,6)";
        QTest::newRow("point") << QVariant(QPoint(-7, 8)) << "(-7,8)";
        QTest::newRow("number") << QVariant(2.5) << "2.5";
        QTest::newRow("map by its type name") << QVariant(QVariantMap()) << "<QVariantMap>";
    }
    void displayText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(VariantDelegate::displayText(value), text);
    }

    // Each row is a stored value, the keys typed over it and the value expected afterwards. Where
    // the text cannot be read as the old value's type, the old value stays.
    void commit_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        // All of "300" gets through the typing, and the limit is applied when the text is stored.
        // If the third digit were refused, the result would be 30 and not 255.
        QTest::newRow("colour, red clamped to 255") << QVariant(QColor(1, 2, 3, 4)) << "(300,0,0,255)"
                                                   << QVariant(QColor(255, 0, 0, 255));
        QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << "(5,6,7,8)" << QVariant(QRect(5, 6, 7, 8));
        // An unfinished text can stand in the editor, so the check has to come at the commit. Two
        // of four numbers do not make a rectangle.
        QTest::newRow("rectangle cut short keeps the old") << QVariant(QRect(1, 2, 3, 4)) << "(5,6" << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("size takes negative numbers") << QVariant(QSize(1, 1)) << "(-2,3)" << QVariant(QSize(-2, 3));
        QTest::newRow("list with an empty item") << QVariant(QStringList{"a", "b"}) << "a,,b"
                                                 << QVariant(QStringList{"a", "", "b"});
        // The word is matched without regard to case, and the result is a bool and not the text
        // "TRUE".
        QTest::newRow("truth in capitals") << QVariant(false) << "TRUE" << QVariant(true);
        QTest::newRow("30 February keeps the old date") << QVariant(QDate(2024, 1, 1)) << "2024-02-30"
                                                        << QVariant(QDate(2024, 1, 1));
        QTest::newRow("time") << QVariant(QTime(1, 2, 3)) << "13:14:15" << QVariant(QTime(13, 14, 15));
        QTest::newRow("hour 25 keeps the old time") << QVariant(QTime(1, 2, 3)) << "25:00:00" << QVariant(QTime(1, 2, 3));
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0))) << "2024-02-03T04:05:06"
                                       << QVariant(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
        QTest::newRow("negative integer") << QVariant(5) << "-12" << QVariant(-12);
        // The unsigned pattern refuses the minus keystroke: "3" remains.
        QTest::newRow("unsigned refuses a minus") << QVariant(5u) << "-3" << QVariant(3u);
        QTest::newRow("real without a validator") << QVariant(1.5) << "2.25" << QVariant(2.25);
        QTest::newRow("one character") << QVariant(QChar('a')) << "z" << QVariant(QChar('z'));
    }
    // Runs one row through commitTyped, which goes the whole way from creating the editor to
    // storing its text.
    void commit()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        const QVariant result = commitTyped(value, typed);
        // The type is compared on its own because QVariant's equality converts between numeric
        // types: an int 3 and an unsigned 3 count as equal, so a changed type would slip through
        // the next line.
        QCOMPARE(result.type(), stored.type());
        QCOMPARE(result, stored);
    }

    void noEditor()
    {
        QStandardItemModel model(1, 2);
        // The name cell holds a plain text, which would be editable in the value column. The
        // refusal below therefore comes from the column and not from the type.
        model.setData(model.index(0, 0), QStringLiteral("Port"), Qt::UserRole);
        model.setData(model.index(0, 1), QVariant(), Qt::UserRole);
        VariantDelegate delegate;
        QWidget parent;
        QCOMPARE(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)), nullptr); // names
        QCOMPARE(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 1)), nullptr); // invalid
        // A map has no text form to type, so it has to stay read-only. An editor here could
        // replace the map with a string.
        model.setData(model.index(0, 1), QVariantMap(), Qt::UserRole);
        QCOMPARE(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 1)), nullptr); // a map
    }

    // An editor closed without typing stores nothing, though "1" would convert to 1 and not 1.0.
    void untouchedEditorStoresNothing()
    {
        QCOMPARE(commitTyped(QVariant(1.0), QString(), false), QVariant(1.0));
        QCOMPARE(commitTyped(QVariant(QStringList{"a"}), QString(), false), QVariant(QStringList{"a"}));
    }

    // A stored "true" or "false" reads as a yes-or-no value in the panel's language; the word
    // shown is the word the editor takes back, and the store keeps its own form.
    void yesNoInTheLanguage_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("no");
        QTest::newRow("English") << false << "true" << "false";
        QTest::newRow("Russian") << true << QStringLiteral("да") << QStringLiteral("нет");
    }
    // Results are first collected with the translator installed and then compared after it is
    // removed, so a failing check does not stop half way with the other language still active.
    void yesNoInTheLanguage()
    {
        QFETCH(bool, russian);
        QFETCH(QString, yes);
        QFETCH(QString, no);
        QTranslator ru;
        // The translator must be in place before the tree is filled, because the shown word is
        // fixed when the row's text is made.
        if (russian) {
            QVERIFY(ru.load(QStringLiteral(MORVANE_QM)));
            QCoreApplication::installTranslator(&ru);
        }
        QTemporaryDir dir;
        {
            QFile ini(dir.filePath("s.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // "truly" begins like "true" but is an ordinary text. It shows that the whole value
            // has to match before it is taken as yes or no. The enclosing block closes the file,
            // so the text is on disk before QSettings reads it.
            ini.write("[Main]\nLog=true\nName=truly\n");
        }
        // Allocated without a parent because the tree takes it over. The folder is declared before
        // the tree, so the tree and its settings go first.
        auto* settings = new QSettings(dir.filePath("s.ini"), QSettings::IniFormat);
        SettingsTree tree;
        tree.setSettingsObject(settings);
        // The rows below "Main" are in sorted order, which puts Log at 0 and Name at 1.
        QTreeWidgetItem* log = tree.topLevelItem(0)->child(0);
        QTreeWidgetItem* name = tree.topLevelItem(0)->child(1);
        const QString logShown = log->text(1);
        const QString nameShown = name->text(1);
        // The editor opens on the word shown and takes the other word back (set whole: key clicks
        // carry Latin letters only).
        auto editTo = [](bool from, const QString& word, QString* opened) {
            QStandardItemModel model(1, 2);
            const QModelIndex cell = model.index(0, 1);
            model.setData(cell, QVariant(from), Qt::UserRole);
            VariantDelegate delegate;
            QWidget parent;
            auto* edit = qobject_cast<QLineEdit*>(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
            if (!edit)
                return QVariant(QStringLiteral("no editor"));
            delegate.setEditorData(edit, cell);
            *opened = edit->text();
            edit->setText(word);
            // setText clears the modified flag, and an editor that counts as untouched stores
            // nothing. Without this line the value would stay as it was.
            edit->setModified(true);
            delegate.setModelData(edit, &model, cell);
            return model.data(cell, Qt::UserRole);
        };
        QString openedOnYes, openedOnNo;
        const QVariant typedNo = editTo(true, no, &openedOnYes);
        // In capitals, to show that matching ignores case for the translated word too and not just
        // for Latin letters.
        const QVariant typedYes = editTo(false, yes.toUpper(), &openedOnNo);
        const QString falseShown = VariantDelegate::displayText(false);
        // Edited in the tree: the file gets the plain word back.
        log->setData(1, Qt::UserRole, QVariant(false));
        // QSettings writes with a delay. The sync puts the edit into the file before it is read
        // below with a plain QFile.
        settings->sync();
        QFile ini(dir.filePath("s.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray stored = ini.readAll();
        QCoreApplication::removeTranslator(&ru);
        QCOMPARE(logShown, yes);
        QCOMPARE(nameShown, QStringLiteral("truly"));
        QCOMPARE(falseShown, no);
        QCOMPARE(openedOnYes, yes);
        QCOMPARE(openedOnNo, no);
        QCOMPARE(typedNo, QVariant(false));
        QCOMPARE(typedYes, QVariant(true));
        // The file holds the plain word in both rows. If the translated word were stored, a reader
        // in another language would no longer take it as a truth value.
        QVERIFY2(stored.contains("Log=false"), stored.constData());
    }

    // ---- the settings tree

    void treeShape()
    {
        QTemporaryDir dir;
        auto* settings = new QSettings(dir.filePath("s.ini"), QSettings::IniFormat);
        // The keys cover a group with two entries, a key on the top level, and "Net", which is
        // both a key with a value and a group with a nested group.
        settings->setValue("Main/TCP_Port", 4051);
        settings->setValue("Main/Log", "1");
        settings->setValue("Version", "5.4");
        settings->setValue("Net", "top");
        settings->setValue("Net/Main/Port", "1");
        SettingsTree tree;
        // Turns null when the settings object is destroyed, which is how the last check sees that
        // the tree deleted it.
        QPointer<QSettings> guard(settings);
        tree.setSettingsObject(settings);
        // The tree becomes the parent, so a caller must not delete the object or put it on the
        // stack.
        QCOMPARE(settings->parent(), &tree);
        // Groups first (Main, Net), then keys (Version); the key "Net" shows in the group's row.
        QCOMPARE(tree.topLevelItemCount(), 3);
        QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Main"));
        QCOMPARE(tree.topLevelItem(0)->childCount(), 2);
        QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("Log"));
        QCOMPARE(tree.topLevelItem(0)->child(1)->text(1), QStringLiteral("4051"));
        QCOMPARE(tree.topLevelItem(1)->text(0), QStringLiteral("Net"));
        QCOMPARE(tree.topLevelItem(1)->text(1), QStringLiteral("top"));
        QCOMPARE(tree.topLevelItem(2)->text(0), QStringLiteral("Version"));

        // An edit of Net/Main/Port is written under that path.
        QTreeWidgetItem* port = tree.topLevelItem(1)->child(0)->child(0);
        QCOMPARE(port->text(0), QStringLiteral("Port"));
        // Setting the user role is what an editor's commit does as well. The tree answers by
        // writing the value to the settings under the path made from the row and its parents.
        port->setData(1, Qt::UserRole, QStringLiteral("2"));
        QCOMPARE(settings->value("Net/Main/Port").toString(), QStringLiteral("2"));

        // Gone keys go; a key that became a group turns into a group row.
        settings->remove("Main");
        settings->remove("Version");
        settings->setValue("Version/Minor", "4");
        // Changes made straight on the settings object are not followed by the tree until it is
        // told to compare again.
        tree.refresh();
        // What remains is Net at 0 and Version at 1.
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.topLevelItem(1)->text(0), QStringLiteral("Version"));
        QCOMPARE(tree.topLevelItem(1)->text(1), QString());
        // The old "5.4" has to leave the user role too and not just the text, or the group row
        // would still offer an editable value.
        QVERIFY(!tree.topLevelItem(1)->data(1, Qt::UserRole).isValid());
        QCOMPARE(tree.topLevelItem(1)->childCount(), 1);

        // Passing null detaches and deletes the settings object and empties the tree.
        tree.setSettingsObject(nullptr);
        QCOMPARE(tree.topLevelItemCount(), 0);
        QVERIFY(guard.isNull());
    }

    void dialogOwnsTheTree()
    {
        QTemporaryDir dir;
        auto* dialog = new PluginSettingsDialog;
        QPointer<QSettings> settings = new QSettings(dir.filePath("s.ini"), QSettings::IniFormat);
        dialog->settingsTree->setSettingsObject(settings);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings of a server"));
        // Runs once exec() has started its own event loop. A direct accept() before exec() would
        // not end the loop that starts afterwards.
        QTimer::singleShot(0, dialog, &QDialog::accept);
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        delete dialog;
        // The ownership runs from the dialog to the tree and on to the settings, so deleting the
        // dialog frees all three.
        QVERIFY(settings.isNull());
    }

    // ---- the supervisor's settings window

    void pages()
    {
        // The names probe the sorting rule: a group with "Plugin" anywhere in it, case included,
        // goes to the server container. "MyPluginX" therefore lands there, while "plugin3" stays a
        // system page.
        SettingsMap m;
        for (const char* key : {"Base/AdminPort", "Db2/SqlPort", "MyPluginX/A", "Plugin0/PluginName", "Plugin1/MaxID",
                                "Plugin10/MaxID", "Plugin2/MaxID", "base/SqlPort", "plugin3/SqlPort"})
            m.insert(key, "1");
        settingsShown(m);
        // The tabs follow the map's order, which compares character codes: capitals come before
        // small letters, so "Base" and "base" are two pages, and "Plugin10" stands before
        // "Plugin2".
        QCOMPARE(tabNames(tabs(QStringLiteral("System Settings"))), (QStringList{"Base", "Db2", "base", "plugin3"}));
        QCOMPARE(tabNames(tabs(QStringLiteral("Plugin Settings"))), (QStringList{"MyPluginX", "Plugin0", "Plugin1", "Plugin10", "Plugin2"}));
        // With nothing edited, OK can be pressed, while Save and Cancel wait for a change.
        QCOMPARE(button(QStringLiteral("System Settings"), "OK")->isEnabled(), true);
        QCOMPARE(button(QStringLiteral("System Settings"), "Save")->isEnabled(), false);
        QCOMPARE(button(QStringLiteral("Plugin Settings"), "Cancel")->isEnabled(), false);
    }

    // Stored texts go into number fields with a range. A value outside is pulled to the nearest
    // end: 70000 shows as 65535 and -5 as -1 in a port field, and 40000 as 32767 in a counter. A
    // text that is no number shows as 0.
    void spinValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("port") << "Base/AdminPort" << "8810" << 8810;
        QTest::newRow("port above range") << "Base/AdminPort" << "70000" << 65535;
        QTest::newRow("port below range") << "Base/AdminPort" << "-5" << -1;
        QTest::newRow("port not a number") << "Base/AdminPort" << "abc" << 0;
        QTest::newRow("counter above 99") << "Plugin3/MaxID" << "150" << 150;
        QTest::newRow("counter above 16 bits") << "Plugin3/MaxID" << "40000" << 32767;
        QTest::newRow("counter not a number") << "Plugin3/MaxID" << "abc" << 0;
    }
    // The map holds just the one key, so the window has a single page, named by the part before
    // the slash.
    void spinValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, shown);
        SettingsMap m;
        m.insert(key, value);
        settingsShown(m);
        const QString group = key.section('/', 0, 0);
        QWidget* p = page(group.startsWith("Plugin") ? QStringLiteral("Plugin Settings") : QStringLiteral("System Settings"), group);
        QVERIFY(p);
        // An editor's object name is the key without its group, which is how the tests find a
        // field: "Base/AdminPort" is "AdminPort" on the page "Base".
        QCOMPARE(p->findChild<QSpinBox*>(key.section('/', 1))->value(), shown);
    }

    // Follows the buttons through an edit and its cancel. The two containers keep separate states,
    // so an edit in one must not light the buttons of the other.
    void changeTrackingAndCancel()
    {
        settingsShown(baseMap());
        QWidget* base = page(QStringLiteral("System Settings"), "Base");
        auto* login = base->findChild<QLineEdit*>("SqlLogin");
        QTest::keyClicks(login, "x");
        QVERIFY(button(QStringLiteral("System Settings"), "Save")->isEnabled());
        QVERIFY(button(QStringLiteral("System Settings"), "Cancel")->isEnabled());
        QVERIFY(!button(QStringLiteral("Plugin Settings"), "Save")->isEnabled());
        // Cancel fills the page again from the map last received and asks the supervisor for
        // nothing.
        button(QStringLiteral("System Settings"), "Cancel")->click();
        QCOMPARE(login->text(), QStringLiteral("keeper"));
        QVERIFY(!button(QStringLiteral("System Settings"), "Save")->isEnabled());

        // Leaving a page and coming back refills it from the map.
        QWidget* archive = page(QStringLiteral("Plugin Settings"), "Plugin0");
        archive->findChild<QLineEdit*>("PluginPath")->setText("./Other");
        // Called for its side effect: it moves to another tab, so the next call comes back to
        // Plugin0 and finds it refilled.
        page(QStringLiteral("Plugin Settings"), "Plugin1");
        QCOMPARE(page(QStringLiteral("Plugin Settings"), "Plugin0")->findChild<QLineEdit*>("PluginPath")->text(), QStringLiteral("./Archive"));
        QVERIFY(!button(QStringLiteral("Plugin Settings"), "Save")->isEnabled());
    }

    // What "Save" sends: only fields that differ from the last refill, under each kind's
    // conditions; unchanged values the page never showed fresh are not written back.
    void saveSendsChangedFields_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QStringList>("edits"); // field=value; "field~value" types into the field
        QTest::addColumn<SettingsMap>("sent");
        QTest::addColumn<bool>("removal");
        // Each row names a page of baseMap(), the edits made on it and the exact map the save has
        // to carry. A key that is sent without need fails the row just as a missing one does.
        SettingsMap path;
        path.insert("Plugin0/PluginPath", "./Archive2");
        QTest::newRow("server page: only the path") << "Plugin Settings" << "Plugin0" << QStringList{"PluginPath=./Archive2"}
                                                    << path << false;
        // No edit at all still produces a save on OK, but with an empty map: the counter the page
        // shows is not sent back.
        QTest::newRow("server page: counter 150 kept") << "Plugin Settings" << "Plugin0" << QStringList{} << SettingsMap()
                                                       << false;
        // For a server page an emptied text is a change like any other and goes out as an empty
        // string.
        SettingsMap emptied;
        emptied.insert("Plugin0/PluginType", "");
        QTest::newRow("server page: emptied text sent") << "Plugin Settings" << "Plugin0" << QStringList{"PluginType="}
                                                        << emptied << false;
        SettingsMap counter;
        counter.insert("Plugin1/MaxID", 20000);
        QTest::newRow("server page: counter in 16 bits") << "Plugin Settings" << "Plugin1" << QStringList{"MaxID=20000"}
                                                         << counter << false;
        // Of the five edits three are sent. An emptied AdminServerName and a CountPlugins of 0 are
        // held back, a port of -1 goes as it is, and an ExtSqlHostPort of 0 goes as an empty text.
        SettingsMap base;
        base.insert("Base/AdminPort", -1);
        base.insert("Base/ExtSqlHostPort", QString());
        base.insert("Base/SqlPassword", "s3cret");
        QTest::newRow("base page: conditions and a typed password")
            << "System Settings" << "Base"
            << QStringList{"AdminPort=-1", "AdminServerName=", "CountPlugins=0", "ExtSqlHostPort=0", "SqlPassword~s3cret"}
            << base << false;
        // Emptying BaseName is what sets the removal flag, and the name itself is left out of the
        // map. SqlPort goes as 0 here, unlike the outside port of the base page. The password,
        // typed and erased again, is not sent.
        SettingsMap db;
        db.insert("Db2/SqlPort", 0);
        db.insert("Db2/SqlLogin", "reader");
        QTest::newRow("database page: removal, no empty password")
            << "System Settings" << "Db2" << QStringList{"BaseName=", "SqlPort=0", "SqlLogin=reader", "SqlPassword~"} << db
            << true;
    }
    void saveSendsChangedFields()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, pageName);
        QFETCH(QStringList, edits);
        QFETCH(SettingsMap, sent);
        QFETCH(bool, removal);
        settingsShown(baseMap());
        QWidget* p = page(boxName, pageName);
        QVERIFY(p);
        for (const QString& edit : edits) {
            // The separator says how the value gets in: "=" sets it in one go, "~" goes through
            // key events. "SqlPassword~s3cret" is split into the field SqlPassword and the text
            // s3cret, which is typed.
            const bool typed = edit.contains('~');
            const QString field = edit.section(QRegularExpression("[=~]"), 0, 0);
            const QString value = edit.section(QRegularExpression("[=~]"), 1);
            QWidget* editor = p->findChild<QWidget*>(field);
            QVERIFY2(editor, qPrintable(field));
            // A typed but empty value is made by typing a letter and erasing it, so the field has
            // been touched and is empty at the end. What is neither a number field nor typed is
            // taken to be a line edit.
            if (auto* spin = qobject_cast<QSpinBox*>(editor))
                spin->setValue(value.toInt());
            else if (typed)
                QTest::keyClicks(editor, value.isEmpty() ? QStringLiteral("x\b") : value);
            else
                static_cast<QLineEdit*>(editor)->setText(value);
        }
        // "OK" saves like "Save", also with nothing changed.
        button(boxName, "OK")->click();
        const SavedSettings save = lastSave(1);
        // QCOMPARE does not print the contents of a map, so both sides are written out when they
        // differ.
        if (save.map != sent)
            qDebug() << "sent" << save.map << "expected" << sent;
        QCOMPARE(save.map, sent);
        QCOMPARE(save.removal, removal);
        // The page counts as unchanged as soon as the save is sent, since the gateway has not
        // answered with a new map here.
        QVERIFY(!button(boxName, "Save")->isEnabled());
    }

    // The supervisor's fresh map after a save refills the saved page, while the other tab's
    // unsaved edits stay; the password field is empty again.
    void freshMapKeepsPendingEdits()
    {
        settingsShown(baseMap());
        QWidget* archive = page(QStringLiteral("Plugin Settings"), "Plugin0");
        // The edit that has to survive. It sits in the other container, so the save below does not
        // include it.
        archive->findChild<QLineEdit*>("PluginPath")->setText("./Pending");
        QWidget* base = page(QStringLiteral("System Settings"), "Base");
        base->findChild<QLineEdit*>("SqlHostName")->setText("db.new");
        QTest::keyClicks(base->findChild<QLineEdit*>("SqlPassword"), "pw");
        button(QStringLiteral("System Settings"), "Save")->click();
        // Waits for the save to arrive before the fresh map goes out, in the order a supervisor
        // would follow.
        lastSave(1);
        SettingsMap fresh = baseMap();
        fresh.insert("Base/SqlHostName", "db.new");
        // Differs from both the old value and the pending edit, so the check can tell "kept" from
        // "refilled" and from "left at the old value".
        fresh.insert("Plugin0/PluginPath", "./FromServer");
        const int before = window->framesHandled("GetSystemSetting");
        gateway->send(eventFrame("GetSystemSetting", "", v11([&](QDataStream& s) { s << fresh; })));
        QTRY_COMPARE_WITH_TIMEOUT(window->framesHandled("GetSystemSetting"), before + 1, TestTime::deadline(5000));
        // The pointer taken before the fresh map is still used here: pages are refilled in place,
        // and this relies on them not being built anew.
        QCOMPARE(archive->findChild<QLineEdit*>("PluginPath")->text(), QStringLiteral("./Pending"));
        QVERIFY(button(QStringLiteral("Plugin Settings"), "Save")->isEnabled());
        QCOMPARE(base->findChild<QLineEdit*>("SqlHostName")->text(), QStringLiteral("db.new"));
        // The map has no password to fill in. If the typed one stayed, it would look like an
        // unsaved change.
        QCOMPARE(base->findChild<QLineEdit*>("SqlPassword")->text(), QString());
        // Saving the server page now sends its edit alone.
        button(QStringLiteral("Plugin Settings"), "Save")->click();
        // The base page's fields went with the first save, so this one must hold a single key.
        SettingsMap pending;
        pending.insert("Plugin0/PluginPath", "./Pending");
        QCOMPARE(lastSave(2).map, pending);
    }

    // Every page of both containers, edited and kept over a fresh map: its save names the version
    // of the read that filled it where the fresh map changed its group, else the fresh one, whose
    // group it then shows as it was filled.
    void keptPageNamesItsRead_data()
    {
        QTest::addColumn<bool>("ownGroup"); // the fresh map changes the edited page's group
        QTest::newRow("its group changed: the read that filled it") << true;
        QTest::newRow("another group changed: the fresh read") << false;
    }
    // The first page shows the two cases. Base is filled by read v1 and edited, then v2 arrives.
    // If v2 changed a Base key, the save must name v1, so that the supervisor can see it was made
    // on older data. If v2 changed something else, the save names v2.
    void keptPageNamesItsRead()
    {
        QFETCH(bool, ownGroup);
        // Not settingsShown(), because that sends a map without a version, and here each read has
        // to carry one.
        loggedIn();
        SettingsMap map = baseMap();
        int reads = 0;
        QByteArray version;
        // One answer of the supervisor with the map as it stands and a new version: "v1", "v2" and
        // so on. The version follows the map in the stream.
        auto read = [&] {
            version = "v" + QByteArray::number(++reads);
            const int before = window->framesHandled("GetSystemSetting");
            gateway->send(eventFrame("GetSystemSetting", "", v11([&](QDataStream& s) { s << map << version; })));
            QTRY_COMPARE_WITH_TIMEOUT(window->framesHandled("GetSystemSetting"), before + 1, TestTime::deadline(5000));
        };
        read();
        window->ShowServerOptionWidget();
        int saves = 0;
        QStringList seen;
        for (const QString& boxName : {QStringLiteral("System Settings"), QStringLiteral("Plugin Settings")}) {
            // The names are taken once, before the loop changes the map, so a group "Elsewhere"
            // that arrives with a later read is not visited.
            for (const QString& name : tabNames(tabs(boxName))) {
                QWidget* p = page(boxName, name);
                // The version of the latest read at the time the page is shown, kept because
                // read() moves version on.
                const QByteArray filled = version;
                QLineEdit* edit = nullptr;
                // Picks the first ordinary text field. A password field is passed over, because
                // its text is not in the map, and so is the line edit that a spin box has inside
                // it.
                for (QLineEdit* e : p->findChildren<QLineEdit*>())
                    if (!edit && e->echoMode() == QLineEdit::Normal && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
                        edit = e;
                QVERIFY2(edit, qPrintable(name));
                edit->setText(edit->text() + QStringLiteral("x"));
                // The marker's value is the number of reads so far, which grows with each round,
                // so the map differs from the last one every time.
                map.insert((ownGroup ? name : QStringLiteral("Elsewhere")) + QStringLiteral("/Marker"), reads);
                read();
                button(boxName, QStringLiteral("Save"))->click();
                const SavedSettings save = lastSave(++saves);
                // Makes sure the save carries the edit itself, so the version checked next belongs
                // to a save that sent something.
                QCOMPARE(save.map.value(name + QLatin1Char('/') + edit->objectName()).toString(), edit->text());
                QCOMPARE(save.version, ownGroup ? filled : version);
                seen << name;
                button(boxName, QStringLiteral("Cancel"))->click();
            }
        }
        // Guards against a loop that visited too little: with empty tab lists all checks above
        // would be skipped and the test would pass.
        QCOMPARE(seen, (QStringList{"Base", "Db2", "Plugin0", "Plugin1"}));
    }

    // The window holds the containers only: closed and opened again, the edits are still there.
    void windowReopened()
    {
        settingsShown(baseMap());
        // Finds the window by its title among the visible top-level widgets, since the panel hands
        // out no pointer to it.
        auto settingsWindow = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowTitle() == QLatin1String("Server settings") && top->isVisible())
                    return top;
            return static_cast<QWidget*>(nullptr);
        };
        // Becomes null when the window is destroyed, which tells a new window from the old one
        // shown again.
        QPointer<QWidget> first = settingsWindow();
        QVERIFY(first);
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        QCOMPARE(tabNames(first->findChild<QTabWidget*>()), (QStringList{"System Settings", "Plugin Settings"}));
        page(QStringLiteral("System Settings"), "Base")->findChild<QLineEdit*>("SqlLogin")->setText("edited");
        first->close();
        window->ShowServerOptionWidget();
        // Closing destroys the window. The containers are not destroyed with it, so they can be
        // put into the next one with their edits.
        QVERIFY(first.isNull());
        QVERIFY(settingsWindow());
        QCOMPARE(page(QStringLiteral("System Settings"), "Base")->findChild<QLineEdit*>("SqlLogin")->text(),
                 QStringLiteral("edited"));
        QVERIFY(button(QStringLiteral("System Settings"), "Save")->isEnabled());
    }

    // A lost link greys the containers out; their edits stay.
    void linkLossKeepsEdits()
    {
        settingsShown(baseMap());
        QWidget* archive = page(QStringLiteral("Plugin Settings"), "Plugin0");
        archive->findChild<QLineEdit*>("PluginName")->setText("Archive2");
        window->CloseAdminSocket();
        // The page is greyed out through its container, and the pointer stays valid because
        // nothing is rebuilt when the link goes.
        QVERIFY(!archive->isEnabled());
        QCOMPARE(archive->findChild<QLineEdit*>("PluginName")->text(), QStringLiteral("Archive2"));
        QCOMPARE(gateway->commands("SaveSystemSettings").size(), 0);
    }

    // Closing the panel asks about settings edited and not saved, in either container; No keeps
    // the panel open with the edits.
    void closeAsksAboutUnsavedSettings_data()
    {
        QTest::addColumn<QString>("edited"); // container/page/field, empty for none
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing edited: closes") << "" << false << false << true;
        QTest::newRow("system page edited, No: stays") << "System Settings/Base/SqlLogin" << false << true << false;
        QTest::newRow("server page edited, No: stays") << "Plugin Settings/Plugin0/PluginName" << false << true << false;
        QTest::newRow("system page edited, Yes: closes") << "System Settings/Base/SqlLogin" << true << true << true;
    }
    // The prompter gives the answer and records the question, so a row can check both whether the
    // panel asked and whether it then closed.
    void closeAsksAboutUnsavedSettings()
    {
        QFETCH(QString, edited);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        settingsShown(baseMap());
        if (!edited.isEmpty()) {
            QWidget* p = page(edited.section('/', 0, 0), edited.section('/', 1, 1));
            QVERIFY(p);
            QTest::keyClicks(p->findChild<QLineEdit*>(edited.section('/', 2, 2)), "x");
        }
        prompter.yes = yes;
        // Emptied so that messages from the login or from opening the settings do not count as the
        // question on closing.
        prompter.boxes.clear();
        // The window has to be visible first, because visibility is what shows whether the close
        // went through.
        window->show();
        window->close();
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(prompter.boxes.join('\n').contains("server settings have unsaved edits"), asked);
        // After a No, the edit must still be in the field and not just the window on the screen.
        if (!closes && !edited.isEmpty()) {
            QWidget* p = page(edited.section('/', 0, 0), edited.section('/', 1, 1));
            QVERIFY(p->findChild<QLineEdit*>(edited.section('/', 2, 2))->text().endsWith('x'));
        }
    }

    void selectColour_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QColor>("answer");
        QTest::addColumn<QColor>("offered");
        QTest::addColumn<QString>("after");
        QTest::newRow("accepted") << "#ff0000" << QColor(0, 255, 0) << QColor(255, 0, 0) << "#00ff00";
        QTest::newRow("cancelled") << "#ff0000" << QColor() << QColor(255, 0, 0) << "#ff0000";
        // The colour chosen is the one already there, but the field's text changes from "red" to
        // "#ff0000". Changes are tracked on the text, so this row expects Save to be enabled.
        QTest::newRow("keyword rewritten") << "red" << QColor(255, 0, 0) << QColor(255, 0, 0) << "#ff0000";
    }
    void selectColour()
    {
        QFETCH(QString, before);
        QFETCH(QColor, answer);
        QFETCH(QColor, offered);
        QFETCH(QString, after);
        SettingsMap m = baseMap();
        m.insert("Plugin0/PluginColor", before);
        settingsShown(m);
        // Set before the click, because the click handler asks for the colour and uses the answer
        // at once.
        prompter.colour = answer;
        QWidget* archive = page(QStringLiteral("Plugin Settings"), "Plugin0");
        archive->findChild<QPushButton*>()->click();
        // The picker opens on the colour read from the field's text, which covers the keyword form
        // as well.
        QCOMPARE(prompter.offered, offered);
        QCOMPARE(archive->findChild<QLineEdit*>("PluginColor")->text(), after);
        QCOMPARE(button(QStringLiteral("Plugin Settings"), "Save")->isEnabled(), after != before);
    }

    // ---- the settings editor of one server

    void serverSettingsEditor_data()
    {
        QTest::addColumn<QString>("key");        // the key edited in the tree, empty for none
        QTest::addColumn<QVariant>("value");     // its new value
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("sent");   // key=text of "Set_Plugin_Settings"; empty: none sent
        QTest::addColumn<bool>("linkLost");      // the link drops while the editor is open
        QTest::newRow("list edited") << "Main/Ids" << QVariant("1,2,3") << true << QStringList{"Main/Ids=1,2,3"} << false;
        QTest::newRow("rectangle edited") << "Main/Area" << QVariant(QRect(5, 6, 7, 8)) << true
                                          << QStringList{"Main/Area=@Rect(5 6 7 8)"} << false;
        QTest::newRow("nothing edited") << "" << QVariant() << true << QStringList{} << false;
        QTest::newRow("cancelled") << "Main/Ids" << QVariant("9") << false << QStringList{} << false;
        QTest::newRow("link lost: not sent, shown again with the edit") << "Main/Ids" << QVariant("7") << true
                                                                        << QStringList{} << true;
    }
    // Goes through one editing session: the gateway sends a server's settings, the panel writes
    // them to a working copy and opens the editor, the handler below plays the user, and the panel
    // sends back what changed. Most results are noted inside the handler and checked afterwards,
    // since a failed check there could not leave the test.
    void serverSettingsEditor()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QStringList, sent);
        QFETCH(bool, linkLost);
        loggedIn();
        int opened = 0;
        QVariant shownAgain;
        // The values are in the text form of an ini file: "@Rect(1 2 3 4)" reads as a rectangle,
        // and "@@home" is the text "@home" with its first character escaped. Both have to come
        // through the round trip unchanged, so an untouched key that is sent back would show in
        // the list.
        const QList<Setting> list{{"Main/Area", "@Rect(1 2 3 4)"}, {"Main/Ids", "1,2"}, {"Main/Name", "@@home"}};
        QString working;
        QFile::Permissions folderRights;
        QVariant areaShown;
        // Stays at -1 until the handler has run. The wait for 1 below therefore also waits for the
        // editor to have been opened.
        int pongsWhileOpen = -1;
        bool keptBySecondPanel = false;
        // Called by the panel in place of showing the dialog, and its return value is the dialog's
        // result. It uses the test's locals by reference, so it must not be called once the test
        // has ended.
        prompter.onDialog = [&](QDialog* dialog) -> int {
            auto* editor = qobject_cast<PluginSettingsDialog*>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            // A second opening is expected after a lost link. Its value is noted to see that the
            // edit came along, and rejecting it ends the session.
            if (++opened == 2) {
                shownAgain = editor->settingsTree->settingsObject()->value(key);
                return int(QDialog::Rejected);
            }
            QSettings* store = editor->settingsTree->settingsObject();
            working = store->fileName();
            // Rights of the folder that holds the working copy. They are read while the copy
            // exists, since it is removed after the editor closes.
            folderRights = QFileInfo(QFileInfo(working).path()).permissions();
            areaShown = store->value("Main/Area");
            {
                // Another panel starting meanwhile leaves this one's copy alone.
                mwMorvane second(nullptr, app->path());
                keptBySecondPanel = QFile::exists(working);
            }
            // The link is read while the editor is open.
            gateway->send(eventFrame("Ping", "", ""));
            // A QTRY macro cannot stand here, because the lambda returns a value. The result of
            // the wait is not used; the count on the next line carries it to the check.
            fake::waitFor([&] { return gateway->commands("Pong").size() == 1; }, 5000);
            pongsWhileOpen = gateway->commands("Pong").size();
            if (!key.isEmpty()) {
                // All keys are below "Main", so the tree has a single group. The row is found by
                // the key's last part, "Ids" for "Main/Ids".
                QTreeWidgetItem* group = editor->settingsTree->topLevelItem(0);
                for (int i = 0; i < group->childCount(); ++i) {
                    if (group->child(i)->text(0) == key.section('/', 1))
                        group->child(i)->setData(1, Qt::UserRole, value);
                }
            }
            // The edit is already in the tree at this point, so the panel has something to send
            // but no link to send it on.
            if (linkLost)
                window->CloseAdminSocket();
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        };
        gateway->send(eventFrame("Get_Plugin_Settings", "Srv1", v11([&](QDataStream& s) { s << list; })));
        // The session runs inside this wait, where the panel gets to handle the frame. The locals
        // filled by the handler are valid after it.
        QTRY_COMPARE_WITH_TIMEOUT(pongsWhileOpen, 1, TestTime::deadline(10000));
        // The copy may hold passwords, so it must be gone however the session ended: sent,
        // cancelled or cut off by a lost link.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(working), TestTime::deadline(5000));
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Set_Plugin_Settings").size(), sent.isEmpty() ? 0 : 1, TestTime::deadline(5000));
        QCOMPARE(areaShown, QVariant(QRect(1, 2, 3, 4)));
        QVERIFY2(keptBySecondPanel, "the start of a second panel removed the working copy in use");
        // Neither the group nor others may read or write in the folder.
        QCOMPARE(folderRights & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QStringList got;
        for (const fake::Command& c : gateway->commands("Set_Plugin_Settings")) {
            // The save must name the server whose settings were edited, or the supervisor would
            // store them for another.
            QCOMPARE(c.receiver, QByteArray("Srv1"));
            for (const Setting& s : readSettingList(c.data))
                got << s.key + '=' + s.value;
        }
        QCOMPARE(got, sent);
        // One opening in the normal case, and two when the link was lost and the edit is shown
        // again.
        QCOMPARE(opened, linkLost ? 2 : 1);
        if (linkLost) {
            QCOMPARE(shownAgain, value);
            QVERIFY(prompter.boxes.join('\n').contains("Not sent"));
        }
    }

    // A server's settings go back with the version the supervisor named, and its word on the save
    // is said: refused as stale, keys it kept, or nothing when all was stored.
    void serverSettingsSaveAnswered_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("box"); // empty: none
        QTest::newRow("stored") << QString() << QStringList() << QString();
        // A box is recorded as "title|text". The reason comes from the supervisor's answer, and
        // the panel puts it after its own words and adds the full stop.
        QTest::newRow("stale") << "the settings were changed by someone else since they were loaded" << QStringList()
                               << "Settings of Srv1|The settings were not saved: the settings were changed by someone "
                                  "else since they were loaded.";
        QTest::newRow("a key refused") << QString() << QStringList{"Main/IdsFromSQL"}
                                       << "Settings of Srv1|Saved, except the keys the supervisor keeps to itself: "
                                          "Main/IdsFromSQL.";
    }
    void serverSettingsSaveAnswered()
    {
        QFETCH(QString, why);
        QFETCH(QStringList, refused);
        QFETCH(QString, box);
        loggedIn();
        // Changes Ids from "1,2" to "3" and accepts, so there is a save for the supervisor to
        // answer.
        prompter.onDialog = [&](QDialog* dialog) -> int {
            auto* editor = qobject_cast<PluginSettingsDialog*>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            QTreeWidgetItem* group = editor->settingsTree->topLevelItem(0);
            for (int i = 0; i < group->childCount(); ++i)
                if (group->child(i)->text(0) == QLatin1String("Ids"))
                    group->child(i)->setData(1, Qt::UserRole, QStringLiteral("3"));
            return int(QDialog::Accepted);
        };
        const QList<Setting> list{{"Main/Ids", "1,2"}};
        // The version follows the list in the frame. The panel has to hand it back untouched with
        // the save.
        gateway->send(eventFrame("Get_Plugin_Settings", "Srv1", v11([&](QDataStream& s) { s << list << QByteArray("v1"); })));
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Set_Plugin_Settings").size(), 1, TestTime::deadline(10000));
        {
            // Read here by hand and not with readSettingList(), which stops before the version.
            // The list has to be read first to reach it.
            QDataStream in(gateway->commands("Set_Plugin_Settings").first().data);
            in.setVersion(QDataStream::Qt_4_5);
            QList<Setting> sent;
            QByteArray version;
            in >> sent >> version;
            QCOMPARE(version, QByteArray("v1"));
        }
        // The editing is over, and no later dialog should be answered by the handler.
        prompter.onDialog = nullptr;
        // Taken before the answer is sent, so a box shown earlier is not mistaken for the reaction
        // to it.
        const int before = prompter.boxes.size();
        // The answer's two fields: a reason, empty when the save was accepted, and the list of
        // keys that were not stored.
        gateway->send(eventFrame("Set_Plugin_Settings", "Srv1", v11([&](QDataStream& s) { s << why << refused; })));
        if (box.isEmpty()) {
            // That nothing appears cannot be waited for, so the events run for a short while and
            // the number of boxes must not have changed.
            QTest::qWait(200);
            QCOMPARE(prompter.boxes.size(), before);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(prompter.boxes.size() > before, TestTime::deadline(5000));
            QCOMPARE(prompter.boxes.last(), box);
        }
    }

    // Working copies hold server settings, database passwords among them. A panel killed with
    // its editor open leaves its copy; the next panel's start removes it, but not the copy of a
    // panel that still runs (here a process holding its run folder's lock as a panel does).
    void workingCopiesOfEndedPanels_data()
    {
        QTest::addColumn<QString>("writer"); // killed, live or none (a copy of an earlier panel)
        QTest::addColumn<bool>("removed");
        QTest::newRow("its panel killed: removed") << "killed" << true;
        QTest::newRow("left in the folder by an earlier panel: removed") << "none" << true;
        QTest::newRow("its panel alive: kept") << "live" << false;
    }
    void workingCopiesOfEndedPanels()
    {
        QFETCH(QString, writer);
        QFETCH(bool, removed);
        // The cleaning happens when a panel starts, and the one from init() has already started.
        // It goes, and a new one is made once the files are in place.
        delete window;
        window = nullptr;
        const QString folder = PrivateFolder::userTempPath(QStringLiteral("Morvane"));
        QString error;
        // The folder has to exist with its private rights before a copy is laid into it.
        QVERIFY2(PrivateFolder::ensure(folder, &error), qPrintable(error));
        const QString run = folder + QStringLiteral("/run-999999-a1B2c3");
        // Clears what an aborted run may have left, so the row starts from a known state.
        QDir(run).removeRecursively();
        // With "none" the copy lies directly in the panel's folder, where no lock can speak for
        // it. In the other rows it lies in a run folder with a lock file beside it.
        const QString copy = (writer == QLatin1String("none") ? folder : run) + QStringLiteral("/settings-a1B2c3.ini");
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Base]\nSqlPassword=secret\n");
        file.close();
        // If a check fails and the function returns early, the destructor ends a process that is
        // still running.
        QProcess holder;
        if (writer != QLatin1String("none")) {
            QFile lock(run + QStringLiteral("/lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.close();
            // One process holding the lock, as a panel does: killed, it lets the lock go.
            holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                QStringLiteral("exec 9<\"$0\" && flock 9 && exec sleep 120"), lock.fileName()});
            QVERIFY(holder.waitForStarted());
            // A started process has not necessarily taken the lock yet. A panel made too early
            // would find the folder unlocked and remove the copy that should stay.
            QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(lock.fileName()), TestTime::deadline(10000));
        }
        if (writer == QLatin1String("killed")) {
            holder.kill();
            // The system releases the lock when the process ends, so the end is waited for before
            // the new panel looks.
            QVERIFY(holder.waitForFinished());
        }
        // The start under test: the constructor does the cleaning, so the result can be checked
        // right after it.
        window = new mwMorvane(nullptr, app->path());
        QCOMPARE(QFile::exists(copy), !removed);
        // Stricter than the check on the working copy's own folder: the right to enter is tested
        // too, so others cannot reach a file below by its name.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                     | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        // True for the "live" row, where the process has to keep its lock until the checks are
        // done.
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        QDir(run).removeRecursively();
        // Needed for the "none" row, where the copy lies outside the run folder. In the other rows
        // it has gone by now, and removing a missing file does no harm.
        QFile::remove(copy);
    }
};

// Makes the QApplication that the widgets need and runs the private slots in the order they are
// declared. The class has Q_OBJECT inside a .cpp file, so its moc output is included below it,
// where the class is already known.
QTEST_MAIN(TestMorvaneSettings)
#include "tst_morvane_settings.moc"
