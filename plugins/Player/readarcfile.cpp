// Readers of black-box dump files: the plain record dump and the MK7 packet dump.

#include "plugins/Player/readarcfile.h"

#include "common/tutils.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QWidget>

#include <limits>

QPointer<QProgressDialog> ReadArcFile::dialogProgress;
QMap<int, int> ReadArcFile::modem2keynumber;
// Events run this often during a plain read (every line would slow a long file down).
int ReadArcFile::eventPacingMs = 20;
qint64 ReadArcFile::rejected = 0;
QList<ReadArcFile::Rejected> ReadArcFile::rejectedFirst;

namespace {

constexpr int kChunk = 4096;           // bytes read at a time from a line
constexpr int kHeaderLimit = 1500;     // characters of a header line that count
constexpr double kKnotsToKmh = 1.85325;

// Lines of a device in chunks of at most kChunk bytes: a line of any length never sits in memory
// whole. A chunk knows whether it starts and whether it ends its line; line ends are dropped.
class ChunkedLines
{
public:
    explicit ChunkedLines(QIODevice* device) : dev(device) {}

    bool next(QByteArray& chunk, bool& lineStart, bool& lineEnd)
    {
        if (dev->atEnd())
            return false;
        chunk = dev->readLine(kChunk + 1);
        lineStart = atLineStart;
        lineEnd = chunk.endsWith('\n') || dev->atEnd();
        if (chunk.endsWith('\n'))
            chunk.chop(1);
        if (lineEnd && chunk.endsWith('\r'))
            chunk.chop(1);
        atLineStart = lineEnd;
        if (lineEnd)
            ++lines;
        return true;
    }
    qint64 lineCount() const { return lines; }

private:
    QIODevice* dev;
    bool atLineStart = true;
    qint64 lines = 0;
};

// The text after the first colon, trimmed and with inner white space runs made one blank.
QString headerValue(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    return QString::fromLatin1(line.mid(colon + 1)).simplified();
}

Sensor blackBoxSensor(int type, double value, int status = 0)
{
    return Sensor(255, qint16(type), float(value), qint8(status));
}

Sensor inputSensor(int type, int raw)
{
    switch (type) {
    case 65: {
        const int volts = GetExternalSupplyValue(raw);
        return blackBoxSensor(type, volts, volts < 8 ? 15 : 0);
    }
    case 66:
        return blackBoxSensor(type, raw <= 93 ? 1 : 0);
    case 72:
        return blackBoxSensor(type, raw > 16 ? 1 : 0);
    case 76:
        return blackBoxSensor(type, raw != 0 ? 1 : 0, raw != 0 ? 15 : 0);
    default:
        return blackBoxSensor(type, raw);
    }
}

// Plain dump state over one run.
struct PlainRun
{
    PlainRun(const ReadArcFile::Delivery& deliver_, uint* minTime_, uint* maxTime_)
        : deliver(deliver_), minTime(minTime_), maxTime(maxTime_)
    {
    }

    const ReadArcFile::Delivery& deliver;
    uint* minTime;
    uint* maxTime;
    int objectId = -1;
    QByteArray inputTypes; // sensor numbers of input bytes 0 to 7
    int counter = 0;
    PlayData point;
    bool delivered = false;

    void deliverRecord()
    {
        deliver(point, 0);
        delivered = true;
        *minTime = qMin(*minTime, point.time);
        *maxTime = qMax(*maxTime, point.time);
    }
};

} // namespace

int ReadArcFile::unmappedObject(qint64 number)
{
    if (number == 0)
        return -1;
    const qint64 negative = number < 0 ? number : -number;
    return int(qMax<qint64>(negative, std::numeric_limits<int>::min()));
}

int ReadArcFile::objectForModem(qint64 number)
{
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
        const auto it = modem2keynumber.constFind(int(number));
        if (it != modem2keynumber.constEnd())
            return it.value();
    }
    return unmappedObject(number);
}

void ReadArcFile::resetRejected()
{
    rejected = 0;
    rejectedFirst.clear();
}

void ReadArcFile::reject(qint64 line, Refusal why, const QString& detail)
{
    ++rejected;
    if (rejectedFirst.size() < kRejectedKept)
        rejectedFirst.append({line, why, detail});
}

QList<qint64> ReadArcFile::rejectedLines()
{
    QList<qint64> lines;
    for (const Rejected& r : rejectedFirst)
        lines << r.line;
    return lines;
}

QString ReadArcFile::rejectedText()
{
    QStringList lines;
    for (const Rejected& r : rejectedFirst) {
        switch (r.why) {
        case Refusal::NotRecord:
            lines << tr("line %1: not a record").arg(r.line);
            break;
        case Refusal::Impossible:
            lines << tr("line %1: impossible time or position").arg(r.line);
            break;
        case Refusal::Damaged:
            lines << tr("line %1: damaged packet (%2)").arg(r.line).arg(r.detail);
            break;
        }
    }
    if (rejected > rejectedFirst.size())
        lines << tr("and %n more line(s) that are not records", nullptr, int(rejected - rejectedFirst.size()));
    return lines.join(QLatin1Char('\n'));
}

