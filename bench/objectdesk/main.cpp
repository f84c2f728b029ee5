// Objectdesk on the real objects server's answers, offscreen.
//
// The Objectkeep kernel runs in this process on the test database with 10,000 objects, 500 groups
// three deep and 15,000 memberships; its "Get_full_objects_tree" and "Get_objects" answers are
// then read as the editors read them. Printed (best of 5 runs; aims: 300 ms each, recount 100 ms):
//   objectdesk_tree_read_10000        readTreeObjectModel::read of the tree answer into the model
//   objectdesk_tree_read_rate         object rows placed per second by that read
//   objectdesk_tree_decode_10000      baseline: the same answer decoded into plain records
//   objectdesk_group_copy_10000       the group editor's copy of the tree (GroupTree::copyGroups)
//   objectdesk_checkable_fill_10000   TreeObjCheckable::setModelAndCheckedO over the read tree
//   objectdesk_list_fill_10000        an object editor's list filled from "Get_objects"
//   objectdesk_list_decode_10000      baseline: that answer decoded alone
//   objectdesk_list_filter_10000      the list filtered by a search answer of 5,000 ids
//   objectdesk_recount_10000x20       the permission boxes counted for 10,000 ticked objects holding
//                                     20 rights each
//   objectdesk_recount_baseline       baseline: the same counts summed into plain maps
//
//   bench/run-with-db.sh bench_objectdesk [build dir]

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>

#include "admin/Objectdesk/findobjectsmodel.h"
#include "admin/Objectdesk/grouptree.h"
#include "admin/Objectdesk/setupobjects.h"
#include "admin/framework/personalconfigbase.h"
#include "admin/framework/readtreeobjectmodel.h"
#include "admin/framework/testing/standinpanel.h"
#include "admin/interfaces/adminplugininterface.h"
#include "common/treeobjcheckable.h"
#include "servers/Objectkeep/tests/objectkeeptest.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kRights = 20;
constexpr int kRuns = 5;

double bestOf(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

bool seed(KernelFixture& fx)
{
    const QStringList sql = {
        QStringLiteral("INSERT INTO \"Objects\" (\"Id\", \"Id_owner\", \"Id_shema_sensors\", \"guid\") "
                       "SELECT g, 0, 1, 'guid-' || g FROM generate_series(1, 10000) g"),
        QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", \"Value\", "
                       "\"Visible\") SELECT g, 'name', 'Name', 10, convert_to('Vehicle ' || g, 'UTF8'), 't' "
                       "FROM generate_series(1, 10000) g"),
        // 20 roots, 100 groups under them, 380 under those: 500 groups, three levels.
        QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") "
                       "SELECT g, 'Group ' || g, g <= 20 FROM generate_series(1, 500) g"),
        QStringLiteral("INSERT INTO \"Groups_groups\" (\"Id_owner_group\", \"Id_qroup\") "
                       "SELECT 1 + (g - 21) / 5, g FROM generate_series(21, 120) g"),
        QStringLiteral("INSERT INTO \"Groups_groups\" (\"Id_owner_group\", \"Id_qroup\") "
                       "SELECT 21 + (g - 121) / 4, g FROM generate_series(121, 500) g"),
        // Every object in a third-level group, half of them in a second-level one too: 15,000.
        QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") "
                       "SELECT 121 + g % 380, g FROM generate_series(1, 10000) g "
                       "UNION ALL SELECT 21 + g % 100, g FROM generate_series(1, 5000) g"),
    };
    for (const QString& s : sql) {
        if (!fx.tdb.exec(s))
            return false;
    }
    return true;
}

struct Plain
{
    qint32 id;
    QByteArray name;
};

// Baseline of the tree read: the four sections into plain records, nothing built.
int decodeTree(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    QVector<Plain> objects;
    qint32 n = 0;
    in >> n;
    for (int i = 0; i < n; ++i) {
        Plain p;
        QImage pic;
        QColor a, b;
        in >> p.id >> p.name >> pic >> a >> b;
        objects.append(p);
    }
    QVector<Plain> groups;
    in >> n;
    for (int i = 0; i < n; ++i) {
        Plain p;
        in >> p.id >> p.name;
        groups.append(p);
    }
    QVector<QPair<qint32, qint32>> pairs;
    for (int section = 0; section < 2; ++section) {
        in >> n;
        for (int i = 0; i < n; ++i) {
            qint32 x = 0, y = 0;
            in >> x >> y;
            pairs.append({x, y});
        }
    }
    return objects.size() + groups.size() + pairs.size();
}

int countRows(const QStandardItem* item)
{
    int n = 0;
    for (int r = 0; r < item->rowCount(); ++r)
        n += 1 + countRows(item->child(r));
    return n;
}

class NoPlugin : public AdminPluginInterface
{
public:
    QStringList NamePlugins() override { return {}; }
    void SessionEnded(SessionEnd) override {}
};

class ListProbe : public SetupObjects
{
public:
    ListProbe(AdminPluginInterface* p, AdminKernelInterface* k) : SetupObjects(p, k, nullptr, false) {}
    void makeTitle(QByteArray&) override {}
    int shownRows() const { return viewObjects->model()->rowCount(); }
};

