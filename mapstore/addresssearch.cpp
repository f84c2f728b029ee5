#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

#include <climits>
#include <memory>

MSemObjs* sos_settlements = nullptr;
MSemObjs* sos_streets = nullptr;
qint64 isf_NO_city = 0;

namespace {

// The fixed root object of the address chain.
constexpr qint64 kRootId = Q_INT64_C(-7301279477820461694);
constexpr int kRoot = 1, kSettlement = 6, kStreet = 9, kHouse = 10;

QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

QString linkTable(int lower, int upper)
{
    return QStringLiteral("Sem_Sem_%1_%2").arg(lower).arg(upper);
}

// Light objects of `lower` linking to `so`; empty first fields become "none" when `placeholder`,
// else a value of length 0. An object shown on several maps comes once per map, unless `once`:
// the address search counts settlements and houses, and one on two maps is still one.
MSemObjs* lightIncoming(MSemObject* so, int lower, bool placeholder, bool once = true)
{
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ss.\"Sem_Id_From\", sm.\"Map_Id\", d.\"Field_1\" FROM \"%1\" ss, \"Data_%2\" d, \"Sem_Map\" sm "
                             "WHERE ss.\"Sem_Id_To\" = ? AND ss.\"Sem_Id_From\" = sm.\"Sem_Id\" AND d.\"Sem_Id\" = sm.\"Sem_Id\" "
                             "ORDER BY ss.\"Sem_Id_From\"")
                  .arg(linkTable(lower, so->templateNo))
                  .arg(lower));
    q.addBindValue(so->Sem_Id);
    if (!q.exec()) {
        make_log_record(QStringLiteral("FindIncomingObjs(MSemObject *soE,int i_template,bool b_whole) has failed  with error : ")
                        + q.lastError().text() + QStringLiteral(". \n"));
        return nullptr;
    }
    MSemObjs* result = nullptr;
    qint64 previous = 0;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // The rows come in Sem_Id order: the maps of one object side by side.
        if (once && result && id == previous)
            continue;
        previous = id;
        auto* o = new MSemObject;
        o->Sem_Id = id;
        o->templateNo = quint16(lower);
        o->map = q.value(1).toInt();
        QByteArray text = cp1251()->fromUnicode(q.value(2).toString());
        if (text.isEmpty() && placeholder)
            text = QByteArrayLiteral("none");
        o->addSem(1, 1, text);
        if (!result)
            result = new MSemObjs;
        result->append(o);
    }
    return result;
}

QByteArray field1(const MSemObject* o)
{
    const MSem* s = o->FindSemByNum(1);
    return s ? s->data : QByteArray();
}

// The C library's strncmp(a, b, n) == 0 for texts without inner NULs.
bool sameOverLength(const QByteArray& stored, const QByteArray& given, int n)
{
    return stored.left(n) == given.left(n);
}

// The leading decimal integer as strtol reads it (0 without digits), clamped to int.
long long leadingInt(const QByteArray& t)
{
    int i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    long long v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = qMin<long long>(v * 10 + (t[i] - '0'), INT_MAX);
    return negative ? -v : v;
}

QByteArray cText(const char* text)
{
    return text ? QByteArray(text) : QByteArray();
}

QList<qint64> databaseGraphIds(qint64 semId)
{
    QList<qint64> ids;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Graph_Id\" FROM \"Sem_Graph\" WHERE \"Sem_Id\" = ?"));
    q.addBindValue(semId);
    if (q.exec())
        while (q.next())
            ids << q.value(0).toLongLong();
    return ids;
}

QList<qint64> graphIdsOf(const MSemObject* so, bool files)
{
    if (files)
        return file_graph_ids(so);
    return databaseGraphIds(so->Sem_Id);
}

// The settlement a text names, by index into `names` (in list order), or -1: the one whose whole
// name is the text comes first; else the first whose name the text's first `length` bytes begin.
// *beginnings counts the names it begins (1 for a whole name); more than one makes no hit exact.
// An empty text names none.
int chooseSettlement(const QList<QByteArray>& names, const QByteArray& text, int length, int* beginnings)
{
    const QByteArray wanted = text.left(qMax(length, 0));
    int chosen = -1;
    *beginnings = 0;
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < names.size(); ++i) {
        if (!sameOverLength(names[i], text, length))
            continue;
        if (names[i] == wanted) {
            *beginnings = 1;
            return i;
        }
        if (chosen < 0)
            chosen = i;
        ++*beginnings;
    }
    return chosen;
}

