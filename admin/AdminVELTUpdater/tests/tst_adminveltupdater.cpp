// AdminVELTUpdater headless: the plug-in on the stand-in panel, its update archive editor, the
// questions, boxes and dialogs answered through the prompter, and every command's bytes against
// a stream encoder written here by hand (no QDataStream on the expected side).
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTranslator>
#include <QWidgetAction>

#include "admin/AdminVELTUpdater/adminveltupdater.h"
#include "admin/AdminVELTUpdater/setupufiles.h"
#include "admin/framework/testing/shottranslation.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/savednotices.h"
#include "testsupport/testtime.h"

#include <ctime>
#include <tuple>

namespace {

// The editor's wait for an addition's answer in the tests that wait it out: what it does at
// its end does not hang on its length.
const int kAdditionWaitMs = 1000;

} // namespace

using VeltUpdaterAdmin::SetupBase;
using VeltUpdaterAdmin::SetupUFiles;

namespace {

// The plug-in registers under "VeltUpdater_Server"; the 1 at the end marks one server of that
// kind. open() puts this name into the menu action's data, so the editor belongs to it, and an
// answer has to be delivered under the same name to reach that editor.
const QByteArray server = QByteArrayLiteral("VeltUpdater_Server1");
// The odd spelling is the command itself. These bytes are compared with what the editor sends and
// are used to deliver answers, so a tidied name here would match nothing.
const QByteArray listCommand = QByteArrayLiteral("Get_LisdOvariros_from_Server_AdminVELTUpdater");
const QByteArray deleteCommand = QByteArrayLiteral("Delete_OneArchives_from_Server_AdminVELTUpdater");
const QByteArray additionCommand = QByteArrayLiteral("Addition_OneArchives_from_Server_AdminVELTUpdater");

// Stream version 11 by hand: big-endian counts, QString as its byte length and UTF-16BE units.
QByteArray be32(quint32 v)
{
    // The cast to char keeps the low 8 bits of each shifted value, so the highest byte goes first:
    // be32(60) gives 00 00 00 3c. Appending single chars also keeps zero bytes, which a C string
    // would end at.
    QByteArray b;
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    return b;
}

// The length counts bytes, not characters: "574" becomes 00000006 0035 0037 0034. Null and empty
// strings differ on the wire, ffffffff against 00000000, and several tests depend on that
// difference.
QByteArray v11String(const QString& s)
{
    // This has to come before the length is taken: a null QString also has size 0 and would
    // otherwise be written as an empty one.
    if (s.isNull())
        return be32(0xFFFFFFFF);
    // size() counts UTF-16 units, so a character outside the basic plane counts as two of them and
    // takes four bytes.
    QByteArray b = be32(quint32(s.size() * 2));
    for (QChar c : s)
        b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return b;
}

// A null array is written as length 0 here, while QDataStream writes ffffffff for one. An
// expectation built with this helper therefore demands an empty array from the editor, not a null
// one.
QByteArray v11Bytes(const QByteArray& a)
{
    return be32(quint32(a.size())) + a;
}

// The store's list answer: names as a list (count, then each), then the server version.
QByteArray listAnswer(const QStringList& names, const QString& version)
{
    // The shortest answer this can build is eight bytes: an empty list with a null version is
    // 00000000 followed by ffffffff. The store's further sections, where a test needs them, are
    // appended to the result.
    QByteArray b = be32(quint32(names.size()));
    for (const QString& n : names)
        b += v11String(n);
    return b + v11String(version);
}

// What a store sends after the revision: count, then name, size and UTC time of change each.
QByteArray detailsAnswer(const QList<std::tuple<QString, qint64, QDateTime>>& entries, int count)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    // The layout of a QDateTime depends on the stream version, so it has to be set before the
    // first write. Qt_4_5 is stream version 11, the one the hand-written helpers follow.
    out.setVersion(QDataStream::Qt_4_5);
    // The count is a parameter of its own and not entries.size(), so that a row can announce more
    // than it delivers, as the cut short case does with 4 announced and one complete entry.
    out << qint32(count);
    for (const auto& e : entries)
        out << std::get<0>(e) << std::get<1>(e) << std::get<2>(e);
    return b;
}

// How the updater's last run ended, as the store sends it after the sizes.
QByteArray lastRunAnswer(const QString& revision, const QString& outcome, const QString& running, const QDateTime& time,
                         const QString& detail)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // There is no count and no marker in front of these five fields, so a reader finds them by
    // position alone. When no run is noted they are still written, with null values, to keep
    // whatever follows in its place.
    out << revision << outcome << running << time << detail;
    return b;
}

// Deliberately not in display order. The editor shows them as x86_64, i686, win32, notes.txt,
// which are rows 0 to 3 in the tests that select by row. With server version 574, the win32
// archive is the valid name of another revision and notes.txt is the name that is not valid.
const QStringList fourNames{QStringLiteral("velt-574-i686.tbz2"), QStringLiteral("velt-574-x86_64.tbz2"),
                            QStringLiteral("notes.txt"), QStringLiteral("velt-573-win32.zip")};

// Scripted answers for the editor's boxes (built message boxes, run through exec), its file
// choice and its update dialog; records what was shown.
class UpdaterPrompter : public AdminPrompter
{
public:
    UpdaterPrompter()
    {
        // The hook gets the dialog in place of a plain exec(), and its return value is what the
        // editor sees as the dialog's result. The lambda keeps this, so the prompter has to
        // outlive any dialog the editor may still raise; cleanup() deletes it last.
        onExec = [this](QDialog* dialog) { return run(dialog); };
    }

    // One entry is one opening of the file dialog, and an entry is itself a list of paths. {paths}
    // is a single choice of several files, {{a}, {b}} is two openings with one file each.
    QList<QStringList> choices;   // getOpenFileNames answers, in order (none left: cancelled)
    QStringList fileTitles, fileFilters;
    // Questions and plain notices draw from the same list in the order they appear. A test that
    // scripts one Yes and then meets a notice gets Yes for the question and the fallback Ok for
    // the notice.
    QList<int> boxAnswers;        // message box buttons; none left: No (or Ok for a one-button box)
    QStringList boxTexts;
    QList<Qt::TextFormat> boxFormats;
    QStringList boxTitles;
    // Takes precedence over boxAnswers, whose entries then stay unused.
    bool closeBoxes = false;      // close each box for real instead of answering
    std::function<int(QDialog*)> onDialog; // the timed update's dialog; null rejects
    // Called after the box's text has been recorded and before the editor gets its answer, which
    // is the moment at which something can change behind an open question.
    std::function<void()> onBox;  // runs before a message box is answered

    // The title and the filter are recorded even when the choice counts as cancelled, so a test
    // can tell a dialog that was cancelled from one that never opened. An empty list is the
    // cancelled choice.
    QStringList getOpenFileNames(QWidget*, const QString& title, const QString&, const QString& filter) override
    {
        fileTitles << title;
        fileFilters << filter;
        return choices.isEmpty() ? QStringList() : choices.takeFirst();
    }

private:
    int run(QDialog* dialog)
    {
        // A message box is answered from the scripted buttons; a dialog of another kind goes to
        // onDialog. The message box branch returns on each of its paths, so it never reaches
        // onDialog.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            boxTexts << box->text();
            boxFormats << box->textFormat();
            boxTitles << box->windowTitle();
            if (onBox)
                onBox();
            if (closeBoxes) {
                // The timer is started before exec() because exec() blocks: the close can run only
                // inside the event loop that exec() starts. Passing box as the context drops the
                // call if the box is gone by then.
                QTimer::singleShot(0, box, [box] { box->close(); });
                return box->exec();
            }
            if (!boxAnswers.isEmpty())
                return boxAnswers.takeFirst();
            // Unscripted questions are answered No, so a test that forgot to script an answer
            // sends nothing rather than something. The comparison wants Ok as the sole button; a
            // box with Ok and Cancel would get No.
            return box->standardButtons() == QMessageBox::Ok ? int(QMessageBox::Ok) : int(QMessageBox::No);
        }
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }
};

} // namespace

// The tests work from the outside: open() triggers the menu action, deliver() plays the server, an
// action is triggered, the prompter answers the boxes, and then the boxes shown and the frames in
// panel->sent are compared. Qt Test runs init() and cleanup() around each data row, so no editor,
// command or box carries over from one row to the next.
class TestAdminVELTUpdater : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void plugin();
    void loadsAsPanelPlugin();
    void editorLayout();
    void listOrder_data();
    void listOrder();
    void malformedList_data();
    void malformedList();
    void sizesAndDates_data();
    void sizesAndDates();
    void lastRunLine_data();
    void lastRunLine();
    void stoppedStoreIsSaidSo();
    void filter_data();
    void filter();
    void rowClick_data();
    void rowClick();
    void readOnly();
    void del_data();
    void del();
    void deleteAnswerReloads();
    void savedElsewhereReloads();
    void add_data();
    void add();
    void limitSaidBeforeSending();
    void additionWithoutAnswer_data();
    void additionWithoutAnswer();
    void additionNamesWhatTheListShowed_data();
    void additionNamesWhatTheListShowed();
    void changeNotSent_data();
    void changeNotSent();
    void secondAdditionAwaited();
    void plainTextBoxes();
    void startUpdate_data();
    void startUpdate();
    void startUpdateOkClicked();
    void stopUpdate_data();
    void stopUpdate();
    void messageQuestion_data();
    void messageQuestion();
    void twoEditors();
    void wireBytes_data();
    void wireBytes();
    void russian();
    void screenshot();