bool ReadArcFile::isRecord(const QByteArray& digits)
{
    if (digits.size() != kRecordDigits)
        return false;
    for (const char c : digits) {
        if (TUtils::hexDigit(c) < 0)
            return false;
    }
    return true;
}

bool ReadArcFile::isPossible(const PlayData& point, qint64 now)
{
    // Degrees in 1e-7: x the longitude, y the latitude.
    constexpr qint64 kLongitude = 1800000000;
    constexpr qint64 kLatitude = 900000000;
    return point.time > 0 && qint64(point.time) <= now + kFutureSlackSec && qAbs(qint64(point.x)) <= kLongitude
        && qAbs(qint64(point.y)) <= kLatitude;
}

void ReadArcFile::setModemMap(const QMap<int, int>& map)
{
    modem2keynumber = map;
}

QMap<int, int> ReadArcFile::modemMap()
{
    return modem2keynumber;
}

bool ReadArcFile::setup(QSqlDatabase db, QProgressDialog* dialog)
{
    dialogProgress = dialog;
    if (dialog) {
        QWidget* active = QApplication::activeWindow();
        dialog->setWindowTitle(active ? active->windowTitle() + tr(". Player") : tr("Please wait..."));
    }
    modem2keynumber.clear();
    QSqlQuery q(db);
    // Ordered, so that of two objects with one modem number the later row wins every time.
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\""
                               " WHERE \"Name\" = 'modem' ORDER BY \"Id\""))) {
        qWarning() << "Player: modem numbers not loaded:" << q.lastError().text();
        return false;
    }
    while (q.next()) {
        bool okId = false;
        bool okModem = false;
        const int id = q.value(0).toInt(&okId);
        const int modem = QString::fromUtf8(q.value(1).toByteArray()).trimmed().toInt(&okModem);
        if (okId && okModem)
            modem2keynumber.insert(modem, id);
    }
    return !modem2keynumber.isEmpty();
}

quint32 ReadArcFile::getUIntFromHexS(const QByteArray& hex, int pos, int len)
{
    const int from = pos * 2;
    const int to = qMin(hex.size(), from + len * 2);
    quint32 result = 0;
    for (int end = to; end > from; end -= 2) {
        const int start = qMax(from, end - 2);
        int pair = 0;
        bool ok = true;
        for (int i = start; i < end; ++i) {
            const int d = TUtils::hexDigit(hex.at(i));
            ok = ok && d >= 0;
            pair = pair * 16 + qMax(d, 0);
        }
        result = (result << 8) + quint32(ok ? pair : 0);
        if (!ok)
            break;
    }
    return result;
}

void ReadArcFile::decodeRecord(const QByteArray& digits, const QByteArray& inputTypes, PlayData& point)
{
    point.x = TUtils::ConvertCoordinates(int(getUIntFromHexS(digits, 0, 4)));
    point.y = TUtils::ConvertCoordinates(int(getUIntFromHexS(digits, 4, 4)));
    point.time = getUIntFromHexS(digits, 8, 4);
    point.speed = int(getUIntFromHexS(digits, 12, 1) * kKnotsToKmh);
    point.course = int(getUIntFromHexS(digits, 13, 1) * 2);
    const quint32 odometer = getUIntFromHexS(digits, 14, 4);
    point.sensors.append(blackBoxSensor(20, double(odometer) * kKnotsToKmh / 3600.0 / 100.0));
    for (int i = 0; i < 8; ++i) {
        const int type = i < inputTypes.size() ? quint8(inputTypes.at(i)) : 0;
        point.sensors.append(inputSensor(type, int(getUIntFromHexS(digits, 19 + i, 1))));
    }
    point.sensors.append(blackBoxSensor(49, 3));
    point.sensors.append(blackBoxSensor(54, 4));
    const quint32 flags = getUIntFromHexS(digits, 18, 1);
    const bool alarm = flags & 0x40;
    point.sensors.append(blackBoxSensor(15, alarm ? 1 : 0, alarm ? 15 : 0));
    point.sensors.append(blackBoxSensor(13, (flags & 0x30) == 0x30 ? 1 : 0));
    point.sensors.append(blackBoxSensor(14, (flags >> 1) & 1));
    // A mode byte of 0xAF, or one without any of the four mode bits, names no mode.
    const quint32 mode = getUIntFromHexS(digits, 27, 1);
    if (mode != 0xAF && (mode & 0x0F) != 0) {
        const int value = (mode & 1) ? 1 : (mode & 2) ? 0 : (mode & 4) ? 2 : 3;
        point.sensors.append(blackBoxSensor(50, value));
    }
    BlackBoxDataStatusRestore(point.sensors);
}

