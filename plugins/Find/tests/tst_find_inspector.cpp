// The map-click inspector, the information and documents windows, the field table, hover hints
// and linked documents of the plug-in object, on both back ends of the find map fixture (test
// database and map directory). Documents open through the opener's seams and a recording prompter.

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolTip>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

#include "common/clientprompter.h"
#include "plugins/Find/findviews.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/infowidget.h"
#include "plugins/Find/tests/findrig.h"

using namespace findfix;

namespace {

// Message boxes recorded, never shown.
class Prompts : public ClientPrompter
{
public:
    QStringList texts;
    void information(QWidget*, const QString&, const QString& text) override { texts << text; }
};

QStringList rowsOf(GraphLinksDialog* w, int column = 0)
{
    QStringList out;
    for (int r = 0; w && r < w->rowModel->rowCount(); ++r)
        out << (w->rowModel->item(r, column) ? w->rowModel->item(r, column)->text() : QString());
    return out;
}

QStringList tableOf(Info_widget* w)
{
    QStringList out;
    for (int r = 0; w && r < w->model->rowCount(); ++r) {
        const QStandardItem* v = w->model->item(r, 1);
        QString value = v->text();
        if (v->isCheckable())
            value = QStringLiteral("[%1%2]").arg(v->checkState() == Qt::Checked ? "x" : " ").arg(v->isEnabled() ? "" : " disabled");
        out << w->model->item(r, 0)->text() + QStringLiteral(" = ") + value;
    }
    return out;
}

// Hides the tool tip at once (a hidden one keeps its text until it is gone).
void clearHint()
{
    QToolTip::showText(QPoint(), QString());
    const bool hidden = QTest::qWaitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QToolTip::text().isEmpty();
    }, 5000);
    if (!hidden)
        qWarning("the tool tip did not go");
}

MSemObject* handle(const QStandardItem* item)
{
    return reinterpret_cast<MSemObject*>(quintptr(item->data(LinkRole).toLongLong()));
}

} // namespace

class TestFindInspector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clickRows_data();
    void clickRows();
    void clickGates_data();
    void clickGates();
    void addressCache();
    void showInfo_data();
    void showInfo();
    void fieldTable_data();
    void fieldTable();
    void hints_data();
    void hints();
    void documents_data();
    void documents();

private:
    Find* make(int baseType, const QVariantMap& keys = {});

    FindRig rig;
    std::unique_ptr<Find> find;
    Prompts prompts;
};

void TestFindInspector::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY2(rig.prepare(), qPrintable(rig.error));
    ClientPrompter::setActive(&prompts);
}

void TestFindInspector::cleanupTestCase()
{
    find.reset();
    ClientPrompter::setActive(nullptr);
}

void TestFindInspector::cleanup()
{
    find.reset();
    prompts.texts.clear();
    clearHint();
}

Find* TestFindInspector::make(int baseType, const QVariantMap& keys)
{
    find.reset();
    find = rig.make(baseType, keys);
    return find.get();
}

void TestFindInspector::clickRows_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    // The name row, the link rows (the empty "Пустая связь" before "Деревья" hides nothing; the
    // unnamed tree stands as "None"), then the visible information fields ("Скрытое" is not
    // visible; the documents field shows its count).
    QTest::newRow("files: facility under a text")
        << 0 << QList<qint64>{kTextGraph, kFacilityGraph} << QStringLiteral("Information on Сооружение")
        << QStringList{"Название: Насосная станция", "Деревья: Дуб,None,Вяз", "Вид: насосная", "Документы: 3 docs"};
    QTest::newRow("files: only the last id counts")
        << 0 << QList<qint64>{kFacilityGraph, kBareGraph} << QStringLiteral("Information on Сооружение")
        << QStringList{"Название: Пустырь"};
    QTest::newRow("files: no semantic object") << 0 << QList<qint64>{kTextGraph} << QStringLiteral("Information on")
                                               << QStringList();
    // One address per template: the name and the template's name in brackets.
    QTest::newRow("database: facility under a text")
        << 1 << QList<qint64>{kTextGraph, kFacilityGraph} << QStringLiteral("Information on")
        << QStringList{"Насосная станция(Сооружение)"};
}