// The street whose name is most like the text (the first of the best), by index into `names`,
// or -1 when none scores above 0.78. Nameless streets take no part.
int chooseStreet(const QList<QByteArray>& names, const QString& text)
{
    double best = -1;
    int chosen = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        const double score = countWordsCorrelationCoefficient(cp1251()->toUnicode(names[i]), text);
        if (score > best) {
            best = score;
            chosen = i;
        }
    }
    return best > 0.78 ? chosen : -1;
}

QList<QByteArray> namesOf(const MSemObjs* objs)
{
    QList<QByteArray> names;
    if (objs && objs->list)
        for (const MSemObject* o : *objs->list)
            names << field1(o);
    return names;
}

// The centre of the union of the objects' boxes; false when no object has points.
bool pointOf(const QList<qint64>& ids, int* x, int* y)
{
    if (ids.isEmpty())
        return false;
    std::unique_ptr<MGraphObjects> gos(get_Base_type() == 0 ? GetObjsByGraphId(ids) : objects_by_graph_ids(ids));
    if (!gos || !gos->list)
        return false;
    bool any = false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (MGraphObject* o : *gos->list) {
        int a, b, c, d;
        if (!o->GetExtreems(&a, &b, &c, &d))
            continue;
        if (!any) {
            minX = a, minY = b, maxX = c, maxY = d;
            any = true;
        } else {
            minX = qMin(minX, a), minY = qMin(minY, b), maxX = qMax(maxX, c), maxY = qMax(maxY, d);
        }
    }
    if (!any)
        return false;
    *x = minX / 2 + maxX / 2;
    *y = minY / 2 + maxY / 2;
    return true;
}

// From the chosen street on, shared by both forms: the house the text names (1, or 2 when the
// settlement text began more than one name), else the two nearest in number (2), else the
// fallback street (3); 0 without a point. `files` reads houses and links from the file base.
int housePoint(MSemObject* theStreet, MSemObject* fallback, const QByteArray& wantedHouse, bool files, int beginnings,
               int* x, int* y)
{
    // An empty house text asks for the street itself.
    if (wantedHouse.isEmpty())
        return pointOf(graphIdsOf(theStreet, files), x, y) ? 3 : 0;

    std::unique_ptr<MSemObjs> houses(files ? find_incoming_by_name(theStreet, QString::fromUtf8("Дома"))
                                     : table_exists(linkTable(kHouse, theStreet->templateNo))
                                         ? lightIncoming(theStreet, kHouse, false)
                                         : nullptr);
    const long long n = leadingInt(wantedHouse);
    MSemObject* equal = nullptr;
    MSemObject* prefix = nullptr; // begins with the number and goes on with no further digit
    MSemObject* nearest = nullptr;
    MSemObject* second = nullptr;
    long long dNearest = 0, dSecond = 0;
    if (houses && houses->list)
        for (MSemObject* h : *houses->list) {
            const QByteArray name = field1(h);
            if (name.isEmpty())
                continue;
            if (name == wantedHouse) {
                equal = h;
                break;
            }
            // "1" is not house "12", but may be "1a" or "1/2".
            if (name.startsWith(wantedHouse)) {
                const char next = name.at(wantedHouse.size());
                if (next < '0' || next > '9') {
                    if (!prefix)
                        prefix = h;
                    continue;
                }
            }
            const long long d = qAbs(leadingInt(name) - n);
            if (!nearest || d <= dNearest) {
                second = nearest, dSecond = dNearest;
                nearest = h, dNearest = d;
            } else if (!second || d <= dSecond) {
                second = h, dSecond = d;
            }
        }
    int code = 0;
    QList<qint64> ids;
    if (equal || prefix) {
        code = 1;
        ids = graphIdsOf(equal ? equal : prefix, files);
    } else if (nearest) {
        code = 2;
        ids = graphIdsOf(nearest, files);
        if (second)
            ids += graphIdsOf(second, files);
    }
    if (code && pointOf(ids, x, y))
        return code == 1 && beginnings > 1 ? 2 : code;
    if (fallback && pointOf(graphIdsOf(fallback, files), x, y))
        return 3;
    return 0;
}

