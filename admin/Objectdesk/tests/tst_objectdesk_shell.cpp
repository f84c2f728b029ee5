// The Objectdesk shell and the object editor base on the stand-in panel, with a small editor of
// the base whose property rows are one text each.
#include <QtTest>

#include <QAction>
#include <QCryptographicHash>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include "admin/Objectdesk/cardvaluedelegate.h"
#include "admin/Objectdesk/dialogaddobject.h"
#include "admin/Objectdesk/dialoglistobjects.h"
#include "admin/Objectdesk/findobjectsmodel.h"
#include "admin/Objectdesk/objectdesk.h"
#include "admin/Objectdesk/setupobjcard.h"
#include "admin/Objectdesk/setupobjects.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/testing/shottranslation.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/treeobjcheckable.h"

#include <QCheckBox>
#include <QLabel>
#include <QTranslator>

namespace {

QByteArray stream11(const std::function<void(QDataStream&)>& write)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    write(out);
    return data;
}

// A QString in stream form written by hand: byte length, then UTF-16 big-endian.
QByteArray qstr(const char* latin)
{
    QByteArray b;
    const int n = int(qstrlen(latin));
    b.append(char(0)).append(char(0)).append(char(0)).append(char(n * 2));
    for (int i = 0; i < n; ++i)
        b.append(char(0)).append(latin[i]);
    return b;
}

QByteArray list(const QList<QPair<int, QByteArray>>& rows)
{
    return stream11([&](QDataStream& s) {
        s << qint32(rows.size());
        for (const auto& r : rows)
            s << qint32(r.first) << r.second;
    });
}

// Property rows of one text each: answer qint32 id, qint32 n, n QString; a row goes out as its text.
class ProbeObjects : public SetupObjects
{
public:
    ProbeObjects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, bool templ)
        : SetupObjects(plugin, kernel, nullptr, templ)
    {
        saveCommand = "Save_probe";
        multiCommand = "Fix_probe_multi";
        if (!templ)
            addFindPanel();
    }
    void makeTitle(QByteArray& server) override { setWindowTitle(QString::fromUtf8(server) + " : probe"); }
    void readPropertyModel(QDataStream& in) override
    {
        qint32 id = 0, n = 0;
        in >> id >> n;
        for (int i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            QString text;
            in >> text;
            modelProperties->appendRow(new QStandardItem(text));
        }
    }
    void outputOneProp(QDataStream& out, int row) override { out << modelProperties->item(row)->text(); }
    QList<FindField> getFindFields() override
    {
        return {{"Sensor, number", "Type", FindEqualsNumber}, {"Sensor, name", "Name", -1}};
    }
    int getFindQuery() override { return FindSensors; }

    // Saves carry the loaded version and are answered, as the card editor's are.
    void answersSaves() { sendsVersion = true; }
    QStandardItemModel* props() const { return modelProperties; }
    QStandardItemModel* objects() const { return modelObjects; }
    QTreeView* objectView() const { return viewObjects; }
    QTreeView* propView() const { return viewProperties; }
    QWidget* propPane() const { return wProperties; }
    QLineEdit* findBox() const { return findText; }
    QComboBox* fields() const { return fieldBox; }
    QAction* action(const QString& text) const
    {
        for (QToolBar* bar : findChildren<QToolBar*>()) {
            for (QAction* a : bar->actions()) {
                if (a->text() == text)
                    return a;
            }
        }
        return nullptr;
    }
    void clickObject(int id)
    {
        QAbstractItemModel* m = viewObjects->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 1);
            if (i.data(AdminRole::Id).toInt() == id) {
                viewObjects->setCurrentIndex(i);
                OnClickedObj(i);
                return;
            }
        }
        QFAIL("no such object row");
    }
    void selectRows(const QList<int>& rows)
    {
        viewProperties->selectionModel()->clearSelection();
        for (int r : rows)
            viewProperties->selectionModel()->select(modelProperties->index(r, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList rows() const
    {
        QStringList t;
        for (int r = 0; r < modelProperties->rowCount(); ++r)
            t << modelProperties->item(r)->text();
        return t;
    }
};

bool delivering = false;

} // namespace

class TestObjectdeskShell : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuActions();
    void openDocksTitlesAndReloads();
    void answersGoToTheEditorThatAsked();
    void twoEditorsThatAskedBothTakeOneAnswer_data();
    void twoEditorsThatAskedBothTakeOneAnswer();
    void reopenAsksAboutUnsavedEdits();
    void reloadAsksAboutUnsavedEdits_data();
    void reloadAsksAboutUnsavedEdits();
    void closingStopsAtFirstCancel();

    void templateList();
    void listFillsWithoutRowSignals();
    void newTemplateByName();
    void nameGoesWithItsOwnRow_data();
    void nameOfNoUseNotSent_data();
    void nameOfNoUseNotSent();
    void noticeWhileTypingReadAfter();
    void nameGoesWithItsOwnRow();
    void propertiesOnlyForTheCurrentObject();
    void saveNeedsAnObject();
    void paneWaitsForTheChosenObjectsRows_data();
    void paneWaitsForTheChosenObjectsRows();
    void saveOnALostLinkKeepsTheEdits();
    void saveCarriesTheLoadedVersion();
    void refusedSaveKeepsTheEditsAndTellsWhy();
    void unansweredSaveIsReported();
    void secondSaveBeforeTheAnswer_data();
    void secondSaveBeforeTheAnswer();
    void savedElsewhereReloadsOrSaysSo_data();
    void savedElsewhereReloadsOrSaysSo();
    void ownSaveWithEditsMeanwhile_data();
    void ownSaveWithEditsMeanwhile();
    void saveToAStoppedServerKeepsTheEdits();
    void creationRefusalReopensAfterTheAnswer();
    void creationRequestBytes();
    void searchRequests_data();
    void searchRequests();
    void pasteUpDown();
    void upDownMarkChanged_data();
    void upDownMarkChanged();
    void deleteHereOrOnOtherObjects();
    void duplicationToNoObjectSendsNothing();
    void addObjectDialog();

    void stoppedServerIsSaidSo();
    void textsInTheLanguage_data();
    void textsInTheLanguage();
    void dockedEditorHasHeightAndSave_data();
    void dockedEditorHasHeightAndSave();
    void screenshot();
    void renameScreenshot();

private:
    QByteArray server1{"Objectkeep1"};
    QByteArray server2{"Objectkeep2"};
    AdminPrompter* prompter = nullptr;
    StandinPanel* panel = nullptr;
    Objectdesk* desk = nullptr;

    void useProbes()
    {
        desk->useEditorFactory([](Objectdesk::Editor which, Objectdesk* plugin, AdminKernelInterface* kernel) {
            return new ProbeObjects(plugin, kernel, which >= Objectdesk::TemplateCardEditor);
        });
    }
    ProbeObjects* probe(Objectdesk::Editor which) { return static_cast<ProbeObjects*>(desk->editor(which)); }
    bool deliver(const QByteArray& server, const QByteArray& command, const QByteArray& data)
    {
        delivering = true;
        const bool done = panel->deliver(server, command, data);
        delivering = false;
        return done;
    }
    // An editor of the base, on its own, reloaded for server1 with an object list.
    ProbeObjects* lone(bool templ = false)
    {
        auto* e = new ProbeObjects(desk, panel, templ);
        e->show();
        e->setServName(server1);
        return e;
    }
    void answer(ProbeObjects* e, const QByteArray& server, const QByteArray& command, const QByteArray& data)
    {
        QByteArray s = server;
        QByteArray c = command;
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        e->workingAnswer(s, c, in);
    }
    // The card editor opened from the menu on object 7, its one row "a" edited to "edited"; with
    // answeredSaves its saves carry the version and are answered, as the card editor's are.
    ProbeObjects* cardWithEdit(bool answeredSaves = false)
    {
        useProbes();
        desk->open(Objectdesk::CardEditor, server1);
        ProbeObjects* e = probe(Objectdesk::CardEditor);
        if (answeredSaves)
            e->answersSaves();
        deliver(server1, "Get_objects", list({{7, "Car"}}));
        e->clickObject(7);
        answer(e, server1, "Get_object_card_v2",
               stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); }));
        e->props()->item(0)->setText("edited");
        return e;
    }
};