void TestFindInspector::clickRows()
{
    QFETCH(int, baseType);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    Find* f = make(baseType);
    f->OnObjectsClicked(&ids);
    GraphLinksDialog* w = f->InfoLinksDialog();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(rowsOf(w), rows);
    QCOMPARE(w->isVisible(), !rows.isEmpty());
    QVERIFY(f->ShineTimer().isActive());
    if (baseType == 0 && !rows.isEmpty()) {
        // 30 % by 40 % of the available area, centred there, its lower part hidden.
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w->size(), QSize(int(a.width() * 0.3), int(a.height() * 0.4)));
        QCOMPARE(w->pos(), QPoint((a.left() + a.right()) / 2 - w->width() / 2, (a.top() + a.bottom()) / 2 - w->height() / 2));
        QVERIFY(!w->panelSplitter->isVisible());
        // Each row stands for a live object: the clicked one, or the first linked one.
        QCOMPARE(handle(w->rowModel->item(0))->Sem_Id, ids.last() == kFacilityGraph ? kFacility : kBareFacility);
        if (rows.size() > 1)
            QCOMPARE(handle(w->rowModel->item(1))->Sem_Id, kOak);
    }
}

void TestFindInspector::clickGates_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QList<qint64>>("ids");
    for (int b : {0, 1}) {
        QTest::addRow("%s: Allow mouse unchecked", b ? "database" : "files") << b << false << QList<qint64>{kFacilityGraph};
        QTest::addRow("%s: no ids", b ? "database" : "files") << b << true << QList<qint64>();
    }
}

void TestFindInspector::clickGates()
{
    QFETCH(int, baseType);
    QFETCH(bool, allow);
    QFETCH(QList<qint64>, ids);
    Find* f = make(baseType);
    f->AllowMouse()->setChecked(allow);
    f->OnObjectsClicked(&ids);
    QVERIFY(!f->InfoLinksDialog());
    QVERIFY(!f->ShineTimer().isActive());
}

void TestFindInspector::addressCache()
{
    Find* f = make(1);
    // Both objects link to facilities: one request answers one text per template, so the first
    // click names one; the second asks again for the other only, and both are listed.
    QList<qint64> ids{kFacilityGraph, kBareGraph};
    f->OnObjectsClicked(&ids);
    QCOMPARE(rowsOf(f->InfoLinksDialog()).size(), 1);
    f->OnObjectsClicked(&ids);
    QStringList rows = rowsOf(f->InfoLinksDialog());
    rows.sort();
    QCOMPARE(rows, (QStringList{"Насосная станция(Сооружение)", "Пустырь(Сооружение)"}));
    // A click elsewhere drops both entries: only the new object's address is shown.
    QList<qint64> other{kNodeGraph};
    f->OnObjectsClicked(&other);
    QCOMPARE(rowsOf(f->InfoLinksDialog()), QStringList{"Узел 1(Узел)"});
    QCOMPARE(handle(f->InfoLinksDialog()->rowModel->item(0))->Sem_Id, kNode);
}

void TestFindInspector::showInfo_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<qint64>("semId");
    QTest::addColumn<int>("tmplt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("documents");
    const QStringList docs{"plan.pdf", "model.3ds", "..\\x.exe"};
    // Fields first, then one row per link field (file base) or per named linked object
    // (database, last link first; the map store reads an object without a name as "none").
    QTest::newRow("files: facility") << 0 << kFacility << kFacilityTemplate << "Information on Сооружение"
                                     << QStringList{"Название: Насосная станция", "Вид: насосная", "Документы: 3 docs",
                                                    "Деревья: Дуб,None,Вяз"}
                                     << docs;
    QTest::newRow("database: facility") << 1 << kFacility << kFacilityTemplate << "Сооружение"
                                        << QStringList{"Название: Насосная станция", "Вид: насосная",
                                                       "Документы: 3 docs", "Дерево: Вяз", "Дерево: none",
                                                       "Дерево: Дуб"}
                                        << docs;
    for (int b : {0, 1})
        QTest::addRow("%s: no links, no other field", b ? "database" : "files")
            << b << kBareFacility << kFacilityTemplate << (b ? "Сооружение" : "Information on Сооружение")
            << QStringList{"Название: Пустырь"} << QStringList();
}

