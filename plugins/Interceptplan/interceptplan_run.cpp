// Interceptplan: running plans. Switching a plan on and off, the server's section closings, the
// operator's patrol entries and the plan's texts.
#include "plugins/Interceptplan/interceptplan.h"

#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "plugins/Routeplan/routeplanprotocol.h"
#include "plugins/Routeplan/routeplantime.h"

#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QToolBar>
#include <QWidget>

// Text for a plan's time cell: its start moment while it runs (mode 1), empty for a stopped plan
// or a null pointer.
QString Interceptplan::checkMode2str(const RouteData* plan)
{
    return plan && plan->modeCheck == 1 ? RouteplanTime::moment(plan->tStart) : QString();
}

// Toggles the current plan. A running plan must have both texts before the stop is even asked
// about; a stopped one has its texts emptied before the start is asked about, so declining does
// not bring them back. The plan is saved before the request goes out, because the request needs
// the id it is stored under.
void Interceptplan::onSetOnOff()
{
    PerehvatData* plan = currentPlan;
    if (!plan)
        return;
    QString question;
    quint32 mode = 0;
    if (plan->modeCheck == 1) {
        // A pending edit of the texts is sent as its editor loses the focus.
        if (QWidget* button = modeToolBar->widgetForAction(onOffAction))
            button->setFocus();
        // Moving the focus runs other handlers, so the current plan is read again instead of
        // trusting the earlier pointer. sendText() has by now copied a pending edit into the plan,
        // so the check below sees it.
        plan = currentPlan;
        if (!plan)
            return;
        if (plan->fabula.isEmpty() || plan->result.isEmpty()) {
            ClientPrompter::active()->information(nullptr, tr("Error input data"),
                                                  tr("Fields 'Fabula' and 'Result' must be filled"));
            return;
        }
        question = tr("Do stop plan?");
    } else {
        plan->fabula.clear();
        plan->result.clear();
        question = tr("Do start plan?");
        mode = 1;
    }
    // Taken before the question, the key finds the same item after the save, whatever is current
    // by then.
    const ItemKey key = currentPlanKey;
    if (!ClientPrompter::active()->question(currentPage, tr("Set mode"), question))
        return;
    onSaveClicked();
    // The plan asked about, as saved (a new plan has its layer's id now).
    plan = planOf(itemByKey(key));
    if (!plan)
        return;
    queryToServer(QByteArrayLiteral("Set_perehvat_onoff"), InterceptplanProtocol::onOffRequest(mode, plan->id));
}

// Applies a start or stop to the listed plans wherever they are in the tree. A short answer
// changes nothing.
void Interceptplan::readCheckMode(QDataStream& in)
{
    quint32 moment = 0;
    QList<int> ids;
    if (!RouteplanProtocol::readCheckMode(in, &moment, &ids)) {
        qWarning("Interceptplan: a short Set_check_mode answer was dropped");
        return;
    }
    RepaintHold hold(this);
    blockMainItemChanged(true);
    for (int r = 0; r < layerModel->rowCount(); ++r)
        updateCheckMode(layerModel->item(r, 0), moment, ids);
    blockMainItemChanged(false);
}

