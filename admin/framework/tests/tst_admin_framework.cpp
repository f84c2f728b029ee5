// The admin editor framework headless: the objects-tree reader against answers built by hand,
// the fuel calibration dialog against its byte format, the two delegates, the editor window base
// (question, requests and answers) and the permission editor base on the stand-in panel.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include "admin/framework/adminroles.h"
#include "admin/framework/comboboxdelegate.h"
#include "admin/framework/passweditdelegate.h"
#include "admin/framework/personalconfigbase.h"
#include "admin/framework/rate.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "admin/framework/setupbase.h"
#include "admin/framework/userlistbase.h"
#include "admin/framework/testing/standinpanel.h"
#include "admin/interfaces/adminplugininterface.h"
#include "admin/interfaces/serverdownline.h"
#include "common/treeobjcheckable.h"

namespace {

QByteArray stream11(const std::function<void(QDataStream&)>& write)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    write(out);
    return data;
}

// An objects-tree answer: objects (id, name), groups (id, name), links (child, parent),
// memberships (group, object), each section with its count.
struct TreeAnswer
{
    QList<QPair<int, QByteArray>> objects;
    QList<QPair<int, QByteArray>> groups;
    QList<QPair<int, int>> links;
    QList<QPair<int, int>> members;

    QByteArray bytes() const
    {
        return stream11([&](QDataStream& s) {
            s << qint32(objects.size());
            for (const auto& o : objects)
                s << qint32(o.first) << o.second << QImage() << QColor() << QColor();
            s << qint32(groups.size());
            for (const auto& g : groups)
                s << qint32(g.first) << g.second;
            s << qint32(links.size());
            for (const auto& l : links)
                s << qint32(l.first) << qint32(l.second);
            s << qint32(members.size());
            for (const auto& m : members)
                s << qint32(m.first) << qint32(m.second);
        });
    }
};

// The tree as lines: two blanks per level, the text and role 42.
void dumpTree(const QStandardItem* parent, int depth, QStringList* lines)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        const QStandardItem* item = parent->child(r);
        lines->append(QString(depth * 2, QLatin1Char(' ')) + item->text() + QLatin1Char(' ')
                      + QString::number(item->data(AdminRole::Id).toInt()));
        dumpTree(item, depth + 1, lines);
    }
}

QStringList treeLines(QStandardItemModel* model)
{
    QStringList lines;
    dumpTree(model->invisibleRootItem(), 0, &lines);
    return lines;
}

class NoPlugin : public AdminPluginInterface
{
public:
    QStringList NamePlugins() override { return {}; }
    void SessionEnded(SessionEnd) override {}
};

// The smallest editor: counts its saves, takes the answers it asked for.
class ProbeEditor : public SetupBase
{
public:
    using SetupBase::SetupBase;
    int saves = 0;
    QStringList taken;
    void makeTitle(QByteArray& server) override { setWindowTitle(QString::fromUtf8(server)); }
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream&) override
    {
        if (!takeAnswer(server, command))
            return false;
        taken << QString::fromUtf8(command);
        return true;
    }
    bool refuse = false;
    void saveProperties() override { ++saves; }
    bool saveChanges() override
    {
        saveProperties();
        return !refuse;
    }
    void reload() override {}
    void ask(const QByteArray& command) { sendCommand(servName, command, QByteArray()); }
    QStringList lost; // "command: what a save not done would say"
    void requestNotDelivered(const QByteArray& command) override
    {
        lost << QString::fromUtf8(command) + QStringLiteral(": ") + notSavedText(QStringLiteral("not running"));
    }
};

// The permission base over the objects server's commands, read as the objects editor reads them.
class ProbePersonal : public PersonalConfigBase
{
public:
    using PersonalConfigBase::PersonalConfigBase;
    void makeTitle(QByteArray& server) override { setWindowTitle(QString::fromUtf8(server)); }
    void reloadPersonSetup(int userId) override
    {
        sendCommand(servName, "Get_personalsetup4objects_X", stream11([&](QDataStream& s) { s << qint32(userId); }));
    }
    void reload() override
    {
        PersonalConfigBase::reload();
        modelProperties->clear();
        sendCommand(servName, "Get_persprop4objects_desc", QByteArray());
        sendCommand(servName, "Get_full_objects_tree", QByteArray());
    }
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override
    {
        if (PersonalConfigBase::workingAnswer(server, command, in))
            return true;
        if (!takeAnswer(server, command))
            return false;
        if (command == "Get_persprop4objects_desc") {
            fillPropModel(nullptr, in);
        } else if (command == "Get_full_objects_tree") {
            if (ownTree) // as an editor with a tree of its own: the shared one stays empty
                SetupBase::modelTreeObjects->clear();
            readTreeObjectModel::read(treeSource(), in, true);
            objectTree->setModelAndCheckedO(treeSource(), nullptr);
        } else if (command == "Get_personalsetup4objects_X") {
            if (!takeSetupAnswer())
                return true;
            clearObjectMaps();
            for (QMap<int, QList<int>*>* map : {&objPerms, &objEmail, &objPhone}) {
                qint32 n = 0;
                in >> n;
                for (int i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
                    qint32 id = 0;
                    QList<int> ids;
                    in >> id >> ids;
                    delete map->value(id);
                    map->insert(id, new QList<int>(ids));
                }
            }
            objectTree->setModelAndCheckedO(treeSource(), &checkedObjs);
            setProperiesChanged(false);
        } else {
            return false;
        }
        return true;
    }
    QStandardItemModel* treeSource() { return ownTree ? &own : SetupBase::modelTreeObjects; }
    TreeObjCheckable* tree() const { return objectTree; }
    bool ownTree = false;
    QStandardItemModel own;
    QStandardItemModel* props() const { return modelProperties; }
    QStandardItemModel* users() const { return modelUsers; }
    QTreeView* usersView() const { return viewUsers; }
    QCheckBox* selectAllProps() const { return cbSelectAllProps; }
};

QStringList topTexts(TreeObjCheckable* tree)
{
    QStringList texts;
    const QAbstractItemModel* m = tree->getTreeView()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, 0).data().toString();
    return texts;
}

QStandardItem* findText(QStandardItemModel* model, const QString& text, int column = 0)
{
    const QList<QStandardItem*> hits = model->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, column);
    return hits.isEmpty() ? nullptr : hits.first();
}

} // namespace

class TestAdminFramework : public QObject
{
    Q_OBJECT
private slots:
    void treeReader_data();
    void treeReader();
    void treeReaderGoldenBytes();
    void treeReaderRolesAndRecords();
    void treeReaderMetering();
    void treeReaderInsertsOnce();

    void rateShowsStoredEntries_data();
    void rateShowsStoredEntries();
    void rateSavesSortedBytes();
    void rateApproximation_data();
    void rateApproximation();
    void rateRefusesWhatCannotBeStored_data();
    void rateRefusesWhatCannotBeStored();
    void rateLoadsOnlyWholeFiles_data();
    void rateLoadsOnlyWholeFiles();

    void comboDelegate();
    void passwordDelegate();

    void unsavedQuestion_data();
    void unsavedQuestion();
    void answersOnlyFromOwnServerWhileAsked();
    void linkEndedForgetsEveryRequest();
    void sharedTreeModel();
    void paneWidgetsAndStartEdit();
    void serverDownLineHeight_data();
    void serverDownLineHeight();

    void permissionCountsAndSave();
    void permissionOneSetupRequestAtATime();
    void permissionRightsWithoutObjectKept();
    void permissionSaveNotDoneKeepsTheEdits_data();
    void permissionSaveNotDoneKeepsTheEdits();
    void permissionTicksRecountAfterQuestion_data();
    void permissionTicksRecountAfterQuestion();
    void permissionCopyNoStillRefreshes();

    void userDeleteAsks_data();
    void userDeleteAsks();
    void userSaveCarriesTheStoredVersion_data();
    void userSaveCarriesTheStoredVersion();
    void userSecondSaveBeforeTheAnswer_data();
    void userSecondSaveBeforeTheAnswer();
    void userSaveNotDoneKeepsTheEdits_data();
    void userSaveNotDoneKeepsTheEdits();
    void userSaveUnansweredAtLinkEnd_data();
    void userSaveUnansweredAtLinkEnd();
    void userListKeepsUnsavedRows_data();
    void userListKeepsUnsavedRows();
};