class RecountProbe : public PersonalConfigBase
{
public:
    using PersonalConfigBase::PersonalConfigBase;
    void makeTitle(QByteArray&) override {}
    void reloadPersonSetup(int) override {}
    void load(const QByteArray& catalogue, const QByteArray& tree)
    {
        QDataStream c(catalogue);
        c.setVersion(QDataStream::Qt_4_5);
        fillPropModel(nullptr, c);
        QDataStream t(tree);
        t.setVersion(QDataStream::Qt_4_5);
        readTreeObjectModel::read(SetupBase::modelTreeObjects, t, true);
        // 20 rights on every object, taken in turn from the catalogue's leaves.
        QList<int> leaves = permCount.keys();
        for (int id = 1; id <= kObjects; ++id) {
            auto* list = new QList<int>;
            for (int k = 0; k < kRights; ++k)
                list->append(leaves.at((id + 3 * k) % leaves.size()));
            objPerms.insert(id, list);
        }
        QList<int> all;
        for (int id = 1; id <= kObjects; ++id)
            all.append(id);
        objectTree->setModelAndCheckedO(SetupBase::modelTreeObjects, &all);
    }
    void count() { recount(); }
    int counted() const { return checkedCount; }
    // The same sums into plain maps, no boxes.
    int plainCount()
    {
        QMap<int, int> perm;
        QList<int> ticked;
        objectTree->getCheckedObjs(&ticked, QModelIndex());
        for (int object : qAsConst(ticked)) {
            if (const QList<int>* ids = objPerms.value(object)) {
                for (int p : *ids)
                    ++perm[p];
            }
        }
        return perm.size();
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KernelFixture fx;
    if (!fx.start()) {
        std::fprintf(stderr, "bench_objectdesk: no test database (run it through bench/run-with-db.sh)\n");
        return 1;
    }
    fx.reset();
    if (!seed(fx)) {
        std::fprintf(stderr, "bench_objectdesk: seeding the database failed\n");
        return 1;
    }
    const QByteArray tree = fx.ask("Get_full_objects_tree", QByteArray(), fx.admin);
    const QByteArray objects = fx.ask("Get_objects", QByteArray(), fx.admin);
    const QByteArray catalogue = fx.ask("Get_persprop4objects_desc", QByteArray(), fx.admin);

    QStandardItemModel model;
    const double read = bestOf([&]() {
        QDataStream in(tree);
        in.setVersion(QDataStream::Qt_4_5);
        readTreeObjectModel::read(&model, in, false);
    });
    const int rows = countRows(model.invisibleRootItem());
    int placedObjects = 0;
    std::function<void(const QStandardItem*)> countObjects = [&](const QStandardItem* item) {
        for (int r = 0; r < item->rowCount(); ++r) {
            const QStandardItem* c = item->child(r);
            placedObjects += c->data(Qt::UserRole + 10).toInt() > 0;
            countObjects(c);
        }
    };
    countObjects(model.invisibleRootItem());
    int decoded = 0;
    const double decode = bestOf([&]() { decoded = decodeTree(tree); });
    std::printf("objectdesk_tree_rows: %d rows (%d object rows)\n", rows, placedObjects);
    std::printf("objectdesk_tree_read_10000: %.1f ms\n", read);
    std::printf("objectdesk_tree_read_rate: %.0f objects/s\n", placedObjects / (read / 1000.0));
    std::printf("objectdesk_tree_decode_10000: %.1f ms (%d records)\n", decode, decoded);
    std::printf("objectdesk_tree_read ratio: %.2f\n", read / decode);

    QStandardItemModel copyModel;
    const double copy = bestOf([&]() { GroupTree::copyGroups(&model, &copyModel); });
    std::printf("objectdesk_group_copy_10000: %.1f ms (%d rows)\n", copy, countRows(copyModel.invisibleRootItem()));

    TreeObjCheckable checkable;
    const double checkFill = bestOf([&]() { checkable.setModelAndCheckedO(&model, nullptr); });
    std::printf("objectdesk_checkable_fill_10000: %.1f ms\n", checkFill);

    StandinPanel panel;
    NoPlugin plugin;
    ListProbe list(&plugin, &panel);
    list.show();
    const double fill = bestOf([&]() {
        QDataStream in(objects);
        in.setVersion(QDataStream::Qt_4_5);
        list.fillObjectModel(in);
    });
    const double listDecode = bestOf([&]() {
        QDataStream in(objects);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 n = 0;
        in >> n;
        QVector<Plain> v;
        for (int i = 0; i < n; ++i) {
            Plain p;
            in >> p.id >> p.name;
            v.append(p);
        }
    });
    QList<int> half;
    for (int id = 2; id <= kObjects; id += 2)
        half.append(id);
    const double filter = bestOf([&]() {
        list.searchProxy()->showAll();
        list.searchProxy()->showOnly(half);
    });
    std::printf("objectdesk_list_fill_10000: %.1f ms\n", fill);
    std::printf("objectdesk_list_decode_10000: %.1f ms\n", listDecode);
    std::printf("objectdesk_list_fill ratio: %.2f\n", fill / listDecode);
    std::printf("objectdesk_list_filter_10000: %.1f ms (%d rows shown)\n", filter, list.shownRows());

    RecountProbe personal(&plugin, &panel);
    personal.show();
    personal.load(catalogue, tree);
    const double recount = bestOf([&]() { personal.count(); });
    int perms = 0;
    const double plain = bestOf([&]() { perms = personal.plainCount(); });
    std::printf("objectdesk_recount_10000x20: %.1f ms (%d objects ticked)\n", recount, personal.counted());
    std::printf("objectdesk_recount_baseline: %.1f ms (%d rights)\n", plain, perms);
    std::printf("objectdesk_recount ratio: %.2f\n", recount / plain);
    return 0;
}
