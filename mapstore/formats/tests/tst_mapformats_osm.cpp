// The OpenStreetMap model and its readers: operations of the model with compact nodes, attribute
// reading, the streaming passes of a region and their error codes, the DOM import and the
// converters of ways to graphic objects.

#include "mapstore/formats/osm.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Coordinates are whole units of 1e-7 degree, longitude first, and go in as decimal text because
// the model's attributes are text. The user, uid, version and changeset stay unset, so a test can
// add just the ones it needs.
M_OSM_object node(const QString& id, int lon, int lat)
{
    M_OSM_object o;
    o.set_type_node();
    o.set_attr("id", id);
    o.set_attr("lon", QString::number(lon));
    o.set_attr("lat", QString::number(lat));
    o.set_attr("timestamp", "2013-01-02T03:04:05Z");
    return o;
}

// Refs are appended in the given order with repeats kept, so {6, 5, 6} makes a closed way. Each
// ref has type 1 (a node) and role 0 (not defined). Passing an empty stamp gives a way whose
// timestamp attribute exists but is empty.
M_OSM_object way(const QString& id, const QList<qint64>& refs, const QString& stamp = "2013-01-02T03:04:05Z")
{
    M_OSM_object o;
    o.set_type_way();
    o.set_attr("id", id);
    o.set_attr("timestamp", stamp);
    for (qint64 r : refs)
        o.append_ref(M_OSM_reference(1, r, 0));
    return o;
}

// Latitude comes before longitude here, the reverse of node(), and both are texts in degrees, so a
// test controls the exact digits the reader sees. With body set the start tag stays open and the
// caller must add the closing tag. Anything in extra follows a closing quote directly, so it needs
// its own leading blank.
QString nodeLine(qint64 id, const char* lat, const char* lon, const QString& extra = QString(), bool body = false)
{
    return QStringLiteral("  <node id=\"%1\" lat=\"%2\" lon=\"%3\" user=\"Ivan &amp; Co\" uid=\"7\" visible=\"true\" version=\"2\" "
                          "changeset=\"99\" timestamp=\"2020-05-06T07:08:09Z\"%4%5\n")
        .arg(id)
        .arg(QLatin1String(lat), QLatin1String(lon), extra, body ? QStringLiteral(">") : QStringLiteral("/>"));
}

// Closing flushes the text before the file is opened again for reading from the start. No text
// mode is used, so line ends stay as written and line counts can be compared with the string. The
// directory must outlive the returned file.
std::unique_ptr<QFile> fileWith(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    auto f = std::make_unique<QFile>(dir.filePath(name));
    f->open(QIODevice::WriteOnly | QIODevice::Truncate);
    f->write(text.toUtf8());
    f->close();
    f->open(QIODevice::ReadOnly);
    return f;
}

} // namespace

// QtTest runs every private slot, and a slot with a _data partner once per row. Each run builds
// its own map and temporary files, so no test depends on what another left behind.
class TestMapformatsOsm : public QObject
{
    Q_OBJECT

private slots:
    void modelOperations();
    void compactNodesKeepTheirTexts();
    void attributes_data();
    void attributes();
    void timestamps_data();
    void timestamps();
    void regionImport();
    void readerCodes_data();
    void readerCodes();
    void extractWithoutUsers();
    void domImport();
    void converters();
};