void TestObjectdeskShell::init()
{
    prompter = new AdminPrompter;
    panel = new StandinPanel;
    desk = new Objectdesk;
    desk->SetKernelInterface(panel);
    DialogAddObject::mapTemplate.clear();
    DialogAddObject::mapCardProps.clear();
}

void TestObjectdeskShell::cleanup()
{
    delete panel; // the main window takes the docked editors with it
    delete desk;
    delete prompter;
}

// --- shell ----------------------------------------------------------------------------------------

void TestObjectdeskShell::menuActions()
{
    QCOMPARE(desk->NamePlugins(), QStringList{"Objectkeep"});
    QList<QAction*>* menu = desk->ListMenuActions();
    QCOMPARE(menu, desk->ListMenuActions());
    QStringList texts;
    for (QAction* a : *menu) {
        texts << a->text();
        QCOMPARE(a->whatsThis(), QStringLiteral("Objectkeep"));
    }
    QCOMPARE(texts, (QStringList{"Setup cards object", "Setup sensors", "Setup control", "Setup groups",
                                 "Personal config", "Template: card", "Template: sensors", "Template: control",
                                 "List users"}));
}

void TestObjectdeskShell::openDocksTitlesAndReloads()
{
    useProbes();
    QAction* sensors = desk->ListMenuActions()->at(1);
    sensors->setData(server1);
    sensors->trigger();
    ProbeObjects* e = probe(Objectdesk::SensorEditor);
    QVERIFY(e);
    QCOMPARE(panel->MainWindow()->dockWidgetArea(e), Qt::BottomDockWidgetArea);
    QCOMPARE(e->windowTitle(), QStringLiteral("Objectkeep1 : probe"));
    QCOMPARE(panel->sentNames(), (QStringList{"Objectkeep1/Get_full_objects_tree", "Objectkeep1/Get_template_list_v2",
                                              "Objectkeep1/Get_objects"}));
    // A second trigger re-targets the same window.
    panel->clear();
    sensors->setData(server2);
    sensors->trigger();
    QCOMPARE(probe(Objectdesk::SensorEditor), e);
    QCOMPARE(e->serverName(), server2);
    QCOMPARE(panel->sentOf("Get_objects").first().receiver, server2);
    // Template editors list templates only.
    panel->clear();
    desk->open(Objectdesk::TemplateCardEditor, server1);
    QCOMPARE(panel->sentNames(), QStringList{"Objectkeep1/Get_template_list_v2"});
}

void TestObjectdeskShell::answersGoToTheEditorThatAsked()
{
    useProbes();
    desk->open(Objectdesk::CardEditor, server1);
    desk->open(Objectdesk::SensorEditor, server2);
    desk->open(Objectdesk::ControlEditor, server1);
    probe(Objectdesk::ControlEditor)->hide();
    // The panel hands the answer to the plug-in; only the editor on that server that asked takes it.
    QByteArray s = server2, c = "Get_objects", d = list({{3, "Van"}});
    desk->AnswerFromServer(s, c, d);
    QCOMPARE(probe(Objectdesk::SensorEditor)->objects()->rowCount(), 1);
    QCOMPARE(probe(Objectdesk::CardEditor)->objects()->rowCount(), 0);
    s = server1;
    d = list({{1, "Car"}, {2, "Bus"}});
    desk->AnswerFromServer(s, c, d);
    QCOMPARE(probe(Objectdesk::CardEditor)->objects()->rowCount(), 2);
    // Hidden: nothing reaches it.
    QCOMPARE(probe(Objectdesk::ControlEditor)->objects()->rowCount(), 0);
    QCOMPARE(probe(Objectdesk::SensorEditor)->objects()->item(0, 1)->text(), QStringLiteral("Van"));
}

void TestObjectdeskShell::twoEditorsThatAskedBothTakeOneAnswer_data()
{
    QTest::addColumn<bool>("perCommandOnly");
    QTest::addColumn<bool>("secondDelivered");
    QTest::newRow("one answer per request") << false << true;
    QTest::newRow("panel forgetting the sender") << true << false;
}

void TestObjectdeskShell::twoEditorsThatAskedBothTakeOneAnswer()
{
    QFETCH(bool, perCommandOnly);
    QFETCH(bool, secondDelivered);
    panel->perCommandOnly = perCommandOnly;
    useProbes();
    desk->open(Objectdesk::CardEditor, server1);
    desk->open(Objectdesk::SensorEditor, server1);
    QCOMPARE(panel->sentOf("Get_objects").size(), 2);
    // The first delivery fills both; a second one (where the panel sends it) finds nobody waiting.
    QVERIFY(deliver(server1, "Get_objects", list({{4, "Truck"}})));
    QCOMPARE(probe(Objectdesk::CardEditor)->objects()->rowCount(), 1);
    QCOMPARE(probe(Objectdesk::SensorEditor)->objects()->rowCount(), 1);
    QCOMPARE(deliver(server1, "Get_objects", list({{4, "Truck"}, {5, "Late"}})), secondDelivered);
    QCOMPARE(probe(Objectdesk::CardEditor)->objects()->rowCount(), 1);
    QCOMPARE(probe(Objectdesk::SensorEditor)->objects()->rowCount(), 1);
}

void TestObjectdeskShell::reopenAsksAboutUnsavedEdits()
{
    ProbeObjects* e = cardWithEdit();
    QVERIFY(e->properiesChanged());
    panel->clear();
    e->hide();
    prompter->buttons = {QMessageBox::Cancel};
    desk->open(Objectdesk::CardEditor, server1);
    // Cancel: shown again, edits kept, nothing reloaded.
    QVERIFY(e->isVisible());
    QCOMPARE(e->rows(), QStringList{"edited"});
    QVERIFY(panel->sent.isEmpty());
    prompter->buttons = {QMessageBox::No};
    desk->open(Objectdesk::CardEditor, server1);
    QVERIFY(e->rows().isEmpty());
    QCOMPARE(panel->sentOf("Get_objects").size(), 1);
    QCOMPARE(prompter->asked.size(), 2);
}

// "Reload" drops the edits only after the question: Cancel keeps them and asks for nothing.
void TestObjectdeskShell::reloadAsksAboutUnsavedEdits_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<int>("saves");   // saves sent
    QTest::addColumn<int>("reloads"); // "Get_objects" sent

    QTest::newRow("Cancel keeps the edit") << int(QMessageBox::Cancel) << QStringList{"edited"} << 0 << 0;
    QTest::newRow("No drops it") << int(QMessageBox::No) << QStringList() << 0 << 1;
    QTest::newRow("Yes saves, then reloads") << int(QMessageBox::Yes) << QStringList() << 1 << 1;
}

void TestObjectdeskShell::reloadAsksAboutUnsavedEdits()
{
    QFETCH(int, button);
    QFETCH(QStringList, rowsAfter);
    QFETCH(int, saves);
    QFETCH(int, reloads);

    ProbeObjects* e = cardWithEdit();
    panel->clear();
    prompter->buttons = {button};
    e->OnReload();
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(e->rows(), rowsAfter);
    QCOMPARE(panel->sentOf("Save_probe").size(), saves);
    QCOMPARE(panel->sentOf("Get_objects").size(), reloads);
}

