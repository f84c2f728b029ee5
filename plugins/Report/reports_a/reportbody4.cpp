/*
 * Asks the server for report 4 and turns its answer into a table per object plus a summary that
 * repeats the rows under the objects' names. A successful request leaves the address choice in
 * sentAddresses(), and the next answer takes it from there, so columns and cells follow the form
 * as it was at sending. While rows are built, each text goes to the object's model and to the
 * summary together. Events may run in between and a later answer may replace both models, so the
 * row steps report false and the callers then return without touching a model again. The summary's
 * header, the object combo and the first display come after the objects.
 */
#include "plugins/Report/reports_a/reportbody4.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardItem>
#include <optional>

#include "common/servertexts.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/forms/wdtreport4class.h"
#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/reports_a/reportframe.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {

// Marks a text for translation under the QVeltReport context but leaves it an untranslated
// literal. The static tables below can therefore hold it, and the translation takes place when a
// header or title is built.
#define TR4(text) QT_TRANSLATE_NOOP("QVeltReport", text)

// The columns of a kind; those marked address exist only with addresses shown.
struct Column4
{
    const char* text;
    bool address;
};

// The order here has to match the order in which rows() adds its cells, address cells included.
// Connection losses have five columns with addresses and three without.
const QList<Column4>& columnsOf(int kind)
{
    static const QList<Column4> speeding{{TR4("Time from"), false}, {TR4("Time to"), false}, {TR4("Address"), true},
                                         {TR4("Average speed, km/h"), false}, {TR4("Max speed, km/h"), false}};
    static const QList<Column4> sensors{{TR4("Time"), false}, {TR4("Warning"), false}, {TR4("Address"), true}};
    static const QList<Column4> bond{{TR4("Disconnection time"), false}, {TR4("Address of disconnection"), true},
                                     {TR4("Connection time"), false}, {TR4("Address of connection"), true},
                                     {TR4("Time without connection"), false}};
    static const QList<Column4> messages{{TR4("Date"), false}, {TR4("Message"), false}, {TR4("Address"), true}};
    static const QList<Column4> none;
    switch (kind) {
    case 0: return speeding;
    case 1: return sensors;
    case 2: return bond;
    case 3: case 4: return messages;
    default: return none;
    }
}

const char* headingOf(int kind)
{
    switch (kind) {
    case 0: return TR4("Report on speeding");
    case 1: return TR4("Report about operation of sensors");
    case 2: return TR4("Report on bond");
    case 3: return TR4("Report on logs");
    default: return TR4("Report a formalized communications");
    }
}

QString moment(qint32 t)
{
    return QVeltReport::momentText(t);
}

QString noData()
{
    return QVeltReport::tr("No data");
}

// The message of a sensor trigger; its event code in braces picks the operators' picture.
QString sensorMessage(int type, int value, const QString& sensorName)
{
    // The conditions are tried from the top and the first match wins, so a narrow case has to
    // stand before a range that contains it.
    if (type == 54)
        return QString::fromUtf8("Потеряна связь с объектом. {1}");
    if (type == 65 && value > 0)
        return QString::fromUtf8("Переход на резервное электропитание. {25}");
    if (type == 66)
        return QString::fromUtf8("Критическое состояние резервного электропитания. {21}");
    if ((type == 72 || type == 106) && value > 0)
        return QString::fromUtf8("Несанкционированное вскрытие. {27}");
    if (type == 76 && value > 0)
        return QString::fromUtf8("Тревога – нападение. {39}");
    // Type 72 lies in the 67 to 75 range too: with a value above 0 it has already been answered
    // above, with 0 it ends here. An unknown sensor name leaves the brackets empty.
    if ((type >= 97 && type <= 101) || (type >= 67 && type <= 75) || type >= 150)
        return QString::fromUtf8("Тревога – вторжение {29}(") + sensorName + QLatin1Char(')');
    // The row is still written, with an empty warning cell, as for type 65 with the value 0.
    return QString();
}

