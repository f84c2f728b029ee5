#include "plugins/track/paramtable.h"

#include <QDateTime>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kLongitude = 1;
constexpr int kLatitude = 2;
constexpr int kSpeed = 3;
constexpr int kCourse = 4;

const QString kDateTime = QStringLiteral("hh:mm:ss dd.MM.yyyy");

// A missing object, time or number reads as the empty sample; nothing is inserted.
New_Sens sampleAt(const ParamTable::Samples& samples, int objectId, uint time, int number)
{
    const auto o = samples.constFind(objectId);
    if (o == samples.constEnd())
        return New_Sens();
    const auto t = o->constFind(time);
    if (t == o->constEnd())
        return New_Sens();
    return t->value(number);
}

SensorInfo describe(const ParamTable::Catalog* catalog, int objectId, int number)
{
    if (catalog) {
        const auto o = catalog->constFind(objectId);
        if (o != catalog->constEnd()) {
            const auto d = o->constFind(short(number));
            if (d != o->constEnd())
                return *d;
        }
    }
    return ParamTable::emptyDescription();
}

} // namespace

qint32 ParamTable::toInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<qint32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

quint32 ParamTable::toUInt32(float value)
{
    if (std::isnan(value))
        return 0;
    // Clamped to what 32 bits can show either way; within it the cast wraps like the old int path.
    if (value >= 4294967296.0f)
        return std::numeric_limits<quint32>::max();
    if (value <= -2147483648.0f)
        return quint32(std::numeric_limits<qint32>::min());
    return quint32(qint64(value));
}

quint32 ParamTable::timeWord(float value)
{
    quint32 word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

SensorInfo ParamTable::emptyDescription()
{
    SensorInfo d;
    d.Quality = 0;
    d.Type = -1;
    d.Vid = -1;
    return d;
}

QString ParamTable::localTime(uint t, const QString& pattern)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t)).toString(pattern);
}

QString ParamTable::kindText(float value, const SensorInfo& d)
{
    switch (d.Vid) {
    case 'e':
        // NaN fails every comparison, so it falls to the empty text with the out-of-range values.
        if (value >= 0 && value < float(d.Enum.size()))
            return d.Enum.at(int(value));
        return QString();
    case 'i':
        return QString::number(toUInt32(value));
    case 'f':
        return QString::number(double(value), 'f', d.Quality);
    default:
        return QString();
    }
}

QString ParamTable::sinceText(quint32 word, uint time)
{
    if (word == 0)
        return tr("no data");
    const qint32 e = qint32(quint32(time) - word);
    if (e <= 20)
        return QStringLiteral("00:00:00");
    QString text;
    if (e / 86400 != 0)
        text = tr("%0d ").arg(e / 86400);
    text += QTime(0, 0).addSecs(e % 86400).toString(QStringLiteral("hh:mm:ss"));
    return text + tr(" (from %0)").arg(localTime(word, kDateTime));
}

QString ParamTable::readingText(const QString& kind, quint32 word, int status)
{
    const QString head = word != 0 ? localTime(word, QStringLiteral("hh:mm:ss dd.MM.yy, ")) : kind;
    return head + QStringLiteral("%1%").arg(status);
}

QStandardItem* ParamTable::sensorCell(int number, float value, int status, const SensorInfo& d, uint time)
{
    auto* cell = new QStandardItem(kindText(value, d));
    if (status != 0 && number != 30 && number != 52)
        cell->setBackground(statusColor());
    switch (number) {
    case 13:
        if (value == 0.0f)
            cell->setBackground(attentionColor());
        break;
    case 52:
        if (!d.Enum.isEmpty() && status >= 0 && status < d.Enum.size())
            cell->setText(d.Enum.at(status));
        break;
    case 55:
        cell->setText(sinceText(timeWord(value), time));
        break;
    case 56:
        cell->setText(timeWord(value) == 0 ? tr("no data") : localTime(timeWord(value), kDateTime));
        break;
    case 30:
        if (status == -1) {
            cell->setText(tr("reading not performed"));
        } else {
            cell->setBackground(attentionColor());
            cell->setText(readingText(cell->text(), timeWord(value), status));
        }
        break;
    default:
        break;
    }
    return cell;
}

