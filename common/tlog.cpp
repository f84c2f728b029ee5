/*
 * Writes time-stamped entries to a text file for each day and echoes their text to stderr.
 * Enabled(true) makes the folder and opens the day's file; Message and Data then write through the
 * QTextStream base and end in finishEntry, which flushes at once or holds the echo for
 * flushEntries. The owner has to call TimerUpdate regularly, because entries themselves do not
 * check for a new day. The two steps that bound the folder log what they drop through Message, and
 * the shared flag bounding keeps those entries from starting another round.
 */
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>

#include <cstdio>

TLog* pLog = nullptr;

namespace {

void writeStderr(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

TLog::TLog(QString dirPath)
    : folder(QDir(dirPath).absolutePath())
{
    setAutoDetectUnicode(true);
}

TLog::~TLog()
{
    // The file member is destroyed before the QTextStream base, so all text has to leave the
    // stream here, while the file is still open.
    flushEntries();
    file.close();
}

void TLog::setBuffered(bool on)
{
    // Without this the echo of entries waiting now would be left behind while later ones are
    // written.
    if (!on)
        flushEntries();
    buffered = on;
}

void TLog::flushEntries()
{
    if (!pendingEcho.isEmpty()) {
        writeStderr(pendingEcho);
        // Cleared before boundDay(), which may log an entry and come back here; the same echo
        // could then be written twice.
        pendingEcho.clear();
    }
    flush();
    boundDay();
}

void TLog::finishEntry(const QByteArray& echo)
{
    if (!buffered) {
        writeStderr(echo);
        flush();
        boundDay();
        return;
    }
    // The wait is timed from the oldest entry. No timer runs: the age is looked at only when
    // another entry arrives.
    if (pendingEcho.isEmpty())
        oldestPending.start();
    pendingEcho += echo;
    if (pendingEcho.size() >= 64 * 1024 || oldestPending.elapsed() >= 1000)
        flushEntries();
}

QString TLog::getDirPathDefault(const QString& logName)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Logs/Log_") + logName;
}

QString TLog::getFilePath(const QDate& date) const
{
    return folder + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

QByteArray TLog::readDay(const QString& folder, const QDate& date, qint64 maxBytes, bool* cut)
{
    if (cut)
        *cut = false;
    if (!date.isValid())
        return QByteArray();
    const QString day = folder + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd"));
    // Newest first, so a bounded read takes the end of the day and leaves its start.
    QByteArray parts[2];
    qint64 left = maxBytes;
    const QString names[2] = {day + QStringLiteral(".txt"), day + QStringLiteral(".1.txt")};
    for (int i = 0; i < 2 && left > 0; ++i) {
        QFile f(names[i]);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = f.size();
        if (size > left) {
            f.seek(size - left);
            parts[i] = f.read(left);
            // The seek can land inside a line, so everything up to the first line end goes; a
            // piece with no line end is dropped whole.
            const int nl = parts[i].indexOf('\n');
            parts[i].remove(0, nl < 0 ? parts[i].size() : nl + 1);
            if (cut)
                *cut = true;
        } else {
            parts[i] = f.readAll();
        }
        left -= parts[i].size();
        // A newest file that uses up the budget ends the loop, so the older part is not opened and
        // its existence alone tells that something was left out.
        if (left <= 0 && i == 0 && cut && QFile::exists(names[1]))
            *cut = true;
    }
    return parts[1] + parts[0];
}

void TLog::openFor(const QDate& date)
{
    // Text still in the stream belongs to the old day, so it goes out before the file is switched.
    flush();
    file.close();
    fileDate = date;
    file.setFileName(getFilePath(date));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        setDevice(&file);
        dropOldDays();
    }
}

void TLog::setLimits(int days, qint64 dayBytes)
{
    daysKept = qMax(0, days);
    bytesADay = qMax<qint64>(0, dayBytes);
    if (enabled && file.isOpen()) {
        dropOldDays();
        boundDay();
    }
}

void TLog::readLimits(const QSettings& settings)
{
    setLimits(settings.value(QStringLiteral("LogDays"), DefaultDays).toString().toInt(),
              settings.value(QStringLiteral("LogDayBytes"), DefaultDayBytes).toString().toLongLong());
}

void TLog::dropOldDays()
{
    if (daysKept <= 0 || bounding)
        return;
    bounding = true;
    // The current day counts as one: with 30 days kept and a file of the 30th, the 1st is the
    // oldest that stays.
    const QDate first = fileDate.addDays(1 - daysKept);
    QDir dir(folder);
    // Named by their dates: in name order the oldest come first.
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The first ten characters are the date of both the .txt and the .1.txt file; a name
        // without a date there is left alone.
        const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || day >= first)
            continue;
        if (dir.remove(name))
            Message(QStringLiteral("Log file %1 removed: the log keeps %2 days").arg(name).arg(daysKept));
        else
            Message(QStringLiteral("Log file %1 cannot be removed").arg(name));
    }
    bounding = false;
}