// --- tree reader --------------------------------------------------------------------------------

void TestAdminFramework::treeReader_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("systemRow");
    QTest::addColumn<QStringList>("expected");

    TreeAnswer empty;
    QTest::newRow("all counts 0") << empty.bytes() << false << QStringList();
    QTest::newRow("all counts 0, system row") << empty.bytes() << true << QStringList{"Show system messages 0"};

    TreeAnswer basic;
    basic.objects = {{1, "Car 1"}, {2, "Car 2"}, {3, "Loose"}};
    basic.groups = {{10, "Fleet"}, {11, "Night"}};
    basic.members = {{10, 1}, {11, 1}, {10, 2}, {99, 3}, {10, 77}};
    // Object 1 in two groups, 3 only in a group not in the answer, 77 not an object of the answer.
    QTest::newRow("groups, two memberships, unknown ids")
        << basic.bytes() << false
        << QStringList{"Fleet -10", "  Car 1 1", "  Car 2 2", "Night -11", "  Car 1 1", "Loose 3"};

    TreeAnswer nested;
    nested.objects = {{5, "Bus"}};
    nested.groups = {{1, "Root"}, {2, "Mid"}, {3, "Leaf"}};
    nested.links = {{2, 1}, {3, 2}, {7, 1}};
    nested.members = {{3, 5}};
    QTest::newRow("nesting, link to a missing group")
        << nested.bytes() << false << QStringList{"Root -1", "  Mid -2", "    Leaf -3", "      Bus 5"};

    TreeAnswer cycle;
    cycle.groups = {{1, "A"}, {2, "B"}, {3, "C"}};
    // 2 under 1, then 1 under 2 would make 1 its own ancestor; 3 under itself; 2 linked again.
    cycle.links = {{2, 1}, {1, 2}, {3, 3}, {2, 3}};
    QTest::newRow("cyclic, self and repeated links skipped")
        << cycle.bytes() << false << QStringList{"A -1", "  B -2", "C -3"};

    TreeAnswer repeated;
    repeated.objects = {{4, "Old name"}, {4, "New name"}};
    repeated.groups = {{8, "First"}, {8, "Second"}};
    repeated.members = {{8, 4}};
    QTest::newRow("repeated object and group ids")
        << repeated.bytes() << false << QStringList{"First -8", "Second -8", "  New name 4"};

    QByteArray truncated = basic.bytes();
    truncated.truncate(4 + 2 * (4 + 4 + 5 + 4 + 11 + 11) + 3);
    QTest::newRow("cut inside the third object") << truncated << false << QStringList{"Car 1 1", "Car 2 2"};

    const QByteArray lying = stream11([](QDataStream& s) {
        s << qint32(1000000) << qint32(1) << QByteArray("Only") << QImage() << QColor() << QColor();
    });
    QTest::newRow("count far above the bytes") << lying << false << QStringList{"Only 1"};

    const QByteArray negative = stream11([](QDataStream& s) {
        s << qint32(-3) << qint32(1) << qint32(6) << QByteArray("G") << qint32(0) << qint32(0);
    });
    // -3 objects: none; the group section follows at once.
    QTest::newRow("negative count") << negative << false << QStringList{"G -6"};

    TreeAnswer zeroName;
    zeroName.objects = {{9, QByteArray("Tank\0junk", 9)}};
    QTest::newRow("name up to its zero byte") << zeroName.bytes() << false << QStringList{"Tank 9"};

    TreeAnswer deep;
    QStringList deepLines;
    for (int g = 1; g <= 70; ++g) {
        deep.groups.append({g, "G" + QByteArray::number(g)});
        if (g > 1)
            deep.links.append({g, g - 1});
        if (g <= 64)
            deepLines << QString((g - 1) * 2, QLatin1Char(' ')) + QStringLiteral("G%1 -%1").arg(g);
    }
    // Levels end at 64: G65 stays at the top and takes G66 to G70 under it.
    for (int g = 65; g <= 70; ++g)
        deepLines << QString((g - 65) * 2, QLatin1Char(' ')) + QStringLiteral("G%1 -%1").arg(g);
    QTest::newRow("nesting stops at 64 levels") << deep.bytes() << false << deepLines;
}

void TestAdminFramework::treeReader()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, systemRow);
    QFETCH(QStringList, expected);
    QStandardItemModel model;
    model.appendRow(new QStandardItem("stale"));
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::read(&model, in, systemRow);
    QCOMPARE(treeLines(&model), expected);
}

// One object 7 "Ab" in group 3 "G", written out byte by byte: qint32 count, id, the name as a
// QByteArray (length, bytes), a null picture (marker 0), two invalid colours (spec 0, alpha
// 0xffff, red, green, blue, pad), then the group, no link, one membership.
void TestAdminFramework::treeReaderGoldenBytes()
{
    const QByteArray answer = QByteArray::fromHex("00000001"
                                                  "00000007"
                                                  "00000002 4162"
                                                  "00000000"
                                                  "00 ffff 0000 0000 0000 0000"
                                                  "00 ffff 0000 0000 0000 0000"
                                                  "00000001 00000003 00000001 47"
                                                  "00000000"
                                                  "00000001 00000003 00000007");
    TreeAnswer same;
    same.objects = {{7, "Ab"}};
    same.groups = {{3, "G"}};
    same.members = {{3, 7}};
    QCOMPARE(same.bytes().toHex(), answer.toHex());
    QStandardItemModel model;
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::read(&model, in, false);
    QCOMPARE(treeLines(&model), (QStringList{"G -3", "  Ab 7"}));
    QVERIFY(in.atEnd());
    QCOMPARE(in.status(), QDataStream::Ok);
}

void TestAdminFramework::treeReaderRolesAndRecords()
{
    TreeAnswer a;
    a.objects = {{12, "Truck"}};
    a.groups = {{4, "Depot"}};
    a.members = {{4, 12}};
    QStandardItemModel model;
    QDataStream in(a.bytes());
    in.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::read(&model, in, true);
    QCOMPARE(model.columnCount(), 1);
    QStandardItem* group = model.item(1);
    QCOMPARE(group->data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
    QCOMPARE(group->data(AdminRole::Record).toULongLong(), 0ull);
    QVERIFY(!(group->flags() & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled)));
    QStandardItem* truck = group->child(0);
    QCOMPARE(truck->data(AdminRole::Sort).toInt(), 12);
    const auto* record = reinterpret_cast<const MobData*>(truck->data(AdminRole::Record).toULongLong());
    QCOMPARE(record->id, 12);

    // A copy made before a new read still points at a record alive with the model.
    QScopedPointer<QStandardItem> copy(truck->clone());
    QDataStream again(a.bytes());
    again.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::read(&model, again, false);
    QCOMPARE(reinterpret_cast<const MobData*>(copy->data(AdminRole::Record).toULongLong())->id, 12);

    // The check-box tree takes its ids from the records.
    TreeObjCheckable checkable;
    QList<int> ticked{12};
    checkable.setModelAndCheckedO(&model, &ticked);
    QList<int> out;
    checkable.getCheckedObjs(&out, QModelIndex());
    QCOMPARE(out, QList<int>{12});
}

void TestAdminFramework::treeReaderMetering()
{
    QMap<quint32, quint32> links{{1, 0}, {2, 1}, {3, 0}, {4, 9}, {0, 0}, {5, 1}};
    EnergoObject one;
    one.id = 1;
    one.name = QStringLiteral("Site");
    EnergoObject two;
    two.id = 2;
    two.name = QStringLiteral("Meter");
    EnergoObject stray;
    stray.id = 8;
    stray.name = QStringLiteral("Nobody's");
    const QByteArray answer = stream11([&](QDataStream& s) { s << links << QList<EnergoObject>{one, two, stray}; });
    QStandardItemModel model;
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::readE(&model, in, false);
    // 0 owned by 0 is not repeated; 4's owner 9 never reaches 0; 5 has no record: empty text.
    QCOMPARE(treeLines(&model), (QStringList{"Site 1", "  Meter 2", "   5", " 3"}));
    QCOMPARE(model.item(0)->data(AdminRole::Card).toByteArray(), one.data());
    QCOMPARE(model.item(0)->data(AdminRole::Mark).toString(), QStringLiteral("0"));
    QVERIFY(!model.item(0)->child(1)->data(AdminRole::Card).isValid());
}