// One map grows through the whole test, and later checks rely on the positions and ids added
// before them, so moving an add_node call changes the expected indexes.
void TestMapformatsOsm::modelOperations()
{
    M_OSM_Map m;
    M_OSM_object w = way("1", {});
    m.add_node(w); // wrong type
    M_OSM_object noId;
    noId.set_type_node();
    m.add_node(noId);
    // Both objects were refused: the first is a way, the second has no id attribute at all. An id
    // that is present but empty is accepted, as the next step shows.
    QCOMPARE(m.nodes.size(), 0);
    m.add_node(node("", 1, 1)); // empty id: indexed under 0
    QCOMPARE(m.node_index.value(0, -1), 0);
    m.add_node(node("5", 10, 20));
    m.add_node(node("5", 30, 40)); // a repeated id: the index names the second
    QCOMPARE(m.nodes.size(), 3);
    // Positions so far are 0 for the empty id, 1 for the first node 5 and 2 for the second. The
    // older node stays in the list but can no longer be reached through the index.
    QCOMPARE(m.node_index.value(5), 2);
    m.add_node(node("6", 50, 60));
    M_OSM_object closed = way("10", {6, 5, 6});
    int count = 0;
    // The caller owns the array, which holds an x, y pair for each ref. Refs are resolved through
    // the index: 6 gives 50, 60 and 5 gives 30, 40, from the second node with that id.
    std::unique_ptr<int[]> pts(closed.get_points(m.node_index, m.nodes, &count));
    QCOMPARE(count, 3);
    QCOMPARE(QVector<int>(pts.get(), pts.get() + 6), (QVector<int>{50, 60, 30, 40, 50, 60}));
    M_OSM_object missing = way("11", {6, 99});
    // One ref that can't be resolved fails the whole way, although node 6 is known. The count of
    // -1 tells this apart from an object that has no node refs, which gives 0 below.
    QVERIFY(!missing.get_points(m.node_index, m.nodes, &count));
    QCOMPARE(count, -1);
    M_OSM_object rel;
    rel.set_type_relation();
    rel.append_ref(M_OSM_reference(2, 10, 1));
    pts.reset(rel.get_points(m.node_index, m.nodes, &count));
    QCOMPARE(count, 0);
    M_OSM_object degrees = node("7", 0, 0);
    degrees.set_attr("lat", "55.75"); // not an integer: reads as 0
    m.add_node(degrees);
    pts.reset(way("12", {7}).get_points(m.node_index, m.nodes, &count));
    QCOMPARE(count, 1);
    // Index 1 is the latitude of the first point.
    QCOMPARE(pts[1], 0);
    M_OSM_object tagged;
    tagged.append_tag("building", "house");
    QVERIFY(!tagged.contains("building", "yes"));
    // An absent tag compares equal to an empty value, so this is true although the object has no
    // highway tag. Searching for objects without a tag depends on this.
    QVERIFY(tagged.contains("highway", ""));
    // Role 3 is a known role that is none of the three tested, so a role that isn't outer or inner
    // can't be taken for an undefined one.
    QVERIFY(!M_OSM_reference(1, 1, 3).the_role_is_not_defined());
    QVERIFY(!M_OSM_reference(1, 1, 3).the_role_is_outer());
    QVERIFY(!M_OSM_reference(1, 1, 3).the_role_is_inner());
    // Absent ids are listed once per ref, not once per id, so 99 appears twice. Node 5 is indexed
    // and is left out.
    QCOMPARE(way("13", {5, 99, 99}).get_absent_nodes(m.node_index), (QList<qint64>{99, 99}));
    QVERIFY(!rel.contains_nodes(m.node_index));
    // The relation refers to way 10, so the way must be in the index before contains_ways can find
    // it.
    m.add_way(closed);
    QVERIFY(rel.contains_ways(m.way_index));
    int code = 0;
    // A missing attribute reads as empty text, just like an empty one. Only the code tells them
    // apart: -1 here, 1 for an attribute that exists.
    QCOMPARE(closed.get_attr("nothing", &code), QString());
    QCOMPARE(code, -1);
}