int walkSearch(const QByteArray& settlement, int settlementLen, const QByteArray& street, int streetLen,
               const QByteArray& house, int houseLen, int* x, int* y, bool exactStreet)
{
    // The file base reads the settlements on every call.
    const bool files = get_Base_type() == 0;
    std::unique_ptr<MSemObjs> fileSettlements;
    if (files || !sos_settlements) {
        MSemObject root;
        root.Sem_Id = kRootId;
        root.templateNo = kRoot;
        if (files)
            fileSettlements.reset(find_incoming_by_name(&root, QString::fromUtf8("Населенные пункты")));
        else
            sos_settlements = table_exists(linkTable(kSettlement, kRoot)) ? lightIncoming(&root, kSettlement, true) : nullptr;
    }
    MSemObjs* settlements = files ? fileSettlements.get() : sos_settlements;
    int beginnings = 0;
    const int cityIndex = chooseSettlement(namesOf(settlements), settlement, settlementLen, &beginnings);
    MSemObject* city = cityIndex < 0 ? nullptr : settlements->list->at(cityIndex);
    if (!city) {
        isf_NO_city = 0;
        return 0;
    }
    const bool sameCity = city->Sem_Id == isf_NO_city;
    isf_NO_city = city->Sem_Id;

    const QString streetText = cp1251()->toUnicode(street.left(qMax(streetLen, 0)));
    MSemObject exactFound;
    MSemObject* theStreet = nullptr;
    MSemObject* fallback = nullptr;
    if (!exactStreet && sameCity && sos_streets) {
        // the list of the remembered settlement
    } else {
        delete sos_streets;
        sos_streets = nullptr;
        if (exactStreet && files) {
            // The street of that exact name among the settlement's, as the database does.
            std::unique_ptr<MSemObjs> streets(find_incoming_by_name(city, QString::fromUtf8("Улицы")));
            theStreet = city;
            if (streets && streets->list)
                for (MSemObject* s : *streets->list)
                    if (cp1251()->toUnicode(field1(s)) == streetText) {
                        exactFound.Copy(s);
                        theStreet = &exactFound;
                        break;
                    }
        } else if (exactStreet) {
            QSqlQuery q(currentDatabase());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT d.\"Sem_Id\" FROM \"Data_9\" d WHERE d.\"Field_1\" = ? AND EXISTS "
                                     "(SELECT 1 FROM \"Sem_Sem_9_6\" ss WHERE ss.\"Sem_Id_From\" = d.\"Sem_Id\" AND ss.\"Sem_Id_To\" = ?)"));
            q.addBindValue(streetText);
            q.addBindValue(city->Sem_Id);
            if (q.exec() && q.next()) {
                exactFound.Sem_Id = q.value(0).toLongLong();
                exactFound.templateNo = kStreet;
                theStreet = &exactFound;
            } else {
                theStreet = city;
            }
        } else {
            if (files)
                sos_streets = find_incoming_by_name(city, QString::fromUtf8("Улицы"));
            else if (table_exists(linkTable(kStreet, kSettlement)))
                sos_streets = lightIncoming(city, kStreet, false);
            if (!sos_streets)
                sos_streets = new MSemObjs;
        }
    }
    if (!exactStreet) {
        const int streetIndex = chooseStreet(namesOf(sos_streets), streetText);
        if (streetIndex < 0)
            return 0;
        theStreet = sos_streets->list->at(streetIndex);
        fallback = theStreet;
    }

    return housePoint(theStreet, fallback, house.left(qMax(houseLen, 0)), files, beginnings, x, y);
}


// The names (Windows-1251 bytes) and Sem_Ids of a statement's first two columns, in Sem_Id order.
QList<QByteArray> readNames(const QString& statement, const QVariant& key, QList<qint64>* ids)
{
    QList<QByteArray> names;
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(statement);
    q.addBindValue(key);
    if (q.exec())
        while (q.next()) {
            *ids << q.value(0).toLongLong();
            names << cp1251()->fromUnicode(q.value(1).toString());
        }
    return names;
}