// 2,000 objects in 20 groups and 1,000 loose ones: the views hear one insertion, not one a row.
void TestAdminFramework::treeReaderInsertsOnce()
{
    TreeAnswer a;
    for (int id = 1; id <= 3000; ++id)
        a.objects.append({id, "V" + QByteArray::number(id)});
    for (int g = 1; g <= 20; ++g)
        a.groups.append({g, "G" + QByteArray::number(g)});
    for (int id = 1; id <= 2000; ++id)
        a.members.append({1 + id % 20, id});
    QStandardItemModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QDataStream in(a.bytes());
    in.setVersion(QDataStream::Qt_4_5);
    readTreeObjectModel::read(&model, in, false);
    QCOMPARE(inserted.size(), 1);
    // 20 groups, then the 1,000 objects in no group.
    QCOMPARE(model.rowCount(), 1020);
    QCOMPARE(model.item(0)->rowCount(), 100);
}

// --- fuel calibration -----------------------------------------------------------------------------

namespace {

QStringList rateRows(Rate& dialog)
{
    QStringList rows;
    QStandardItemModel* m = dialog.tableModel();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->item(r, 0)->text() + QLatin1Char('/') + m->item(r, 1)->text();
    return rows;
}

void setRows(Rate& dialog, const QStringList& rows)
{
    QStandardItemModel* m = dialog.tableModel();
    m->removeRows(0, m->rowCount());
    for (const QString& row : rows) {
        const QStringList cells = row.split(QLatin1Char('/'));
        m->appendRow({new QStandardItem(cells.at(0)), new QStandardItem(cells.at(1))});
    }
}

void press(Rate& dialog, const char* button)
{
    dialog.findChild<QPushButton*>(QLatin1String(button))->click();
}

} // namespace

void TestAdminFramework::rateShowsStoredEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty") << QByteArray() << QStringList();
    // E8 03 = 1000, 32 00 = 50; the 2 bytes left over are no entry.
    QTest::newRow("6 bytes: one entry") << QByteArray::fromHex("e8033200ffff") << QStringList{"1000/50"};
    QTest::newRow("full range") << QByteArray::fromHex("ffff0000 0000ffff") << QStringList{"65535/0", "0/65535"};
    // 256 entries read as (1024 / 4) mod 256 = 0.
    QTest::newRow("256 entries read as none") << QByteArray(1024, '\x01') << QStringList();
}

void TestAdminFramework::rateShowsStoredEntries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    Rate dialog;
    dialog.rate = bytes;
    dialog.refresh();
    QCOMPARE(rateRows(dialog), rows);
    QCOMPARE(dialog.tableModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Frequency, Hz"));
    QCOMPARE(dialog.tableModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Capacity, L"));
}

void TestAdminFramework::rateSavesSortedBytes()
{
    AdminPrompter prompter;
    Rate dialog;
    setRows(dialog, {"1200/60", "1000/50", "1100/55", "1000/49"});
    press(dialog, "pbOk");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // 1000 = E8 03, 49 = 31 00, 50 = 32 00; 1100 = 4C 04, 55 = 37 00; 1200 = B0 04, 60 = 3C 00.
    // Equal frequencies keep their order.
    QCOMPARE(dialog.rate.toHex(' '), QByteArray("e8 03 32 00 e8 03 31 00 4c 04 37 00 b0 04 3c 00"));
    QCOMPARE(rateRows(dialog), (QStringList{"1000/50", "1000/49", "1100/55", "1200/60"}));

    Rate empty;
    press(empty, "pbOk");
    QCOMPARE(empty.result(), int(QDialog::Accepted));
    QVERIFY(empty.rate.isEmpty());
    QVERIFY(prompter.warned.isEmpty());
}

void TestAdminFramework::rateApproximation_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("added");
    // Volume C + 5 %, frequency F1 + (F1 - F0) / 1.5, both rounded half up:
    // 50 * 1.05 = 52.5 -> 53; 1000 + 100 / 1.5 = 1066.67 -> 1067.
    QTest::newRow("900/40, 1000/50") << QStringList{"900/40", "1000/50"} << QString("1067/53");
    // 10 * 1.05 = 10.5 -> 11; 1100 + 66.67 -> 1167.
    QTest::newRow("1000/10, 1100/10") << QStringList{"1000/10", "1100/10"} << QString("1167/11");
    // 105; 1000 - 3 / 1.5 = 998.
    QTest::newRow("falling frequency") << QStringList{"1003/7", "1000/100"} << QString("998/105");
    // Text counts as 0: volume 0, frequency 0 + (0 - 500) / 1.5 = -333.3 -> -333.
    QTest::newRow("not numbers") << QStringList{"500/1", "x/y"} << QString("-333/0");
    QTest::newRow("one row") << QStringList{"1000/50"} << QString();
}

void TestAdminFramework::rateApproximation()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, added);
    Rate dialog;
    setRows(dialog, rows);
    press(dialog, "pbAddAppro");
    QStringList expected = rows;
    if (!added.isEmpty())
        expected << added;
    QCOMPARE(rateRows(dialog), expected);
}

void TestAdminFramework::rateRefusesWhatCannotBeStored_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("above 65535") << QStringList{"1000/50", "70000/60"} << QString("Row 2, \"Frequency, Hz\"");
    QTest::newRow("negative volume") << QStringList{"1000/-1"} << QString("Row 1, \"Capacity, L\"");
    QTest::newRow("not a number") << QStringList{"1000/50", "1100/55", "abc/60"} << QString("Row 3, \"Frequency, Hz\"");
    QTest::newRow("a fraction") << QStringList{"1000/12.5"} << QString("Row 1, \"Capacity, L\"");
    QTest::newRow("empty cell") << QStringList{"/5"} << QString("Row 1, \"Frequency, Hz\"");
    QStringList many;
    for (int i = 0; i < 256; ++i)
        many << QStringLiteral("%1/%1").arg(i);
    QTest::newRow("256 rows") << many << QString("256 rows");
}

void TestAdminFramework::rateRefusesWhatCannotBeStored()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    AdminPrompter prompter;
    Rate dialog;
    dialog.rate = QByteArray::fromHex("e8033200");
    setRows(dialog, rows);
    press(dialog, "pbOk");
    QCOMPARE(prompter.warned.size(), 1);
    QVERIFY2(prompter.warned.first().contains(message), qPrintable(prompter.warned.first()));
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(dialog.rate.toHex(), QByteArray("e8033200"));

    // 255 rows are the most a table holds: stored, 1020 bytes.
    if (rows.size() == 256) {
        dialog.tableModel()->removeRow(255);
        press(dialog, "pbOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.rate.size(), 1020);
    }
}

void TestAdminFramework::rateLoadsOnlyWholeFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("warned");
    const QStringList kept{"1/2"};
    // quint32 count, then (qint32 key, qint32 value) pairs, big-endian.
    QTest::newRow("two pairs, same key") << QByteArray::fromHex("00000002 000003e8 00000032 000003e8 00000033")
                                         << QStringList{"1000/50", "1000/51"} << false;
    QTest::newRow("count 0 empties") << QByteArray::fromHex("00000000") << QStringList() << false;
    QTest::newRow("cut short") << QByteArray::fromHex("00000002 000003e8 00000032 000003e8") << kept << true;
    QTest::newRow("count above the bytes") << QByteArray::fromHex("7fffffff 000003e8 00000032") << kept << true;
    QTest::newRow("bytes after the pairs") << QByteArray::fromHex("00000001 000003e8 00000032 ff") << kept << true;
    QTest::newRow("empty file") << QByteArray() << kept << true;
}

void TestAdminFramework::rateLoadsOnlyWholeFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tank.hash1"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    AdminPrompter prompter;
    prompter.files << path;
    Rate dialog;
    setRows(dialog, {"1/2"});
    press(dialog, "pbOpenFile");
    QCOMPARE(rateRows(dialog), rows);
    QCOMPARE(!prompter.warned.isEmpty(), warned);
    QCOMPARE(dialog.tableModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Frequency, Hz"));
}

// --- delegates ------------------------------------------------------------------------------------