// Nodes are stored compactly, yet at() must rebuild exactly the attributes that were put in. A
// value can be held as a number only if printing that number gives the same text again.
void TestMapformatsOsm::compactNodesKeepTheirTexts()
{
    M_OSM_Nodes nodes;
    M_OSM_object a = node("42", -1800000000, 900000000);
    a.set_attr("user", QString::fromUtf8("Пётр"));
    // As a number this would come back as "12".
    a.set_attr("uid", "0012");          // not canonical: kept as text
    a.set_attr("timestamp", "2021-02-31T00:00:00Z"); // no such day: kept as text
    a.set_attr("visible", "false");
    // An empty version must come back as empty, neither dropped nor turned into 0.
    a.set_attr("version", "");
    a.set_attr("odd", "x");
    a.append_tag("name", QString::fromUtf8("Тверская & Co"));
    a.append_tag("k", "");
    nodes.append(a);
    // The extremes of a 64-bit id and of 32-bit coordinates. The minimum is written as a
    // subtraction because 2147483648 doesn't fit an int literal.
    M_OSM_object b = node("9223372036854775807", 2147483647, -2147483647 - 1);
    nodes.append(b);
    QCOMPARE(nodes.at(0).attrs, a.attrs);
    QCOMPARE(nodes.at(0).tags, a.tags);
    QCOMPARE(nodes.at(1).attrs, b.attrs);
    qint32 x, y;
    // The argument is the position in the list, not an id: 1 is the second node appended.
    QVERIFY(nodes.position(1, &x, &y));
    QCOMPARE(x, 2147483647);
    qint64 s = 0;
    QVERIFY(osm_time_from_text("1969-12-31T23:59:59Z", &s));
    // One second before the epoch is negative. Dividing it by 86400 with truncation would give day
    // 0, 1970-01-01, so the conversion back to text has to round down.
    QCOMPARE(s, qint64(-1));
    QCOMPARE(osm_time_text(s), QStringLiteral("1969-12-31T23:59:59Z"));
    // The layout is strict: a blank in place of the T is refused.
    QVERIFY(!osm_time_from_text("2020-01-01 00:00:00Z", &s));
}

// A timestamp is held as a number only when it is a real moment that reads back the same.
void TestMapformatsOsm::timestamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << true;
    QTest::newRow("no leap day") << "2023-02-29T12:00:00Z" << false;
    // 1900 divides by 100 but not by 400, so it has no 29 February. 2000 divides by 400 and has
    // one.
    QTest::newRow("century, no leap") << "1900-02-29T00:00:00Z" << false;
    QTest::newRow("fourth century, leap") << "2000-02-29T00:00:00Z" << true;
    QTest::newRow("31 April") << "2021-04-31T00:00:00Z" << false;
    QTest::newRow("31 December") << "2021-12-31T23:59:59Z" << true;
    QTest::newRow("month 13") << "2021-13-01T00:00:00Z" << false;
    QTest::newRow("day 0") << "2021-01-00T00:00:00Z" << false;
    QTest::newRow("year 0") << "0000-03-01T00:00:00Z" << true;
    QTest::newRow("hour 24") << "2021-01-01T24:00:00Z" << false;
}

void TestMapformatsOsm::timestamps()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    qint64 s = 0;
    QCOMPARE(osm_time_from_text(text, &s), number);
    // Only accepted texts are turned back. What the function leaves in s after a refusal isn't
    // checked.
    if (number)
        QCOMPARE(osm_time_text(s), text);
}

void TestMapformatsOsm::attributes_data()
{
    // The code is 1 when the attribute is found, -2 when the line lacks it and -1 for an empty
    // line. In both failing cases the value is empty.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("value");
    // A plain search for id= would stop inside uid= and return 7, so the match has to begin at the
    // start of a name.
    QTest::newRow("id is not uid") << "id" << "<node uid=\"7\" id=\"3\"/>" << 1 << "3";
    QTest::newRow("only uid") << "id" << "<node uid=\"7\"/>" << -2 << "";
    QTest::newRow("single quotes") << "k" << "<tag k='name' v=\"x\"/>" << 1 << "name";
    QTest::newRow("blanks around =") << "v" << "<tag k=\"a\" v = \"b\"/>" << 1 << "b";
    QTest::newRow("predefined entities") << "v" << "<tag v=\"a &amp; b &lt;&gt; &quot;q&quot; &apos;\"/>" << 1 << "a & b <> \"q\" '";
    QTest::newRow("numeric entities") << "v" << "<tag v=\"&#1055;&#x41;\"/>" << 1 << QString::fromUtf8("ПA");
    // Only the five predefined entities and valid character numbers are decoded. A name the
    // document would have to define, and the number 0, which is no XML character, stay as written.
    QTest::newRow("document entities stay") << "v" << "<tag v=\"&nbsp;&#0;\"/>" << 1 << "&nbsp;&#0;";
    // A value ends at the same kind of quote that opened it, so the apostrophe is part of the
    // text.
    QTest::newRow("other quote inside") << "v" << "<tag v=\"it's\"/>" << 1 << "it's";
    QTest::newRow("empty line") << "v" << "" << -1 << "";
    QTest::newRow("UTF-8") << "v" << QString::fromUtf8("<tag v=\"Ёлка\"/>") << 1 << QString::fromUtf8("Ёлка");
}