void TestObjectdeskShell::closingStopsAtFirstCancel()
{
    useProbes();
    desk->open(Objectdesk::CardEditor, server1);
    desk->open(Objectdesk::SensorEditor, server1);
    QVERIFY(desk->mayClose());
    QVERIFY(prompter->asked.isEmpty());
    probe(Objectdesk::CardEditor)->setProperiesChanged(true);
    probe(Objectdesk::SensorEditor)->setProperiesChanged(true);
    probe(Objectdesk::SensorEditor)->hide();
    prompter->buttons = {QMessageBox::Cancel};
    QVERIFY(!desk->mayClose());
    QCOMPARE(prompter->asked.size(), 1);
    // The hidden editor is asked too once the first lets go.
    prompter->buttons = {QMessageBox::No, QMessageBox::Cancel};
    QVERIFY(!desk->mayClose());
    QCOMPARE(prompter->asked.size(), 3);
}

// --- editor base ------------------------------------------------------------------------------------

void TestObjectdeskShell::templateList()
{
    QScopedPointer<ProbeObjects> e(lone(true));
    answer(e.data(), server1, "Get_template_list_v2", list({{-2, "GTx0 firm"}, {-1, "Gos firm"}, {5, "Mine"}}));
    QCOMPARE(e->objects()->rowCount(), 3);
    QCOMPARE(e->objects()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    panel->clear();
    e->clickObject(-1);
    QCOMPARE(panel->sentOf("Get_template_card_v2").first().data.toHex(), QByteArray("ffffffff"));
    QVERIFY(!e->propPane()->isEnabled());
    // Built-in templates cannot be deleted; their answer comes without the sign.
    panel->clear();
    e->action("DelT")->trigger();
    QVERIFY(panel->sent.isEmpty());
    answer(e.data(), server1, "Get_template_card_v2", stream11([](QDataStream& s) { s << qint32(1) << qint32(1) << QString("p"); }));
    QCOMPARE(e->rows(), QStringList{"p"});
    e->clickObject(5);
    // Open once its rows are in.
    QVERIFY(!e->propPane()->isEnabled());
    answer(e.data(), server1, "Get_template_card_v2", stream11([](QDataStream& s) { s << qint32(5) << qint32(0); }));
    QVERIFY(e->propPane()->isEnabled());
    e->action("DelT")->trigger();
    QCOMPARE(panel->sentOf("Fix_template_desc_v2").first().data.toHex(), QByteArray("fffffffb"));
}

void TestObjectdeskShell::listFillsWithoutRowSignals()
{
    QScopedPointer<ProbeObjects> e(lone());
    QList<QPair<int, QByteArray>> rows;
    for (int id = 1; id <= 500; ++id)
        rows.append({id, "Car " + QByteArray::number(id)});
    QSignalSpy inserted(e->objectView()->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(e->objectView()->model(), &QAbstractItemModel::modelReset);
    answer(e.data(), server1, "Get_objects", list(rows));
    QCOMPARE(e->objectView()->model()->rowCount(), 500);
    QCOMPARE(inserted.size(), 0);
    QVERIFY(reset.size() >= 1);
}

void TestObjectdeskShell::newTemplateByName()
{
    QScopedPointer<ProbeObjects> e(lone(true));
    answer(e.data(), server1, "Get_template_list_v2", list({{5, "Mine"}}));
    panel->clear();
    e->action("AddT")->trigger();
    QCOMPARE(e->objects()->rowCount(), 2);
    QVERIFY(panel->sent.isEmpty());
    e->objects()->item(1, 1)->setText(QStringLiteral("Ёж"));
    // qint32 0, then the UTF-8 bytes of "Ёж" (D0 81 D0 B6) as a QByteArray.
    QCOMPARE(panel->sentOf("Fix_template_desc_v2").first().data.toHex(), QByteArray("0000000000000004d081d0b6"));
    QCOMPARE(panel->sentOf("Get_template_list_v2").size(), 1);
}

// A name typed into a row goes with that row's id, whichever row was clicked last: a new row
// (no id yet) creates, an existing one is renamed.
void TestObjectdeskShell::nameGoesWithItsOwnRow_data()
{
    QTest::addColumn<bool>("templates");
    QTest::addColumn<int>("edited"); // the id of the row typed into; 0: the row just added
    QTest::addColumn<QByteArray>("request");

    // qint32 id, then the UTF-8 bytes of "Ёж" (D0 81 D0 B6) as a QByteArray.
    QTest::newRow("template added, another clicked") << true << 0 << QByteArray("0000000000000004d081d0b6");
    QTest::newRow("template renamed, another clicked") << true << 5 << QByteArray("0000000500000004d081d0b6");
    QTest::newRow("object renamed, another clicked") << false << 5 << QByteArray("0000000500000004d081d0b6");
}

void TestObjectdeskShell::nameGoesWithItsOwnRow()
{
    QFETCH(bool, templates);
    QFETCH(int, edited);
    QFETCH(QByteArray, request);

    QScopedPointer<ProbeObjects> e(lone(templates));
    answer(e.data(), server1, templates ? "Get_template_list_v2" : "Get_objects", list({{5, "Mine"}, {6, "Other"}}));
    if (templates)
        e->action("AddT")->trigger();
    e->clickObject(6);
    panel->clear();
    int row = -1;
    for (int r = 0; r < e->objects()->rowCount() && row < 0; ++r) {
        if (e->objects()->index(r, 0).data(AdminRole::Id).toInt() == edited)
            row = r;
    }
    QVERIFY(row >= 0);
    e->objects()->item(row, 1)->setText(QStringLiteral("Ёж"));
    const QByteArray command = templates ? "Fix_template_desc_v2" : "Fix_object_v2";
    QCOMPARE(panel->sentOf(command).size(), 1);
    QCOMPARE(panel->sentOf(command).first().data.toHex(), request);
}

void TestObjectdeskShell::nameOfNoUseNotSent_data()
{
    QTest::addColumn<bool>("templates");
    QTest::addColumn<QString>("name");
    for (bool templates : {true, false}) {
        const char* kind = templates ? "template" : "object";
        QTest::newRow(qPrintable(QStringLiteral("%1, blank").arg(kind))) << templates << QStringLiteral("  ");
        QTest::newRow(qPrintable(QStringLiteral("%1, line break").arg(kind))) << templates << QStringLiteral("Bus\n41");
        QTest::newRow(qPrintable(QStringLiteral("%1, 10,000 characters").arg(kind))) << templates << QString(10000, QLatin1Char('x'));
    }
}

// A name no list could show (a template's title is its name) is not sent, and the editor says why.
void TestObjectdeskShell::nameOfNoUseNotSent()
{
    QFETCH(bool, templates);
    QFETCH(QString, name);
    QScopedPointer<ProbeObjects> e(lone(templates));
    answer(e.data(), server1, templates ? "Get_template_list_v2" : "Get_objects", list({{5, "Mine"}}));
    e->clickObject(5);
    panel->clear();
    prompter->warned.clear();
    e->objects()->item(0, 1)->setText(name);
    QCOMPARE(panel->sentOf(templates ? "Fix_template_desc_v2" : "Fix_object_v2").size(), 0);
    QCOMPARE(prompter->warned, QStringList{QStringLiteral("Not saved: the name must be a text of 1 to 255 characters, not blank")});
}

// Another administrator's rename arrives while a template's name is typed in the list: the list is not read
// under the typing, and once the typing ends without a name sent (Esc) it is read.
void TestObjectdeskShell::noticeWhileTypingReadAfter()
{
    QScopedPointer<ProbeObjects> e(lone(true));
    answer(e.data(), server1, "Get_template_list_v2", list({{5, "Mine"}}));
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e.data(), 30000));
    e->action("AddT")->trigger();
    const QModelIndex added = e->objectView()->model()->index(e->objectView()->model()->rowCount() - 1, 1);
    e->objectView()->setCurrentIndex(added);
    e->objectView()->edit(added);
    QWidget* editor = e->objectView()->indexWidget(added);
    if (!editor)
        editor = QApplication::focusWidget();
    QVERIFY(editor && e->objectView()->viewport()->isAncestorOf(editor));
    editor->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == editor, 30000);
    panel->clear();
    answer(e.data(), server1, "SavedTemplate", stream11([](QDataStream& s) { s << qint32(5); }));
    QCOMPARE(panel->sentOf("Get_template_list_v2").size(), 0);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(panel->sentOf("Get_template_list_v2").size(), 1, 30000);
}