void ParamTable::begin(QStandardItemModel* model, QTableView* view)
{
    model->clear();
    // The style's minimum section (25 px offscreen) would override the 15 px rows.
    if (view && view->verticalHeader()->minimumSectionSize() > kRowHeight)
        view->verticalHeader()->setMinimumSectionSize(kRowHeight);
}

void ParamTable::addRow(QStandardItemModel* model, QTableView* view, const QString& name, QStandardItem* value)
{
    model->appendRow({new QStandardItem(name), value});
    if (view)
        view->setRowHeight(model->rowCount() - 1, kRowHeight);
}

void ParamTable::addRow(QStandardItemModel* model, QTableView* view, const QString& name, const QString& value)
{
    addRow(model, view, name, new QStandardItem(value));
}

void ParamTable::addPosition(QStandardItemModel* model, QTableView* view, double x, double y)
{
    addRow(model, view, tr("Latitude") + tr(", grad"), QString::number(y / 1e7, 'f', 7));
    addRow(model, view, tr("Longitude") + tr(", grad"), QString::number(x / 1e7, 'f', 7));
}

void ParamTable::addSensor(QStandardItemModel* model, QTableView* view, int number, float value, int status,
                           const SensorInfo& d, uint time)
{
    if (d.Name.isEmpty()) {
        addRow(model, view, QStringLiteral("SensorType:%1").arg(number), QString::number(double(value)));
        return;
    }
    const QString name = d.Measure.isEmpty() ? d.Name : d.Name + QStringLiteral(", ") + d.Measure;
    addRow(model, view, name, sensorCell(number, value, status, d, time));
}

void ParamTable::finish(QStandardItemModel* model, QTableView* view, uint time)
{
    addRow(model, view, tr("Time"), localTime(time, kDateTime));
    model->setColumnCount(2);
    model->setHeaderData(0, Qt::Horizontal, tr("Parameter"), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, tr("Value"), Qt::EditRole);
    if (view)
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void ParamTable::fillRoute(QStandardItemModel* model, QTableView* view, int objectId, uint time,
                           const Samples& samples, const QMap<int, QList<short>>& sensorTypes,
                           const Catalog* catalog)
{
    if (!model)
        return;
    begin(model, view);
    auto sample = [&](int number) { return sampleAt(samples, objectId, time, number); };
    const float x = sample(kLongitude).value;
    const float y = sample(kLatitude).value;
    if (PlayData::positioned(toInt(x), toInt(y))) {
        addPosition(model, view, double(x), double(y));
    } else {
        // A record without a fix: its sensors count, its place is unknown.
        addRow(model, view, tr("Latitude") + tr(", grad"), QString());
        addRow(model, view, tr("Longitude") + tr(", grad"), QString());
    }
    addRow(model, view, tr("Course") + tr(", grad"), QString::number(double(sample(kCourse).value)));
    addRow(model, view, tr("Speed") + tr(", km/h"), QString::number(toInt(sample(kSpeed).value)));
    const auto numbers = sensorTypes.constFind(objectId);
    if (numbers != sensorTypes.constEnd()) {
        for (short n : *numbers) {
            const New_Sens s = sample(n);
            addSensor(model, view, n, s.value, s.status, describe(catalog, objectId, n), time);
        }
    }
    finish(model, view, time);
}

void ParamTable::fillPoint(QStandardItemModel* model, QTableView* view, const PlayData& point,
                           bool showCoordinates, const Catalog* catalog)
{
    if (!model)
        return;
    begin(model, view);
    if (showCoordinates)
        addPosition(model, view, double(point.x), double(point.y));
    addRow(model, view, tr("Course") + tr(", grad"), QString::number(point.course));
    addRow(model, view, tr("Speed") + tr(", km/h"), QString::number(point.speed));
    for (const Sensor& s : point.sensors) {
        const SensorInfo d = describe(catalog, point.objectId, s.type);
        if (d.Type == -1)
            continue;
        addSensor(model, view, s.type, s.value, s.status, d, point.time);
    }
    finish(model, view, point.time);
}