void TestAdminFramework::comboDelegate()
{
    QMap<int, QString> choices{{5, "Five"}, {-2, "Minus two"}};
    ComboBoxDelegate delegate(&choices);
    QStandardItemModel model;
    model.appendRow(new QStandardItem("Five"));
    model.appendRow(new QStandardItem("Other"));
    QWidget parent;
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto* box = qobject_cast<QComboBox*>(editor.data());
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("Minus two"));
    delegate.setEditorData(box, model.index(0, 0));
    QCOMPARE(box->currentText(), QStringLiteral("Five"));
    // A text not among the choices: nothing chosen, and committing leaves the cell as it was.
    delegate.setEditorData(box, model.index(1, 0));
    QCOMPARE(box->currentIndex(), -1);
    delegate.setModelData(box, &model, model.index(1, 0));
    QCOMPARE(model.item(1)->text(), QStringLiteral("Other"));
    box->setCurrentIndex(0);
    delegate.setModelData(box, &model, model.index(1, 0));
    QCOMPARE(model.item(1)->text(), QStringLiteral("Minus two"));
}

void TestAdminFramework::passwordDelegate()
{
    PasswEditDelegate delegate;
    QStandardItemModel model;
    auto* cell = new QStandardItem("[Password]");
    cell->setData(QStringLiteral("kept"), PasswEditDelegate::kPasswordRole);
    model.appendRow(cell);
    QWidget parent;
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto* line = qobject_cast<QLineEdit*>(editor.data());
    QCOMPARE(line->echoMode(), QLineEdit::Password);
    delegate.setEditorData(line, model.index(0, 0));
    QVERIFY(line->text().isEmpty());
    delegate.setModelData(line, &model, model.index(0, 0));
    QCOMPARE(cell->data(PasswEditDelegate::kPasswordRole).toString(), QStringLiteral("kept"));
    line->setText(QStringLiteral("n3w"));
    delegate.setModelData(line, &model, model.index(0, 0));
    QCOMPARE(cell->data(PasswEditDelegate::kPasswordRole).toString(), QStringLiteral("n3w"));
    QCOMPARE(cell->text(), QStringLiteral("[Password]"));
}

// --- editor base ----------------------------------------------------------------------------------

void TestAdminFramework::unsavedQuestion_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("stillChanged");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no changes: no question") << false << false << int(QMessageBox::Cancel) << int(QMessageBox::No) << 0 << false << true;
    QTest::newRow("yes saves once") << true << false << int(QMessageBox::Yes) << int(QMessageBox::Yes) << 1 << true << true;
    QTest::newRow("no forgets") << true << false << int(QMessageBox::No) << int(QMessageBox::No) << 0 << false << true;
    QTest::newRow("cancel stays") << true << false << int(QMessageBox::Cancel) << int(QMessageBox::Cancel) << 0 << true << false;
    // The editor would not send its rows: the window stays with them, as on Cancel.
    QTest::newRow("yes, save refused: stays") << true << true << int(QMessageBox::Yes) << int(QMessageBox::Cancel) << 1 << true << false;
}

void TestAdminFramework::unsavedQuestion()
{
    QFETCH(bool, changed);
    QFETCH(bool, refuse);
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(int, saves);
    QFETCH(bool, stillChanged);
    QFETCH(bool, closes);
    AdminPrompter prompter;
    ProbeEditor editor(nullptr, nullptr);
    editor.refuse = refuse;
    editor.show();
    editor.setProperiesChanged(changed);
    prompter.buttons = {answer};
    QCOMPARE(editor.wasChange(), result);
    QCOMPARE(editor.saves, saves);
    QCOMPARE(editor.properiesChanged(), stillChanged);
    QCOMPARE(prompter.asked.size(), changed ? 1 : 0);
    if (changed)
        QCOMPARE(prompter.asked.first(), QStringLiteral("There are unstored changes. Do you want to save it?"));
    editor.setProperiesChanged(changed);
    prompter.buttons = {answer};
    editor.close();
    QCOMPARE(!editor.isVisible(), closes);
}

// A lost link: every request out goes the way of one not delivered, said as unanswered, and a
// later answer of the same command is taken for none of them.
void TestAdminFramework::linkEndedForgetsEveryRequest()
{
    StandinPanel panel;
    NoPlugin plugin;
    ProbeEditor editor(&plugin, &panel);
    QByteArray server("Objectkeep1");
    editor.setServName(server);
    editor.ask("Fix_object");
    editor.ask("Fix_object");
    editor.ask("Get_objects");
    editor.linkEnded();
    const QString unanswered = QStringLiteral("No answer from the server Objectkeep1: the link to the supervisor was lost "
                                              "before the save was answered. The changes are kept: save them again.");
    QStringList lost = editor.lost;
    lost.sort();
    QCOMPARE(lost, (QStringList{"Fix_object: " + unanswered, "Fix_object: " + unanswered, "Get_objects: " + unanswered}));
    QCOMPARE(editor.outstanding("Fix_object"), 0);
    QCOMPARE(editor.outstanding("Get_objects"), 0);
    QByteArray bytes;
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QByteArray command("Fix_object");
    QVERIFY(!editor.workingAnswer(server, command, in));
    // Outside a lost link the server not running is said.
    QVERIFY(editor.takeNotDelivered(server, "Fix_object") == false);
    editor.ask("Fix_object");
    QVERIFY(editor.takeNotDelivered(server, "Fix_object"));
    QCOMPARE(editor.lost.last(), QStringLiteral("Fix_object: not running"));
}

void TestAdminFramework::answersOnlyFromOwnServerWhileAsked()
{
    StandinPanel panel;
    NoPlugin plugin;
    ProbeEditor a(&plugin, &panel);
    ProbeEditor b(&plugin, &panel);
    QByteArray one("Objectkeep1");
    QByteArray two("Objectkeep2");
    a.setServName(one);
    b.setServName(two);
    a.ask("Get_objects");
    a.ask("Get_objects");
    b.ask("Get_objects");
    QCOMPARE(panel.sentNames(), (QStringList{"Objectkeep1/Get_objects", "Objectkeep1/Get_objects", "Objectkeep2/Get_objects"}));
    QByteArray cmd("Get_objects");
    QByteArray other("Get_full_objects_tree");
    QByteArray empty;
    QDataStream in(&empty, QIODevice::ReadOnly);
    // From the other server, or a command not asked for: not taken.
    QVERIFY(!a.workingAnswer(two, cmd, in));
    QVERIFY(!a.workingAnswer(one, other, in));
    // Each request asked is answered once.
    QVERIFY(a.workingAnswer(one, cmd, in));
    QVERIFY(a.workingAnswer(one, cmd, in));
    QVERIFY(!a.workingAnswer(one, cmd, in));
    QVERIFY(b.workingAnswer(two, cmd, in));
    // A new server forgets what the old one still owes.
    a.ask("Get_objects");
    a.setServName(two);
    QVERIFY(!a.workingAnswer(one, cmd, in));
    QCOMPARE(a.outstanding("Get_objects"), 0);
    // Without a panel nothing is sent or awaited.
    ProbeEditor bare(nullptr, nullptr);
    bare.ask("Get_objects");
    QCOMPARE(bare.outstanding("Get_objects"), 0);
}

void TestAdminFramework::sharedTreeModel()
{
    QObject owner;
    SetupBase::setTreeOwner(&owner);
    QPointer<QStandardItemModel> shared;
    {
        ProbeEditor first(nullptr, nullptr);
        ProbeEditor second(nullptr, nullptr);
        shared = SetupBase::modelTreeObjects;
        QVERIFY(shared);
        QCOMPARE(shared->columnCount(), 1);
        QCOMPARE(SetupBase::modelTreeObjects, shared.data());
    }
    // The editors are gone; the model belongs to the plug-in and stays.
    QVERIFY(shared);
    QCOMPARE(shared->parent(), &owner);
    SetupBase::setTreeOwner(nullptr);
}

void TestAdminFramework::paneWidgetsAndStartEdit()
{
    ProbeEditor editor(nullptr, nullptr);
    editor.show();
    QPointer<QLabel> first = new QLabel("first");
    editor.SetLayoutObject(first);
    auto* second = new QLabel("second");
    editor.SetLayoutObject(second);
    // The first widget leaves the pane's layout but is not deleted.
    QVERIFY(first);
    QVERIFY(first->parentWidget());
    QCOMPARE(second->parentWidget(), first->parentWidget());
    delete first.data();

    QTreeViewStartEd view;
    QStandardItemModel model;
    auto* fixed = new QStandardItem("fixed");
    fixed->setEditable(false);
    model.appendRow({fixed, new QStandardItem("free")});
    view.setModel(&model);
    view.show();
    QSignalSpy spy(&view, &QTreeViewStartEd::startEdit);
    view.edit(model.index(0, 0));
    QCOMPARE(spy.size(), 0);
    view.edit(model.index(0, 1));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toModelIndex(), model.index(0, 1));
}