void TestObjectdeskShell::propertiesOnlyForTheCurrentObject()
{
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{8, "Bus"}, {7, "Car"}}));
    e->clickObject(7);
    e->clickObject(8);
    // 7's answer arrives after 8 was chosen: not shown as 8's rows.
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("of 7"); }));
    QVERIFY(e->rows().isEmpty());
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(8) << qint32(1) << QString("of 8"); }));
    QCOMPARE(e->rows(), QStringList{"of 8"});
    // After a sort the same object is found by its id: no new request.
    panel->clear();
    e->objectView()->sortByColumn(1, Qt::AscendingOrder);
    e->clickObject(8);
    QVERIFY(panel->sent.isEmpty());
    // A refill keeps 8 current even where its row moved.
    answer(e.data(), server1, "Get_objects", list({{9, "Aaa"}, {8, "Bus"}, {7, "Car"}}));
    e->clickObject(8);
    QVERIFY(panel->sent.isEmpty());
}

void TestObjectdeskShell::saveNeedsAnObject()
{
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    panel->clear();
    e->saveProperties();
    QVERIFY(panel->sent.isEmpty());
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(2) << QString("a") << QString("b"); }));
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").first().data,
             stream11([](QDataStream& s) { s << qint32(7) << qint32(2) << QString("a") << QString("b"); }));
}

void TestObjectdeskShell::paneWaitsForTheChosenObjectsRows_data()
{
    QTest::addColumn<bool>("previousShown");
    QTest::newRow("first object, server stopped") << false;
    QTest::newRow("another object's rows shown before") << true;
}

// A card whose rows never came (its server stopped) is never saved over the stored one, and the
// rows of the object shown before never stand under the new selection.
void TestObjectdeskShell::paneWaitsForTheChosenObjectsRows()
{
    QFETCH(bool, previousShown);
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{8, "Bus"}, {7, "Car"}}));
    if (previousShown) {
        e->clickObject(8);
        answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(8) << qint32(1) << QString("of 8"); }));
        QCOMPARE(e->rows(), QStringList{"of 8"});
        QVERIFY(e->propPane()->isEnabled());
    }
    e->clickObject(7);
    QVERIFY(e->rows().isEmpty());
    QVERIFY(!e->propPane()->isEnabled());
    QAction* save = e->action("Save");
    QVERIFY(!save || !save->isEnabled());
    panel->clear();
    e->saveProperties();
    QVERIFY(panel->sentOf("Save_probe").isEmpty());
    // Once 7's rows are in, the pane opens and a save sends them.
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("of 7"); }));
    QVERIFY(e->propPane()->isEnabled());
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").size(), 1);
    QCOMPARE(panel->sentOf("Save_probe").first().data,
             stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("of 7"); }));
}

// A save on a lost link is not taken for done: the edits and the question on leaving them stay.
void TestObjectdeskShell::saveOnALostLinkKeepsTheEdits()
{
    ProbeObjects* e = cardWithEdit();
    panel->clear();
    panel->linkUp = false;
    e->saveProperties();
    QCOMPARE(prompter->warned, QStringList{"Not sent: there is no link to the server. The changes are kept."});
    QVERIFY(e->properiesChanged());
    QCOMPARE(e->rows(), QStringList{"edited"});
    // Closing asks; Yes cannot send either, so the editor stays open with its edits.
    prompter->buttons = {QMessageBox::Yes};
    QVERIFY(!e->close());
    QVERIFY(e->isVisible());
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(e->rows(), QStringList{"edited"});
    // Back on line, the same save goes.
    panel->linkUp = true;
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").size(), 1);
    QVERIFY(!e->properiesChanged());
}

// The save names the card it replaces: the digest of the card answer as it was loaded.
void TestObjectdeskShell::saveCarriesTheLoadedVersion()
{
    QScopedPointer<ProbeObjects> e(lone());
    e->answersSaves();
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    e->clickObject(7);
    const QByteArray loaded = stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); });
    answer(e.data(), server1, "Get_object_card_v2", loaded);
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").size(), 1);
    QCOMPARE(panel->sentOf("Save_probe").first().data,
             stream11([&](QDataStream& s) {
                 s << qint32(7) << qint32(1) << QString("a") << QCryptographicHash::hash(loaded, QCryptographicHash::Sha256);
             }));
    // Stored: the card is read again for its new version.
    panel->clear();
    answer(e.data(), server1, "Save_probe", stream11([](QDataStream& s) { s << qint32(7) << QString(""); }));
    QCOMPARE(panel->sentNames(), QStringList{"Objectkeep1/Get_object_card_v2"});
    QVERIFY(prompter->warned.isEmpty());
}

void TestObjectdeskShell::refusedSaveKeepsTheEditsAndTellsWhy()
{
    ProbeObjects* e = cardWithEdit(true);
    e->saveProperties();
    QVERIFY(!e->properiesChanged());
    panel->clear();
    QVERIFY(deliver(server1, "Save_probe",
                    stream11([](QDataStream& s) { s << qint32(7) << QString("the card was changed by someone else"); })));
    QCOMPARE(prompter->warned,
             QStringList{"Object 7 was not saved: the card was changed by someone else"});
    QVERIFY(e->properiesChanged());
    QCOMPARE(e->rows(), QStringList{"edited"});
    QVERIFY(panel->sent.isEmpty()); // nothing reloaded over the edits
}

// A save that no answer follows (a server stopped, a frame dropped on the way) is reported. An
// answer that comes after the warning still counts: the administrator's next save carries the
// version it stored, so it is not refused as made on rows changed by someone else.
void TestObjectdeskShell::unansweredSaveIsReported()
{
    QScopedPointer<ProbeObjects> e(lone());
    e->answersSaves();
    e->setSaveAnswerTimeout(50);
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); }));
    e->props()->item(0)->setText("edited");
    e->saveProperties();
    QVERIFY(!e->properiesChanged());
    QTRY_COMPARE_WITH_TIMEOUT(prompter->warned.size(), 1, 60000);
    QCOMPARE(prompter->warned.first(), QStringLiteral("The server did not answer the save of object 7: it may not "
                                                      "be stored. Reload it to see what is stored."));
    QVERIFY(e->properiesChanged());
    QCOMPARE(e->rows(), QStringList{"edited"});

    e->props()->item(0)->setText("edited again");
    answer(e.data(), server1, "Save_probe",
           stream11([](QDataStream& s) { s << qint32(7) << QString("") << QByteArray("stored-version"); }));
    QCOMPARE(prompter->warned.size(), 1);
    QVERIFY(e->properiesChanged()); // the edit made meanwhile stays
    panel->clear();
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").size(), 1);
    QCOMPARE(panel->sentOf("Save_probe").first().data, stream11([](QDataStream& s) {
                 s << qint32(7) << qint32(1) << QString("edited again") << QByteArray("stored-version");
             }));
}

void TestObjectdeskShell::secondSaveBeforeTheAnswer_data()
{
    QTest::addColumn<QString>("answer"); // to the first save
    QTest::addColumn<QStringList>("warned");
    QTest::addColumn<bool>("changed");
    QTest::newRow("first stored: the second goes with its version") << "stored" << QStringList() << false;
    QTest::newRow("first refused: the second is not sent")
        << "refused" << QStringList{"Object 7 was not saved: the card was changed by someone else"} << true;
    QTest::newRow("first not delivered: the second is not sent")
        << "stopped" << QStringList{"Not saved: the server Objectkeep1 is not running. The changes are kept."} << true;
}