// Searches down from the item until it meets a listed plan, then resets that plan for a new run or
// a stop. A time of 0 means stopped; another value is the start moment. Either way the texts,
// closings, patrols and section states of the previous run are dropped.
void Interceptplan::updateCheckMode(QStandardItem* item, unsigned int time, const QList<int>& ids)
{
    if (!item)
        return;
    PerehvatData* plan = planOf(item);
    if (!plan || !ids.contains(plan->id)) {
        for (int r = 0; r < item->rowCount(); ++r)
            updateCheckMode(item->child(r, 0), time, ids);
        return;
    }
    plan->fabula.clear();
    plan->result.clear();
    plan->modeCheck = time != 0 ? 1 : 0;
    plan->tStart = time;
    if (QStandardItem* cell = cellOf(item, ColTime))
        cell->setText(checkMode2str(plan));
    // Made current the whole way, so the table shown is the one edits go to.
    select(item->index());
    for (int r = 0; r < item->rowCount(); ++r) {
        for (int c : {int(ColTime), int(ColLate), int(ColPatrol)})
            if (QStandardItem* cell = item->child(r, c))
                cell->setText(QString());
        // With 0 here and an empty stored patrol, the next patrol entry is sent as a new closing,
        // not as a change to an old one.
        if (QStandardItem* time0 = item->child(r, ColTime))
            time0->setData(0, RoleCloseTime);
        if (QStandardItem* patrol = item->child(r, ColPatrol)) {
            patrol->setEditable(time != 0);
            patrol->setData(QString(), RolePatrol);
        }
        // Each section gets the same 0, so the list need not be in row order; only the index has
        // to be in range.
        if (r < plan->sections.size())
            plan->sections.at(r)->state = 0;
    }
    reviewItem(item, item->checkState() == Qt::Checked);
}

// Answers are matched to requests by order alone, so entries left from the ended session would be
// paired with answers of the next one.
void Interceptplan::SessionEnded(SessionEnd why)
{
    awaited.clear();
    OperativeBase::SessionEnded(why);
}

// Applies the received records first and only then reports a refusal, so the rows already show
// what is stored when the operator reads the message. An answer cut short leaves the refusal empty
// and so ends without a message.
void Interceptplan::readSectionRecords(QDataStream& in)
{
    QList<InterceptplanProtocol::SectionRecord> records;
    QString refused;
    if (!InterceptplanProtocol::readSectionRecords(in, &records, &refused))
        qWarning("Interceptplan: an Update_sects_perehvat answer ended early; its whole records are applied");
    {
        RepaintHold hold(this);
        // Without the block, writing a received patrol into its cell would look like an operator's
        // entry to onMainItemChanged() and be sent to the server again.
        blockMainItemChanged(true);
        for (const auto& r : qAsConst(records))
            updateSectsPerehvat(r);
        blockMainItemChanged(false);
    }
    // The oldest entry tells which kind of request was refused. With Text then Closing queued, the
    // first call takes Text and the second Closing.
    const bool forText = !awaited.isEmpty() && awaited.takeFirst() == Awaited::Text;
    if (refused.isEmpty())
        return;
    if (forText) {
        ClientPrompter::active()->warning(currentPage, tr("Interception plan"),
                                          tr("The text of the plan was not stored: %1. Reload the plans to see the text "
                                             "stored now.")
                                              .arg(ServerTexts::show(refused)));
        return;
    }
    // A refused closing comes with the one stored, now shown in its row.
    QString name;
    if (!records.isEmpty())
        if (QStandardItem* planItem = getItemByRouteId(records.first().planId, nullptr))
            for (int r = 0; r < planItem->rowCount() && name.isEmpty(); ++r)
                if (auto* s = itemRecord<RouteSectionData>(planItem->child(r, ColName), RoleSectionData))
                    if (s->nSection == records.first().section)
                        name = planItem->child(r, ColName)->text();
    const QString reason = ServerTexts::show(refused);
    const QString text = name.isEmpty()
        ? tr("The closing was not stored: %1.").arg(reason)
        : tr("The closing of section %1 was not stored: %2. Its row shows the closing stored.").arg(name, reason);
    ClientPrompter::active()->warning(currentPage, tr("Interception plan"), text);
}