void TestAdminFramework::serverDownLineHeight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("a low window") << QSize(700, 220);
    QTest::newRow("a narrow low window: the text wraps") << QSize(260, 260);
    QTest::newRow("a tall window") << QSize(700, 700);
}

// The line saying the server is not running takes its text's height, however low the editor.
void TestAdminFramework::serverDownLineHeight()
{
    QFETCH(QSize, size);
    ProbeEditor editor(nullptr, nullptr);
    editor.resize(size);
    editor.show();
    QByteArray server("Users1");
    showServerDown(editor.serverDownLine(), server);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QLabel* line = editor.serverDownLine();
    QTRY_VERIFY(line->isVisible() && line->width() > 0);
    const bool settled = QTest::qWaitFor([line] { return line->height() == line->heightForWidth(line->width()); }, 3000);
    const QString picture = QDir::temp().filePath(QStringLiteral("serverdown-%1x%2.png").arg(size.width()).arg(size.height()));
    editor.grab().save(picture);
    const int textHeight = line->heightForWidth(line->width());
    QVERIFY2(settled && line->height() == textHeight, qPrintable(QStringLiteral("%1 px high for a text of %2 px in a window of %3 px (%4)")
                                                      .arg(line->height()).arg(textHeight).arg(editor.height()).arg(picture)));
}

// --- permission editor base ----------------------------------------------------------------------

namespace {

// Users 5 "anna" and 6 "boris"; objects 1, 2, 3 (no groups); catalogue: group "Rights" (0) with
// 201 and 202, group "Events" (0) with 17.
struct PersonalRig
{
    AdminPrompter prompter;
    StandinPanel panel;
    NoPlugin plugin;
    ProbePersonal editor{&plugin, &panel};
    QByteArray server{"Objectkeep1"};

    explicit PersonalRig(bool ownTree = false)
    {
        editor.ownTree = ownTree;
        editor.show();
        editor.setServName(server);
        answer("Get_user_list", stream11([](QDataStream& s) {
                   s << qint32(2) << qint32(5) << QString("anna") << QString() << QString("day") << false << QString()
                     << QString() << qint32(6) << QString("boris") << QString() << QString("night") << false
                     << QString() << QString();
               }));
        answer("Get_persprop4objects_desc", stream11([](QDataStream& s) {
                   s << qint32(2) << qint32(0) << QByteArray("Rights") << qint32(2) << qint32(201)
                     << QByteArray("Observe") << qint32(0) << qint32(202) << QByteArray("Control") << qint32(0)
                     << qint32(0) << QByteArray("Events") << qint32(1) << qint32(17) << QByteArray("Alarm")
                     << qint32(0);
               }));
        TreeAnswer tree;
        tree.objects = {{1, "One"}, {2, "Two"}, {3, "Three"}};
        answer("Get_full_objects_tree", tree.bytes());
        panel.clear();
    }

    void answer(const QByteArray& command, const QByteArray& data)
    {
        QByteArray s = server;
        QByteArray c = command;
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        editor.workingAnswer(s, c, in);
    }

    // anna holds 201 on objects 1 and 2, 17 on 1 with its e-mail flag on 1.
    QByteArray annaSetup() const
    {
        return stream11([](QDataStream& s) {
            s << qint32(4) << qint32(0) << QList<int>() << qint32(1) << QList<int>{17, 201} << qint32(2)
              << QList<int>{201} << qint32(3) << QList<int>();
            s << qint32(1) << qint32(1) << QList<int>{17};
            s << qint32(0);
        });
    }

    // By user id: the view sorts its rows.
    void pickUser(int row)
    {
        const int id = row == 0 ? 5 : 6;
        QTreeView* view = editor.usersView();
        QModelIndex index;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            if (view->model()->index(r, 0).data().toInt() == id)
                index = view->model()->index(r, 1);
        }
        view->setCurrentIndex(index);
        emit view->clicked(index);
    }

    void tick(int objectId, bool on)
    {
        QStandardItemModel* m = qobject_cast<QStandardItemModel*>(
            qobject_cast<QSortFilterProxyModel*>(editor.tree()->getTreeView()->model())->sourceModel());
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->item(r)->data(AdminRole::Id).toInt() == objectId)
                m->item(r)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }

    Qt::CheckState box(const QString& name, int column = 0)
    {
        QStandardItem* item = findText(editor.props(), name);
        QStandardItem* cell = column == 0 ? item : item->parent()->child(item->row(), column);
        return cell->checkState();
    }

    void setBox(const QString& name, Qt::CheckState state, int column = 0)
    {
        QStandardItem* item = findText(editor.props(), name);
        QStandardItem* cell = column == 0 ? item : item->parent()->child(item->row(), column);
        cell->setCheckState(state);
    }

    // The "Fix_personal_setup_changes" requests as "kind user [objects] -[removed] +[added]".
    QStringList changes() const
    {
        QStringList r;
        for (const SentCommand& c : panel.sentOf("Fix_personal_setup_changes")) {
            QDataStream in(c.data);
            in.setVersion(QDataStream::Qt_4_5);
            qint32 kind = 0, user = 0;
            QList<int> objects, del, add;
            in >> kind >> user >> objects >> del >> add;
            auto list = [](const QList<int>& l) {
                QStringList t;
                for (int v : l)
                    t << QString::number(v);
                return t.join(',');
            };
            r << QStringLiteral("%1 %2 [%3] -[%4] +[%5]").arg(kind).arg(user).arg(list(objects), list(del), list(add));
        }
        return r;
    }
};

} // namespace

void TestAdminFramework::permissionCountsAndSave()
{
    PersonalRig rig;
    rig.pickUser(0);
    QCOMPARE(rig.panel.sentOf("Get_personalsetup4objects_X").size(), 1);
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    QTest::qWait(1);
    // No object ticked: every box unchecked.
    QCOMPARE(rig.box("Observe"), Qt::Unchecked);
    rig.tick(1, true);
    rig.tick(2, true);
    rig.tick(3, true);
    QTRY_COMPARE(rig.editor.countedObjects().size(), 3);
    // 201 on 2 of 3 objects, 17 on 1 of 3, its e-mail flag on 1 of 3.
    QCOMPARE(rig.box("Observe"), Qt::PartiallyChecked);
    QCOMPARE(rig.box("Alarm"), Qt::PartiallyChecked);
    QCOMPARE(rig.box("Alarm", 1), Qt::PartiallyChecked);
    QCOMPARE(rig.box("Control"), Qt::Unchecked);
    QVERIFY(!rig.editor.properiesChanged());
    // Saving untouched boxes sends nothing.
    rig.editor.saveProperties();
    QVERIFY(rig.changes().isEmpty());
    // The save still reads the stored setup back; the boxes wait for it.
    QVERIFY(rig.editor.setupPending());
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    QTRY_COMPARE(rig.box("Observe"), Qt::PartiallyChecked);
    // Observe made whole, e-mail of Alarm dropped: one kind-1 and one kind-3 request.
    rig.setBox("Observe", Qt::Checked);
    rig.setBox("Alarm", Qt::Unchecked, 1);
    QVERIFY(rig.editor.properiesChanged());
    rig.editor.saveProperties();
    QCOMPARE(rig.changes(), (QStringList{"1 5 [1,2,3] -[] +[201]", "3 5 [1,2,3] -[17] +[]"}));
    // The stored setup is asked for again, the boxes wait for it.
    QCOMPARE(rig.panel.sentOf("Get_personalsetup4objects_X").size(), 3);
    QVERIFY(rig.editor.setupPending());
}