// A second save of one object before the first is answered (a double click, an edit saved at
// once) waits for that answer and goes with the version it stored: sent at once, it carried the
// version the first replaced and was refused as changed by someone else. After a refusal, or when
// the first never reached its server, it is not sent and the edits stay.
void TestObjectdeskShell::secondSaveBeforeTheAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, warned);
    QFETCH(bool, changed);
    ProbeObjects* e = cardWithEdit(true);
    const QByteArray loaded = stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); });
    const QByteArray loadedVersion = QCryptographicHash::hash(loaded, QCryptographicHash::Sha256);
    panel->clear();
    e->saveProperties();
    e->props()->item(0)->setText("edited twice");
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").size(), 1);
    QCOMPARE(panel->sentOf("Save_probe").first().data, stream11([&](QDataStream& s) {
                 s << qint32(7) << qint32(1) << QString("edited") << loadedVersion;
             }));
    if (answer == "stopped") {
        QVERIFY(panel->notDelivered(server1, "Save_probe"));
    } else {
        const QString why = answer == "stored" ? QString("") : QString("the card was changed by someone else");
        QVERIFY(deliver(server1, "Save_probe",
                        stream11([&](QDataStream& s) { s << qint32(7) << why << QByteArray("stored-1"); })));
    }
    QCOMPARE(prompter->warned, warned);
    QCOMPARE(e->properiesChanged(), changed);
    QCOMPARE(e->rows(), QStringList{"edited twice"});
    if (answer != "stored") {
        QCOMPARE(panel->sentOf("Save_probe").size(), 1);
        QCOMPARE(e->outstanding("Save_probe"), 0);
        return;
    }
    QCOMPARE(panel->sentOf("Save_probe").size(), 2);
    QCOMPARE(panel->sentOf("Save_probe").last().data, stream11([](QDataStream& s) {
                 s << qint32(7) << qint32(1) << QString("edited twice") << QByteArray("stored-1");
             }));
    // Its answer reads the card back; the next edit goes with the version stored last.
    panel->clear();
    QVERIFY(deliver(server1, "Save_probe", stream11([](QDataStream& s) { s << qint32(7) << QString("") << QByteArray("stored-2"); })));
    QCOMPARE(panel->sentNames(), QStringList{"Objectkeep1/Get_object_card_v2"});
    e->props()->item(0)->setText("third");
    e->saveProperties();
    QCOMPARE(panel->sentOf("Save_probe").last().data,
             stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("third") << QByteArray("stored-2"); }));
    QVERIFY(prompter->warned.isEmpty());
}

void TestObjectdeskShell::savedElsewhereReloadsOrSaysSo_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("object");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("warned");
    // Two notices: the rows shown are read after each, the list (its names may have changed) once.
    QTest::newRow("shown without edits: read again")
        << false << 7 << QStringList{"Objectkeep1/Get_object_card_v2", "Objectkeep1/Get_objects", "Objectkeep1/Get_object_card_v2"}
        << QStringList();
    QTest::newRow("shown with edits: told, kept")
        << true << 7 << QStringList{"Objectkeep1/Get_objects"}
        << QStringList{"Object 7 was changed by someone else while you edit it: your save would be refused. Your "
                       "edits stay; reload to see the stored rows."};
    QTest::newRow("another object: the list only") << true << 8 << QStringList{"Objectkeep1/Get_objects"} << QStringList();
}

// Another editor (or panel) stored the rows of the object on show: without edits they are read
// again, with edits the administrator is told once and the edits stay.
void TestObjectdeskShell::savedElsewhereReloadsOrSaysSo()
{
    QFETCH(bool, edited);
    QFETCH(int, object);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, warned);
    QScopedPointer<ProbeObjects> e(lone());
    e->answersSaves();
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}, {8, "Bus"}}));
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); }));
    if (edited)
        e->props()->item(0)->setText("edited");
    panel->clear();
    for (int i = 0; i < 2; ++i)
        answer(e.data(), server1, "SavedCard", stream11([&](QDataStream& s) { s << qint32(object); }));
    QCOMPARE(panel->sentNames(), sent);
    QCOMPARE(prompter->warned, warned);
    QCOMPARE(e->properiesChanged(), edited);
    QCOMPARE(e->rows(), QStringList{edited ? "edited" : "a"});
}

void TestObjectdeskShell::ownSaveWithEditsMeanwhile_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("own notice after its answer: not someone else's") << "notice";
    QTest::newRow("card read back after the answer: edits made meanwhile stay") << "read back";
    QTest::newRow("reload while a save is held: the held rows are shown") << "reload";
}

// The editor's own stored save is followed by Objectkeep's "SavedCard" and by a read back of the
// card; the administrator may edit on meanwhile. Neither counts as someone else's change nor drops
// those edits, and a card read while a later save is held waits for the rows that save stores.
void TestObjectdeskShell::ownSaveWithEditsMeanwhile()
{
    QFETCH(QString, step);
    ProbeObjects* e = cardWithEdit(true);
    const auto card = [](const QString& row) {
        return stream11([&](QDataStream& s) { s << qint32(7) << qint32(1) << row; });
    };
    const auto stored = [](const QByteArray& version) {
        return stream11([&](QDataStream& s) { s << qint32(7) << QString("") << version; });
    };
    const auto version = [](const QByteArray& answer) { return QCryptographicHash::hash(answer, QCryptographicHash::Sha256); };
    // Answers the card read when one was asked for.
    const auto deliverIfAsked = [this](const QByteArray& server, const QByteArray& command, const QByteArray& data) {
        if (!panel->sentOf(command).isEmpty())
            deliver(server, command, data);
        panel->clear();
    };
    const QByteArray notice = stream11([](QDataStream& s) { s << qint32(7); });
    e->saveProperties();
    panel->clear();
    if (step == "notice") {
        e->props()->item(0)->setText("edited again");
        QVERIFY(deliver(server1, "Save_probe", stored(version(card("edited")))));
        // The card is read to tell whose the notice is; what was stored is what was saved.
        answer(e, server1, "SavedCard", notice);
        deliverIfAsked(server1, "Get_object_card_v2", card("edited"));
        QCOMPARE(prompter->warned, QStringList());
        QVERIFY(e->properiesChanged());
        QCOMPARE(e->rows(), QStringList{"edited again"});
        // A later notice, with another version stored, is someone else's.
        answer(e, server1, "SavedCard", notice);
        deliverIfAsked(server1, "Get_object_card_v2", card("theirs"));
        QCOMPARE(e->rows(), QStringList{"edited again"});
        QCOMPARE(prompter->warned.size(), 1);
        QVERIFY(prompter->warned.first().startsWith("Object 7 was changed by someone else"));
    } else if (step == "read back") {
        panel->clear();
        QVERIFY(deliver(server1, "Save_probe", stored(version(card("edited")))));
        QCOMPARE(panel->sentNames(), QStringList{"Objectkeep1/Get_object_card_v2"});
        answer(e, server1, "SavedCard", notice);
        e->props()->item(0)->setText("edited again");
        QVERIFY(deliver(server1, "Get_object_card_v2", card("edited")));
        QCOMPARE(e->rows(), QStringList{"edited again"});
        QVERIFY(e->properiesChanged());
        panel->clear();
        e->saveProperties();
        QCOMPARE(panel->sentOf("Save_probe").size(), 1);
        QCOMPARE(panel->sentOf("Save_probe").first().data, stream11([&](QDataStream& s) {
                     s << qint32(7) << qint32(1) << QString("edited again") << version(card("edited"));
                 }));
        QCOMPARE(prompter->warned, QStringList());
    } else {
        e->props()->item(0)->setText("edited twice");
        e->saveProperties(); // held for the first save's answer
        QCOMPARE(panel->sentOf("Save_probe").size(), 0);
        e->OnReload();
        QVERIFY(deliver(server1, "Get_objects", list({{7, "Car"}})));
        e->clickObject(7);
        // The server answers in order: what the first save stored, then that save.
        QVERIFY(deliver(server1, "Get_object_card_v2", card("edited")));
        QVERIFY2(e->rows() != QStringList{"edited"}, qPrintable(e->rows().join(',')));
        QVERIFY(deliver(server1, "Save_probe", stored("stored-1")));
        QCOMPARE(panel->sentOf("Save_probe").size(), 1);
        answer(e, server1, "SavedCard", notice);
        panel->clear();
        QVERIFY(deliver(server1, "Save_probe", stored("stored-2")));
        QCOMPARE(panel->sentNames(), QStringList{"Objectkeep1/Get_object_card_v2"});
        answer(e, server1, "SavedCard", notice);
        QVERIFY(deliver(server1, "Get_object_card_v2", card("edited twice")));
        QCOMPARE(e->rows(), QStringList{"edited twice"});
        QVERIFY(e->propPane()->isEnabled());
        QCOMPARE(prompter->warned, QStringList());
    }
}