private:
    SetupUFiles* open();
    void answerList(const QStringList& names, const QString& version);
    QStringList rowsShown(SetupUFiles* editor) const;

    // These three are created in init() and deleted in cleanup(), so they are valid only while a
    // test function runs. Editors have no pointer here because the panel's window owns them.
    StandinPanel* panel = nullptr;
    UpdaterPrompter* prompter = nullptr;
    AdminVELTUpdater* plug = nullptr;
};

// The prompter is not handed to the plug-in or to an editor: constructing it is enough for boxes
// and dialogs to reach it. It therefore has to exist before a test triggers anything that asks.
void TestAdminVELTUpdater::init()
{
    panel = new StandinPanel;
    prompter = new UpdaterPrompter;
    plug = new AdminVELTUpdater;
    // The plug-in docks its editors in this panel's window and sends through it, so this comes
    // before the first open().
    plug->SetKernelInterface(panel);
}

void TestAdminVELTUpdater::cleanup()
{
    delete panel; // takes the docked editors
    // Deleted after the panel, because the editors that go with the panel were constructed with a
    // pointer to this plug-in.
    delete plug;
    delete prompter;
}

// Opens an editor the way a menu choice does and returns the newest one, so a second call gives a
// second editor. Opening already sends a list request; tests that compare the sent commands call
// panel->clear() first or count that request in.
SetupUFiles* TestAdminVELTUpdater::open()
{
    QAction* a = plug->ListMenuActions()->first();
    // The action carries the server's name to its handler, so the data has to be set before the
    // trigger.
    a->setData(QString::fromUtf8(server));
    a->trigger();
    return qobject_cast<SetupUFiles*>(plug->editor());
}

// Sends the names and the version with nothing after them, as a store without sizes, dates and
// archive versions would. QVERIFY returns from this helper alone: after a failed delivery the
// calling test runs on, already marked as failed.
void TestAdminVELTUpdater::answerList(const QStringList& names, const QString& version)
{
    QVERIFY(panel->deliver(server, listCommand, listAnswer(names, version)));
}

// The filter hides rows in the view and leaves them in the model, so the view is asked row by row.
// A plain rowCount() would give the same number under every filter.
QStringList TestAdminVELTUpdater::rowsShown(SetupUFiles* editor) const
{
    QStringList shown;
    for (int row = 0; row < editor->model()->rowCount(); ++row) {
        if (!editor->view()->isRowHidden(row))
            shown << editor->model()->item(row)->text();
    }
    return shown;
}

void TestAdminVELTUpdater::plugin()
{
    // The plug-in names the kind of server, without a number; the same string is expected as the
    // action's whatsThis below.
    QCOMPARE(plug->NamePlugins(), QStringList{QStringLiteral("VeltUpdater_Server")});
    QCOMPARE(plug->ListMenuActions()->size(), 1);
    QCOMPARE(plug->ListMenuActions()->first()->text(), QStringLiteral("Setup UFiles"));
    QCOMPARE(plug->ListMenuActions()->first()->whatsThis(), QStringLiteral("VeltUpdater_Server"));
    QVERIFY(!plug->CentralWidget());
    QVERIFY(plug->mayClose());
    // An answer without an editor is dropped.
    QByteArray first = server, command = listCommand, data = listAnswer(fourNames, QStringLiteral("574"));
    plug->AnswerFromServer(first, command, data);
    SetupUFiles* editor = open();
    QVERIFY(editor);
    // Asked once without and once with an editor open: an open editor never holds the panel back,
    // because its changes leave as commands at once and none waits to be saved.
    QVERIFY(plug->mayClose());
    QCOMPARE(panel->MainWindow()->dockWidgetArea(editor), Qt::BottomDockWidgetArea);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->windowTitle(), QStringLiteral("VeltUpdater_Server1  : Dobavlenie arhiva obnovleniy"));
    QCOMPARE(editor->serverName(), server);
    // Opening asks for the list at once, with empty data.
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + listCommand)});
    // The list request needs no parameters; the server name and the command say it all.
    QVERIFY(panel->sent.first().data.isEmpty());
    // QCOMPARE wants both sides to be of one type, and the cast gives the interface part of the
    // plug-in, which is the pointer the panel was given as the sender.
    QCOMPARE(panel->sent.first().sender, static_cast<AdminPluginInterface*>(plug));
    // A close is always accepted; the dock only hides.
    QCloseEvent close;
    QCoreApplication::sendEvent(editor, &close);
    QVERIFY(close.isAccepted());
    QCOMPARE(editor->wasChange(), int(QMessageBox::No));
    // Another command's answer is not the editor's.
    QByteArray other = "Get_Something_Else";
    QDataStream in(QByteArray{});
    // False tells the caller that this editor did not take the answer. The server's name matches
    // here, so the command alone decides.
    QVERIFY(!editor->workingAnswer(first, other, in));
}

// As the panel loads it: by the interface its metadata names, then the instance.
void TestAdminVELTUpdater::loadsAsPanelPlugin()
{
    QPluginLoader loader(QStringLiteral(ADMINVELTUPDATER_PLUGIN));
    // The metadata can be read without creating the plug-in, so a wrong interface name shows here
    // and not as a null cast further down.
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("com.dorvex.Kalmo5.AdminPluginInterface/1.0"));
    // instance() loads the library and creates the root object; the cast is null if either that or
    // the interface fails, which is why the loader's own error text is printed. This object is
    // separate from plug and gets no kernel interface, so only its name and menu action are asked
    // for.
    auto* loaded = qobject_cast<AdminPluginInterface*>(loader.instance());
    QVERIFY2(loaded, qPrintable(loader.errorString()));
    QCOMPARE(loaded->NamePlugins(), QStringList{QStringLiteral("VeltUpdater_Server")});
    QCOMPARE(loaded->ListMenuActions()->first()->whatsThis(), QStringLiteral("VeltUpdater_Server"));
}

void TestAdminVELTUpdater::editorLayout()
{
    SetupUFiles* editor = open();
    QStringList top, bottom;
    // Turns a tool bar into a list of short strings in the order of its actions, so one comparison
    // covers presence, order, limits and start values. A line edit of maximum width 170 becomes
    // "edit:170", and a spin box from 0 to 9999 at 60 becomes "spin:0..9999=60".
    const auto describe = [](QToolBar* bar) {
        QStringList items;
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            // Separators are sorted out first: they too have a widget in the bar and would
            // otherwise end up as an action with an empty text. Ordinary actions sit in a tool
            // button, match none of the casts and so reach the last branch.
            if (a->isSeparator())
                items << QStringLiteral("|");
            else if (auto* label = qobject_cast<QLabel*>(w))
                items << QStringLiteral("label:") + label->text();
            else if (qobject_cast<QComboBox*>(w))
                items << QStringLiteral("combo");
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                items << QStringLiteral("edit:%1").arg(edit->maximumWidth());
            else if (auto* spin = qobject_cast<QSpinBox*>(w))
                items << QStringLiteral("spin:%1..%2=%3").arg(spin->minimum()).arg(spin->maximum()).arg(spin->value());
            else
                items << QStringLiteral("action:") + a->text();
        }
        return items;
    };
    // No list has been answered yet, which is why one label is still empty. The archive limit does
    // not wait for an answer and already has its text.
    QCOMPARE(describe(editor->topToolBar()),
             (QStringList{"action:Reload", "action:Add", "action:Del", "|", "combo", "|", "label:", "|",
                          "label:Archives up to 94.4 MB"}));
    QCOMPARE(describe(editor->bottomToolBar()),
             (QStringList{"label:revision", "edit:170", "label:after", "spin:0..9999=60", "label:sec", "|",
                          "action:Start Update", "|", "action:Stop Update", "|"}));
    QComboBox* box = editor->filterBox();
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    // The positions matter as much as the texts: the filter tests choose entries by index, 0 for
    // everything and 4 for names that are not valid.
    QCOMPARE(entries, (QStringList{"All", "x86_64", "i686", "win32", "With error"}));
    QCOMPARE(editor->actionReload()->text(), QStringLiteral("Reload"));
    QCOMPARE(editor->actionAdd()->text(), QStringLiteral("Add"));
    QCOMPARE(editor->actionDel()->text(), QStringLiteral("Del"));
    // The names a driver in the panel finds them by.
    QCOMPARE(panel->MainWindow()->findChild<QDockWidget*>(QStringLiteral("SetupUFiles")), editor);
    QCOMPARE(editor->findChild<QAction*>(QStringLiteral("aAdd")), editor->actionAdd());
    QCOMPARE(editor->findChild<QAction*>(QStringLiteral("aDel")), editor->actionDel());
    QCOMPARE(editor->findChild<QAction*>(QStringLiteral("aReload")), editor->actionReload());
    QCOMPARE(editor->findChild<QAction*>(QStringLiteral("aStartUpdate")), editor->actionStartUpdate());
    QCOMPARE(editor->findChild<QAction*>(QStringLiteral("aStopUpdate")), editor->actionStopUpdate());
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("leRevision")), editor->revisionField());
    QCOMPARE(editor->findChild<QSpinBox*>(QStringLiteral("sbDelay")), editor->delayField());
    QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("cbBox")), editor->filterBox());
    QCOMPARE(editor->findChild<QTableView*>(QStringLiteral("tvCommon")), editor->view());
    QCOMPARE(plug->ListMenuActions()->first()->objectName(), QStringLiteral("aSetupUFiles"));
    // The columns carry no captions on screen, so the tests for sizes and dates address them by
    // number.
    QVERIFY(editor->view()->horizontalHeader()->isHidden());
    QVERIFY(editor->view()->alternatingRowColors());
    QVERIFY(editor->topToolBar()->styleSheet().contains(QStringLiteral("stop:0 rgba(61, 61, 61, 255)")));
    // Reload empties the list at once and asks again.
    answerList(fourNames, QStringLiteral("574"));
    QCOMPARE(editor->model()->rowCount(), 4);
    editor->actionReload()->trigger();
    QCOMPARE(editor->model()->rowCount(), 0);
    // One request came from opening the editor, the other from the reload.
    QCOMPARE(panel->sentOf(listCommand).size(), 2);
}

