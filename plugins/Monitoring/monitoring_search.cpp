// Monitoring: the object card, the route-check history and the advanced search by card
// properties.

#include "plugins/Monitoring/monitoring.h"

#include "common/clientprompter.h"
#include "common/objectcard.h"
#include "common/servertexts.h"
#include "plugins/Monitoring/monitoring_p.h"

#include <QDataStream>
#include <QMessageBox>
#include <QScreen>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSplitter>

using namespace MonitoringDetail;

// Sends the requests for an object's card, its route history and the advanced search, and turns
// the server's answers into forms and tables. Each request is a byte array written through v11,
// and its answer is handled later in onCard, onCardSaved or onSearchAnswer. cardVersion ties the
// card calls together: onCard takes it from the answer, ObjectCardSave sends it back with the
// edits, and onCardSaved replaces it once the save is accepted. The search half works on one panel
// that grows for results and shrinks when there are none.
void Monitoring::ObjectCardShow()
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(GetObjectId(objectsTree->selectedIndex()));
    send("Objectkeep1", "Get_object_card_v2", data);
}

void Monitoring::ObjectCardSave(QMap<int, CardsProperty> map)
{
    if (!cardForm)
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(cardForm->objectId);
    out << quint32(map.size());
    // Qt's map form: pairs from the last key to the first.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        // Step back before reading: constEnd() points past the last pair, and an empty map never
        // gets here.
        --it;
        out << qint32(it.key()) << it.value();
    }
    // The card it was made on: a change made meanwhile by another operator is refused, not undone.
    out << cardVersion;
    send("Objectkeep1", "Update_object_card_field", data);
}

void Monitoring::onCardSaved(const QByteArray& data)
{
    QDataStream in(data);
    v11(in);
    qint32 id = 0;
    QString why;
    in >> id >> why;
    // Checked before the reason is looked at: a short answer would leave it empty, and an empty
    // reason counts as a successful save.
    if (in.status() != QDataStream::Ok) {
        qWarning("Monitoring: a short Update_object_card_field answer was dropped");
        return;
    }
    if (why.isEmpty()) {
        QByteArray stored;
        in >> stored;
        // The form may show another object by now. Its cardVersion must not be replaced by this
        // one, or the next save would go out with the wrong card's version.
        if (cardForm && cardForm->objectId == id && in.status() == QDataStream::Ok) {
            cardVersion = stored;
            cardForm->saveAnswered(true);
        }
        return;
    }
    if (cardForm && cardForm->objectId == id) {
        cardForm->saveAnswered(false);
        // Makes onCard take just the version from the answer to this request, so the edits in the
        // form are not overwritten.
        cardVersionAsked = true;
        QByteArray request;
        QDataStream out(&request, QIODevice::WriteOnly);
        v11(out) << id;
        send("Objectkeep1", "Get_object_card_v2", request);
    }
    ClientPrompter::active()->warning(cardForm, tr("Object card"),
                                      tr("The card of %1 was not saved: %2. Your edits stay: save again to store them "
                                         "over the card as it is now, or refresh the card to see what is stored.")
                                          .arg(objectName(id), ServerTexts::show(why)));
}

void Monitoring::onCard(const QByteArray& data)
{
    if (!cardForm)
        return;
    // After a refused save, the card's own object gives its new version and nothing else. An
    // answer for another object leaves the flag set and goes on to be shown as a full card.
    if (cardVersionAsked) {
        QDataStream head(data);
        v11(head);
        qint32 id = 0;
        head >> id;
        if (head.status() == QDataStream::Ok && id == cardForm->objectId) {
            cardVersionAsked = false;
            cardVersion = ObjectCard::version(data);
            return;
        }
    }
    // Edits not stored yet are the operator's to keep or drop, not the answer's.
    if (cardForm->isVisible() && cardForm->wasChange() == QMessageBox::Cancel)
        return;
    cardForm->Clear();
    cardVersion = ObjectCard::version(data);
    QDataStream in(data);
    v11(in);
    qint32 id = 0, n = 0;
    in >> id >> n;
    cardForm->objectId = id;
    int k = 0;
    // The count comes from the answer, so the loop also ends at a stream error or at the end of
    // the data.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        CardsProperty p;
        in >> p;
        if (in.status() != QDataStream::Ok)
            break;
        // A skipped property does not advance k, so the keys of the card stay consecutive: of
        // three properties with the second hidden, the first and third get keys 0 and 1.
        if (char(p.Visible & 0xff) == 'f' || !ObjectCardForm::shownType(p.Type))
            continue;
        cardForm->card.insert(k++, p);
        cardForm->SetField(ServerTexts::show(p.Description), QVariant::Type(p.Type), p.Value, p.Visible);
    }
    cardForm->SetTitle(tr("Object %0").arg(objectName(id)));
    if (!cardForm->isVisible())
        cardForm->show();
}