// The supervisor reports the server not running: the editor says so at once and keeps the edits.
void TestObjectdeskShell::saveToAStoppedServerKeepsTheEdits()
{
    ProbeObjects* e = cardWithEdit(true);
    e->saveProperties();
    QVERIFY(!e->properiesChanged());
    QVERIFY(panel->notDelivered(server1, "Save_probe"));
    QCOMPARE(prompter->warned, QStringList{"Not saved: the server Objectkeep1 is not running. The changes are kept."});
    QVERIFY(e->properiesChanged());
    QCOMPARE(e->rows(), QStringList{"edited"});
    QCOMPARE(e->outstanding("Save_probe"), 0);
}

void TestObjectdeskShell::creationRefusalReopensAfterTheAnswer()
{
    useProbes();
    desk->open(Objectdesk::CardEditor, server1);
    desk->open(Objectdesk::SensorEditor, server1);
    DialogAddObject::mapTemplate = {{-2, "GTx0 firm"}};
    QList<bool> insideDelivery;
    QStringList messages;
    prompter->onExec = [&](QDialog* d) {
        insideDelivery << delivering;
        if (auto* add = qobject_cast<DialogAddObject*>(d))
            messages << add->statusText();
        return int(QDialog::Accepted);
    };
    probe(Objectdesk::CardEditor)->OnAddByTemplate();
    QCOMPARE(panel->sentOf("Create_obj_by_template_v2").size(), 1);
    QVERIFY(deliver(server1, "Create_obj_by_template_v2", stream11([](QDataStream& s) { s << qint32(3); })));
    // Only the editor that asked reopens its dialog, and only after the delivery returned.
    QTRY_COMPARE(messages.size(), 2);
    QTest::qWait(20);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(insideDelivery, (QList<bool>{false, false}));
    QCOMPARE(messages.last(), QStringLiteral("Combination field 'subdivision' and 'modem' exists already"));
    QCOMPARE(panel->sentOf("Create_obj_by_template_v2").size(), 2);
    // Created: the editor reloads.
    panel->clear();
    QVERIFY(deliver(server1, "Create_obj_by_template_v2", stream11([](QDataStream& s) { s << qint32(0); })));
    QCOMPARE(panel->sentOf("Get_objects").size(), 1);
}

void TestObjectdeskShell::creationRequestBytes()
{
    QScopedPointer<ProbeObjects> e(lone());
    DialogAddObject::mapTemplate = {{-2, "GTx0 firm"}, {4, "Mine"}};
    DialogAddObject::nTemplate = 0;
    prompter->onExec = [](QDialog* d) {
        auto* add = static_cast<DialogAddObject*>(d);
        add->model()->item(0)->setText("V1");
        add->model()->item(2)->setText("M");
        return int(QDialog::Accepted);
    };
    e->OnAddByTemplate();
    // qint32 -2 (the smallest id, chosen by default), quint32 3, then the map's pairs last key first:
    // "subdivision" -> "", "name" -> "V1", "modem" -> "M".
    const QByteArray expected = QByteArray::fromHex("fffffffe 00000003") + qstr("subdivision") + qstr("")
        + qstr("name") + qstr("V1") + qstr("modem") + qstr("M");
    QCOMPARE(panel->sentOf("Create_obj_by_template_v2").first().data.toHex(), expected.toHex());
}

void TestObjectdeskShell::searchRequests_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("request");
    // qint32 scope 2 (sensors), QString key, qint32 kind, QString text.
    QTest::newRow("text only: card values") << QString() << QString("12")
                                            << QByteArray::fromHex("00000002 00000000 00000000") + qstr("12");
    QTest::newRow("listed field, own kind") << QString("Sensor, number") << QString("12")
                                            << QByteArray::fromHex("00000002") + qstr("Type")
                                                   + QByteArray::fromHex("00000002") + qstr("12");
    QTest::newRow("listed field, default kind") << QString("Sensor, name") << QString("%fuel")
                                                << QByteArray::fromHex("00000002") + qstr("Name")
                                                       + QByteArray::fromHex("00000000") + qstr("%fuel");
    QTest::newRow("typed field") << QString("Enum") << QString() << QByteArray::fromHex("00000002") + qstr("Enum")
                                                                        + QByteArray::fromHex("00000000") + qstr("");
    QTest::newRow("both empty: no request") << QString() << QString() << QByteArray();
}

void TestObjectdeskShell::searchRequests()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, request);
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{1, "A"}, {2, "B"}, {3, "C"}}));
    panel->clear();
    e->fields()->setEditText(field);
    e->findBox()->setText(text);
    e->setFindCondition();
    if (request.isEmpty()) {
        QVERIFY(panel->sent.isEmpty());
        QVERIFY(e->searchProxy()->showsAll());
        return;
    }
    QCOMPARE(panel->sentOf("Get_objs_by_query_v2").last().data.toHex(), request.toHex());
    answer(e.data(), server1, "Get_objs_by_query_v2", stream11([](QDataStream& s) { s << QList<int>{3, 1}; }));
    QCOMPARE(e->objectView()->model()->rowCount(), 2);
    // An answer not asked for changes nothing; the next search's empty answer shows no object.
    answer(e.data(), server1, "Get_objs_by_query_v2", stream11([](QDataStream& s) { s << QList<int>(); }));
    QCOMPARE(e->objectView()->model()->rowCount(), 2);
    e->setFindCondition();
    answer(e.data(), server1, "Get_objs_by_query_v2", stream11([](QDataStream& s) { s << QList<int>(); }));
    QCOMPARE(e->objectView()->model()->rowCount(), 0);
}

void TestObjectdeskShell::pasteUpDown()
{
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) {
               s << qint32(7) << qint32(4) << QString("r0") << QString("r1") << QString("r2") << QString("r3");
           }));
    e->selectRows({0, 1});
    e->OnCopy();
    e->selectRows({2});
    e->OnPaste();
    QCOMPARE(e->rows(), (QStringList{"r0", "r1", "r2", "r0", "r1", "r3"}));
    QCOMPARE(e->propView()->selectionModel()->selectedRows().size(), 3);
    QVERIFY(e->properiesChanged());
    e->setProperiesChanged(false);
    e->selectRows({0});
    e->OnUp();
    QCOMPARE(e->rows().first(), QStringLiteral("r0"));
    e->selectRows({5});
    e->OnDown();
    QCOMPARE(e->rows().last(), QStringLiteral("r3"));
    e->selectRows({1});
    e->OnDown();
    QCOMPARE(e->rows(), (QStringList{"r0", "r2", "r1", "r0", "r1", "r3"}));
}

// The order is saved (a command list, a card), so a move is an edit; a move that moves nothing is not.
void TestObjectdeskShell::upDownMarkChanged_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step"); // -1 Up, 1 Down
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<bool>("changed");

    QTest::newRow("Up on the first row") << 0 << -1 << QStringList{"r0", "r1", "r2"} << false;
    QTest::newRow("Down on the last row") << 2 << 1 << QStringList{"r0", "r1", "r2"} << false;
    QTest::newRow("Up on the middle row") << 1 << -1 << QStringList{"r1", "r0", "r2"} << true;
    QTest::newRow("Down on the first row") << 0 << 1 << QStringList{"r1", "r0", "r2"} << true;
}