void TestFindInspector::showInfo()
{
    QFETCH(int, baseType);
    QFETCH(qint64, semId);
    QFETCH(int, tmplt);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, documents);
    Find* f = make(baseType);
    MSemObject so;
    so.Sem_Id = semId;
    so.templateNo = quint16(tmplt);
    f->OnShowInfo(&so);
    GraphLinksDialog* w = f->InfoLinksDialog();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(rowsOf(w), rows);
    GraphLinksDialog* docs = FindViews::of(f)->documentWindows.isEmpty() ? nullptr
                                                                          : FindViews::of(f)->documentWindows.last().data();
    QCOMPARE(rowsOf(docs), documents);
    if (docs) {
        QCOMPARE(docs->windowTitle(), QStringLiteral("Документы: 3 docs"));
        QCOMPARE(docs->rowModel->item(0, 0)->data(LinkRole).toLongLong(), kDocPdf);
        QCOMPARE(docs->rowModel->item(2, 1)->text(), QStringLiteral("about ..\\x.exe"));
    }
    // A second fill keeps one window and closes the documents window of the first.
    QPointer<GraphLinksDialog> first = docs;
    f->OnShowInfo(&so);
    QCOMPARE(f->InfoLinksDialog(), w);
    QCOMPARE(rowsOf(w), rows);
    QVERIFY(!docs || !first);
}

void TestFindInspector::fieldTable_data()
{
    QTest::addColumn<qint64>("semId");
    QTest::addColumn<int>("tmplt");
    QTest::addColumn<QStringList>("table");
    // Checks read as integers: 1 checked, 0 not; neither can be changed.
    QTest::newRow("checks") << kSensor << kSensorTemplate
                            << QStringList{"Имя = Датчик 1", "Исправен = [x disabled]", "Тревога = [  disabled]",
                                           "Модель = ДТ-1"};
    // "501,,9999,abc,502": the empty part, the id without a row and the non-number give nothing.
    QTest::newRow("list of documents") << kNode << kNodeTemplate
                                       << QStringList{"Имя = Узел 1", "Схемы = plan.pdf", "Схемы = model.3ds",
                                                      "Примечание = проверен"};
    QTest::newRow("other template: empty") << kOak << kTreeTemplate << QStringList();
}

void TestFindInspector::fieldTable()
{
    QFETCH(qint64, semId);
    QFETCH(int, tmplt);
    QFETCH(QStringList, table);
    Find* f = make(1);
    MSemObject so;
    so.Sem_Id = semId;
    so.templateNo = quint16(tmplt);
    f->GetData(&so, nullptr);
    Info_widget* w = f->InfoLinksDialog()->findChild<Info_widget*>();
    QVERIFY(w);
    QCOMPARE(tableOf(w), table);
    QCOMPARE(w->model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name param"));
    QCOMPARE(w->model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    // The titles are readable whole, also over short values.
    for (int c = 0; c < 2; ++c)
        QVERIFY2(w->treeView->columnWidth(c) >= w->treeView->header()->sectionSizeHint(c),
                 qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(w->treeView->columnWidth(c))
                                .arg(w->treeView->header()->sectionSizeHint(c))));
    QVERIFY(f->InfoLinksDialog()->infoViewPanel->isVisibleTo(f->InfoLinksDialog()));
    // However small the window starts, the table shows both titles whole.
    if (!table.isEmpty()) {
        f->InfoLinksDialog()->resize(200, 70);
        f->InfoLinksDialog()->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->InfoLinksDialog()));
        const int titles = w->treeView->header()->sectionSizeHint(0) + w->treeView->header()->sectionSizeHint(1);
        QTRY_VERIFY2(w->treeView->viewport()->width() >= titles,
                     qPrintable(QStringLiteral("%1 < %2").arg(w->treeView->viewport()->width()).arg(titles)));
        f->InfoLinksDialog()->hide();
    }
    // A second fill replaces the rows.
    f->GetData(&so, w);
    QCOMPARE(tableOf(w), table);
    // Double clicks: a document row hands on its id, any other row nothing.
    QSignalSpy spy(w, &Info_widget::OnDocumentDoubleClicked);
    for (int r = 0; r < w->model->rowCount(); ++r)
        QMetaObject::invokeMethod(w, "DocDoubleClicked", Q_ARG(QModelIndex, w->model->index(r, 0)));
    QList<qint64> ids;
    for (const auto& call : spy)
        ids << call.at(0).toLongLong();
    QCOMPARE(ids, tmplt == kNodeTemplate ? (QList<qint64>{kDocPdf, kDoc3ds}) : QList<qint64>());
}