void ReadArcFile::BlackBoxDataStatusRestore(QList<Sensor>& sensors)
{
    auto firstNonZero = [&sensors](int type) {
        for (const Sensor& s : sensors) {
            if (s.type == type)
                return s.value != 0;
        }
        return false;
    };
    const bool alarm = firstNonZero(15);
    const bool guard = firstNonZero(14);
    if (!alarm) {
        sensors.append(blackBoxSensor(106, 0));
        return;
    }
    bool unexplained = true;
    bool supplySeen = false;
    for (Sensor& s : sensors) {
        if (guard && s.type >= 96 && s.type <= 101 && s.value > 0) {
            s.status = 15;
            unexplained = false;
        } else if (s.type == 65) {
            if (s.value < 8) {
                s.status = 15;
                unexplained = false;
            } else {
                supplySeen = true;
            }
        } else if (s.type == 66 && s.value > 0) {
            s.status = supplySeen ? 0 : 15;
            unexplained = false;
        } else if (s.type == 76 && s.value > 0) {
            s.status = 15;
            unexplained = false;
        }
    }
    sensors.append(unexplained ? blackBoxSensor(106, 1, 15) : blackBoxSensor(106, 0));
}

namespace {

// What a line's first chunk makes of it. Header lines take effect at once; the rest of a header
// line past its first kHeaderLimit characters is ignored rather than read as a line of its own.
enum class LineKind { Data, Other };

QByteArray inputTypesFrom(const QString& text)
{
    QByteArray types;
    const QByteArray digits = text.toLatin1();
    for (int i = 0; i + 1 < digits.size() && types.size() < 8; i += 2) {
        const int hi = TUtils::hexDigit(digits.at(i));
        const int lo = TUtils::hexDigit(digits.at(i + 1));
        types.append(char(hi >= 0 && lo >= 0 ? hi * 16 + lo : 0));
    }
    return types;
}

// Pairs of hexadecimal digits as bytes: a pair that does not parse gives 0, a single trailing
// digit a byte of its own.
QByteArray hexBytes(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() / 2 + 1);
    for (int i = 0; i < text.size(); i += 2) {
        const int hi = TUtils::hexDigit(text.at(i));
        if (i + 1 == text.size()) {
            out.append(char(qMax(hi, 0)));
            break;
        }
        const int lo = TUtils::hexDigit(text.at(i + 1));
        out.append(char(hi >= 0 && lo >= 0 ? hi * 16 + lo : 0));
    }
    return out;
}

} // namespace

bool ReadArcFile::read(const QString& fileName, const Delivery& deliver, uint* minTime, uint* maxTime)
{
    resetRejected();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *minTime = std::numeric_limits<uint>::max();
        *maxTime = 0;
        qWarning() << "Player: black-box file" << fileName << "not read:" << file.errorString();
        if (dialogProgress)
            dialogProgress->hide(); // close() would count as a cancel
        return false;
    }
    return readDevice(&file, deliver, minTime, maxTime);
}

bool ReadArcFile::readMk7(const QString& fileName, const Delivery& deliver, uint* minTime, uint* maxTime)
{
    resetRejected();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *minTime = std::numeric_limits<uint>::max();
        *maxTime = 0;
        qWarning() << "Player: MK7 black-box file" << fileName << "not read:" << file.errorString();
        return false;
    }
    return readMk7Device(&file, deliver, minTime, maxTime);
}