void TestObjectdeskShell::upDownMarkChanged()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(QStringList, rowsAfter);
    QFETCH(bool, changed);

    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) {
               s << qint32(7) << qint32(3) << QString("r0") << QString("r1") << QString("r2");
           }));
    QVERIFY(!e->properiesChanged());
    e->selectRows({row});
    if (step < 0)
        e->OnUp();
    else
        e->OnDown();
    QCOMPARE(e->rows(), rowsAfter);
    QCOMPARE(e->properiesChanged(), changed);
    // The moved row (its one filled cell) stays selected.
    const QModelIndexList selected = e->propView()->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), qBound(0, row + step, 2));
}

void TestObjectdeskShell::deleteHereOrOnOtherObjects()
{
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{9, "Nine"}, {7, "Seven"}}));
    QByteArray tree = stream11([](QDataStream& s) {
        s << qint32(2) << qint32(7) << QByteArray("Seven") << QImage() << QColor() << QColor() << qint32(9)
          << QByteArray("Nine") << QImage() << QColor() << QColor() << qint32(0) << qint32(0) << qint32(0);
    });
    answer(e.data(), server1, "Get_full_objects_tree", tree);
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) {
               s << qint32(7) << qint32(3) << QString("a") << QString("b") << QString("c");
           }));
    auto tickInPicker = [&](const QList<int>& ids) {
        prompter->onExec = [ids](QDialog* d) {
            auto* picker = qobject_cast<DialogListObjects*>(d);
            QStandardItemModel* m = qobject_cast<QStandardItemModel*>(
                qobject_cast<QSortFilterProxyModel*>(picker->tree()->getTreeView()->model())->sourceModel());
            for (int r = 0; r < m->rowCount(); ++r) {
                if (ids.contains(m->item(r)->data(AdminRole::Id).toInt()))
                    m->item(r)->setCheckState(Qt::Checked);
            }
            return int(QDialog::Accepted);
        };
    };
    // Retry with only the current object: a local deletion.
    panel->clear();
    tickInPicker({7});
    prompter->buttons = {QMessageBox::Retry};
    e->selectRows({0});
    e->OnDelProperty();
    QCOMPARE(e->rows(), (QStringList{"b", "c"}));
    QVERIFY(e->properiesChanged());
    QVERIFY(panel->sent.isEmpty());
    // Retry with 7 and 9: one multi request per row, the flag as it was.
    e->setProperiesChanged(false);
    tickInPicker({7, 9});
    prompter->buttons = {QMessageBox::Retry, QMessageBox::Yes};
    e->selectRows({0, 1});
    e->OnDelProperty();
    QVERIFY(e->rows().isEmpty());
    QVERIFY(!e->properiesChanged());
    const QList<SentCommand> multi = panel->sentOf("Fix_probe_multi");
    QCOMPARE(multi.size(), 2);
    QCOMPARE(multi.first().data, stream11([](QDataStream& s) { s << false << QList<int>{7, 9} << QString("b"); }));
    QVERIFY(prompter->asked.last().contains(QStringLiteral("'b', 'c'")));
    QVERIFY(prompter->asked.last().contains(QStringLiteral("Nine, Seven")));
}

void TestObjectdeskShell::duplicationToNoObjectSendsNothing()
{
    QScopedPointer<ProbeObjects> e(lone());
    answer(e.data(), server1, "Get_objects", list({{7, "Car"}}));
    e->clickObject(7);
    answer(e.data(), server1, "Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(7) << qint32(1) << QString("a"); }));
    e->selectRows({0});
    panel->clear();
    prompter->onExec = [](QDialog*) { return int(QDialog::Accepted); };
    e->OnMultiSaveProp();
    QVERIFY(panel->sent.isEmpty());
    e->multiSaveOneProp({}, 0);
    QVERIFY(panel->sent.isEmpty());
    e->multiSaveOneProp({4}, 0);
    QCOMPARE(panel->sentOf("Fix_probe_multi").first().data,
             stream11([](QDataStream& s) { s << true << QList<int>{4} << QString("a"); }));
}

void TestObjectdeskShell::addObjectDialog()
{
    DialogAddObject dialog;
    QStringList shown;
    prompter->onExec = [&](QDialog*) {
        for (int r = 0; r < 4; ++r)
            shown << dialog.model()->item(r)->text();
        shown << dialog.statusText();
        return int(QDialog::Rejected);
    };
    // An empty template map: no template.
    QCOMPARE(dialog.open(0), 0);
    QCOMPARE(shown, (QStringList{"", "", "", "", ""}));
    QCOMPARE(DialogAddObject::nTemplate, 0);
    // Two templates of one name: Ok takes the smaller id.
    DialogAddObject::mapTemplate = {{6, "Same"}, {3, "Same"}, {-1, "Firm"}};
    DialogAddObject::mapCardProps = {{"name", "Old"}};
    prompter->onExec = [&](QDialog*) {
        dialog.model()->item(0)->setText("N");
        dialog.model()->item(3)->setText("Same");
        return int(QDialog::Accepted);
    };
    QCOMPARE(dialog.open(0), 1);
    QCOMPARE(DialogAddObject::nTemplate, 3);
    QCOMPARE(DialogAddObject::mapCardProps.value("name"), QStringLiteral("N"));
    // A refusal shows the entries as they were with the code's message.
    shown.clear();
    prompter->onExec = [&](QDialog*) {
        for (int r = 0; r < 4; ++r)
            shown << dialog.model()->item(r)->text();
        shown << dialog.statusText();
        return int(QDialog::Rejected);
    };
    QCOMPARE(dialog.open(1), 0);
    QCOMPARE(shown, (QStringList{"N", "", "", "Same", "Field 'Name' and 'Modem' must be fill"}));
    shown.clear();
    dialog.open(0);
    QCOMPARE(shown, (QStringList{"", "", "", "Same", ""}));
}

// --- a stopped server, the language, the docked editor ------------------------------------------

// An editor whose server is not running keeps its lists: a line above them says they may be stale,
// until the server answers again.
void TestObjectdeskShell::stoppedServerIsSaidSo()
{
    useProbes();
    desk->open(Objectdesk::CardEditor, server1);
    ProbeObjects* e = probe(Objectdesk::CardEditor);
    QLabel* line = e->serverDownLine();
    QVERIFY(line && !line->isVisible());
    deliver(server1, "Get_objects", list({{7, "Car"}}));
    e->OnReload();
    QVERIFY(panel->notDelivered(server1, "Get_objects"));
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("The server Objectkeep1 is not running: what is shown may be out of date."));
    // Another server's report is not this editor's.
    QVERIFY(!e->takeNotDelivered(server2, "Get_objects"));
    e->OnReload();
    QVERIFY(deliver(server1, "Get_objects", list({{7, "Car"}})));
    QVERIFY(!line->isVisible());
    // The supervisor's word that the server started again ends the line too, before any reload.
    e->OnReload();
    QVERIFY(panel->notDelivered(server1, "Get_objects"));
    QVERIFY(line->isVisible());
    for (const QByteArray& started : {server2, server1}) {
        QByteArray s = started, c = "Start_Plugin", d;
        desk->AnswerFromServer(s, c, d);
        QCOMPARE(line->isVisible(), started != server1);
    }
}