QString codeMessage(int code)
{
    // A code without a text is shown as its number, so 7 reads "7".
    switch (code) {
    case 0: return QString::fromUtf8("Занят. {13}");
    case 1: return QString::fromUtf8("Свободен. {14}");
    case 2: return QString::fromUtf8("Прибыл на место. {15}");
    case 3: return QString::fromUtf8("Приступил к исполнению. {16}");
    default: return QString::number(code);
    }
}

QStandardItem* leftCell(const QString& text)
{
    return ReportFrame::cell(text, Qt::AlignLeft, true);
}

// What is needed to render one object, made on the stack for each in creating(). It owns neither
// the models nor the shell nor the timer.
struct Object4
{
    QVeltReport& shell;
    KVItemModel* model;
    KVItemModel* summary;
    QString name;
    int object;
    int objects;
    bool addresses;
    // One timer serves all objects of an answer, so the pace of event handling carries over from
    // one object to the next.
    QElapsedTimer* events;
    // Held by value, so the names do not depend on the catalogue while events run.
    QHash<short, SensorInfo> sensors;

    bool alive() const { return ReportFrame::alive(shell, model); }
    // Progress and events while rows are built; false once the models are gone.
    bool breathe(int j, int m) { return ReportFrame::breathe(shell, events, model, object, objects, j, m); }
    // An address when its place is known; false once the models went during the look-up.
    bool address(int x, int y, bool known, QStringList* row)
    {
        // Nothing is added when addresses are off, because header() leaves the column out as well;
        // a placeholder would shift the later cells.
        if (!addresses)
            return true;
        *row << (known ? shell.GetAddress(x, y, 100) : noData());
        // Tested after the look-up, since that is when the models may have gone. The text went
        // into the caller's own list, which outlives them.
        return alive();
    }
    void append(const QStringList& texts)
    {
        // The name is put in only while the object's model has no row yet, so this must be worked
        // out before appendRow. Later rows get an empty first cell, which render() covers with a
        // span.
        QList<QStandardItem*> cells, copy{leftCell(model->rowCount() == 0 ? name : QString())};
        // Each text needs two items because a QStandardItem can belong to one model only.
        for (const QString& t : texts) {
            cells << leftCell(t);
            copy << leftCell(t);
        }
        model->appendRow(cells);
        summary->appendRow(copy);
    }