// Rights ticked with no object ticked would go nowhere: the save says what is missing, sends
// nothing and keeps the ticks, and leaving the user after "Yes" to the question stays put.
void TestAdminFramework::permissionRightsWithoutObjectKept()
{
    PersonalRig rig;
    rig.pickUser(0);
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    QTest::qWait(1);
    rig.setBox("Control", Qt::Checked);
    QVERIFY(rig.editor.properiesChanged());
    rig.editor.saveProperties();
    QCOMPARE(rig.prompter.warned, QStringList{"No object is ticked: tick the objects the rights are for, then save. "
                                              "The ticked rights stay."});
    QVERIFY(rig.changes().isEmpty());
    QCOMPARE(rig.box("Control"), Qt::Checked);
    QVERIFY(rig.editor.properiesChanged());
    // "Yes" to saving when leaving: not saved, so the editor stays where it is.
    QVERIFY(!rig.editor.saveChanges());
    QCOMPARE(rig.box("Control"), Qt::Checked);
    // With an object ticked it goes (the question on ticking: the edit dropped, then made again).
    rig.prompter.buttons = {QMessageBox::No};
    rig.tick(3, true);
    QTRY_COMPARE(rig.editor.countedObjects(), QList<int>{3});
    rig.setBox("Control", Qt::Checked);
    QVERIFY(rig.editor.saveChanges());
    QCOMPARE(rig.changes(), QStringList{"1 5 [3] -[] +[202]"});
}

void TestAdminFramework::permissionSaveNotDoneKeepsTheEdits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("warning");
    const QString stopped = QStringLiteral("Not saved: the server Objectkeep1 is not running. The changes are kept.");
    QTest::newRow("no link") << "nolink" << "Not sent: there is no link to the server. The changes are kept.";
    QTest::newRow("server not running") << "stopped" << stopped;
    QTest::newRow("server not running, closed with Yes") << "closed" << stopped;
}

// A save that cannot leave (no link) or reach its server (not running) is said so; the boxes keep
// their edits, marked unsaved and editable, and a closed editor comes back. Yes on leaving that
// cannot send counts as Cancel.
void TestAdminFramework::permissionSaveNotDoneKeepsTheEdits()
{
    QFETCH(QString, how);
    QFETCH(QString, warning);
    PersonalRig rig;
    rig.pickUser(0);
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    rig.tick(3, true);
    QTRY_COMPARE(rig.editor.countedObjects(), QList<int>{3});
    rig.setBox("Control", Qt::Checked);
    QVERIFY(rig.editor.properiesChanged());
    rig.panel.linkUp = how != "nolink";
    if (how == "closed") {
        rig.prompter.buttons = {QMessageBox::Yes};
        QVERIFY(rig.editor.close());
        QVERIFY(!rig.editor.isVisible());
    } else {
        rig.editor.saveProperties();
    }
    if (how == "nolink") {
        QVERIFY(rig.changes().isEmpty());
    } else {
        QCOMPARE(rig.changes(), QStringList{"1 5 [3] -[] +[202]"});
        QVERIFY(rig.editor.takeNotDelivered(rig.server, "Fix_personal_setup_changes"));
        QVERIFY(rig.editor.takeNotDelivered(rig.server, "Get_personalsetup4objects_X"));
    }
    QCOMPARE(rig.prompter.warned, QStringList{warning});
    QVERIFY(rig.editor.isVisible());
    QVERIFY(rig.editor.properiesChanged());
    QCOMPARE(rig.box("Control"), Qt::Checked);
    QVERIFY(!rig.editor.setupPending());
    QVERIFY(rig.editor.selectAllProps()->isEnabled());
    rig.panel.linkUp = false;
    QVERIFY(!rig.editor.saveChanges());
}

void TestAdminFramework::permissionOneSetupRequestAtATime()
{
    PersonalRig rig;
    rig.pickUser(0);
    rig.pickUser(1);
    // boris is picked while anna's setup is on its way: no second request yet.
    QCOMPARE(rig.panel.sentOf("Get_personalsetup4objects_X").size(), 1);
    QVERIFY(rig.editor.setupPending());
    QVERIFY(!rig.editor.selectAllProps()->isEnabled());
    // anna's answer is dropped and boris's asked for.
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    const QList<SentCommand> asked = rig.panel.sentOf("Get_personalsetup4objects_X");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().data, stream11([](QDataStream& s) { s << qint32(6); }));
    rig.tick(1, true);
    QTRY_COMPARE(rig.editor.countedObjects().size(), 1);
    QCOMPARE(rig.box("Observe"), Qt::Unchecked); // not anna's 201
    rig.answer("Get_personalsetup4objects_X", stream11([](QDataStream& s) {
                   s << qint32(1) << qint32(1) << QList<int>{202} << qint32(0) << qint32(0);
               }));
    QVERIFY(!rig.editor.setupPending());
    QTRY_COMPARE(rig.box("Control"), Qt::Checked);
    QCOMPARE(rig.box("Observe"), Qt::Unchecked);
    QVERIFY(rig.editor.selectAllProps()->isEnabled());
}

void TestAdminFramework::permissionTicksRecountAfterQuestion_data()
{
    QTest::addColumn<bool>("ownTree");
    QTest::newRow("shared objects tree") << false;
    // An editor with a tree of its own (layers): Cancel puts its own tree back, not the shared one.
    QTest::newRow("editor's own tree") << true;
}

void TestAdminFramework::permissionTicksRecountAfterQuestion()
{
    QFETCH(bool, ownTree);
    PersonalRig rig(ownTree);
    rig.pickUser(0);
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    const QStringList shownBefore = topTexts(rig.editor.tree());
    QVERIFY(shownBefore.contains(QStringLiteral("One")));
    rig.tick(1, true);
    QTRY_COMPARE(rig.editor.countedObjects(), QList<int>{1});
    rig.setBox("Control", Qt::Checked);
    // Another object ticked with an edited box: Cancel puts the ticks back, the edit stays.
    rig.prompter.buttons = {QMessageBox::Cancel};
    rig.tick(2, true);
    QTRY_COMPARE(rig.prompter.asked.size(), 1);
    QTest::qWait(20);
    QCOMPARE(rig.editor.countedObjects(), QList<int>{1});
    QList<int> ticked;
    rig.editor.tree()->getCheckedObjs(&ticked, QModelIndex());
    QCOMPARE(ticked, QList<int>{1});
    // Every row is still there, only "One" ticked.
    QCOMPARE(topTexts(rig.editor.tree()), shownBefore);
    QCOMPARE(rig.box("Control"), Qt::Checked);
    QVERIFY(rig.editor.properiesChanged());
    // Yes stores the edit for the objects it was made on, then counts the new set.
    rig.prompter.buttons = {QMessageBox::Yes};
    rig.tick(2, true);
    QTRY_COMPARE(rig.changes(), QStringList{"1 5 [1] -[] +[202]"});
}

void TestAdminFramework::permissionCopyNoStillRefreshes()
{
    PersonalRig rig;
    rig.pickUser(0);
    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    rig.editor.users()->item(1)->setCheckState(Qt::Checked);
    rig.tick(3, true);
    QTRY_COMPARE(rig.editor.countedObjects(), QList<int>{3});
    rig.setBox("Control", Qt::Checked);
    rig.prompter.buttons = {QMessageBox::No};
    rig.editor.saveProperties();
    QCOMPARE(rig.prompter.asked.size(), 1);
    QVERIFY(rig.panel.sentOf("Copy_personal_setup").isEmpty());
    QCOMPARE(rig.panel.sentOf("Get_personalsetup4objects_X").size(), 2);

    rig.answer("Get_personalsetup4objects_X", rig.annaSetup());
    rig.setBox("Control", Qt::Unchecked);
    rig.setBox("Control", Qt::Checked);
    rig.prompter.buttons = {QMessageBox::Yes};
    rig.editor.saveProperties();
    const QList<SentCommand> copies = rig.panel.sentOf("Copy_personal_setup");
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().data, stream11([](QDataStream& s) { s << qint32(1) << qint32(5) << QList<int>{6}; }));
}

namespace {

// A user list of either style on a stand-in panel, its server "Users1" and list command "Get_list"
// (contacts: the objects style, else the metering one).
struct UserListRig
{
    StandinPanel panel;
    AdminPrompter prompter;
    NoPlugin plugin;
    UserListBase list;
    QByteArray server{"Users1"};