void TestAdminVELTUpdater::listOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("rows");     // name|r,g,b|ball
    QTest::addColumn<QString>("versionLabel");

    // Colours of the processors: x86_64 light cyan, i686 light magenta, win32 light yellow, any
    // other name red. Green ball: the name's revision is the server's.
    QTest::newRow("four names: x86_64, i686, win32, then the rest") << fourNames << QStringLiteral("574")
        << QStringList{"velt-574-x86_64.tbz2|192,255,255|green", "velt-574-i686.tbz2|255,192,255|green",
                       "velt-573-win32.zip|255,255,192|red", "notes.txt|255,0,0|red"}
        << QStringLiteral(" Server version: 574");
    // The prefix comparison is exact: a capital WIN32 is no valid name, so it goes last, in red,
    // without the green ball although its revision is the server's.
    QTest::newRow("capital WIN32 is not valid")
        << QStringList{"velt-574-WIN32.zip", "velt-574-win32.zip", "velt-574-i686.tbz2"} << QStringLiteral("574")
        << QStringList{"velt-574-i686.tbz2|255,192,255|green", "velt-574-win32.zip|255,255,192|green",
                       "velt-574-WIN32.zip|255,0,0|red"}
        << QStringLiteral(" Server version: 574");
    // Within a group the answer's order holds; a name with the pattern but not valid (wrong
    // extension, first field) waits for the last pass.
    QTest::newRow("groups keep the answer's order")
        << QStringList{"velt-2-i686.zip", "velt-1-x86_64.rar", "velt-1-i686.tbz2", "tool-1-x86_64.tbz2",
                       "velt-3-x86_64.zip"}
        << QStringLiteral("1")
        << QStringList{"velt-3-x86_64.zip|192,255,255|red", "velt-2-i686.zip|255,192,255|red",
                       "velt-1-i686.tbz2|255,192,255|green", "velt-1-x86_64.rar|255,0,0|red",
                       "tool-1-x86_64.tbz2|255,0,0|red"}
        << QStringLiteral(" Server version: 1");
    // The pattern ignores case: a revision holding "X86_64" puts an i686 archive into the first group.
    QTest::newRow("pattern ignores case")
        << QStringList{"velt-1-i686.tbz2", "velt-X86_64-i686.tbz2"} << QStringLiteral("2")
        << QStringList{"velt-X86_64-i686.tbz2|255,192,255|red", "velt-1-i686.tbz2|255,192,255|red"}
        << QStringLiteral(" Server version: 2");
    // A null version, ffffffff on the wire, reads as no version at all: the label ends after its
    // colon and space, and the list stays without rows.
    QTest::newRow("empty list") << QStringList{} << QString() << QStringList{} << QStringLiteral(" Server version: ");
}

void TestAdminVELTUpdater::listOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QString, version);
    QFETCH(QStringList, rows);
    QFETCH(QString, versionLabel);
    SetupUFiles* editor = open();
    answerList(names, version);
    QCOMPARE(editor->serverVersionLabel()->text(), versionLabel);
    const QImage green(QStringLiteral(":/new/prefix1/resources/greenball.png"));
    const QImage red(QStringLiteral(":/new/prefix1/resources/redball.png"));
    // An image that cannot be loaded from the resources is null and has size 0 x 0, so this also
    // proves that both pictures are built in.
    QCOMPARE(green.size(), QSize(32, 32));
    QCOMPARE(red.size(), QSize(32, 32));
    // The ball by its centre's colour.
    const auto ballOf = [](const QIcon& icon) {
        // Compares the two channels by a factor of two rather than with a fixed colour, so shading
        // in the picture does not matter: green 180 against red 40 counts as green since 180 > 80,
        // while 120 against 100 gives "?".
        const QColor c = icon.pixmap(32, 32).toImage().pixelColor(16, 16);
        return c.green() > 2 * c.red() ? QStringLiteral("green") : c.red() > 2 * c.green() ? QStringLiteral("red") : QStringLiteral("?");
    };
    // The classifier is tried on the two known pictures first. If it got these wrong, its verdicts
    // on the rows below would mean nothing.
    QCOMPARE(ballOf(QIcon(QPixmap::fromImage(green))), QStringLiteral("green"));
    QCOMPARE(ballOf(QIcon(QPixmap::fromImage(red))), QStringLiteral("red"));
    QStringList shown;
    for (int row = 0; row < editor->model()->rowCount(); ++row) {
        QStandardItem* item = editor->model()->item(row);
        const QColor c = item->background().color();
        // A background that was never set has no brush pattern, yet its colour can still be read,
        // as black. Style and alpha are checked so that the colour compared below is one that is
        // really painted.
        QCOMPARE(item->background().style(), Qt::SolidPattern);
        QCOMPARE(c.alpha(), 255);
        const QString ball = ballOf(item->icon());
        // One string per row joins name, colour and ball, for instance "notes.txt|255,0,0|red", so
        // a single comparison covers the order together with the look.
        shown << QStringLiteral("%1|%2,%3,%4|%5").arg(item->text()).arg(c.red()).arg(c.green()).arg(c.blue()).arg(ball);
    }
    QCOMPARE(shown, rows);
}

// The rows break off at different places: between two names, right after the count, before the
// count and inside the version. What was read completely up to there stays, and the rest counts as
// not sent.
void TestAdminVELTUpdater::malformedList_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("versionLabel");
    const QByteArray i686 = v11String(QStringLiteral("velt-1-i686.tbz2"));
    QTest::newRow("count 3, two names: the two") << be32(3) + i686 + v11String(QStringLiteral("notes.txt"))
                                                  << QStringList{"velt-1-i686.tbz2", "notes.txt"}
                                                  << QStringLiteral(" Server version: ");
    // 2,147,483,647 names are announced and not one byte of them follows, so the end of the data
    // has to stop the reading, not the count.
    QTest::newRow("count 0x7fffffff, nothing after") << be32(0x7FFFFFFF) << QStringList{}
                                                     << QStringLiteral(" Server version: ");
    QTest::newRow("empty answer") << QByteArray() << QStringList{} << QStringLiteral(" Server version: ");
    // The version claims 10 bytes and holds 2.
    QTest::newRow("version cut short") << be32(1) + i686 + be32(10) + QByteArray("\0a", 2)
                                       << QStringList{"velt-1-i686.tbz2"} << QStringLiteral(" Server version: ");
}

void TestAdminVELTUpdater::malformedList()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, rows);
    QFETCH(QString, versionLabel);
    SetupUFiles* editor = open();
    // Has to be set up before the delivery that causes the warning. Qt Test also fails the test if
    // the message never comes, so this demands the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("list answer of VeltUpdater_Server1 cut short")));
    // Delivery still succeeds: a broken answer is taken by the editor and shown as far as it goes,
    // not turned away.
    QVERIFY(panel->deliver(server, listCommand, answer));
    QCOMPARE(rowsShown(editor), rows);
    QCOMPARE(editor->serverVersionLabel()->text(), versionLabel);
}

void TestAdminVELTUpdater::sizesAndDates_data()
{
    QTest::addColumn<QByteArray>("details"); // what the store sends after the revision
    QTest::addColumn<QStringList>("rows");   // name|size|date
    QTest::addColumn<bool>("cutShort");
    const QDateTime dec1(QDate(2026, 12, 1), QTime(10, 20), Qt::UTC);
    // Chosen to cross midnight: 23:05 UTC on 30 November is 02:05 on 1 December at UTC+3, so a
    // date taken before the conversion to local time would show the wrong day.
    const QDateTime nov30(QDate(2026, 11, 30), QTime(23, 5), Qt::UTC);
    // 5,242,880 bytes are 5 x 1,048,576; 1,572,864 are 1.5 of them; 2,000 bytes are 1.95 KB;
    // the times are UTC, shown at UTC+3.
    QTest::newRow("sizes and dates")
        << detailsAnswer({{"velt-574-i686.tbz2", 1572864, nov30}, {"velt-574-x86_64.tbz2", 5242880, dec1},
                      {"notes.txt", 100, dec1}, {"velt-573-win32.zip", 2000, nov30}},
                     4)
        << QStringList{"velt-574-x86_64.tbz2|5.0 MB|2026-12-01 13:20", "velt-574-i686.tbz2|1.5 MB|2026-12-01 02:05",
                       "velt-573-win32.zip|2.0 KB|2026-12-01 02:05", "notes.txt|100 B|2026-12-01 13:20"}
        << false;
    // A store that sends only the names and the revision.
    QTest::newRow("older store: none") << QByteArray()
                                       << QStringList{"velt-574-x86_64.tbz2||", "velt-574-i686.tbz2||",
                                                      "velt-573-win32.zip||", "notes.txt||"}
                                       << false;
    // Four entries are announced; one is complete, then two zero bytes stand where the next name's
    // four-byte length should be. Reading stops after 1. The complete entry has size 0 and shows
    // "0 B", while an archive without details shows a blank cell.
    QTest::newRow("cut short: those read")
        << detailsAnswer({{"notes.txt", 0, dec1}}, 4).append("\0\0", 2)
        << QStringList{"velt-574-x86_64.tbz2||", "velt-574-i686.tbz2||", "velt-573-win32.zip||",
                       "notes.txt|0 B|2026-12-01 13:20"}
        << true;
}

