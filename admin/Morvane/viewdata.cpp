/*
 * Shows incoming messages in a dock window as time-stamped entries with a hexadecimal dump, and
 * appends them to a file on request. ArrowData decodes the payloads it knows and hands the result
 * to InputData, which filters it, formats it and adds it to two buffers, one for the view and one
 * for the file. A zero-interval timer then lets flush write both buffers in one go, so a burst of
 * messages costs one insertion and one file access. The line count and the "empty" flag cover
 * buffered text as well as text already in the view, so clear has to reset them together with
 * both.
 */
#include "admin/Morvane/viewdata.h"

#include "admin/Morvane/viewstyle.h"
#include "common/clientprompter.h"
#include "common/recordmessage.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>

namespace {

// Text of a title: UTF-8 up to the first NUL; line breaks start new lines of the view.
QString viewTitle(const QByteArray& title)
{
    const int nul = title.indexOf('\0');
    QString text = QString::fromUtf8(nul < 0 ? title : title.left(nul));
    // A CR LF in a title thus becomes a single line break.
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

ViewData::ViewData(QWidget* parent) : QDockWidget(parent)
{
    // The window deletes itself once closed; whoever holds a pointer to it must drop it on the
    // closing signal.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QToolBar(box);
    bar->setStyleSheet(MorvaneStyle::toolBarStyleSheet());
    view = new QPlainTextEdit(box);
    view->setReadOnly(true);
    // Without this the document would keep an undo history of every inserted entry.
    view->setUndoRedoEnabled(false);
    QFont fixed = view->font();
    fixed.setFamily(MorvaneStyle::fixedFontFamily());
    view->setFont(fixed);

    QAction* font = bar->addAction(tr("Font"));
    connect(font, &QAction::triggered, this, &ViewData::selectFont);
    QAction* clearAction = bar->addAction(tr("Clear"));
    connect(clearAction, &QAction::triggered, this, &ViewData::clear);
    scrolling = new QCheckBox(tr("Enable scrolling"), bar);
    scrolling->setObjectName(QStringLiteral("scrolling"));
    scrolling->setChecked(true);
    bar->addWidget(scrolling);
    autoclear = new QCheckBox(tr("Autoclear"), bar);
    autoclear->setObjectName(QStringLiteral("autoclear"));
    autoclear->setChecked(true);
    bar->addWidget(autoclear);
    filterSwitch = new QCheckBox(tr("Filter"), bar);
    filterSwitch->setObjectName(QStringLiteral("filter"));
    bar->addWidget(filterSwitch);
    // "clicked" reports only the user's clicks: a setChecked from code does not enable or disable
    // the field beside the box.
    connect(filterSwitch, &QCheckBox::clicked, this, &ViewData::filterChanged);
    filterField = new QLineEdit(bar);
    filterField->setObjectName(QStringLiteral("filterText"));
    filterField->setEnabled(false);
    filterField->setFixedWidth(150);
    bar->addWidget(filterField);
    fileSwitch = new QCheckBox(tr("Write to file"), bar);
    fileSwitch->setObjectName(QStringLiteral("writeToFile"));
    bar->addWidget(fileSwitch);
    connect(fileSwitch, &QCheckBox::clicked, this, &ViewData::writeToFileSettingChanged);
    pathField = new QLineEdit(bar);
    pathField->setObjectName(QStringLiteral("filePath"));
    pathField->setEnabled(false);
    pathField->setMaximumWidth(300);
    bar->addWidget(pathField);
    pathButton = new QPushButton(QStringLiteral("..."), bar);
    pathButton->setObjectName(QStringLiteral("fileButton"));
    pathButton->setEnabled(false);
    bar->addWidget(pathButton);
    connect(pathButton, &QPushButton::clicked, this, &ViewData::selectFile);

    layout->addWidget(bar);
    layout->addWidget(view);
    setWidget(box);

    flushTimer.setSingleShot(true);
    // With interval 0 the timer fires when control returns to the event loop, after the messages
    // handled in the current turn have been buffered.
    flushTimer.setInterval(0);
    connect(&flushTimer, &QTimer::timeout, this, &ViewData::flush);
}

// The buffers are written first, since they go with the window, and the signal is sent while the
// object is still whole.
void ViewData::closeEvent(QCloseEvent* event)
{
    flush();
    emit closing(this);
    event->accept();
}

// Drops buffered view text too, or the next flush would bring it back. Text waiting for the file
// is kept.
void ViewData::clear()
{
    pendingView.clear();
    view->clear();
    lineFeeds = 0;
    viewEmpty = true;
}

void ViewData::selectFile()
{
    // A cancelled dialog empties the field, which stops the writing.
    pathField->setText(
        ClientPrompter::active()->getSaveFileName(this, tr("Open file"), QStringLiteral("~/log.txt"), QString()));
}

void ViewData::selectFont()
{
    bool ok = false;
    const QFont font = ClientPrompter::active()->getFont(&ok, view->font(), this);
    if (ok)
        view->setFont(font);
}

void ViewData::writeToFileSettingChanged()
{
    pathField->setEnabled(fileSwitch->isChecked());
    pathButton->setEnabled(fileSwitch->isChecked());
}

void ViewData::filterChanged()
{
    filterField->setEnabled(filterSwitch->isChecked());
}

QByteArray ViewData::filterHexForm(const QByteArray& filterText)
{
    // fromHex skips what is no digit and pairs from the end: "abc" gives 0a bc.
    return QByteArray::fromHex(filterText);
}

// Compares bytes, with case, in the title and the data. The filter is also read as hexadecimal and
// looked for in the data alone: "4142" finds the digits themselves as well as the bytes 41 42,
// which are "AB".
bool ViewData::passesFilter(const QByteArray& title, const QByteArray& data) const
{
    const QByteArray text = filterField->text().toUtf8();
    if (!filterSwitch->isChecked() || text.isEmpty())
        return true;
    const QByteArray hex = filterHexForm(text);
    return title.contains(text) || data.contains(text) || hex.isEmpty() || data.contains(hex);
}

namespace {

// The dump lines of data appended to out: each line's hexadecimal part padded to 48 characters,
// a tab and the characters; lines end with CR LF (the file's form) or are separated by LF (the
// view's form, no line break after the last).
void appendDump(const QByteArray& data, QString* out, bool fileForm)
{
    static const char digits[] = "0123456789abcdef";
    // Rounds up: 17 bytes take two lines, no bytes take none.
    const int lines = (data.size() + 15) / 16;
    const int start = out->size();
    // Makes room for the longest possible lines, since the loop writes through a bare pointer
    // without checks; a longer line format needs a larger sum here. For 17 bytes 134 characters
    // are reserved, the file form uses 67 + 52 = 119, and the truncate at the end cuts off the
    // rest.
    out->resize(start + lines * (48 + 1 + 16 + 2));
    QChar* p = out->data() + start;
    for (int line = 0; line < lines; ++line) {
        const int from = line * 16;
        const int count = qMin(16, data.size() - from);
        for (int i = 0; i < 16; ++i) {
            // A short last line is filled with blanks, so its characters start in the same column
            // as those above.
            if (i < count) {
                const uchar byte = uchar(data.at(from + i));
                *p++ = QLatin1Char(digits[byte >> 4]);
                *p++ = QLatin1Char(digits[byte & 15]);
            } else {
                *p++ = QLatin1Char(' ');
                *p++ = QLatin1Char(' ');
            }
            *p++ = QLatin1Char(' ');
        }
        *p++ = QLatin1Char('\t');
        // Each byte becomes the character with the same code. Line feed and carriage return become
        // a NUL character, as they would break the dump line and upset the line count.
        for (int i = 0; i < count; ++i) {
            const uchar byte = uchar(data.at(from + i));
            *p++ = (byte == 0x0a || byte == 0x0d) ? QChar(0) : QChar(byte);
        }
        if (fileForm) {
            *p++ = QLatin1Char('\r');
            *p++ = QLatin1Char('\n');
        } else if (line + 1 < lines) {
            *p++ = QLatin1Char('\n');
        }
    }
    out->truncate(int(p - out->constData()));
}

// "yyyy-MM-dd hh:mm:ss.zzz" of now, local time. The local conversion costs a look at the time
// zone file: done once a second, not once an entry.
QString viewStamp()
{
    // The starting value matches no real time, so the first call fills the cache. The cache is
    // shared by all windows.
    static qint64 second = std::numeric_limits<qint64>::min();
    static QString head;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = ms / 1000;
    if (now != second) {
        second = now;
        head = QDateTime::fromMSecsSinceEpoch(now * 1000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss."));
    }
    // The milliseconds are padded to three digits: 7 is written as "007".
    return head + QStringLiteral("%1").arg(int(ms % 1000), 3, 10, QLatin1Char('0'));
}

} // namespace

// Each line, the last one too, ends with CR LF; empty data gives an empty text.
QString ViewData::dumpText(const QByteArray& data)
{
    QString out;
    appendDump(data, &out, true);
    return out;
}

void ViewData::InputData(const QByteArray& title, const QByteArray& data, const QColor& colour)
{
    Q_UNUSED(colour);
    // A message that is filtered out reaches neither the view nor the file and is not counted in
    // shown.
    if (!passesFilter(title, data))
        return;
    ++shown;
    const QString stamp = viewStamp();

    if (fileSwitch->isChecked() && !pathField->text().isEmpty()) {
        // The file buffer belongs to a single path. When the path field changes, what was gathered
        // for the old path is written there before the new one takes over.
        if (pathField->text() != pendingPath) {
            flush();
            pendingPath = pathField->text();
        }
        pendingFile += '\n' + stamp.toUtf8() + '\n' + title + '\n' + dumpText(data).toUtf8();
    }

    // The view: a blank line, the stamp, the title lines, the dump lines (CR LF ends none of them).
    QString entry;
    // An entry ends without a line break, so the next one needs two: one to end that last line and
    // one for the blank line.
    if (!viewEmpty)
        entry += QLatin1Char('\n');
    entry += QLatin1Char('\n') + stamp + QLatin1Char('\n') + viewTitle(title) + QLatin1Char('\n');
    appendDump(data, &entry, false);
    viewEmpty = false;
    lineFeeds += entry.count(QLatin1Char('\n'));
    pendingView += entry;
    // Clearing takes the entry just added along with the rest, but its copy for the file stays
    // buffered. The timer is therefore started below even after a clear.
    if (autoclear->isChecked() && lineFeeds > AutoclearLines)
        clear();
    if (!flushTimer.isActive())
        flushTimer.start();
}

// Type "0" is turned into readable text, type "1" carries its own message, and both are passed as
// a title with no data, so no dump follows. Any other type becomes the title itself, with the
// payload dumped below it.
void ViewData::ArrowData(const QByteArray& type, const QByteArray& payload, const QColor& colour)
{
    if (type == "0") {
        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_4_5);
        MobData record;
        // The packet is not shown, but it must be read to reach the kind that follows it in the
        // stream.
        QByteArray packet;
        qint8 kind = 0;
        in >> record >> packet >> kind; // a short payload reads as zeros
        // The cast to uchar keeps codes above 127 positive, so -1 gives character 255.
        QString text = QString(QChar(uchar(kind))) + QLatin1Char('\n');
        setOperativeData(&record, text);
        InputData(text.toUtf8(), QByteArray(), colour);
    } else if (type == "1") {
        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_4_5);
        MobData record;
        QByteArray message;
        in >> record >> message;
        InputData(message, QByteArray(), colour);
    } else {
        InputData(type, payload, colour);
    }
}

// Appends to the text it is given, so the kind line written by ArrowData stays in front.
void ViewData::setOperativeData(const MobData* record, QString& text)
{
    const QLatin1Char nl('\n');
    text += tr("KeyNumber") + QStringLiteral(": %1").arg(quint32(record->id)) + nl;
    text += tr("X, Y") + QStringLiteral(": %1, %2").arg(quint32(record->sens_1)).arg(quint32(record->sens_2)) + nl;
    text += tr("Speed") + QStringLiteral(": %1").arg(quint32(record->sens_3)) + nl;
    text += tr("Course") + QStringLiteral(": %1").arg(quint32(record->sens_4)) + nl;
    for (const Sensor& sensor : record->sensors) {
        // The cast to quint8 keeps the status to two digits: 5 is written as 0x05 and -1 as 0xff.
        text += QStringLiteral("SensorType %1: %2,  0x%3")
                    .arg(sensor.type, 5)
                    .arg(QString::asprintf("%g", double(sensor.value)))
                    .arg(uint(quint8(sensor.status)), 2, 16, QLatin1Char('0'))
              + nl;
    }
    // Records of a stream mostly share their second: one local conversion for a run of them.
    static qint64 lastTime = -1;
    static QString lastText;
    // Going through quint32 keeps times after January 2038 positive. It also means that no record
    // can equal the starting value -1, so the first one is always formatted.
    const qint64 time = qint64(quint32(record->time_unix));
    if (time != lastTime) {
        lastTime = time;
        lastText = QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    }
    text += tr("Time") + QStringLiteral(": ") + lastText + nl;
}

void ViewData::flush()
{
    // flush is also called directly, on closing and on a change of path; a timeout still waiting
    // would then have nothing to do.
    flushTimer.stop();
    // The switch is not looked at again: entries buffered while it was on are written even if it
    // has been turned off since.
    if (!pendingFile.isEmpty()) {
        QFile file(pendingPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(pendingFile); // a file that cannot be opened is skipped: the view still shows
        pendingFile.clear();
    }
    if (pendingView.isEmpty())
        return;
    // A cursor of its own adds the text at the end, wherever the user's cursor or selection is.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format; // every entry in black, whatever colour the event had
    format.setForeground(Qt::black);
    cursor.insertText(pendingView, format);
    pendingView.clear();
    // With scrolling off the view's cursor is not moved, so the user can read older entries while
    // new ones arrive.
    if (scrolling->isChecked()) {
        view->moveCursor(QTextCursor::End);
        view->ensureCursorVisible();
    }
}

// Includes entries still waiting for the timer, so a caller sees them without a flush.
QString ViewData::viewText() const
{
    return view->toPlainText() + pendingView;
}