    // One row per event of the block; false once the models are gone.
    bool rows(int kind, const Report4Block& b)
    {
        // One list of the block sets the number of rows for its kind. The other lists may be
        // shorter; at() below asks for -1 in place of a missing entry.
        const int m = kind == 0 ? b.speedings.size() : kind == 2 ? b.lostTimes.size() : b.times.size();
        // A cancel seen here ends the loop but not with false: the rows built so far stay and
        // render() still spans them.
        for (int j = 0; j < m && !shell.cancelRequested(); ++j) {
            if (!breathe(j, m))
                return false;
            QStringList row;
            bool ok = true;
            auto at = [j](const IntList& l) { return ReportAnswers::at(l, j, qint32(-1)); };
            switch (kind) {
            case 0: {
                const speeding& s = b.speedings.at(j);
                row << moment(s.begin) << moment(s.end);
                ok = address(int(s.x), int(s.y), true, &row);
                row << shell.itemValue(s.averageSpeed) << shell.itemValue(s.peakSpeed);
                break;
            }
            case 1: {
                const int type = at(b.numbers);
                // The trigger's type is the key in the object's sensors. A type that is not there
                // gives an empty name.
                const QString sensor = sensors.value(short(type)).Name;
                row << moment(b.times.at(j)) << ServerTexts::show(sensorMessage(type, at(b.values), sensor));
                ok = address(at(b.xs), at(b.ys), true, &row);
                break;
            }
            case 2: {
                // A time counts as known only above 0. A loss that began before the period comes
                // as -1, and its time and duration then read "No data".
                const qint32 lost = b.lostTimes.at(j), back = at(b.backTimes);
                row << (lost > 0 ? moment(lost) : noData());
                ok = address(at(b.lostXs), at(b.lostYs), at(b.lostXs) > 0 && at(b.lostYs) > 0, &row);
                row << (back > 0 ? moment(back) : noData());
                // Once the first look-up has failed the second is not made. The row is then short
                // of a cell, but it is dropped below before it reaches a table.
                ok = ok && address(at(b.backXs), at(b.backYs), at(b.backXs) > 0 && at(b.backYs) > 0, &row);
                // Needs both ends: lost at 3600 and back at 7323 gives 3723 s, shown as 01:02:03.
                row << (lost > 0 && back > 0 ? shell.toTimeFormat(double(back) - lost) : noData());
                break;
            }
            case 3: {
                const int x = ReportAnswers::at(b.xs, j, 0), y = ReportAnswers::at(b.ys, j, 0);
                row << moment(b.times.at(j)) << ServerTexts::show(ReportAnswers::at(b.texts, j, noData()));
                // Log records do not go through address() because their missing place, 0 and 0, is
                // shown as a blank and not as "No data".
                if (addresses)
                    row << (x != 0 || y != 0 ? shell.GetAddress(x, y, 100) : QStringLiteral(" "));
                ok = alive();
                break;
            }
            default: {
                const qint32 code = at(b.numbers);
                // The size test tells a missing code from a -1 that was really sent: the first
                // reads "No data", the second is shown as a number.
                row << moment(b.times.at(j)) << (code < 0 && j >= b.numbers.size() ? noData() : ServerTexts::show(codeMessage(code)));
                ok = address(at(b.xs), at(b.ys), true, &row);
                break;
            }
            }
            // Must stay ahead of append(), which writes to both models.
            if (!ok)
                return false;
            append(row);
        }
        return true;
    }

    // The header of the kind (the address columns as shown); "!hor" keeps the page upright.
    void header(KVItemModel* to, int kind, bool withObject, bool empty, const QString& title)
    {
        QList<ReportColumn> columns;
        if (withObject)
            columns << ReportColumn{TR4("Object"), {}};
        // An object's table without events has a single column over its one "No data" cell. The
        // summary keeps the full columns, as other objects may have rows.
        if (empty && !withObject) {
            columns << ReportColumn{TR4("Message"), {}};
        } else {
            for (const Column4& c : columnsOf(kind)) {
                if (!c.address || addresses)
                    columns << ReportColumn{c.text, {}};
            }
        }
        ReportFrame::writeHeader(to, columns, title);
        // Has to follow writeHeader(), which clears the header and puts "hor" in this same role.
        if (QStandardItem* first = to->horizontalHeaderModel->item(0, 0))
            first->setData(QStringLiteral("!hor"), PageOrientationRole);
    }

    // The object's rows, or a "No data" row for an empty block or one not read whole.
    bool render(int kind, const Report4Block* block)
    {
        // Taken before any row is added; the difference at the end is the number of rows this
        // object has in the summary.
        const int first = summary->rowCount();
        const bool empty = !block || (kind == 0 ? block->speedings.isEmpty() : kind == 2 ? block->lostTimes.isEmpty()
                                                                                        : block->times.isEmpty());
        const QString heading = QVeltReport::tr(headingOf(kind));
        header(model, kind, false, empty, ReportFrame::titleLine(shell, 4, heading, name, kind == 1));
        if (empty) {
            model->appendRow(leftCell(noData()));
            QList<QStandardItem*> copy{leftCell(name)};
            for (int c = 1; c < summaryColumns(kind); ++c)
                copy << leftCell(noData());
            summary->appendRow(copy);
        } else if (!rows(kind, *block)) {
            return false;
        }
        const int n = summary->rowCount() - first;
        // Reads row:column;rows:columns, so an object with 2 rows after 4 earlier ones gets
        // "4:0;2:1". The test for more than one row also covers a cancel before the first row,
        // when item(first, 0) would be null.
        if (n > 1)
            summary->item(first, 0)->setData(QStringLiteral("%1:%2;%3:%4").arg(first).arg(0).arg(n).arg(1), CellSpanRole);
        return true;
    }