void TestMapformatsOsm::attributes()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QString, value);
    int c = 0;
    QCOMPARE(get_attr(name, line, &c), value);
    QCOMPARE(c, code);
}

// A region: nodes in the rectangle, the ways touching them with all their nodes, the relations
// holding those ways.
void TestMapformatsOsm::regionImport()
{
    QTemporaryDir dir;
    QString osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    osm += nodeLine(1, "55.7558", "37.6173", QString(), true) + "    <tag k=\"name\" v=\"&#1052;&amp;\"/>\n  </node>\n";
    osm += nodeLine(2, "55.7600000", "37.6200000");
    osm += nodeLine(3, "10", "10"); // outside
    // In units of 1e-7 degree the latitude is -1.9. The reader cuts the fraction off, so the
    // stored value is -1 and not -2.
    osm += nodeLine(4, "-0.00000019", "180"); // outside, reached through a way
    osm += "  <way id=\"100\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\">\n"
           "    <nd ref=\"1\"/>\n    <nd ref=\"4\"/>\n    <nd ref=\"1\"/>\n    <tag k=\"highway\" v=\"primary\"/>\n  </way>\n";
    // A reader that gathered lines up to the next closing tag would give this way the refs of way
    // 102.
    osm += "  <way id=\"101\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\"/>\n"; // no body
    osm += "  <way id=\"102\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\">\n"
           "    <nd ref=\"3\"/>\n    <nd ref=\"2\"/>\n  </way>\n";
    // Node 3 is loaded later for the sake of way 102, but that doesn't bring this way in. Ways are
    // chosen by the nodes known before the pass adds more.
    osm += "  <way id=\"103\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\">\n    <nd ref=\"3\"/>\n  </way>\n";
    // Way 7 isn't in the file, yet its ref is kept. Role names are case-sensitive: "outer" gives
    // 1, while "Outer" gives 0, not defined.
    osm += "  <relation id=\"200\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\">\n"
           "    <member type=\"way\" ref=\"100\" role=\"outer\"/>\n    <member type=\"node\" ref=\"3\" role=\"admin_centre\"/>\n"
           "    <member type=\"way\" ref=\"7\" role=\"Outer\"/>\n  </relation>\n";
    // This relation holds a loaded node but no way, so it isn't imported.
    osm += "  <relation id=\"201\" user=\"u\" uid=\"1\" changeset=\"5\" timestamp=\"2020-01-01T00:00:00Z\">\n"
           "    <member type=\"node\" ref=\"1\" role=\"\"/>\n  </relation>\n</osm>\n";
    auto f = fileWith(dir, "r.osm", osm);
    M_OSM_Map m;
    int lines = -1;
    // The limits are minimum longitude and latitude, then maximum longitude and latitude, in units
    // of 1e-7 degree: 37.6 to 37.62 and 55.7 to 55.76, edges included.
    QCOMPARE(m.read_nodes_in_limits(f.get(), 376000000, 557000000, 376200000, 557600000, nullptr, &lines), 1);
    QCOMPARE(lines, osm.count('\n'));
    QCOMPARE(m.nodes.size(), 2); // node 2 lies on the rectangle's corner
    M_OSM_object n1 = m.nodes.at(m.node_index.value(1));
    QCOMPARE(n1.attrs.value("lat"), QStringLiteral("557558000"));
    QCOMPARE(n1.attrs.value("user"), QStringLiteral("Ivan & Co"));
    QCOMPARE(n1.tags.value("name"), QString::fromUtf8("М&"));
    // The passes build on each other: ways are matched against the loaded nodes, relations against
    // the loaded ways. All three use the same open file, with no seek in between.
    QCOMPARE(m.read_ways_with_given_nodes(f.get(), nullptr, &lines), 1);
    QCOMPARE(m.ways.size(), 2); // 100 and 102; 101 has no body and takes no lines of another
    QVERIFY(m.way_index.contains(100) && m.way_index.contains(102));
    QCOMPARE(m.nodes.size(), 4); // nodes 3 and 4 came with the ways
    QCOMPARE(m.nodes.at(m.node_index.value(4)).attrs.value("lat"), QStringLiteral("-1"));
    QCOMPARE(m.ways.at(m.way_index.value(100)).refs.size(), 3);
    QCOMPARE(m.read_rels_with_given_nodes_and_ways(f.get(), nullptr, &lines), 1);
    QCOMPARE(m.relations.size(), 1);
    const M_OSM_object& r = m.relations.at(0);
    QCOMPARE(r.refs.size(), 3);
    QCOMPARE(r.refs[0].role, 1);
    QCOMPARE(r.refs[1].role, 3);
    QCOMPARE(r.refs[2].role, 0);
    std::unique_ptr<MGraphObjects> roads(m.get_roads());
    QVERIFY(roads);
    // Way 102 was loaded too but has no highway tag.
    QCOMPARE(roads->count(), 1);
    QCOMPARE(roads->list->at(0)->points[1], 557558000);
}