// The details are matched to the rows by name: in the first data row they arrive with i686 before
// x86_64, while the list shows x86_64 first.
void TestAdminVELTUpdater::sizesAndDates()
{
    QFETCH(QByteArray, details);
    QFETCH(QStringList, rows);
    QFETCH(bool, cutShort);
    // Moscow time, UTC+3 all year; figures in English whatever the system's language.
    const QLocale locale;
    // Formatting follows the default locale: the expected "5.0 MB" would read "5,0" under a
    // Russian one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The result is null when the variable is not set. Further down that decides between removing
    // TZ again and putting its old value back.
    const QByteArray zone = qgetenv("TZ");
    // In this notation the sign is reversed: MSK-3 lies three hours east of UTC, so 10:20 UTC
    // becomes 13:20.
    qputenv("TZ", "MSK-3");
    // Makes the C library read TZ again; otherwise a zone it has already read could stay in force.
    tzset();
    SetupUFiles* editor = open();
    // Expected only for the row that is cut short. In the other rows no warning is announced,
    // since an expected message that does not arrive fails the test.
    if (cutShort)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sizes and dates of the list cut short after 1")));
    QVERIFY(panel->deliver(server, listCommand, listAnswer(fourNames, QStringLiteral("574")) + details));
    // Collected here and compared only at the end: a failing QCOMPARE leaves the function at once
    // and would skip putting the zone and the locale back.
    QStringList shown;
    for (int row = 0; row < editor->model()->rowCount(); ++row) {
        const QAbstractItemModel* m = editor->model();
        // Goes through the model's index and not through item(): a cell that was never filled then
        // reads as an empty string, where item() would give a null pointer.
        shown << QStringLiteral("%1|%2|%3").arg(m->index(row, 0).data().toString(), m->index(row, 1).data().toString(),
                                                m->index(row, 2).data().toString());
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    QLocale::setDefault(locale);
    QCOMPARE(shown, rows);
    QCOMPARE(editor->serverVersionLabel()->text(), QStringLiteral(" Server version: 574"));
}

// In these rows the line is red unless the revision was installed and the server runs, or no run
// was noted. An empty "running" means that the run did not start the server, and the line then
// says nothing about the server.
void TestAdminVELTUpdater::lastRunLine_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("alarm"); // shown in red
    // 2026-12-28 01:02 UTC is 04:02 at UTC+3.
    QTest::newRow("switched back, running")
        << "switched back" << "yes" << false
        << "Last update (2026-12-28 04:02): revision 101 did not start; the previous revision was put back. The server is running."
        << true;
    QTest::newRow("installed, running") << "installed" << "yes" << false
                                        << "Last update (2026-12-28 04:02): revision 101 is installed. The server is running." << false;
    // Differs from the row above in "running" alone: an installation that succeeded still raises
    // the alarm when the server is down afterwards.
    QTest::newRow("installed, down") << "installed" << "no" << false
                                     << "Last update (2026-12-28 04:02): revision 101 is installed. The server is NOT running!" << true;
    QTest::newRow("truncated archive")
        << "unreadable" << "" << false
        << "Last update (2026-12-28 04:02): the archive of revision 101 could not be read (damaged or incomplete); nothing was changed."
        << true;
    QTest::newRow("refused archive")
        << "refused" << "" << false
        << "Last update (2026-12-28 04:02): the archive of revision 101 was refused as unsafe; nothing was changed." << true;
    // The test turns an empty outcome into a null revision and a null time as well. The expected
    // line is empty, and the label is then hidden.
    QTest::newRow("no run noted") << "" << "" << false << "" << false;
    QTest::newRow("switched back, in Russian")
        << "switched back" << "yes" << true
        << QString::fromUtf8("Последнее обновление (2026-12-28 04:02): ревизия 101 не запустилась; возвращена прежняя ревизия. "
                             "Сервер работает.")
        << true;
    QTest::newRow("down, in Russian") << "failed" << "no" << true
                                      << QString::fromUtf8("Последнее обновление (2026-12-28 04:02): ревизия 101 не установлена. "
                                                           "Сервер НЕ работает!")
                                      << true;
}

void TestAdminVELTUpdater::lastRunLine()
{
    // After a switch-back the list shows the old version as before: the line says what happened.
    QFETCH(QString, outcome);
    QFETCH(QString, running);
    QFETCH(bool, russian);
    QFETCH(QString, line);
    QFETCH(bool, alarm);
    QTranslator ru;
    if (russian) {
        // The translation is loaded and installed before open(), because the editor takes its
        // texts while it is being built.
        QVERIFY(ru.load(QStringLiteral(ADMINVELTUPDATER_QM)));
        QCoreApplication::installTranslator(&ru);
    }
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "MSK-3");
    tzset();
    SetupUFiles* editor = open();
    const QDateTime when(QDate(2026, 12, 28), QTime(1, 2, 3), Qt::UTC);
    // The version stays 100 although archive 101 is in the list, which is the picture after a
    // switch back. The detail text travels along too, and none of the expected lines contains it.
    QVERIFY(panel->deliver(server, listCommand,
                           listAnswer({QStringLiteral("velt-101-i686.tbz2")}, QStringLiteral("100"))
                               + detailsAnswer({{"velt-101-i686.tbz2", 1000, when}}, 1)
                               + lastRunAnswer(outcome.isEmpty() ? QString() : QStringLiteral("101"), outcome, running,
                                               outcome.isEmpty() ? QDateTime() : when, QStringLiteral("ERORR! The server is not started!"))));
    // Text and style are copied while the zone and the translator are still in force, and compared
    // only after both have been put back, so a failure does not leave them behind for the next
    // row.
    const QString shown = editor->lastRunLabel()->text();
    const bool red = editor->lastRunLabel()->styleSheet().contains(QStringLiteral("color"));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    if (russian)
        QCoreApplication::removeTranslator(&ru);
    QCOMPARE(shown, line);
    QCOMPARE(red, alarm);
    // isHidden() tells whether the label itself was hidden. isVisible() would also depend on the
    // windows around it being shown.
    QCOMPARE(editor->lastRunLabel()->isHidden(), line.isEmpty());
    QCOMPARE(editor->serverVersionLabel()->text(), russian ? QString::fromUtf8(" Версия сервера: 100") : QStringLiteral(" Server version: 100"));
}

// A store that is not running keeps the list as last read: a line above it says so until the
// store answers again.
void TestAdminVELTUpdater::stoppedStoreIsSaidSo()
{
    SetupUFiles* editor = open();
    QLabel* line = editor->serverDownLine();
    QVERIFY(line && line->isHidden());
    answerList(fourNames, QStringLiteral("574"));
    editor->actionReload()->trigger();
    // Plays the panel's report that the list request found no running store. This is not an
    // answer, so the editor has no new list and can only mark what it shows as possibly old.
    QVERIFY(panel->notDelivered(server, listCommand));
    QVERIFY(!line->isHidden());
    QCOMPARE(line->text(), QStringLiteral("The server VeltUpdater_Server1 is not running: what is shown may be out of date."));
    editor->actionReload()->trigger();
    answerList(fourNames, QStringLiteral("574"));
    QVERIFY(line->isHidden());
}

void TestAdminVELTUpdater::filter_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"velt-574-x86_64.tbz2", "velt-574-i686.tbz2", "velt-573-win32.zip", "notes.txt",
                          "velt-574-WIN32.zip"};
    QTest::newRow("All") << 0 << all;
    QTest::newRow("x86_64") << 1 << QStringList{"velt-574-x86_64.tbz2"};
    QTest::newRow("i686") << 2 << QStringList{"velt-574-i686.tbz2"};
    QTest::newRow("win32, not WIN32") << 3 << QStringList{"velt-573-win32.zip"};
    // Entries 1 to 4 share out the five names without overlap, 1 + 1 + 1 + 2. A name that the
    // strict check turns down, such as the one with a capital WIN32, turns up here and under
    // "All", not under its processor.
    QTest::newRow("With error") << 4 << QStringList{"notes.txt", "velt-574-WIN32.zip"};
}

void TestAdminVELTUpdater::filter()
{
    QFETCH(int, entry);
    QFETCH(QStringList, shown);
    SetupUFiles* editor = open();
    answerList(fourNames + QStringList{"velt-574-WIN32.zip"}, QStringLiteral("574"));
    editor->filterBox()->setCurrentIndex(entry);
    QCOMPARE(rowsShown(editor), shown);
    // A new list keeps the filter.
    editor->actionReload()->trigger();
    answerList(fourNames + QStringList{"velt-574-WIN32.zip"}, QStringLiteral("574"));
    QCOMPARE(rowsShown(editor), shown);
}