bool ReadArcFile::readDevice(QIODevice* device, const Delivery& deliver, uint* minTime, uint* maxTime)
{
    *minTime = std::numeric_limits<uint>::max();
    *maxTime = 0;
    resetRejected();
    PlainRun run(deliver, minTime, maxTime);
    if (dialogProgress) {
        dialogProgress->reset();
        dialogProgress->setRange(0, int(qMin<qint64>(device->size() / kRecordDigits, std::numeric_limits<int>::max())));
    }
    QElapsedTimer pace;
    pace.start();
    ChunkedLines lines(device);
    QByteArray chunk;
    QByteArray carry; // digits of the current data line not yet decoded (fewer than 62)
    bool lineStart = false;
    bool lineEnd = false;
    LineKind kind = LineKind::Other;
    bool badLine = false;    // the data line holds something that is not a record
    bool impossible = false; // the data line holds a record that cannot be
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    PlayData last;
    while (lines.next(chunk, lineStart, lineEnd)) {
        if (lineStart) {
            carry.clear();
            badLine = false;
            impossible = false;
            kind = LineKind::Other;
            if (chunk.startsWith("modem number: ")) {
                bool ok = false;
                const uint m = headerValue(chunk.left(kHeaderLimit)).toUInt(&ok, 16);
                run.objectId = objectForModem(ok ? qint64(m) : 0);
            } else if (chunk.startsWith("sensors: ")) {
                run.inputTypes = inputTypesFrom(headerValue(chunk.left(kHeaderLimit)));
            } else if (!chunk.startsWith("date:") && !chunk.startsWith("page number: ")) {
                kind = LineKind::Data;
            }
        }
        if (kind == LineKind::Data) {
            carry += chunk;
            if (lineEnd && carry.endsWith('\r'))
                carry.chop(1);
            // A '\r' that may be the first half of a line end waits for the next chunk.
            const int usable = carry.size() - (!lineEnd && carry.endsWith('\r') ? 1 : 0);
            const int records = usable / kRecordDigits;
            for (int r = 0; r < records; ++r) {
                const QByteArray digits = carry.mid(r * kRecordDigits, kRecordDigits);
                // Digits that do not parse would decode to a record at 0 N 0 E in 1970.
                if (!isRecord(digits)) {
                    badLine = true;
                    continue;
                }
                run.point.number = ++run.counter;
                run.point.objectId = run.objectId;
                run.point.sensors.clear();
                decodeRecord(digits, run.inputTypes, run.point);
                if (!isPossible(run.point, now)) {
                    --run.counter;
                    impossible = true;
                    continue;
                }
                last = run.point;
                run.deliverRecord();
            }
            carry.remove(0, records * kRecordDigits);
            if (lineEnd && (badLine || !carry.trimmed().isEmpty()))
                reject(lines.lineCount());
            else if (lineEnd && impossible)
                reject(lines.lineCount(), Refusal::Impossible);
        }
        if (pace.elapsed() >= eventPacingMs) {
            pace.restart();
            if (dialogProgress)
                dialogProgress->setValue(int(qMin<qint64>(lines.lineCount(), dialogProgress->maximum())));
            QCoreApplication::processEvents();
            if (dialogProgress && dialogProgress->wasCanceled())
                break;
        }
    }
    // The closing call only ends a stop still open at the last record.
    if (run.delivered)
        deliver(last, 1);
    if (dialogProgress)
        dialogProgress->hide(); // close() would count as a cancel
    return run.delivered;
}

bool ReadArcFile::readMk7Device(QIODevice* device, const Delivery& deliver, uint* minTime, uint* maxTime)
{
    *minTime = std::numeric_limits<uint>::max();
    *maxTime = 0;
    resetRejected();
    ChunkedLines lines(device);
    QByteArray chunk;
    QByteArray line;
    bool lineStart = false;
    bool lineEnd = false;
    int counter = 0;
    bool delivered = false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    PlayData last;
    while (lines.next(chunk, lineStart, lineEnd)) {
        if (lineStart)
            line.clear();
        line += chunk.left(kMk7LineLimit - line.size());
        if (!lineEnd)
            continue;
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray packet = hexBytes(line);
        if (packet.size() < 2 || quint8(packet.at(0)) != 0xA4 || quint8(packet.at(1)) != 0xD5) {
            if (!line.trimmed().isEmpty())
                reject(lines.lineCount());
            continue;
        }
        // A cut line or one whose declared length is wrong decodes to nothing: named, not dropped.
        QString why;
        if (!TUtils::isMk1FieldPacket(packet, &why)) {
            reject(lines.lineCount(), Refusal::Damaged, why);
            continue;
        }
        MobData state;
        bool statusBit = false;
        QList<MobData> stored;
        QList<QByteArray> replies; // live records come only with the reply list
        QList<QByteArray> raws;
        TUtils::ParceMK1(packet, state, statusBit, &stored, &replies, &raws, true);
        // The block number is 16 bits; the decoder hands it signed.
        const int objectId = objectForModem(quint16(state.id));
        // The packet's current-state sensors (state.sensors) belong to the moment it was sent,
        // not to the older stored records: they are not carried.
        bool impossible = false;
        for (const MobData& r : stored) {
            PlayData point;
            point.objectId = objectId;
            point.x = r.sens_1;
            point.y = r.sens_2;
            point.speed = r.sens_3;
            point.course = r.sens_4;
            point.time = quint32(r.time_unix);
            point.sensors = r.sensors;
            if (!isPossible(point, now)) {
                impossible = true;
                continue;
            }
            point.number = ++counter;
            last = point;
            deliver(point, 0);
            delivered = true;
            *minTime = qMin(*minTime, last.time);
            *maxTime = qMax(*maxTime, last.time);
        }
        if (impossible)
            reject(lines.lineCount(), Refusal::Impossible);
    }
    if (delivered)
        deliver(last, 1);
    if (dialogProgress)
        dialogProgress->hide(); // close() would count as a cancel
    return delivered;
}