void TestMapformatsOsm::readerCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pass"); // 0 nodes in limits, 1 nodes in list, 2 ways, 3 relations
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kept");
    // The way is left open on purpose, so a row can either end the file inside it or add more refs
    // and the closing tag.
    const QString way = "<way id=\"1\" user=\"u\" uid=\"1\" changeset=\"1\" timestamp=\"t\">\n<nd ref=\"1\"/>\n";
    // A start tag has to stand whole on one line.
    QTest::newRow("split start tag") << "<node id=\"1\" lat=\"1\" lon=\"1\"\n user=\"u\"/>\n" << 0 << -3 << 0;
    QTest::newRow("no lat") << "<node id=\"1\" lon=\"1\"/>\n" << 0 << -4 << 0;
    QTest::newRow("no id in list") << "<node lat=\"1\" lon=\"1\" user=\"u\"/>\n" << 1 << -5 << 0;
    QTest::newRow("no user: read") << "<node id=\"1\" lat=\"1\" lon=\"1\" uid=\"1\" changeset=\"1\" timestamp=\"t\"/>\n" << 0 << 1 << 1;
    QTest::newRow("no timestamp") << "<node id=\"1\" lat=\"1\" lon=\"1\"/>\n" << 0 << -11 << 0;
    // The position is checked first. At 80 degrees the node is outside the limits, so its missing
    // id and timestamp raise no code. The list pass does the same with an id it wasn't asked for.
    QTest::newRow("outside: no codes") << "<node lat=\"80\" lon=\"80\"/>\n" << 0 << 1 << 0;
    QTest::newRow("not in the list: no codes") << "<node id=\"2\" lat=\"1\" lon=\"1\"/>\n" << 1 << 1 << 0;
    QTest::newRow("tag without v") << nodeLine(1, "1", "1", QString(), true) + "<tag k=\"a\"/>\n</node>\n" << 0 << -13 << 0;
    QTest::newRow("end inside a node") << nodeLine(1, "1", "1", QString(), true) + "<tag k=\"a\" v=\"b\"/>\n" << 0 << -14 << 0;
    QTest::newRow("nodes before an error stay") << nodeLine(1, "1", "1") + "<node id=\"2\" lon=\"1\"/>\n" << 0 << -4 << 1;
    // 300 degrees would be 3000000000 units, past 32 bits. The node is dropped and reading goes on
    // to the next one.
    QTest::newRow("out of range skipped") << nodeLine(1, "1", "300") + nodeLine(2, "1", "1") << 0 << 1 << 1;
    QTest::newRow("way without timestamp") << "<way id=\"1\" user=\"u\"/>\n" << 2 << -11 << 0;
    QTest::newRow("end inside a way") << way << 2 << -14 << 0;
    // Unlike a node without an id in the list pass, which stops with -5, such a way is skipped and
    // the pass succeeds.
    QTest::newRow("way without id passed over") << "<way user=\"u\">\n<nd ref=\"1\"/>\n</way>\n" << 2 << 1 << 0;
    // Way 1 touches loaded node 1 and also needs node 2, so the ways pass reads nodes again. There
    // node 2 lacks its longitude, and that -4 becomes the result of the ways pass. The first list
    // pass ignored node 2, as only id 1 was wanted.
    QTest::newRow("nested pass error returned") << nodeLine(1, "1", "1") + way + "<nd ref=\"2\"/>\n</way>\n<node id=\"2\" lat=\"1\"/>\n"
                                                << 2 << -4 << 1;
    QTest::newRow("empty file") << "" << 0 << 1 << 0;
}