void TestAdminVELTUpdater::rowClick_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::newRow("i686 archive") << QStringLiteral("velt-574-i686.tbz2") << QStringLiteral("574");
    QTest::newRow("win32 archive of another revision") << QStringLiteral("velt-573-win32.zip") << QStringLiteral("573");
    // The field is emptied, not left as it was; otherwise the revision of an earlier click could
    // go out with the next update.
    QTest::newRow("no revision field") << QStringLiteral("notes.txt") << QString();
}

void TestAdminVELTUpdater::rowClick()
{
    QFETCH(QString, name);
    QFETCH(QString, revision);
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    // Typed text stands in the field before the click, so an empty field afterwards proves that
    // the click cleared it.
    editor->revisionField()->setText(QStringLiteral("typed"));
    const QList<QStandardItem*> found = editor->model()->findItems(name);
    QCOMPARE(found.size(), 1);
    QTableView* view = editor->view();
    // visualRect() gives coordinates of the viewport, and the click goes to the viewport too. This
    // way the connection from the view to the editor is tested along with the slot.
    const QRect cell = view->visualRect(found.first()->index());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(editor->revisionField()->text(), revision);
}

void TestAdminVELTUpdater::readOnly()
{
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    QTableView* view = editor->view();
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QModelIndex first = editor->model()->index(0, 0);
    QVERIFY(!(editor->model()->flags(first) & Qt::ItemIsEditable));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    view->edit(first);
    // A cell being edited would hold a QLineEdit inside the viewport. None there means that
    // neither the double click nor the direct edit() call opened one.
    QVERIFY(view->viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(first.data().toString(), QStringLiteral("velt-574-x86_64.tbz2"));
}

void TestAdminVELTUpdater::del_data()
{
    QTest::addColumn<QString>("select");   // empty: no selection
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QByteArray>("sent");  // empty: nothing sent
    // Row 2 of the ordered list (x86_64, i686, win32, notes.txt); "velt-573-win32.zip" is 18
    // characters: 36 (0x24) bytes of UTF-16 after its length.
    QTest::newRow("selected, Yes") << QStringLiteral("velt-573-win32.zip") << int(QMessageBox::Yes)
        << QStringList{"You are really wand delete the \"velt-573-win32.zip\"? "}
        << be32(2) + v11String(QStringLiteral("velt-573-win32.zip"));
    QTest::newRow("selected, No") << QStringLiteral("notes.txt") << int(QMessageBox::No)
        << QStringList{"You are really wand delete the \"notes.txt\"? "} << QByteArray();
    // Yes is scripted all the same, so if a question did come up, the deletion would go out and
    // the test would notice it.
    QTest::newRow("no selection: nothing") << QString() << int(QMessageBox::Yes) << QStringList{} << QByteArray();
}

void TestAdminVELTUpdater::del()
{
    QFETCH(QString, select);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(QByteArray, sent);
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    // The row is looked up by name in the ordered list. The row number that is sent refers to the
    // order on screen, not to the order of the store's answer: the win32 archive is the last of
    // four in the answer and row 2 on screen.
    if (!select.isEmpty())
        editor->view()->selectRow(editor->model()->findItems(select).first()->row());
    prompter->boxAnswers = {answer};
    // Drops the list request from opening, so that what is in the panel afterwards comes from the
    // deletion alone.
    panel->clear();
    editor->actionDel()->trigger();
    QCOMPARE(prompter->boxTexts, asked);
    if (sent.isEmpty()) {
        QVERIFY(panel->sent.isEmpty());
        return;
    }
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + deleteCommand)});
    // Compared as hex text, so that a failure prints bytes that can be read.
    QCOMPARE(panel->sent.first().data.toHex(), sent.toHex());
}

void TestAdminVELTUpdater::deleteAnswerReloads()
{
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    editor->view()->selectRow(0);
    prompter->boxAnswers = {int(QMessageBox::Yes)};
    editor->actionDel()->trigger();
    panel->clear();
    // The answer names row 0; whatever it names, the list is asked for again, never cut by index.
    QVERIFY(panel->deliver(server, deleteCommand, be32(0)));
    // The rows are gone before the new list arrives, so no row of the old one can be selected in
    // between.
    QCOMPARE(editor->model()->rowCount(), 0);
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + listCommand)});
    // Delivered in an order other than the one on screen, to show that the new list is sorted
    // again.
    answerList(QStringList{"velt-574-i686.tbz2", "notes.txt", "velt-573-win32.zip"}, QStringLiteral("574"));
    QCOMPARE(rowsShown(editor), (QStringList{"velt-574-i686.tbz2", "velt-573-win32.zip", "notes.txt"}));
    // The addition answer does the same.
    panel->clear();
    QByteArray first = server, command = additionCommand, data;
    QDataStream in(data);
    // The data is empty: an addition answer without a reason in it means that the archive was
    // stored.
    QVERIFY(editor->workingAnswer(first, command, in));
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + listCommand)});
}

// Another administrator added or deleted an archive: every open list of that store reads it
// again, a list of another store does not.
void TestAdminVELTUpdater::savedElsewhereReloads()
{
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    // The foreign store comes first and must cause no request; the editor's own store then causes
    // exactly one.
    for (const QByteArray& from : {QByteArray("VeltUpdater9"), server}) {
        panel->clear();
        QByteArray sender = from, command = SavedNotices::kUpdates, data = v11String(QStringLiteral("velt-575-i686.tbz2"));
        QDataStream in(data);
        // False in both rounds, even in the one where the editor reloads. The notice is meant for
        // every open list, so no editor takes it for itself.
        QVERIFY(!editor->workingAnswer(sender, command, in));
        QCOMPARE(panel->sentNames(), from == server ? QStringList{QString::fromUtf8(server + '/' + listCommand)} : QStringList());
    }
    answerList(QStringList{"velt-575-i686.tbz2"}, QStringLiteral("575"));
    QCOMPARE(rowsShown(editor), QStringList{"velt-575-i686.tbz2"});
}

void TestAdminVELTUpdater::add_data()
{
    QTest::addColumn<QStringList>("chosen");  // file names in the temporary folder
    QTest::addColumn<qint64>("firstSize");    // -1: a small text file, -2: not created, -3: grows when asked
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("boxes");   // texts shown (questions and messages)
    QTest::addColumn<bool>("sends");

    const QString askNew = QStringLiteral("You are really addition \"%1\" to updates files on server? ");
    QTest::newRow("three chosen: only the first is sent")
        << QStringList{"velt-575-i686.tbz2", "velt-575-x86_64.tbz2", "velt-575-win32.zip"} << qint64(-1)
        << int(QMessageBox::Yes) << QStringList{askNew.arg("velt-575-i686.tbz2")} << true;
    // An archive of that name is in the list, so one question takes the place of the other: the
    // user is asked about replacing, not twice.
    QTest::newRow("already listed: replace question, Yes sends")
        << QStringList{"velt-574-i686.tbz2"} << qint64(-1) << int(QMessageBox::Yes)
        << QStringList{"The file \"velt-574-i686.tbz2\" is already exist!\nReplace it?"} << true;
    QTest::newRow("No sends nothing") << QStringList{"velt-575-i686.tbz2"} << qint64(-1) << int(QMessageBox::No)
                                      << QStringList{askNew.arg("velt-575-i686.tbz2")} << false;
    QTest::newRow("dialog cancelled") << QStringList{} << qint64(-1) << int(QMessageBox::Yes) << QStringList{}
                                      << false;
    // The path is chosen but no file stands behind it. This is found out before the question, so
    // no box appears at all and the scripted Yes stays unused.
    QTest::newRow("unreadable file: silent") << QStringList{"velt-575-i686.tbz2"} << qint64(-2)
                                             << int(QMessageBox::Yes) << QStringList{} << false;
    // 99,000,001 bytes: one above the limit, refused before any read, nothing asked or sent.
    QTest::newRow("99,000,001 bytes refused")
        << QStringList{"velt-576-i686.tbz2"} << qint64(99000001) << int(QMessageBox::Yes)
        << QStringList{"The archive \"velt-576-i686.tbz2\" has 99000001 bytes: archives above 99000000 bytes "
                       "cannot be sent to the server."}
        << false;
    // The file grows while the question is open: nothing cut or mixed is sent, and that is said.
    QTest::newRow("changed while asked: said, not sent")
        << QStringList{"velt-575-i686.tbz2"} << qint64(-3) << int(QMessageBox::Yes)
        << QStringList{askNew.arg("velt-575-i686.tbz2"),
                       "The archive \"velt-575-i686.tbz2\" changed while it was being read: nothing was sent. "
                       "Add it again once it is complete."}
        << false;
    // A release (70 MB) fits.
    QTest::newRow("99,000,000 bytes sent") << QStringList{"velt-576-i686.tbz2"} << qint64(99000000)
                                           << int(QMessageBox::Yes) << QStringList{askNew.arg("velt-576-i686.tbz2")}
                                           << true;
}

