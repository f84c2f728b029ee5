/*
 * Builds the two-column property tables of a rule and of a section, and writes edited values back
 * into the records. A prepare method lays out the rows and ends by calling its fill method, which
 * can later refresh the same table in place. changeSection tells the caller when an edit calls for
 * such a refresh. A section's entry and exit times also carry the schedule's on or off state in
 * their sign, and the copy methods follow the same coding.
 */
#include "plugins/Routeplan/routeplanproperties.h"

#include "common/operative/operativerecords.h"
#include "plugins/Routeplan/routeplantime.h"

#include <QStandardItemModel>

namespace {

QStandardItem* nameCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// Clearing drops the columns and headers along with the rows, so both are set again.
void clearTable(QStandardItemModel* model)
{
    model->clear();
    model->setColumnCount(2);
    model->setHorizontalHeaderLabels({RouteplanProperties::tr("Param"), RouteplanProperties::tr("Value")});
}

void setCheck(QStandardItemModel* model, int row, bool on)
{
    model->item(row, 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// "Unchecked" as a check state or any number but 2.
bool isChecked(const QVariant& value)
{
    return value.toInt() == Qt::Checked;
}

} // namespace

// The order is part of the stored data, since changeRule saves the index of the chosen text:
// "Weekly" is 2. A new name belongs at the end, and two translations must not be alike, or the
// first would be found for both.
QStringList RouteplanProperties::typeNames()
{
    return {tr("AtStart"), tr("EveryDay"), tr("Weekly"), tr("Monthly"), tr("Interception plan")};
}

void RouteplanProperties::prepareRule(QStandardItemModel* model, const RouteData* rule, const QString& objectsText)
{
    clearTable(model);
    const QStringList names = {tr("Check time type"), tr("Objects")};
    // The row number comes from the position in the list, so the names must stay in the order of
    // RuleRow.
    for (int row = 0; row < names.size(); ++row) {
        auto* value = new QStandardItem;
        value->setEditable(row == RowCheckType);
        model->appendRow({nameCell(names.at(row)), value});
    }
    fillRule(model, rule, objectsText);
}

void RouteplanProperties::fillRule(QStandardItemModel* model, const RouteData* rule, const QString& objectsText)
{
    // Too few rows would make item() return null below. The check does not tell a section table
    // from a rule table, so the model must come from prepareRule.
    if (!rule || model->rowCount() <= RowObjects)
        return;
    // A stored type outside the list shows its number rather than nothing.
    const QStringList types = typeNames();
    const int type = rule->checkTimeType;
    model->item(RowCheckType, 1)->setText(type >= 0 && type < types.size() ? types.at(type) : QString::number(type));
    model->item(RowObjects, 1)->setText(objectsText);
}

void RouteplanProperties::prepareSection(QStandardItemModel* model, const RouteSectionData* section)
{
    clearTable(model);
    const QStringList names = {tr("Name"),
                               tr("Message on time in"),
                               tr("Message on time out"),
                               tr("Check schedule on"),
                               tr("CheckTimeIn"),
                               tr("CheckTimeIn, ahead, sec"),
                               tr("CheckTimeIn, behind, sec"),
                               tr("CheckTimeOut"),
                               tr("CheckTimeOut, ahead, sec"),
                               tr("CheckTimeOut, behind, sec"),
                               tr("Delay into")};
    // The names must follow the order of SectionRow. The two message rows and the schedule row are
    // tick boxes and take no typed text.
    for (int row = 0; row < names.size(); ++row) {
        auto* value = new QStandardItem;
        if (row >= RowMessageIn && row <= RowSchedule) {
            value->setCheckable(true);
            value->setEditable(false);
        }
        model->appendRow({nameCell(names.at(row)), value});
    }
    fillSection(model, section);
}

void RouteplanProperties::fillSection(QStandardItemModel* model, const RouteSectionData* s)
{
    if (!s || model->rowCount() <= RowDelay)
        return;
    model->item(RowName, 1)->setText(s->desc);
    setCheck(model, RowMessageIn, s->messOnIn);
    setCheck(model, RowMessageOut, s->messOnOut);
    setCheck(model, RowSchedule, s->checkSchedule);
    // With the schedule off the time rows are blank and locked, though the record keeps its values
    // for when it is switched on again.
    const bool on = s->checkSchedule;
    auto text = [on](const QString& t) { return on ? t : QString(); };
    // Offsets are stored signed but shown unsigned, matching the way changeSection reads them: a
    // stored -1 shows as 4294967295.
    auto number = [on](qint32 v) { return on ? QString::number(quint32(v)) : QString(); };
    model->item(RowTimeIn, 1)->setText(text(RouteplanTime::toText(s->tIn)));
    model->item(RowInAhead, 1)->setText(number(s->deltaTInAhead));
    model->item(RowInBehind, 1)->setText(number(s->deltaTInBehind));
    model->item(RowTimeOut, 1)->setText(text(RouteplanTime::toText(s->tOut)));
    model->item(RowOutAhead, 1)->setText(number(s->deltaTOutAhead));
    model->item(RowOutBehind, 1)->setText(number(s->deltaTOutBehind));
    model->item(RowDelay, 1)->setText(text(RouteplanTime::toText(s->delay)));
    for (int row = RowTimeIn; row <= RowDelay; ++row)
        model->item(row, 1)->setEditable(on);
}

bool RouteplanProperties::acceptsSectionValue(int row, const QVariant& value)
{
    // A time that is no time would end the schedule unnoticed; other rows take what they get.
    if (row == RowTimeIn || row == RowTimeOut || row == RowDelay)
        return RouteplanTime::isTime(value.toString());
    return true;
}

// Switches the schedule and recodes both times to match: 3600 becomes -3600 when switched off and
// 3600 again when switched on.
void RouteplanProperties::setSchedule(RouteSectionData* s, bool on)
{
    if (s->checkSchedule == on)
        return;
    s->checkSchedule = on;
    // Off keeps the time as its negation; a time of 0 has none, so it becomes -1 and comes back as 0.
    auto flip = [on](qint32 t) {
        if (on)
            return t == -1 ? 0 : (t < 0 ? -t : t);
        return t == 0 ? -1 : (t > 0 ? -t : t);
    };
    // Only the two moments change sign; the delay and the offsets stay as they are.
    s->tIn = flip(s->tIn);
    s->tOut = flip(s->tOut);
}

// Writes without checking the value; acceptsSectionValue is the test to make beforehand. True is
// returned for the schedule, time and offset rows, whose edits can change or reformat what the
// table shows. The name and message rows already show what was stored.
bool RouteplanProperties::changeSection(RouteSectionData* s, int row, const QVariant& value)
{
    if (!s)
        return false;
    const QString text = value.toString();
    // Text that is no unsigned number gives 0. Only the four offset rows use the result.
    const qint32 number = qint32(text.toUInt());
    switch (row) {
    case RowName:
        s->desc = text;
        return false;
    case RowMessageIn:
        s->messOnIn = isChecked(value);
        return false;
    case RowMessageOut:
        s->messOnOut = isChecked(value);
        return false;
    case RowSchedule:
        setSchedule(s, isChecked(value));
        return true;
    case RowTimeIn:
        s->tIn = RouteplanTime::fromText(text);
        // A new entry time moves the exit and keeps the delay: entry 3600 with delay 600 puts the
        // exit at 4200.
        s->tOut = s->delay + s->tIn;
        return true;
    case RowInAhead:
        s->deltaTInAhead = number;
        return true;
    case RowInBehind:
        s->deltaTInBehind = number;
        return true;
    case RowTimeOut:
        s->tOut = RouteplanTime::fromText(text);
        // A new exit time changes the delay instead: entry 3600 and exit 4200 give 600. An exit at
        // or before the entry gives 0, not a negative delay.
        s->delay = s->tOut > s->tIn ? s->tOut - s->tIn : 0;
        return true;
    case RowOutAhead:
        s->deltaTOutAhead = number;
        return true;
    case RowOutBehind:
        s->deltaTOutBehind = number;
        return true;
    case RowDelay:
        s->delay = RouteplanTime::fromText(text);
        s->tOut = s->delay + s->tIn;
        return true;
    default:
        return false;
    }
}

void RouteplanProperties::changeRule(RouteData* rule, int row, const QVariant& value)
{
    if (!rule || row != RowCheckType)
        return;
    // An unknown text has index -1, which is raised to 0, the first type.
    rule->checkTimeType = qMax(0, typeNames().indexOf(value.toString()));
}

// Copies the settings but not what identifies a section: number, name, graphic objects and state
// stay those of dst.
void RouteplanProperties::shortcopy(RouteSectionData* dst, const RouteSectionData* src)
{
    if (!dst || !src)
        return;
    dst->checkSchedule = src->checkSchedule;
    // The source's times are not taken over. Both start at 0, or at -1, the form a time of 0 has
    // while the schedule is off.
    dst->tIn = dst->tOut = src->checkSchedule ? 0 : -1;
    dst->delay = src->delay;
    dst->deltaTInAhead = src->deltaTInAhead;
    dst->deltaTInBehind = src->deltaTInBehind;
    dst->deltaTOutAhead = src->deltaTOutAhead;
    dst->deltaTOutBehind = src->deltaTOutBehind;
    dst->messOnIn = src->messOnIn;
    dst->messOnOut = src->messOnOut;
}

// Pairs sections by number. One that dst lacks is created there with only its number and settings,
// while sections found only in dst stay untouched.
void RouteplanProperties::copyRouteSomeProps(RouteData* dst, const RouteData* src)
{
    if (!dst || !src)
        return;
    for (const RouteSectionData* from : src->sections) {
        RouteSectionData* to = nullptr;
        for (RouteSectionData* s : qAsConst(dst->sections))
            if (s->nSection == from->nSection) {
                to = s;
                break;
            }
        if (!to) {
            to = new RouteSectionData();
            to->nSection = from->nSection;
            dst->sections.append(to);
        }
        shortcopy(to, from);
    }
}

RouteSectionData* RouteplanProperties::keptCopy(const RouteSectionData* s)
{
    auto* c = new RouteSectionData(*s);
    c->delay = s->tOut > s->tIn ? s->tOut - s->tIn : 0;
    // The schedule state is read back from the signs: a negative time in either field means off.
    c->checkSchedule = s->tIn >= 0 && s->tOut >= 0;
    return c;
}

// A deep copy: every section is copied too, so the original and its sections can be deleted
// without harm to it. The caller owns the result.
RouteData* RouteplanProperties::keptCopy(const RouteData* rule)
{
    auto* c = new RouteData(rule->id);
    c->modeCheck = rule->modeCheck;
    c->checkTimeType = rule->checkTimeType;
    c->tStart = rule->tStart;
    c->tStop = rule->tStop;
    c->objects = rule->objects;
    c->maxSection = 0;
    for (const RouteSectionData* s : rule->sections) {
        c->sections.append(keptCopy(s));
        // The counter is worked out anew from the sections present: numbers 2 and 5 give 5.
        c->maxSection = qMax(c->maxSection, s->nSection);
    }
    return c;
}