void TestMapformatsOsm::readerCodes()
{
    QFETCH(QString, text);
    QFETCH(int, pass);
    QFETCH(int, code);
    QFETCH(int, kept);
    QTemporaryDir dir;
    auto f = fileWith(dir, "c.osm", text);
    M_OSM_Map m;
    int lines = -1;
    int got = 0;
    switch (pass) {
    case 0:
        // The rectangle runs from 0 to 10 degrees both ways.
        got = m.read_nodes_in_limits(f.get(), 0, 0, 100000000, 100000000, nullptr, &lines);
        break;
    case 1:
        got = m.read_nodes_in_list(f.get(), {1}, nullptr, &lines);
        break;
    case 2:
        // Node 1 is loaded first, since a way is taken only if it touches a known node. The result
        // of this preparing pass isn't compared; the expected code belongs to the ways pass.
        m.read_nodes_in_list(f.get(), {1}, nullptr, &lines);
        got = m.read_ways_with_given_nodes(f.get(), nullptr, &lines);
        break;
    default:
        got = m.read_rels_with_given_nodes_and_ways(f.get(), nullptr, &lines);
        break;
    }
    QCOMPARE(got, code);
    // Nodes are counted whatever the pass, so rows for ways also expect a number of nodes.
    QCOMPARE(m.nodes.size(), kept);
    // The line count covers the whole file even when reading stops early: "split start tag" fails
    // on the first of two lines and still gives 2.
    QCOMPARE(lines, text.count('\n'));
    QCOMPARE(m.read_nodes_in_limits(nullptr, 0, 0, 1, 1, nullptr, &lines), -1);
    // A file that exists only as an unopened object gives -2, a null pointer -1.
    QFile closed(dir.filePath("none"));
    QCOMPARE(m.read_ways_with_given_nodes(&closed, nullptr, &lines), -2);
}