void TestAdminVELTUpdater::add()
{
    QFETCH(QStringList, chosen);
    QFETCH(qint64, firstSize);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(bool, sends);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    QByteArray firstContent;
    for (int i = 0; i < chosen.size(); ++i) {
        const QString file = dir.filePath(chosen.at(i));
        paths << file;
        // The path stays in the choice while the file is never created, which makes it the
        // unreadable one.
        if (i == 0 && firstSize == -2)
            continue;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (i == 0 && firstSize >= 0) {
            QVERIFY(f.resize(firstSize)); // sparse: no disk blocks for the zeros
            firstContent = QByteArray(int(firstSize), '\0');
        } else {
            // The content includes the file's own name, so sending the second or third chosen file
            // in place of the first would show in the bytes.
            const QByteArray content = "archive " + chosen.at(i).toUtf8();
            f.write(content);
            if (i == 0)
                firstContent = content;
        }
    }
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    // Rows hidden by the filter count for the replace question.
    editor->filterBox()->setCurrentIndex(3);
    panel->clear();
    // With nothing chosen the list stays empty, and the prompter then answers as a cancelled
    // dialog.
    if (!chosen.isEmpty())
        prompter->choices = {paths};
    prompter->boxAnswers = {answer};
    if (firstSize == -3) {
        // Runs while the question is open, when the editor has already accepted the file. The
        // QFile closes at the end of the block, so the added bytes are on disk before the scripted
        // Yes arrives.
        prompter->onBox = [&] {
            QFile f(paths.first());
            if (f.open(QIODevice::Append))
                f.write(" and more");
        };
    }
    editor->actionAdd()->trigger();
    // One entry means that the file dialog opened once, and that holds for the rows that send
    // nothing as well.
    QCOMPARE(prompter->fileTitles, QStringList{"QFileDialog::getOpenFileNames()"});
    QCOMPARE(prompter->fileFilters, QStringList{"zip(*.zip);;tbz2(*.tbz2);;"});
    QCOMPARE(prompter->boxTexts, boxes);
    if (!sends) {
        QVERIFY(panel->sent.isEmpty());
        return;
    }
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + additionCommand)});
    // The bare file name travels, not the path on this machine. Nothing follows the content,
    // because this list came without archive versions.
    const QByteArray expected = v11String(chosen.first()) + v11Bytes(firstContent);
    QVERIFY2(panel->sent.first().data == expected, "addition data differs");
}

void TestAdminVELTUpdater::limitSaidBeforeSending()
{
    // What the link takes is on show before any archive is chosen: 99,000,000 bytes are
    // 94.41 MB of 1,048,576 bytes.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Puts the locale back on each way out, including the return of a failed check in the middle.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(locale); });
    SetupUFiles* editor = open();
    QLabel* limit = editor->findChild<QLabel*>(QStringLiteral("lbArchiveLimit"));
    QVERIFY(limit);
    QCOMPARE(limit->text(), QStringLiteral("Archives up to 94.4 MB"));
    const QString tip = QStringLiteral("An archive of up to 99,000,000 bytes (94.4 MB) can be added: a larger one cannot be "
                                       "sent to the server.");
    QCOMPARE(limit->toolTip(), tip);
    QCOMPARE(editor->actionAdd()->toolTip(), tip);
    // Showing the limit costs no extra request: the list request from opening is all that was
    // sent.
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + listCommand)});
}

void TestAdminVELTUpdater::additionNamesWhatTheListShowed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("madeOn"); // what follows the archive's bytes
    // The two rows differ in the last field alone: 00000005 and "v-574" for a listed archive,
    // 00000000 for one the list did not show. The field is there in both, unlike with a store that
    // lists no versions, where the frame ends after the content.
    QTest::newRow("listed: its version") << QStringLiteral("velt-574-i686.tbz2") << v11Bytes("v-574");
    QTest::newRow("not listed: none seen") << QStringLiteral("velt-575-i686.tbz2") << v11Bytes("");
}

// With a store that lists versions, an addition names the version of the archive of its name the
// list showed (none: empty); the store's refusal is said with its reason and the list read again.
void TestAdminVELTUpdater::additionNamesWhatTheListShowed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, madeOn);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(name);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("archive");
    // Closed before the editor reads it, so that the seven bytes are on disk and not still in the
    // buffer.
    f.close();
    SetupUFiles* editor = open();
    QByteArray versions;
    {
        QDataStream out(&versions, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        // The section is a count followed by name and version for each archive. The other names
        // get "v-other", so a version looked up under the wrong name would show in the frame.
        out << qint32(fourNames.size());
        for (const QString& n : fourNames)
            out << n << (n == QLatin1String("velt-574-i686.tbz2") ? QByteArray("v-574") : QByteArray("v-other"));
    }
    // The versions are the last section, and sections are found by position. Sizes and last run
    // therefore go out too, with no entries and with null fields; leaving them out would make the
    // versions be read as sizes.
    QVERIFY(panel->deliver(server, listCommand,
                           listAnswer(fourNames, QStringLiteral("574")) + detailsAnswer({}, 0)
                               + lastRunAnswer(QString(), QString(), QString(), QDateTime(), QString()) + versions));
    panel->clear();
    prompter->choices = {{file}};
    prompter->boxAnswers = {int(QMessageBox::Yes)};
    editor->actionAdd()->trigger();
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + additionCommand)});
    QVERIFY2(panel->sent.first().data == v11String(name) + v11Bytes("archive") + madeOn, "addition data differs");
    panel->clear();
    const QString why = QStringLiteral("an archive of that name was added by someone else since the list was loaded");
    // A refusal is the archive's name followed by the reason as a second string. It is that second
    // string which separates this answer from one that reports success.
    QVERIFY(panel->deliver(server, additionCommand, v11String(name) + v11String(why)));
    // Waits with the event loop running, since the notice need not have come up by the time
    // deliver() returns. Box one was the question; box two has no scripted answer and gets Ok.
    QTRY_COMPARE(prompter->boxTexts.size(), 2);
    QCOMPARE(prompter->boxTexts.last(),
             QStringLiteral("The server did not add the archive \"%1\": %2. Reload the list to see what is stored.").arg(name, why));
    // The refused archive is not sent again. The list is asked for, so that the next attempt names
    // the version that is stored by then.
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + '/' + listCommand)});
}

void TestAdminVELTUpdater::additionWithoutAnswer_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("no answer: said so") << false;
    QTest::newRow("answered: nothing said") << true;
}

void TestAdminVELTUpdater::additionWithoutAnswer()
{
    QFETCH(bool, answered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("velt-575-i686.tbz2"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("archive");
    f.close();
    SetupUFiles* editor = open();
    // Only the waiting time is shortened, and it has to be set before the addition starts it. The
    // text still says 30 s, because it names the constant and not this value.
    editor->setAdditionWaitMs(kAdditionWaitMs);
    answerList(fourNames, QStringLiteral("574"));
    prompter->choices = {{file}};
    prompter->boxAnswers = {int(QMessageBox::Yes)};
    editor->actionAdd()->trigger();
    QCOMPARE(prompter->boxTexts.size(), 1); // the question
    if (answered) {
        // Handed straight to the editor, with empty data for an addition that was stored. This
        // ends the wait, so its time must pass without a box.
        QByteArray first = server, command = additionCommand, data;
        QDataStream in(data);
        QVERIFY(editor->workingAnswer(first, command, in));
    }
    const QString said = QStringLiteral("The server has not answered the addition of \"velt-575-i686.tbz2\" for 30 s: "
                                        "the archive may not be stored. Reload the list to see.");
    if (!answered) {
        // The limit of 90,000 ms is an upper bound for a loaded machine; the check ends as soon as
        // the second box is there, normally after about one second.
        QTRY_COMPARE_WITH_TIMEOUT(prompter->boxTexts.size(), 2, SetupUFiles::additionAnswerMs + 60000);
        QCOMPARE(prompter->boxTexts.last(), said);
    } else {
        // Past the wait's end, with a loaded machine's room for its timer.
        QTest::qWait(kAdditionWaitMs + TestTime::deadline(2000));
        QCOMPARE(prompter->boxTexts.size(), 1);
    }
}

// A change that never left (no link) or never reached its store (not running) is said so with
// the texts of the other admin editors, never taken as sent; a reload without a link keeps the list.
void TestAdminVELTUpdater::changeNotSent_data()
{
    // The two failures come at different moments. Without a link the command never leaves, and the
    // editor knows at once; with a store that is not running it leaves and is reported back
    // afterwards. The texts differ accordingly, "Not sent" and "Not saved".
    QTest::addColumn<QString>("action"); // add, del, start, stop or reload
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<QString>("said");   // the last box, empty for none
    const QString noLink = QStringLiteral("Not sent: there is no link to the server. The changes are kept.");
    const QString notRunning = QStringLiteral("Not saved: the server VeltUpdater_Server1 is not running. The changes are kept.");
    QTest::newRow("add, no link") << "add" << false << noLink;
    QTest::newRow("del, no link") << "del" << false << noLink;
    QTest::newRow("start update, no link") << "start" << false << noLink;
    QTest::newRow("stop update, no link") << "stop" << false << noLink;
    QTest::newRow("add, store not running") << "add" << true << notRunning;
    QTest::newRow("del, store not running") << "del" << true << notRunning;
    QTest::newRow("start update, store not running") << "start" << true << notRunning;
    // Here no box is expected, and the four rows must still be there: a request that cannot leave
    // must not empty the list, as nothing would come to fill it again.
    QTest::newRow("reload, no link: the list stays") << "reload" << false << QString();
}

void TestAdminVELTUpdater::changeNotSent()
{
    QFETCH(QString, action);
    QFETCH(bool, linkUp);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velt-575-i686.tbz2"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("archive");
    f.close();
    SetupUFiles* editor = open();
    answerList(fourNames, QStringLiteral("574"));
    panel->clear();
    // Set after the list has arrived, so each row begins with a filled editor and loses the link
    // only for the action itself.
    panel->linkUp = linkUp;
    prompter->boxAnswers = {int(QMessageBox::Yes)};
    QByteArray command;
    if (action == "add") {
        prompter->choices = {{file}};
        editor->actionAdd()->trigger();
        command = additionCommand;
    } else if (action == "del") {
        editor->view()->selectRow(0);
        editor->actionDel()->trigger();
        command = deleteCommand;
    } else if (action == "start") {
        // Accepts without running the dialog, so its prepared message goes out as it stands.
        prompter->onDialog = [](QDialog*) { return int(QDialog::Accepted); };
        editor->actionStartUpdate()->trigger();
        command = "CloseServerCommand_StartTimer";
    } else if (action == "stop") {
        editor->actionStopUpdate()->trigger();
        command = "CloseServerCommand_StopTimer";
    } else {
        editor->actionReload()->trigger();
    }
    // Without a link nothing may be recorded as sent, so a failed change is not waiting somewhere
    // to leave later.
    QCOMPARE(panel->sent.size(), linkUp ? 1 : 0);
    if (linkUp)
        QVERIFY(panel->notDelivered(server, command));
    if (said.isEmpty())
        QCOMPARE(prompter->boxTexts, QStringList());
    else
        QCOMPARE(prompter->boxTexts.isEmpty() ? QString() : prompter->boxTexts.last(), said);
    // Holds for the deletion too: its row goes only when the store has answered, so a deletion
    // that failed leaves the list whole.
    QCOMPARE(editor->model()->rowCount(), fourNames.size());
}

// Two additions out: the first's answer leaves the second awaited, and its silence is said.
void TestAdminVELTUpdater::secondAdditionAwaited()
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"velt-575-i686.tbz2", "velt-575-x86_64.tbz2"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("archive");
        files << f.fileName();
    }
    SetupUFiles* editor = open();
    editor->setAdditionWaitMs(kAdditionWaitMs);
    answerList(fourNames, QStringLiteral("574"));
    // Two openings of the dialog with one file each. The single list {a, b} would be one choice,
    // and of that only the first file is sent.
    prompter->choices = {{files.at(0)}, {files.at(1)}};
    prompter->boxAnswers = {int(QMessageBox::Yes), int(QMessageBox::Yes)};
    editor->actionAdd()->trigger();
    editor->actionAdd()->trigger();
    QCOMPARE(panel->sentOf(additionCommand).size(), 2);
    // The answer is empty and names no archive, so the order has to tell which addition it belongs
    // to: it settles the oldest one, i686, and leaves x86_64 waiting.
    QVERIFY(panel->deliver(server, additionCommand, QByteArray()));
    const QString said = QStringLiteral("The server has not answered the addition of \"velt-575-x86_64.tbz2\" for 30 s: "
                                        "the archive may not be stored. Reload the list to see.");
    QTRY_VERIFY_WITH_TIMEOUT(prompter->boxTexts.contains(said), SetupUFiles::additionAnswerMs + 60000);
    // The text looked for ends in " for" after the quotation mark, as the notice about silence
    // does. The question about the same archive goes on with " to updates" and so does not match.
    QVERIFY(!prompter->boxTexts.join('\n').contains("velt-575-i686.tbz2\" for"));
}