    // The list of user 7 "ivan" (description "driver", administrator) at version v.
    bool listIvan(bool contacts, const QByteArray& v)
    {
        return deliver("Get_list", stream11([&](QDataStream& s) {
            s << qint32(1) << qint32(7) << QStringLiteral("ivan") << QString() << QStringLiteral("driver") << true;
            if (contacts)
                s << QStringLiteral("i@x") << QStringLiteral("1");
            s << qint32(1) << qint32(7) << v;
        }));
    }
    bool deliver(const QByteArray& name, QByteArray bytes)
    {
        QByteArray command = name;
        QDataStream in(&bytes, QIODevice::ReadOnly);
        in.setVersion(QDataStream::Qt_4_5);
        return list.workingAnswer(server, command, in);
    }
    // Makes row 0 current and sets its description.
    void edit(const QString& description)
    {
        list.OnClickedUser(list.usersView()->model()->index(0, 1));
        list.usersModel()->item(0, 3)->setText(description);
    }

    explicit UserListRig(bool contacts)
        : list({QByteArrayLiteral("Get_list"), QStringLiteral(": users"),
                contacts ? UserListBase::Options(UserListBase::Contacts | UserListBase::NewRowFirst
                                                 | UserListBase::SaveWhenSendable)
                         : UserListBase::Options(UserListBase::ServerOrder | UserListBase::FixedMask
                                                 | UserListBase::TakenAsSaved)},
               &plugin, &panel)
    {
        list.setServName(server);
    }
};

} // namespace

// "Del user" on a stored user asks first; only Yes sends the deletion (the id negated) and reloads,
// whichever style the list has. A row never sent goes without a question.
void TestAdminFramework::userDeleteAsks_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("sent"); // after the first list request

    const QStringList deleted{"Users1/Fix_user", "Users1/Get_list"};
    QTest::newRow("with contacts, Yes: deleted") << true << true << deleted;
    QTest::newRow("with contacts, No: nothing sent") << true << false << QStringList();
    QTest::newRow("server order, Yes: deleted") << false << true << deleted;
    QTest::newRow("server order, No: nothing sent") << false << false << QStringList();
}

void TestAdminFramework::userDeleteAsks()
{
    QFETCH(bool, contacts);
    QFETCH(bool, yes);
    QFETCH(QStringList, sent);

    UserListRig rig(contacts);
    StandinPanel& panel = rig.panel;
    AdminPrompter& prompter = rig.prompter;
    UserListBase& list = rig.list;
    QByteArray& server = rig.server;
    QByteArray users = stream11([&](QDataStream& s) {
        s << qint32(1) << qint32(7) << QStringLiteral("ivan") << QString() << QStringLiteral("driver") << false;
        if (contacts)
            s << QStringLiteral("i@x") << QStringLiteral("1");
    });
    QByteArray command("Get_list");
    QDataStream in(&users, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_5);
    QVERIFY(list.workingAnswer(server, command, in));
    QCOMPARE(list.usersModel()->rowCount(), 1);
    list.OnClickedUser(list.usersView()->model()->index(0, 1));
    QCOMPARE(list.currentRow(), 0);
    panel.clear();
    prompter.yesNo = {yes};
    list.OnDelUser();
    QCOMPARE(prompter.asked, QStringList{QStringLiteral("Delete the user 'ivan'?")});
    QCOMPARE(panel.sentNames(), sent);
    if (yes)
        QCOMPARE(panel.sent.first().data, stream11([](QDataStream& s) { s << qint32(-7); }));
    else
        QCOMPARE(list.usersModel()->rowCount(), 1);

    // A new row that was never sent is taken away without asking or sending.
    list.OnAddUser();
    const int rows = list.usersModel()->rowCount();
    const int added = contacts ? 0 : rows - 1;
    list.OnClickedUser(list.usersView()->model()->index(added, 1));
    panel.clear();
    prompter.asked.clear();
    list.OnDelUser();
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(panel.sent.isEmpty());
    QCOMPARE(list.usersModel()->rowCount(), rows - 1);
}

void TestAdminFramework::userSaveCarriesTheStoredVersion_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::newRow("answer awaited") << true;
    QTest::newRow("taken as saved") << false;
}

// A change carries the version the list gave for its account, the next one the version the
// stored change's answer brought; a refused change keeps its edits on the row, unsaved, and "No"
// to the question then puts back what the list gave.
void TestAdminFramework::userSaveCarriesTheStoredVersion()
{
    QFETCH(bool, contacts);
    UserListRig rig(contacts);
    StandinPanel& panel = rig.panel;
    AdminPrompter& prompter = rig.prompter;
    UserListBase& list = rig.list;
    QByteArray& server = rig.server;
    const auto deliver = [&](const QByteArray& name, QByteArray bytes) {
        QByteArray command = name;
        QDataStream in(&bytes, QIODevice::ReadOnly);
        in.setVersion(QDataStream::Qt_4_5);
        return list.workingAnswer(server, command, in);
    };
    const QByteArray v1(32, 'a');
    const QByteArray v2(32, 'b');
    QVERIFY(deliver("Get_list", stream11([&](QDataStream& s) {
        s << qint32(1) << qint32(7) << QStringLiteral("ivan") << QString() << QStringLiteral("driver") << true;
        if (contacts)
            s << QStringLiteral("i@x") << QStringLiteral("1");
        s << qint32(1) << qint32(7) << v1;
    })));
    QCOMPARE(list.versionOf(7), v1);
    const int adminColumn = list.adminColumn();
    const auto lastSave = [&] { return panel.sentOf("Fix_user").last().data; };
    const auto edit = [&](const QString& description) {
        list.OnClickedUser(list.usersView()->model()->index(0, 1));
        list.usersModel()->item(0, 3)->setText(description);
    };

    edit(QStringLiteral("day"));
    list.usersModel()->item(0, adminColumn)->setData(false, Qt::EditRole);
    list.saveProperties();
    QVERIFY(lastSave().endsWith(stream11([&](QDataStream& s) { s << false << v1; })));
    QVERIFY(deliver("Fix_user", stream11([&](QDataStream& s) { s << QStringLiteral("") << qint32(7) << v2; })));
    QCOMPARE(list.versionOf(7), v2);
    if (contacts) {
        // The answer reloads the list; the server's list brings v2 again.
        QVERIFY(deliver("Get_list", stream11([&](QDataStream& s) {
            s << qint32(1) << qint32(7) << QStringLiteral("ivan") << QString() << QStringLiteral("day") << false
              << QStringLiteral("i@x") << QStringLiteral("1") << qint32(1) << qint32(7) << v2;
        })));
    }

    edit(QStringLiteral("night"));
    list.saveProperties();
    QVERIFY(lastSave().endsWith(stream11([&](QDataStream& s) { s << false << v2; })));
    const int sent = panel.sent.size();
    QVERIFY(deliver("Fix_user", stream11([](QDataStream& s) {
        s << QStringLiteral("the user was changed by someone else since the list was loaded");
    })));
    QCOMPARE(prompter.warned.last(),
             QStringLiteral("The user was not saved: the user was changed by someone else since the list was loaded"));
    QCOMPARE(panel.sent.size(), sent); // no reload: the edits would go
    QCOMPARE(list.usersModel()->item(0, 3)->text(), QStringLiteral("night"));
    QVERIFY(list.properiesChanged());
    QCOMPARE(list.currentRow(), 0);
    if (!contacts) {
        // "No": the row goes back to what was stored before the refused save, not to the refused one.
        prompter.buttons = {QMessageBox::No};
        QVERIFY(list.wasChange() == QMessageBox::No);
        QCOMPARE(list.usersModel()->item(0, 3)->text(), QStringLiteral("day"));
    }
}

void TestAdminFramework::userSecondSaveBeforeTheAnswer_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("stored"); // the first save
    QTest::newRow("answer awaited, first stored") << true << true;
    QTest::newRow("answer awaited, first refused") << true << false;
    QTest::newRow("taken as saved, first stored") << false << true;
    QTest::newRow("taken as saved, first refused") << false << false;
}