// Current public extracts: no user, uid or changeset on any element. All three passes read them,
// with an empty user and 0, and the log names the first missing attribute and its line once a pass.
void TestMapformatsOsm::extractWithoutUsers()
{
    QTemporaryDir dir;
    // The log must be redirected before the first pass, as its messages are read back at the end.
    set_mapvault_log_path(dir.filePath("log.txt"));
    const QString osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
                        "  <node id=\"1\" lat=\"55.75\" lon=\"37.61\" version=\"3\" timestamp=\"2024-01-01T00:00:00Z\"/>\n"
                        "  <node id=\"2\" lat=\"55.76\" lon=\"37.62\" version=\"1\" timestamp=\"2024-01-01T00:00:00Z\">\n"
                        "    <tag k=\"name\" v=\"x\"/>\n  </node>\n"
                        "  <way id=\"10\" version=\"2\" timestamp=\"2024-01-01T00:00:00Z\">\n"
                        "    <nd ref=\"1\"/>\n    <nd ref=\"2\"/>\n    <tag k=\"highway\" v=\"primary\"/>\n  </way>\n"
                        "  <relation id=\"20\" version=\"1\" timestamp=\"2024-01-01T00:00:00Z\">\n"
                        "    <member type=\"way\" ref=\"10\" role=\"outer\"/>\n  </relation>\n</osm>\n";
    auto f = fileWith(dir, "e.osm", osm);
    M_OSM_Map m;
    int lines = -1;
    QCOMPARE(m.read_nodes_in_limits(f.get(), 370000000, 550000000, 380000000, 560000000, nullptr, &lines), 1);
    QCOMPARE(m.nodes.size(), 2);
    QCOMPARE(m.read_ways_with_given_nodes(f.get(), nullptr, &lines), 1);
    QCOMPARE(m.ways.size(), 1);
    QCOMPARE(m.read_rels_with_given_nodes_and_ways(f.get(), nullptr, &lines), 1);
    QCOMPARE(m.relations.size(), 1);
    const M_OSM_object n2 = m.nodes.at(m.node_index.value(2));
    // The default given to value() shows that the attribute is present and empty. Without it a
    // missing attribute would pass as well.
    QCOMPARE(n2.attrs.value("user", "<absent>"), QString());
    QCOMPARE(n2.attrs.value("uid"), QStringLiteral("0"));
    QCOMPARE(n2.attrs.value("changeset"), QStringLiteral("0"));
    QCOMPARE(n2.tags.value("name"), QStringLiteral("x"));
    for (const M_OSM_object& o : {m.ways.at(0), m.relations.at(0)}) {
        QCOMPARE(o.attrs.value("user", "<absent>"), QString());
        QCOMPARE(o.attrs.value("uid"), QStringLiteral("0"));
        QCOMPARE(o.attrs.value("changeset"), QStringLiteral("0"));
    }
    QCOMPARE(m.ways.at(0).refs.size(), 2);
    QFile log(dir.filePath("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Once per pass: nodes (line 3), ways (line 7), relations (line 12).
    QCOMPARE(text.count("element without"), 3);
    QVERIFY2(text.contains("element without \"user\" at line 3;"), qPrintable(text));
    QVERIFY2(text.contains("element without \"user\" at line 7;"), qPrintable(text));
    QVERIFY2(text.contains("element without \"user\" at line 12;"), qPrintable(text));
}

// The DOM import is more lenient than the streaming passes: missing attributes are filled in
// instead of ending the import with a code.
void TestMapformatsOsm::domImport()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<osm><node id=\"1\" lat=\"55.7558\" lon=\"-37.98765432\" user=\"a\">"
                                          "<tag k=\"n\" v=\"1\"/><tag k=\"n\" v=\"2\"/><tag v=\"nokey\"/></node>"
                                          "<node id=\"2\" lon=\"1\"/>"
                                          "<way id=\"10\" timestamp=\"2013-01-02T03:04:05Z\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"1\"/>"
                                          "<tag k=\"building\" v=\"yes\"/></way>"
                                          "<relation id=\"20\"><member type=\"way\" ref=\"42\" role=\"outer\"/>"
                                          "<member type=\"x\" ref=\"y\" role=\"admin_center\"/></relation></osm>")));
    M_OSM_Map m;
    m.get_osm_objects(doc.documentElement(), nullptr, nullptr);
    // Node 2 has no latitude and is still added, with "0" in its place, where the streaming reader
    // would return -4.
    QCOMPARE(m.nodes.size(), 2);
    const M_OSM_object n = m.nodes.at(0);
    QCOMPARE(n.attrs.value("lat"), QStringLiteral("557558000"));
    // -379876543.2 units, with the fraction cut off.
    QCOMPARE(n.attrs.value("lon"), QStringLiteral("-379876543"));
    // The element has four attributes; the other five are added as defaults.
    QCOMPARE(n.attrs.size(), 9);
    // The later of two tags with the same key wins. A tag without a key is stored under the empty
    // one.
    QCOMPARE(n.tags.value("n"), QStringLiteral("2"));
    QCOMPARE(n.tags.value(""), QStringLiteral("nokey"));
    QCOMPARE(m.nodes.at(1).attrs.value("lat"), QStringLiteral("0"));
    int code = 0;
    QCOMPARE(m.nodes.at(1).get_attr("user", &code), QString());
    QCOMPARE(code, 1);
    QCOMPARE(m.ways.size(), 1);
    QCOMPARE(m.ways[0].refs.size(), 3);
    QCOMPARE(m.relations[0].refs[0].type, 2);
    // A ref is kept even if its target isn't in the document.
    QCOMPARE(m.relations[0].refs[0].ref_id, qint64(42));
    QCOMPARE(m.relations[0].refs[0].role, 1);
    QCOMPARE(m.relations[0].refs[1].type, 0);
    // The spelling counts: "admin_centre" gives role 3 in the region test, "admin_center" is not
    // defined.
    QCOMPARE(m.relations[0].refs[1].role, 0);
    std::unique_ptr<MGraphObjects> b(m.get_buildings());
    QVERIFY(b);
    QCOMPARE(b->count(), 1);
    QCOMPARE(int(b->list->at(0)->type), 2);
    QCOMPARE(int(b->list->at(0)->layer), 2001);
}