void TestAdminVELTUpdater::plainTextBoxes()
{
    SetupUFiles* editor = open();
    // A name with markup in it. With the automatic text format the box would show a bold x in
    // place of the name that is about to be deleted.
    answerList(QStringList{"<b>x</b>"}, QStringLiteral("574"));
    editor->view()->selectRow(0);
    prompter->boxAnswers = {int(QMessageBox::No)};
    editor->actionDel()->trigger();
    QCOMPARE(prompter->boxTexts, QStringList{"You are really wand delete the \"<b>x</b>\"? "});
    QCOMPARE(prompter->boxFormats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(prompter->boxTitles, QStringList{QString()});
    // The refusal of a large archive too.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("<i>big"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One byte above the limit, so the editor refuses the archive before asking. That is why just
    // one box is added to the one from the deletion.
    QVERIFY(f.resize(SetupUFiles::maxArchiveBytes + 1));
    f.close();
    prompter->choices = {QStringList{big}};
    editor->actionAdd()->trigger();
    QCOMPARE(prompter->boxFormats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
    QVERIFY(prompter->boxTexts.last().startsWith(QStringLiteral("The archive \"<i>big\"")));
    QVERIFY(panel->sentOf(additionCommand).isEmpty());
}

void TestAdminVELTUpdater::startUpdate_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("message");  // null: keep the dialog's text
    QTest::addColumn<bool>("accept");
    // The revision goes out as UTF-16 and the message as UTF-8, each with its length in bytes:
    // "Hi" is 00000002 4869 as the message, while as a revision it would be 00000004 00480069.
    QTest::addColumn<QByteArray>("sent");

    const QByteArray dflt60 =
        "In 60 seconds the server will be rebooted, please finish your work and close the application, "
        "otherwise it will be automatically closed!";
    // "575" = 00000006 0035 0037 0035; 60 = 0000003c; then the message's UTF-8 with its length.
    QTest::newRow("typed revision, 60 s, the dialog's text") << QStringLiteral("575") << 60 << QString() << true
        << QByteArray::fromHex("00000006003500370035" "0000003c") + v11Bytes(dflt60);
    // The supervisor decides: delay 0 and an empty revision go out as typed (it then cancels).
    QTest::newRow("delay 0 still sent") << QStringLiteral("575") << 0 << QStringLiteral("Hi") << true
        << QByteArray::fromHex("00000006003500370035" "00000000" "000000024869");
    // The field was set from a null string, yet 00000000 is expected and not the ffffffff of a
    // null one. 30 seconds are 0000001e.
    QTest::newRow("empty revision still sent, as an empty string") << QString() << 30 << QStringLiteral("Hi") << true
        << QByteArray::fromHex("00000000" "0000001e" "000000024869");
    // "Сервер" in UTF-8: D0A1 D0B5 D180 D0B2 D0B5 D180, 12 bytes.
    QTest::newRow("edited Cyrillic message in UTF-8") << QStringLiteral("575") << 9999 << QStringLiteral("Сервер") << true
        << QByteArray::fromHex("00000006003500370035" "0000270f" "0000000c" "d0a1d0b5d180d0b2d0b5d180");
    QTest::newRow("Cancel sends nothing") << QStringLiteral("575") << 60 << QString() << false << QByteArray();
}

void TestAdminVELTUpdater::startUpdate()
{
    QFETCH(QString, revision);
    QFETCH(int, delay);
    QFETCH(QString, message);
    QFETCH(bool, accept);
    QFETCH(QByteArray, sent);
    SetupUFiles* editor = open();
    panel->clear();
    editor->revisionField()->setText(revision);
    editor->delayField()->setValue(delay);
    QString shownText, label;
    bool layoutOk = false;
    // The findings are stored in variables and checked after the trigger. QVERIFY and QCOMPARE
    // contain a plain return and cannot stand in a function that has to return the dialog's
    // result.
    prompter->onDialog = [&](QDialog* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("message"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        layoutOk = text && buttons && dialog->isModal() && !dialog->parentWidget()
                   && buttons->standardButtons() == (QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (!l->text().isEmpty())
                label = l->text();
        }
        shownText = text ? text->toPlainText() : QString();
        // A null message leaves the editor's own text in place; an empty one that is not null
        // would clear it. The column's comment relies on this difference.
        if (text && !message.isNull())
            text->setPlainText(message);
        // Returns the result without running the dialog, so its buttons are not part of this test;
        // startUpdateOkClicked() presses the real one.
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    editor->actionStartUpdate()->trigger();
    QVERIFY(layoutOk);
    QCOMPARE(label, QStringLiteral("Enter the message to clients"));
    // The text is made from the delay at the moment the dialog opens, so it names the number in
    // the spin box even when that is 0.
    QCOMPARE(shownText, QStringLiteral("In %1 seconds the server will be rebooted, please finish your work and close "
                                       "the application, otherwise it will be automatically closed!")
                            .arg(delay));
    if (!accept) {
        QVERIFY(panel->sent.isEmpty());
        return;
    }
    // Whatever receiver: the supervisor takes the command itself; the editor names its server.
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + "/CloseServerCommand_StartTimer")});
    QCOMPARE(panel->sent.first().data.toHex(), sent.toHex());
}

void TestAdminVELTUpdater::startUpdateOkClicked()
{
    SetupUFiles* editor = open();
    panel->clear();
    editor->revisionField()->setText(QStringLiteral("575"));
    editor->delayField()->setValue(2);
    prompter->onDialog = [](QDialog* dialog) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // Queued before exec() and therefore run inside the dialog's own loop. The click has to
        // end that loop as accepted; if the button were not connected, exec() would not return.
        QTimer::singleShot(0, buttons, [buttons] { buttons->button(QDialogButtonBox::Ok)->click(); });
        return dialog->exec();
    };
    editor->actionStartUpdate()->trigger();
    QCOMPARE(panel->sentOf("CloseServerCommand_StartTimer").size(), 1);
    // Only the beginning is compared, revision 575 and a delay of 2 seconds. After it comes the
    // prepared message, which startUpdate() checks in full.
    QVERIFY(panel->sent.first().data.startsWith(QByteArray::fromHex("00000006003500370035" "00000002")));
}

void TestAdminVELTUpdater::stopUpdate_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