// Shows one record in its section's row. The section is found by its number, not its position,
// since a deleted section that is restored comes back last. A record for a plan or section not in
// the tree is ignored.
void Interceptplan::updateSectsPerehvat(const InterceptplanProtocol::SectionRecord& record)
{
    QStandardItem* planItem = getItemByRouteId(record.planId, nullptr);
    PerehvatData* plan = planOf(planItem);
    if (!plan)
        return;
    int row = -1;
    RouteSectionData* section = nullptr;
    // The loop ends at the match, so the section pointer still refers to the matching record
    // further down.
    for (int r = 0; r < planItem->rowCount() && row < 0; ++r) {
        section = itemRecord<RouteSectionData>(planItem->child(r, ColName), RoleSectionData);
        if (section && section->nSection == record.section)
            row = r;
    }
    if (row < 0)
        return;
    QStandardItem* time = planItem->child(row, ColTime);
    QStandardItem* patrol = planItem->child(row, ColPatrol);
    QStandardItem* late = planItem->child(row, ColLate);
    if (!time || !patrol || !late)
        return;
    time->setEditable(false);
    late->setEditable(false);
    patrol->setEditable(plan->modeCheck == 1);
    // Keeps the patrol as stored, apart from the cell text the operator edits. If "Car 7" is
    // stored and "Car 8" typed, the request carries "Car 8" and, from this role, "Car 7".
    patrol->setData(record.closed != 0 ? record.patrol : QString(), RolePatrol);
    if (record.closed != 0) {
        time->setText(RouteplanTime::moment(quint32(record.closed)));
        patrol->setText(record.patrol);
        late->setText(InterceptplanProtocol::lateText(record.late));
        section->state = 2;
    } else {
        time->setText(QString());
        patrol->setText(QString());
        late->setText(QString());
        section->state = 0;
    }
    // Sent back with a patrol change as the server gave it; the text is local time and may be
    // ambiguous.
    time->setData(record.closed, RoleCloseTime);
    reviewSection(section, planItem->checkState() == Qt::Checked);
    repaintMap();
}

// Turns a patrol typed into a section's row into a request. Emptying the cell sends nothing.
void Interceptplan::onMainItemChanged(QStandardItem* item)
{
    OperativeBase::onMainItemChanged(item);
    if (!item || item->column() != ColPatrol || item->text().isEmpty())
        return;
    QStandardItem* planItem = item->parent();
    PerehvatData* plan = planOf(planItem);
    RouteSectionData* section =
        planItem ? itemRecord<RouteSectionData>(planItem->child(item->row(), ColName), RoleSectionData) : nullptr;
    if (!plan || !section)
        return;
    QStandardItem* time = planItem->child(item->row(), ColTime);
    // A close time of 0 asks the server to close the section now, with no earlier patrol to name;
    // any other value makes this a patrol change of a closed section.
    const qint32 closed = time ? time->data(RoleCloseTime).toInt() : 0;
    const QString from = closed != 0 ? item->data(RolePatrol).toString() : QString();
    awaited.append(Awaited::Closing);
    queryToServer(QByteArrayLiteral("Update_sects_perehvat"),
                  InterceptplanProtocol::closingRequest(plan->id, section->nSection, item->text(), closed, from));
}

void Interceptplan::saveFocusWidget(QWidget* old, QWidget* now)
{
    Q_UNUSED(now);
    if (!currentPlan)
        return;
    if (old == fabulaEdit)
        sendText(InterceptplanProtocol::FabulaSection, fabulaEdit, &currentPlan->fabula);
    else if (old == resultEdit)
        sendText(InterceptplanProtocol::ResultSection, resultEdit, &currentPlan->result);
}

// Sends an editor's text if it differs from the kept one. The kept text is replaced at once,
// without waiting for the answer, so the next edit names this one as its start: after "Theft",
// "Theft of fuel" goes out with "Theft" behind it.
void Interceptplan::sendText(int which, QPlainTextEdit* editor, QString* kept)
{
    const QString text = editor->toPlainText();
    if (text == *kept)
        return;
    // Must be copied before the next line overwrites it.
    const QString from = *kept;
    *kept = text;
    awaited.append(Awaited::Text);
    queryToServer(QByteArrayLiteral("Update_sects_perehvat"), InterceptplanProtocol::textRequest(currentPlan->id, which, text, from));
}