// The link walk's choices within one region's settlements: the settlement as the walk chooses it
// among all, then the street by the walk's correlation and the house as the walk takes it, so
// both forms answer one address alike. The database holds the chain whatever the back end.
int joinedSearch(const QByteArray& regionBytes, const QByteArray& settlementBytes, const QByteArray& streetBytes,
                 const QByteArray& houseBytes, int* x, int* y)
{
    QList<qint64> cities;
    const QList<QByteArray> cityNames = readNames(
        QStringLiteral("SELECT c.\"Sem_Id\", c.\"Field_1\" FROM \"Data_2\" r JOIN \"Sem_Sem_6_2\" l1 ON l1.\"Sem_Id_To\" = r.\"Sem_Id\" "
                       "JOIN \"Data_6\" c ON c.\"Sem_Id\" = l1.\"Sem_Id_From\" WHERE r.\"Field_1\" = ? ORDER BY c.\"Sem_Id\""),
        cp1251()->toUnicode(regionBytes), &cities);
    int beginnings = 0;
    const int cityIndex = chooseSettlement(cityNames, settlementBytes, settlementBytes.size(), &beginnings);
    if (cityIndex < 0)
        return 0;
    MSemObject city;
    city.Sem_Id = cities[cityIndex];
    city.templateNo = kSettlement;
    std::unique_ptr<MSemObjs> streets(table_exists(linkTable(kStreet, kSettlement)) ? lightIncoming(&city, kStreet, false)
                                                                                   : nullptr);
    const int streetIndex = chooseStreet(namesOf(streets.get()), cp1251()->toUnicode(streetBytes));
    if (streetIndex < 0)
        return 0;
    MSemObject* street = streets->list->at(streetIndex);
    return housePoint(street, street, houseBytes, false, beginnings, x, y);
}

} // namespace

MSemObjs* FindIncomingObjs(MSemObject* so, int lowerTemplate, bool whole)
{
    if (!so)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    if (!table_exists(linkTable(lowerTemplate, so->templateNo)))
        return nullptr;
    if (!whole)
        return lightIncoming(so, lowerTemplate, true, false);
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Sem_Id_From\" FROM \"%1\" ss WHERE ss.\"Sem_Id_To\" = ?").arg(linkTable(lowerTemplate, so->templateNo)));
    q.addBindValue(so->Sem_Id);
    if (!q.exec())
        return nullptr;
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    MSemObjs* result = nullptr;
    for (qint64 id : ids)
        if (MSemObject* o = find_whole_sem_obj(id, quint16(lowerTemplate))) {
            if (!result)
                result = new MSemObjs;
            result->append(o);
        }
    return result;
}

double countWordsCorrelationCoefficient(QString a, QString b)
{
    QString s = a.size() < b.size() ? a : b;
    QString t = a.size() < b.size() ? b : a;
    const int l1 = s.size(), l2 = t.size();
    if (l1 == 0)
        return 0;
    double result = 0;
    for (int i = l1; i >= 1; --i) {
        if (s.size() < i)
            continue;
        bool found = false;
        for (int p = 0; p + i <= s.size() && !found; ++p)
            for (int q = 0; q + i <= t.size(); ++q)
                if (QStringRef(&s, p, i).compare(QStringRef(&t, q, i), Qt::CaseInsensitive) == 0) {
                    result += 0.5 * (double(i) / l1 + double(i) / l2);
                    s.remove(p, i);
                    t.remove(q, i);
                    found = true;
                    break;
                }
    }
    return result;
}

double countHouseNumbersCorrelationCoefficient(QString a, QString b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    auto clean = [](QString t) {
        t.remove(QLatin1Char(' '));
        t.remove(QLatin1Char('\''));
        t.remove(QLatin1Char('.'));
        t.remove(QChar(0x0434)); // д
        return t;
    };
    return clean(a).compare(clean(b), Qt::CaseInsensitive) == 0 ? 1.0 : 0.0;
}

int getAddressPointByTexts(char* region, char* settlement, int settlementLen, char* street, int streetLen, char* house,
                           int houseLen, int* x, int* y, bool exactStreet, bool walk)
{
    if (!x || !y)
        return 0;
    QMutexLocker lock(&mapstore_lock());
    if (!walk)
        return joinedSearch(cText(region), cText(settlement), cText(street), cText(house), x, y);
    return walkSearch(cText(settlement), settlementLen, cText(street), streetLen, cText(house), houseLen, x, y, exactStreet);
}

int getAddressPointByTexts(char* settlement, int settlementLen, char* street, int streetLen, char* house, int houseLen,
                           int* x, int* y, bool exactStreet)
{
    return getAddressPointByTexts(nullptr, settlement, settlementLen, street, streetLen, house, houseLen, x, y, exactStreet, true);
}

void drop_address_caches()
{
    QMutexLocker lock(&mapstore_lock());
    delete sos_settlements;
    sos_settlements = nullptr;
    delete sos_streets;
    sos_streets = nullptr;
    isf_NO_city = 0;
}