void Monitoring::onHRouteQuery(int id)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(id);
    // A query given on a down link goes nowhere: say so now, not after the answer's time-out.
    if (connection && !connection->IsLinkUp()) {
        if (historyForm)
            historyForm->notSent();
        return;
    }
    send("Routewatch1", "Get_history_route", data);
}

void Monitoring::onJTabCurrentChanged(int)
{
    if (historyForm && journalTabs)
        historyForm->setup(journalTabs->currentWidget() == historyForm, -1, QString());
}

// ---------------------------------------------------------------------------------------------
// Advanced search

void Monitoring::AdvancedSearch(bool on)
{
    if (!searchPanel)
        return;
    // Cleared on hiding as well as on showing, so no old text is there at the next opening.
    searchField->clear();
    if (!on) {
        searchPanel->hide();
        return;
    }
    placeSearchPanel(QSize(400, 100));
    searchPanel->show();
}

QRect Monitoring::searchPanelGeometry(const QSize& wanted, const QRect& available)
{
    // The size is cut before it is centred: 850 by 500 wanted on 800 by 600 gives 800 by 500.
    QRect r(QPoint(0, 0), wanted.boundedTo(available.size()));
    r.moveCenter(available.center());
    return r;
}

void Monitoring::placeSearchPanel(const QSize& size)
{
    // Centred on the client's screen and never past its edges, whatever the results ask for.
    QScreen* screen = pluginPage ? pluginPage->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        searchPanel->resize(size);
        return;
    }
    // setGeometry takes the window without its frame. The borders are added before the fit and
    // taken off after it, so the frame stays on the screen too.
    const QMargins frame(searchPanel->geometry().left() - searchPanel->frameGeometry().left(),
                         searchPanel->geometry().top() - searchPanel->frameGeometry().top(),
                         searchPanel->frameGeometry().right() - searchPanel->geometry().right(),
                         searchPanel->frameGeometry().bottom() - searchPanel->geometry().bottom());
    const QRect outer = searchPanelGeometry(size.grownBy(frame), screen->availableGeometry());
    searchPanel->setGeometry(outer.marginsRemoved(frame));
}

void Monitoring::AdvancedSearchSlot()
{
    if (!searchPanel)
        return;
    const QString text = searchField->text();
    if (!text.isEmpty()) {
        // The wait cursor stays until onSearchAnswer puts the arrow back.
        searchPanel->setCursor(Qt::WaitCursor);
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        v11(out) << text;
        send("Objectkeep1", "Advanced_search", data);
        return;
    }
    searchResultsModel->removeRows(0, searchResultsModel->rowCount());
    resultTable->hide();
    resultLabel->hide();
    // Lets the layout take in that the table and label are hidden before the panel is made small.
    QCoreApplication::processEvents();
    placeSearchPanel(QSize(400, 100));
}

void Monitoring::onSearchAnswer(const QByteArray& data)
{
    if (!searchPanel)
        return;
    searchResultsModel->removeRows(0, searchResultsModel->rowCount());
    resultLabel->show();
    resultTable->show();
    QDataStream in(data);
    v11(in);
    // An empty answer leaves this false and so takes the error branch.
    bool ok = false;
    in >> ok;
    if (ok) {
        qint32 n = 0;
        in >> n;
        for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
            qint32 id = 0;
            QByteArray name, value, property;
            QString description;
            in >> id >> name >> value >> description >> property;
            if (in.status() != QDataStream::Ok)
                break;
            auto* first = new QStandardItem(QString::fromUtf8(name));
            // The id sits in column 0, where AdvancedSearchSelectSlot looks for it whichever cell
            // was chosen.
            first->setData(id, Qt::UserRole);
            searchResultsModel->appendRow({first, new QStandardItem(QString::fromUtf8(value)), new QStandardItem(description)});
        }
        // Counts the rows really read, not the number the answer promised.
        if (searchResultsModel->rowCount() > 0) {
            resultLabel->setText(tr("Result search"));
            placeSearchPanel(QSize(850, 500));
        } else {
            resultLabel->setText(tr("Nothing found"));
            resultTable->hide();
            placeSearchPanel(QSize(400, 100));
        }
    } else {
        QString error;
        in >> error;
        ClientPrompter::active()->critical(pluginPage, tr("Advanced search error"), error);
    }
    searchPanel->setCursor(Qt::ArrowCursor);
}

void Monitoring::AdvancedSearchSelectSlot(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const quint32 id = index.sibling(index.row(), 0).data(Qt::UserRole).toUInt();
    if (kernelNotifyer)
        kernelNotifyer->OnSelectIdObject(id);
    if (autoClose && searchPanel)
        searchPanel->reject();
}

void Monitoring::AdvancedSearchIsCloseSlot(bool on)
{
    autoClose = on;
}