void TestAdminVELTUpdater::stopUpdate()
{
    QFETCH(int, answer);
    QFETCH(bool, sends);
    SetupUFiles* editor = open();
    panel->clear();
    prompter->boxAnswers = {answer};
    editor->actionStopUpdate()->trigger();
    QCOMPARE(prompter->boxTexts, QStringList{"Do you want stop update server?"});
    if (!sends) {
        QVERIFY(panel->sent.isEmpty());
        return;
    }
    QCOMPARE(panel->sentNames(), QStringList{QString::fromUtf8(server + "/CloseServerCommand_StopTimer")});
    // Stopping has no parameters: neither the revision nor the delay in the fields goes along.
    QVERIFY(panel->sent.first().data.isEmpty());
}

void TestAdminVELTUpdater::messageQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("result");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << false << true;
    QTest::newRow("No") << int(QMessageBox::No) << false << false;
    // The 0 is never used, since closing comes before the scripted answers. The result stems from
    // the box having been shut without a button.
    QTest::newRow("box closed counts as No") << 0 << true << false;
}

void TestAdminVELTUpdater::messageQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, close);
    QFETCH(bool, result);
    prompter->boxAnswers = {answer};
    prompter->closeBoxes = close;
    // Called without an editor: the question is a static function and reaches the prompter all the
    // same.
    QCOMPARE(SetupBase::MessageQuetion(QStringLiteral("Sure?")), result);
    QCOMPARE(prompter->boxTexts, QStringList{"Sure?"});
}

void TestAdminVELTUpdater::twoEditors()
{
    SetupUFiles* older = open();
    SetupUFiles* newer = open();
    QVERIFY(older && newer && older != newer);
    QCOMPARE(panel->MainWindow()->dockWidgetArea(older), Qt::BottomDockWidgetArea);
    QCOMPARE(panel->MainWindow()->dockWidgetArea(newer), Qt::BottomDockWidgetArea);
    QCOMPARE(panel->sentOf(listCommand).size(), 2);
    // Both answers go to the editor opened last, and the second list replaces the first. An answer
    // carries no sign of which editor asked, so the older one stays empty although it sent a
    // request too.
    answerList(fourNames, QStringLiteral("574"));
    answerList(QStringList{"velt-1-i686.tbz2"}, QStringLiteral("1"));
    QCOMPARE(older->model()->rowCount(), 0);
    QCOMPARE(rowsShown(newer), QStringList{"velt-1-i686.tbz2"});
    QVERIFY(plug->mayClose());
}

void TestAdminVELTUpdater::wireBytes_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("hex");
    // "a.zip": 5 UTF-16 units = 0000000a, then 0061 002e 007a 0069 0070.
    QTest::newRow("delete: row 2, a.zip") << SetupUFiles::deleteData(2, QStringLiteral("a.zip"))
                                          << QByteArray("00000002" "0000000a" "0061002e007a00690070");
    // The third argument is left at its default, a null version, and the frame then ends after the
    // content with no field for it.
    QTest::newRow("addition: a.zip, xyz") << SetupUFiles::additionData(QStringLiteral("a.zip"), "xyz")
                                          << QByteArray("0000000a" "0061002e007a00690070" "00000003" "78797a");
    QTest::newRow("start timer: 575, 60 s, Hi") << SetupUFiles::startTimerData(QStringLiteral("575"), 60, QStringLiteral("Hi"))
                                                << QByteArray("00000006" "003500370035" "0000003c" "00000002" "4869");
    QTest::newRow("start timer: null revision as empty") << SetupUFiles::startTimerData(QString(), 5, QString())
                                                         << QByteArray("00000000" "00000005" "00000000");
}

void TestAdminVELTUpdater::wireBytes()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, hex);
    // The expected column already holds hex digits as text, so only the built side is converted.
    QCOMPARE(built.toHex(), hex);
}

void TestAdminVELTUpdater::russian()
{
    const QLocale locale;
    // The translation supplies the words, the locale the figures: the decimal comma in "94,4" and
    // the non-breaking spaces in the number of bytes come from here.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(locale); });
    QTranslator ru;
    QVERIFY(ru.load(QStringLiteral(ADMINVELTUPDATER_QM)));
    QCoreApplication::installTranslator(&ru);
    // The plug-in from init() was made before the translator was installed, so a second one is
    // created here, whose texts are translated from the start.
    AdminVELTUpdater plugin;
    plugin.SetKernelInterface(panel);
    QAction* a = plugin.ListMenuActions()->first();
    QCOMPARE(a->text(), QStringLiteral("Архивы обновлений"));
    a->setData(QString::fromUtf8(server));
    a->trigger();
    auto* editor = qobject_cast<SetupUFiles*>(plugin.editor());
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("VeltUpdater_Server1  : Добавление архива обновлений"));
    QStringList texts;
    for (QToolBar* bar : {editor->topToolBar(), editor->bottomToolBar()}) {
        for (QAction* action : bar->actions()) {
            // Labels are tested first, because they are widget actions too and would be passed
            // over by the next condition. That condition leaves out separators and the remaining
            // widgets, so only texts a user can read are collected.
            if (auto* label = qobject_cast<QLabel*>(bar->widgetForAction(action)))
                texts << label->text();
            else if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action))
                texts << action->text();
        }
    }
    QCOMPARE(texts, (QStringList{"Обновить", "Добавить", "Удалить", "", "Архивы до 94,4 МБ", "ревизия", "через", "сек",
                                 "Начать обновление", "Остановить обновление"}));
    QCOMPARE(editor->actionAdd()->toolTip(),
             QStringLiteral("Можно добавить архив до 99\u00A0000\u00A0000 байт (94,4 МБ): больший не передать на сервер."));
    QCOMPARE(editor->filterBox()->itemText(0), QStringLiteral("Все"));
    QCOMPARE(editor->filterBox()->itemText(4), QStringLiteral("С ошибкой"));
    // A change that did not leave, said in the panel's language.
    panel->linkUp = false;
    prompter->boxAnswers = {int(QMessageBox::Yes)};
    editor->actionStopUpdate()->trigger();
    // Box 0 is the question and box 1 the notice. value() gives an empty string if the second
    // never came, so the comparison fails cleanly where at() would abort.
    QCOMPARE(prompter->boxTexts.value(1), QStringLiteral("Не отправлено: нет связи с сервером. Изменения сохранены в редакторе."));
    // The translator is a local object, so it is taken out of the application before it goes out
    // of scope.
    QCoreApplication::removeTranslator(&ru);
}

// With ADMINVELTUPDATER_SHOT set to a file name: the panel window with the editor over the
// four-name list, and the timed update's dialog, as PNGs.
void TestAdminVELTUpdater::screenshot()
{
    const QString path = qEnvironmentVariable("ADMINVELTUPDATER_SHOT");
    // Taking pictures is done on request only: in an ordinary run the variable is not set and the
    // test counts as skipped, not as passed.
    if (path.isEmpty())
        QSKIP("ADMINVELTUPDATER_SHOT not set");
    // LANG=ru_RU.UTF-8 shows the Russian texts, as the panel would load them.
    ShotTranslation ru(QStringLiteral(ADMINVELTUPDATER_QM));
    QVERIFY(ru.usable());
    SetupUFiles* editor = open();
    const QDateTime changed(QDate(2026, 12, 1), QTime(10, 20), Qt::UTC);
    QVERIFY(panel->deliver(server, listCommand,
                           listAnswer(fourNames + QStringList{"velt-574-WIN32.zip"}, QStringLiteral("574"))
                               + detailsAnswer({{"velt-574-i686.tbz2", 48234511, changed},
                                                {"velt-574-x86_64.tbz2", 51022301, changed},
                                                {"notes.txt", 1200, changed.addDays(-3)},
                                                {"velt-573-win32.zip", 39011442, changed.addDays(-20)},
                                                {"velt-574-WIN32.zip", 39011442, changed.addSecs(-3600)}},
                                               5)
                               + lastRunAnswer(QStringLiteral("575"), QStringLiteral("switched back"), QStringLiteral("yes"),
                                               changed.addDays(2), QStringLiteral("ERORR! The server is not started!"))));
    editor->revisionField()->setText(QStringLiteral("574"));
    panel->MainWindow()->resize(900, 420);
    // Lets the pending resize, layout and paint events run, so that the picture shows the window
    // at its new size.
    QCoreApplication::processEvents();
    QVERIFY(panel->MainWindow()->grab().save(path));
    // The timed update's dialog beside it ("-dialog" before the extension).
    QFileInfo shot(path);
    // completeBaseName() cuts off the last extension alone: "a.b.png" gives "a.b-dialog.png" in
    // the same folder.
    const QString dialogPath = shot.path() + QLatin1Char('/') + shot.completeBaseName() + QStringLiteral("-dialog.png");
    bool saved = false;
    prompter->onDialog = [&](QDialog* dialog) {
        // The dialog is drawn without ever being shown, so it has to be given the size of its
        // contents first.
        dialog->adjustSize();
        saved = dialog->grab().save(dialogPath);
        return int(QDialog::Rejected);
    };
    editor->actionStartUpdate()->trigger();
    // Also fails if no dialog came up at all, because the flag is set only inside the hook.
    QVERIFY(saved);
}

// Creates the application object the widgets need and runs the private slots as tests.
QTEST_MAIN(TestAdminVELTUpdater)
#include "tst_adminveltupdater.moc"