// A second change of an account saved before the first is answered waits for that answer and goes
// with the version it stored: sent at once, it carried the version the first replaced and was
// refused as changed by someone else. After a refusal it is not sent, and the row keeps its edits.
void TestAdminFramework::userSecondSaveBeforeTheAnswer()
{
    QFETCH(bool, contacts);
    QFETCH(bool, stored);
    UserListRig rig(contacts);
    const QByteArray v1(32, 'a');
    const QByteArray v2(32, 'b');
    QVERIFY(rig.listIvan(contacts, v1));
    rig.edit(QStringLiteral("day"));
    rig.list.saveProperties();
    rig.edit(QStringLiteral("night"));
    rig.list.saveProperties();
    QCOMPARE(rig.panel.sentOf("Fix_user").size(), 1);
    QVERIFY(rig.panel.sentOf("Fix_user").first().data.endsWith(stream11([&](QDataStream& s) { s << v1; })));
    const QString why = stored ? QStringLiteral("") : QStringLiteral("the list cannot be written");
    QVERIFY(rig.deliver("Fix_user", stream11([&](QDataStream& s) { s << why << qint32(7) << v2; })));
    if (!stored) {
        QCOMPARE(rig.panel.sentOf("Fix_user").size(), 1);
        QCOMPARE(rig.prompter.warned, QStringList{QStringLiteral("The user was not saved: the list cannot be written")});
        QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("night"));
        QVERIFY(rig.list.properiesChanged());
        return;
    }
    QCOMPARE(rig.panel.sentOf("Fix_user").size(), 2);
    const QByteArray second = rig.panel.sentOf("Fix_user").last().data;
    QVERIFY(second.endsWith(stream11([&](QDataStream& s) { s << v2; })));
    QVERIFY(second.contains(stream11([](QDataStream& s) { s << QStringLiteral("night"); })));
    QVERIFY(rig.deliver("Fix_user", stream11([](QDataStream& s) { s << QStringLiteral("") << qint32(7) << QByteArray(32, 'c'); })));
    QVERIFY(rig.prompter.warned.isEmpty());
    QCOMPARE(rig.list.versionOf(7), QByteArray(32, 'c'));
}

void TestAdminFramework::userSaveNotDoneKeepsTheEdits_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("answer awaited, no link") << true << false;
    QTest::newRow("answer awaited, server not running") << true << true;
    QTest::newRow("taken as saved, no link") << false << false;
    QTest::newRow("taken as saved, server not running") << false << true;
}

// A change that cannot leave (no link) or never reaches its server (not running) is said so; its
// row keeps the edits, marked unsaved, and the next change's answer is taken for that change.
void TestAdminFramework::userSaveNotDoneKeepsTheEdits()
{
    QFETCH(bool, contacts);
    QFETCH(bool, linkUp);
    UserListRig rig(contacts);
    QVERIFY(rig.listIvan(contacts, QByteArray(32, 'a')));
    rig.edit(QStringLiteral("day"));
    rig.panel.linkUp = linkUp;
    rig.list.saveProperties();
    if (linkUp) {
        QCOMPARE(rig.panel.sentOf("Fix_user").size(), 1);
        QVERIFY(rig.list.takeNotDelivered(rig.server, "Fix_user"));
        QCOMPARE(rig.prompter.warned,
                 QStringList{QStringLiteral("Not saved: the server Users1 is not running. The changes are kept.")});
    } else {
        QVERIFY(rig.panel.sentOf("Fix_user").isEmpty());
        QCOMPARE(rig.prompter.warned,
                 QStringList{QStringLiteral("Not sent: there is no link to the server. The changes are kept.")});
    }
    QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("day"));
    QVERIFY(rig.list.properiesChanged());
    // Yes on leaving that cannot send either counts as Cancel.
    rig.panel.linkUp = false;
    rig.prompter.buttons = {QMessageBox::Yes};
    QCOMPARE(rig.list.wasChange(), int(QMessageBox::Cancel));
    // The next change goes, and a refusal of it is taken as its own.
    rig.panel.linkUp = true;
    rig.prompter.warned.clear();
    rig.edit(QStringLiteral("night"));
    rig.list.saveProperties();
    QVERIFY(rig.deliver("Fix_user", stream11([](QDataStream& s) { s << QStringLiteral("the list cannot be written"); })));
    QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("night"));
    QVERIFY(rig.list.properiesChanged());
    if (!contacts) {
        // "No" puts back what the list gave, not an edit never stored.
        rig.prompter.buttons = {QMessageBox::No};
        QCOMPARE(rig.list.wasChange(), int(QMessageBox::No));
        QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("driver"));
    }
}

void TestAdminFramework::userSaveUnansweredAtLinkEnd_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::newRow("answer awaited") << true;
    QTest::newRow("taken as saved") << false;
}

// The link goes while a change awaits its answer: the list forgets it and says so, the row keeps
// its edits, and the next change goes at once (not held for an answer that never comes) with the
// version the list gave, its answer taken as its own.
void TestAdminFramework::userSaveUnansweredAtLinkEnd()
{
    QFETCH(bool, contacts);
    UserListRig rig(contacts);
    const QByteArray listed(32, 'a');
    QVERIFY(rig.listIvan(contacts, listed));
    rig.edit(QStringLiteral("day"));
    rig.list.saveProperties();
    QCOMPARE(rig.panel.sentOf("Fix_user").size(), 1);

    rig.list.linkEnded();
    QCOMPARE(rig.prompter.warned, QStringList{QStringLiteral("No answer came to the save of 'ivan': the link to the "
                                                             "supervisor was lost. The changes are kept: save them again.")});
    QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("day"));
    QVERIFY(rig.list.properiesChanged());
    QCOMPARE(rig.list.outstanding("Fix_user"), 0);

    rig.prompter.warned.clear();
    rig.edit(QStringLiteral("night"));
    rig.list.saveProperties();
    QCOMPARE(rig.panel.sentOf("Fix_user").size(), 2);
    const QByteArray second = rig.panel.sentOf("Fix_user").last().data;
    QVERIFY(second.endsWith(stream11([&](QDataStream& s) { s << true << listed; })));
    QVERIFY(second.contains(stream11([](QDataStream& s) { s << QStringLiteral("night"); })));
    const QByteArray stored(32, 'b');
    QVERIFY(rig.deliver("Fix_user", stream11([&](QDataStream& s) { s << QStringLiteral("") << qint32(7) << stored; })));
    QVERIFY(rig.prompter.warned.isEmpty());
    QCOMPARE(rig.list.versionOf(7), stored);
    QCOMPARE(rig.list.usersModel()->item(0, 3)->text(), QStringLiteral("night"));
    // Nothing more awaited: a further answer is taken by none.
    QVERIFY(!rig.deliver("Fix_user", stream11([](QDataStream& s) { s << QStringLiteral(""); })));
}

void TestAdminFramework::userListKeepsUnsavedRows_data()
{
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<bool>("deleting"); // another user deleted, else the list asked again
    QTest::newRow("answer awaited, a row typed while the list is on its way") << true << false;
    QTest::newRow("taken as saved, a row typed while the list is on its way") << false << false;
    QTest::newRow("taken as saved, another user deleted while a row is typed") << false << true;
}

// A list read while the administrator types a new row, or read back after a deletion, keeps the
// rows not yet saved and their edits, still unsaved.
void TestAdminFramework::userListKeepsUnsavedRows()
{
    QFETCH(bool, contacts);
    QFETCH(bool, deleting);
    UserListRig rig(contacts);
    UserListBase& list = rig.list;
    QVERIFY(rig.listIvan(contacts, QByteArray(32, 'a')));
    if (deleting)
        list.OnClickedUser(list.usersView()->model()->index(0, 1));
    else
        list.reload();
    list.OnAddUser();
    int added = -1;
    for (int r = 0; r < list.usersModel()->rowCount(); ++r) {
        if (!list.usersModel()->item(r, 0)->data(UserListBase::IdRole).isValid())
            added = r;
    }
    QVERIFY(added >= 0);
    list.usersModel()->item(added, 1)->setText(QStringLiteral("petr"));
    QVERIFY(list.properiesChanged());
    if (deleting) {
        rig.prompter.yesNo = {true};
        list.OnDelUser();
        QCOMPARE(rig.panel.sentOf("Fix_user").size(), 1);
        QVERIFY(rig.deliver("Fix_user", stream11([](QDataStream& s) { s << QStringLiteral(""); })));
        QVERIFY(rig.deliver("Get_list", stream11([](QDataStream& s) { s << qint32(0) << qint32(0); })));
    } else {
        QVERIFY(rig.listIvan(contacts, QByteArray(32, 'a')));
    }
    QStringList logins;
    for (int r = 0; r < list.usersModel()->rowCount(); ++r)
        logins << list.usersModel()->item(r, 1)->text();
    logins.sort();
    QCOMPARE(logins, deleting ? QStringList{"petr"} : QStringList({"ivan", "petr"}));
    QVERIFY(list.properiesChanged());
}

QTEST_MAIN(TestAdminFramework)
#include "tst_admin_framework.moc"