void TestMapformatsOsm::converters()
{
    M_OSM_Map m;
    m.add_node(node("1", 10, 20));
    m.add_node(node("2", 30, 40));
    M_OSM_object road = way("5", {1, 2});
    // An empty value still makes a road, because the presence of the key is what counts.
    road.append_tag("highway", "");
    m.add_way(road);
    // 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits. The object is still
    // converted but carries no identity.
    M_OSM_object big = way("4294967296", {2, 1}); // past 32 bits
    big.append_tag("highway", "x");
    m.add_way(big);
    M_OSM_object single = way("7", {1});
    single.append_tag("highway", "x");
    m.add_way(single);
    M_OSM_object lost = way("8", {1, 9});
    lost.append_tag("highway", "x");
    m.add_way(lost);
    M_OSM_object upper = way("9", {1, 2});
    upper.append_tag("Highway", "x");
    m.add_way(upper);
    M_OSM_object stampless = way("11", {1, 2}, "");
    stampless.append_tag("building", "yes");
    m.add_way(stampless);
    std::unique_ptr<MGraphObjects> roads(m.get_roads());
    QVERIFY(roads);
    // Only 5 and the big one remain: way 7 has a single point, way 8 refers to missing node 9, and
    // "Highway" is a different key from "highway".
    QCOMPARE(roads->count(), 2);
    MGraphObject* a = roads->list->at(0);
    QCOMPARE(a->osmKind, 'w');
    QCOMPARE(a->osmId, 5);
    QCOMPARE(int(a->layer), 4398);
    QCOMPARE(int(a->type), 4);
    // The expected value is a local time with the same digits as the stamp, so the Z causes no
    // shift to the machine's time zone.
    QCOMPARE(a->osmTime, QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5)));
    MGraphObject* b = roads->list->at(1);
    QCOMPARE(b->osmKind, '0'); // no 32-bit identity
    QCOMPARE(b->osmId, 0);
    std::unique_ptr<MGraphObjects> buildings(m.get_buildings());
    QVERIFY(buildings);
    // An empty timestamp doesn't keep the way out; the object just gets an invalid time.
    QVERIFY(!buildings->list->at(0)->osmTime.isValid());
    // An empty value selects ways without the tag, so way 11, which is a building, is left out.
    std::unique_ptr<MGraphObjects> untagged(m.get_by_tag_value("building", "", 5, 2));
    QVERIFY(untagged);
    QCOMPARE(untagged->count(), 3); // 5, the big one, the upper-case key; 7 and 8 give no two points
    // With no match the result is null rather than an empty list, so callers must test the pointer
    // before using it.
    QVERIFY(!m.get_by_tag_value("amenity", "school", 1, 1));
}

QTEST_MAIN(TestMapformatsOsm)
#include "tst_mapformats_osm.moc"