    // The summary's empty row fills the columns up to the first one after the addresses
    // (speeding: its speeds get no cells), as the per-object table has them.
    int summaryColumns(int kind) const
    {
        // Starts at 1 for the name. Speeding without addresses counts to 3 and stops at the
        // average speed, with addresses it reaches 4; connection losses without addresses give 4.
        int count = 1;
        for (const Column4& c : columnsOf(kind)) {
            if (kind == 0 && !c.address && count >= 3)
                break;
            if (!c.address || addresses)
                ++count;
        }
        return count;
    }
};

} // namespace

namespace ReportBody4 {

namespace {
// The "show address" box as the last request went out; taken by its answer (the box may be
// ticked meanwhile: the form stays open while the report runs).
std::optional<bool>& sentAddresses()
{
    static std::optional<bool> sent;
    return sent;
}
} // namespace

bool refresh(QVeltReport& shell)
{
    const RequestHead head = ReportFrame::head(shell);
    wdtreport4class* form = wdtreport4class::Instance();
    QByteArray data;
    QString error;
    const bool ok = ReportRequests::report4(head, form->getFlag(), form->getMaxSpeed(), &data, &error);
    const bool sent = ReportFrame::send(shell, 4, head, ok, data, error);
    // Stored only after a successful send, so a refused request does not disturb the choice kept
    // for an answer still awaited.
    if (sent)
        sentAddresses() = form->getCheck();
    return sent;
}

void creating(QVeltReport& shell, const QByteArray& data)
{
    Report4Answer a;
    const AnswerVerdict verdict = ReportAnswers::decode(data, &a);
    if (!verdict.complete)
        ReportFrame::warnBroken(4, verdict, a.objects.size());
    // With no choice kept, the box as it stands now decides. The reset below makes each kept
    // choice serve one answer.
    const bool addresses = sentAddresses().value_or(wdtreport4class::Instance()->getCheck());
    sentAddresses().reset();
    shell.cleanModels(a.objects.size());
    KVItemModel* summary = shell.summaryModel();
    // Only sensor triggers show sensor names, so other kinds get an empty set, as does a shell
    // without a kernel.
    const QMap<int, QHash<short, SensorInfo>>* catalog =
        shell.kernel() && a.kind == 1 ? shell.kernel()->GetSensorsCatalog() : nullptr;
    QElapsedTimer events;
    events.start();
    // An unknown kind gets no rows and no headers, yet the combo is still filled and the first
    // table shown.
    const bool known = a.kind >= 0 && a.kind <= 4;
    for (int i = 0; known && i < a.objects.size() && !shell.cancelRequested(); ++i) {
        Object4 o{shell, shell.objectModel(i), summary, ReportFrame::objectName(shell, a.objects.at(i)), i, a.objects.size(),
                  addresses, &events, catalog ? catalog->value(a.objects.at(i)) : QHash<short, SensorInfo>()};
        // An answer that broke off can have fewer blocks than objects; a null block makes render()
        // write the "No data" row.
        if (!o.render(a.kind, i < a.blocks.size() ? &a.blocks.at(i) : nullptr))
            return; // a later answer replaced the models
    }
    if (known) {
        // This one builds no rows: it is there for header(), which needs the address choice to
        // pick the columns.
        Object4 o{shell, shell.objectModel(0), summary, QString(), 0, 0, addresses, &events, {}};
        o.header(summary, a.kind, true, false,
                 ReportFrame::titleLine(shell, 4, QVeltReport::tr(headingOf(a.kind)), QString(), false));
    }
    // Lists all objects of the answer, also those a cancel left without rows.
    ReportFrame::fillObjectCombo(shell, a.objects);
    ReportFrame::show(shell);
}

} // namespace ReportBody4

TESSIL_REPORT_BODY(4, &ReportBody4::refresh, &ReportBody4::creating)