void TLog::boundDay()
{
    // pos(): what the day's file holds, without asking the system on every entry.
    if (bytesADay <= 0 || bounding || !file.isOpen() || file.pos() < bytesADay / 2)
        return;
    bounding = true;
    flush();
    // The day keeps its newest half and the half before it; what came before that goes.
    const QString part = folder + QLatin1Char('/') + fileDate.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".1.txt");
    const bool dropped = QFile::exists(part);
    if (dropped)
        QFile::remove(part);
    file.close();
    // With a limit of 1000 bytes the file moves aside at 500. The old part was removed first
    // because QFile::rename does not overwrite. This static form leaves the name held by file
    // unchanged, so the open below starts a new file for the day.
    QFile::rename(file.fileName(), part);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        setDevice(&file);
    if (dropped)
        Message(QStringLiteral("The log of %1 passed %2 bytes: the oldest entries of the day were dropped")
                    .arg(fileDate.toString(QStringLiteral("yyyy-MM-dd")))
                    .arg(bytesADay));
    flush();
    bounding = false;
}

void TLog::Enabled(bool on)
{
    // Set before openFor(), since removing old days logs through Message(), which drops entries
    // while the log is off.
    enabled = on;
    if (!on)
        return;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        writeStderr(QStringLiteral("Cann't make dir %1. Log is off.\n").arg(folder).toUtf8());
        enabled = false;
        return;
    }
    openFor(QDate::currentDate());
    if (!file.isOpen()) {
        writeStderr(QStringLiteral("Cann't open file %1 for append. Log is off.\n").arg(file.fileName()).toUtf8());
        enabled = false;
    }
}

void TLog::SendHeader()
{
    if (!enabled)
        return;
    // Every entry opens with the time: the local date and second are formatted once a second,
    // the milliseconds on each entry (a receiver at LogLevel 2 writes thousands a second).
    static const QString opening = QStringLiteral("\n\n") + QString(50, QLatin1Char('-')) + QLatin1Char('\n');
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 1000 != stampSecond) {
        stampSecond = ms / 1000;
        stampPrefix = QDateTime::fromMSecsSinceEpoch(stampSecond * 1000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss."));
    }
    const int milli = int(ms % 1000);
    // Leading zeros are kept: 7 ms is written as 007.
    const QChar digits[3] = {QLatin1Char(char('0' + milli / 100)), QLatin1Char(char('0' + milli / 10 % 10)),
                             QLatin1Char(char('0' + milli % 10))};
    *this << opening << stampPrefix << QString(digits, 3) << '\n';
}

void TLog::Message(QString text)
{
    if (!enabled)
        return;
    SendHeader();
    *this << text;
    QByteArray err = text.toUtf8();
    if (!text.endsWith(QLatin1Char('\n'))) {
        *this << '\n';
        err.append('\n');
    }
    finishEntry(err);
}

void TLog::Data(QString& title, const QByteArray& data, bool received)
{
    if (!enabled)
        return;
    SendHeader();
    *this << title << '\n' << (received ? "Received" : "Sended") << '\n';
    QByteArray err = QByteArrayLiteral("Data: \r\n");

    static const char hex[] = "0123456789abcdef";
    const int n = data.size();
    int pos = 0;
    do {
        QString hexCol;
        QString textCol;
        hexCol.reserve(48);
        for (int i = 0; i < 16; ++i) {
            if (pos + i < n) {
                const uchar b = uchar(data.at(pos + i));
                hexCol += QLatin1Char(hex[b >> 4]);
                hexCol += QLatin1Char(hex[b & 15]);
                hexCol += QLatin1Char(' ');
                // Line ends in the data become NUL characters, so that one line of the dump stays
                // one line.
                textCol += (b == 10 || b == 13) ? QChar(0) : QChar(QLatin1Char(char(b)));
            } else if (n > 0 || i > 0) { // an empty dump still shows one line of 45 blanks
                hexCol += QStringLiteral("   ");
            }
        }
        *this << '\n' << hexCol << textCol;
        err += "\n" + hexCol.toUtf8() + textCol.toUtf8();
        pos += 16;
    } while (pos < n);
    finishEntry(err);
}

void TLog::TimerUpdate()
{
    if (!enabled)
        return;
    const QDate today = QDate::currentDate();
    if (today != fileDate)
        openFor(today);
}

void logMessage(const QString& text)
{
    if (pLog)
        pLog->Message(text);
}

QString getTessilVersion()
{
    return QStringLiteral("5.4") + QStringLiteral(".") + QStringLiteral("574:c665e0a46fa2");
}