void TestObjectdeskShell::textsInTheLanguage_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QStringList>("expected");
    // Template actions, the new row's placeholder, two refusals of a new object, the select-all box.
    QTest::newRow("English") << false
                             << QStringList{"Reload", "AddT", "DelT", "CopyT...", "[No data]",
                                            "Field 'Name' and 'Modem' must be fill",
                                            "Combination field 'subdivision' and 'modem' exists already",
                                            "Select/Deselect all", "true", "false"};
    QTest::newRow("Russian") << true
                             << QStringList{"Обновить", "Добавить шаблон", "Удалить шаблон", "Копировать шаблон...",
                                            "[Нет данных]", "Поля «Название» и «Модем» должны быть заполнены",
                                            "Сочетание полей «подразделение» и «модем» уже существует",
                                            "Выбрать/снять все", "да", "нет"};
}

void TestObjectdeskShell::textsInTheLanguage()
{
    QFETCH(bool, russian);
    QFETCH(QStringList, expected);
    QTranslator ru;
    if (russian) {
        QVERIFY(ru.load(QStringLiteral(OBJECTDESK_QM)));
        QCoreApplication::installTranslator(&ru);
    }
    ProbeObjects* e = lone(true);
    QStringList texts;
    for (QToolBar* bar : e->findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (!a->text().isEmpty())
                texts << a->text();
        }
    }
    e->OnAddObj();
    texts << e->objects()->item(e->objects()->rowCount() - 1, 1)->text();
    texts << DialogAddObject::messageFor(1) << DialogAddObject::messageFor(3);
    TreeObjCheckable tree;
    texts << tree.findChild<QCheckBox*>()->text();
    // A card's yes-or-no value.
    CardValueDelegate yesNo;
    texts << yesNo.displayText(true, QLocale()) << yesNo.displayText(false, QLocale());
    delete e;
    QCoreApplication::removeTranslator(&ru);
    QCOMPARE(texts, expected);
}

void TestObjectdeskShell::dockedEditorHasHeightAndSave_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("beside"); // an editor docked first, the other then beside it; -1: none
    QTest::addColumn<bool>("russian");
    // The panel's first size on a usual screen, and on a small one.
    for (const QSize size : {QSize(1200, 800), QSize(720, 540)}) {
        const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow("card " + at) << int(Objectdesk::CardEditor) << size << -1 << false;
        QTest::newRow("sensors " + at) << int(Objectdesk::SensorEditor) << size << -1 << false;
        QTest::newRow("commands " + at) << int(Objectdesk::ControlEditor) << size << -1 << false;
        QTest::newRow("groups " + at) << int(Objectdesk::GroupEditor) << size << -1 << false;
        QTest::newRow("template card " + at) << int(Objectdesk::TemplateCardEditor) << size << -1 << false;
        QTest::newRow("users " + at) << int(Objectdesk::UserListEditor) << size << -1 << false;
    }
    // Two docks side by side at the bottom share the width, the longer Russian words too.
    for (const bool russian : {false, true}) {
        QTest::newRow(russian ? "users beside the card, Russian" : "users beside the card")
            << int(Objectdesk::UserListEditor) << QSize(1200, 800) << int(Objectdesk::CardEditor) << russian;
        QTest::newRow(russian ? "users beside the card, small, Russian" : "users beside the card, small")
            << int(Objectdesk::UserListEditor) << QSize(720, 540) << int(Objectdesk::CardEditor) << russian;
    }
}

// A newly docked editor is high enough to show its lists, and its Save stays on the tool bar.
void TestObjectdeskShell::dockedEditorHasHeightAndSave()
{
    QFETCH(int, editor);
    QFETCH(QSize, window);
    QFETCH(int, beside);
    QFETCH(bool, russian);
    QTranslator ru;
    if (russian) {
        QVERIFY(ru.load(QStringLiteral(OBJECTDESK_QM)));
        QCoreApplication::installTranslator(&ru);
    }
    auto untranslate = qScopeGuard([&] { QCoreApplication::removeTranslator(&ru); });
    QMainWindow* main = panel->MainWindow();
    main->setCentralWidget(new QWidget);
    main->resize(window);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    if (beside >= 0)
        desk->open(Objectdesk::Editor(beside), server1);
    desk->open(Objectdesk::Editor(editor), server1);
    SetupBase* e = desk->editor(Objectdesk::Editor(editor));
    QVERIFY(e);
    QTRY_VERIFY2(e->height() >= main->height() / 3, qPrintable(QStringLiteral("%1 of %2").arg(e->height()).arg(main->height())));
    QAction* save = nullptr;
    QToolBar* bar = nullptr;
    for (QToolBar* b : e->findChildren<QToolBar*>()) {
        for (QAction* a : b->actions()) {
            if (a->text() == QLatin1String("Save") || a->text() == QStringLiteral("Сохранить")) {
                save = a;
                bar = b;
            }
        }
    }
    QVERIFY(save);
    QWidget* button = bar->widgetForAction(save);
    QTRY_VERIFY2(button && button->isVisible(), "Save is behind the tool bar's overflow");
}

// With OBJECTDESK_SHOT set to a file name: the panel's window at its usual size with the template
// card editor docked, a new template row and the line of a stopped server, as a PNG; LANG=ru_RU.UTF-8
// shows the Russian texts.
void TestObjectdeskShell::screenshot()
{
    const QString path = qEnvironmentVariable("OBJECTDESK_SHOT");
    if (path.isEmpty())
        QSKIP("OBJECTDESK_SHOT not set");
    ShotTranslation ru(QStringLiteral(OBJECTDESK_QM));
    QVERIFY(ru.usable());
    QMainWindow* main = panel->MainWindow();
    QVERIFY(showForPicture(main, 1200, 800));
    desk->open(Objectdesk::TemplateCardEditor, server1);
    auto* e = qobject_cast<SetupObjects*>(desk->editor(Objectdesk::TemplateCardEditor));
    QVERIFY(e);
    QVERIFY(deliver(server1, "Get_template_list_v2", list({{-2, "GTx0 firm"}, {5, "Mine"}})));
    e->OnAddObj();
    e->OnReload();
    QVERIFY(panel->notDelivered(server1, "Get_template_list_v2"));
    QCoreApplication::processEvents();
    QVERIFY(main->grab().save(path));
}

// With OBJECTDESK_RENAME_SHOT set to a file name: the panel's window with the object card editor
// docked after a rename was refused and the list read again, the name typed kept in its row, as a
// PNG; LANG=ru_RU.UTF-8 shows the Russian texts.
void TestObjectdeskShell::renameScreenshot()
{
    const QString path = qEnvironmentVariable("OBJECTDESK_RENAME_SHOT");
    if (path.isEmpty())
        QSKIP("OBJECTDESK_RENAME_SHOT not set");
    ShotTranslation ru(QStringLiteral(OBJECTDESK_QM));
    QVERIFY(ru.usable());
    QMainWindow* main = panel->MainWindow();
    QVERIFY(showForPicture(main));
    desk->open(Objectdesk::CardEditor, server1);
    auto* e = qobject_cast<SetupObjCard*>(desk->editor(Objectdesk::CardEditor));
    QVERIFY(e);
    const QByteArray rows = list({{8, "Bus"}, {7, "Car"}});
    QVERIFY(deliver(server1, "Get_objects", rows + stream11([](QDataStream& s) { s << QByteArray(32, 'a'); })));
    QAbstractItemModel* shown = e->objectView()->model();
    for (int r = 0; r < shown->rowCount(); ++r) {
        if (shown->index(r, 0).data(AdminRole::Id).toInt() == 7)
            shown->setData(shown->index(r, 1), QStringLiteral("Car 7, night shift"));
    }
    QVERIFY(deliver(server1, "Fix_object_v2", stream11([](QDataStream& s) {
                        s << qint32(7) << QStringLiteral("the object list was changed by someone else since it was loaded");
                    })));
    QVERIFY(deliver(server1, "Get_objects", list({{8, "Bus"}, {7, "Truck"}}) + stream11([](QDataStream& s) { s << QByteArray(32, 'b'); })));
    QTRY_COMPARE(prompter->warned.size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(main->grab().save(path));
}

QTEST_MAIN(TestObjectdeskShell)
#include "tst_objectdesk_shell.moc"