void TestFindInspector::hints_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("hint");
    for (int b : {0, 1}) {
        const char* name = b ? "database" : "files";
        // The file base follows each link field to its first object ("Пустая связь" is empty and
        // does not end the walk); the database names every named linked object, last link first.
        const QString facility = b ? QStringLiteral("Сооружение: Насосная станция; Дерево: Вяз; Дерево: none; Дерево: Дуб")
                                   : QStringLiteral("Сооружение: Насосная станция; Деревья: Дуб");
        QTest::addRow("%s: last id named", name) << b << QList<qint64>{kTextGraph, kFacilityGraph} << facility;
        QTest::addRow("%s: last on a text layer, first named", name) << b << QList<qint64>{kFacilityGraph, kTextGraph}
                                                                     << facility;
        QTest::addRow("%s: text, then a road without an object", name)
            << b << QList<qint64>{kRoadGraph, kTextGraph} << layerName(20, b);
        QTest::addRow("%s: unnamed object: its layer", name) << b << QList<qint64>{kUnnamedGraph}
                                                             << layerName(kFacilityLayer, b);
        QTest::addRow("%s: only a text", name) << b << QList<qint64>{kTextGraph} << QString();
    }
}

void TestFindInspector::hints()
{
    QFETCH(int, baseType);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, hint);
    Find* f = make(baseType);
    clearHint();
    f->OnObjectsHinted(&ids);
    QCOMPARE(QToolTip::text(), hint);
    clearHint();
    f->AllowMouse()->setChecked(false);
    f->OnObjectsHinted(&ids);
    QCOMPARE(QToolTip::text(), QString());
}

void TestFindInspector::documents_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("opened");   // "url" or "viewer" with the file's extension
    QTest::addColumn<QString>("prompt");   // the box shown, if any
    QTest::newRow("pdf to the desktop") << kDocPdf << "" << 0 << "url pdf" << "";
    QTest::newRow("3ds to the viewer") << kDoc3ds << "/opt/viewer/bin/view3ds" << 0 << "viewer 3ds" << "";
    QTest::newRow("3ds without a viewer") << kDoc3ds << "" << 0 << "" << "No viewer of 3ds models is set.";
    QTest::newRow("path and program in the name") << kDocExe << "" << 0 << ""
                                                  << "Documents of this kind are not opened: ..\\x.exe";
    QTest::newRow("stream name after the extension") << kDocStream << "" << 0 << ""
                                                     << "Documents of this kind are not opened: a.pdf:evil";
    QTest::newRow("batch file") << kDocBat << "" << 0 << "" << "Documents of this kind are not opened: run.bat";
    // "content of plan.pdf" is 19 bytes.
    QTest::newRow("larger than the cap") << kDocPdf << "" << 10 << "" << "The document is larger than 10 bytes.";
    QTest::newRow("no such document") << qint64(9999) << "" << 0 << "" << "";
}

void TestFindInspector::documents()
{
    QFETCH(qint64, id);
    QFETCH(QString, viewer);
    QFETCH(int, maxBytes);
    QFETCH(QString, opened);
    QFETCH(QString, prompt);
    QVariantMap keys{{"Viewer3ds", viewer}};
    if (maxBytes)
        keys.insert("DocumentMaxBytes", maxBytes);
    Find* f = make(1, keys);
    QStringList calls;
    QString file;
    DocumentOpener& o = FindViews::of(f)->opener;
    o.openUrl = [&](const QUrl& u) {
        file = u.toLocalFile();
        calls << "url " + QFileInfo(file).suffix();
        return true;
    };
    o.startViewer = [&](const QString& program, const QStringList& args) {
        file = args.value(0);
        calls << "viewer " + QFileInfo(file).suffix();
        return program == "/opt/viewer/bin/view3ds" && args.size() == 1;
    };
    f->DocLinkDoubleClicked(id);
    QCOMPARE(calls, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(prompts.texts, prompt.isEmpty() ? QStringList() : QStringList{prompt});
    if (!opened.isEmpty()) {
        // The content as stored, under a name of the plug-in's own.
        QFile content(file);
        QVERIFY(content.open(QIODevice::ReadOnly));
        const QString stored = id == kDocPdf ? "plan.pdf" : "model.3ds";
        QCOMPARE(content.readAll(), "content of " + stored.toUtf8());
        QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("document-%1-").arg(id)));
    }
}

QTEST_MAIN(TestFindInspector)
#include "tst_find_inspector.moc"
