/*
 * Decodes a card's property bytes into a two-column table of names and values, and encodes edited
 * cells back into bytes. SetField adds only the visible row; the save and the dialogs look the
 * property up in `card` by row number, so the caller has to keep both in step. An edit marks its
 * row through onItemChanged, the save encodes the marked rows, emits the whole card and keeps the
 * marks in `sending` until saveAnswered settles them. OK, Refresh and closing the window go
 * through wasChange first, so a pending edit is asked about before it can be lost.
 */
#include "plugins/Monitoring/objectcardform.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "common/clientprompter.h"

namespace {

// Reading and writing share this one stream version, so the bytes written for a date, a colour or
// a picture have the layout readValue expects. Changing it can make bytes encoded with the present
// version read wrongly.
QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

template <typename T>
T readValue(const QByteArray& bytes)
{
    // Starts from T's default, so the result is a defined value whatever the stream delivers.
    T v{};
    QDataStream in(bytes);
    v11(in) >> v;
    return v;
}

template <typename T>
QByteArray writeValue(const T& v)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    v11(s) << v;
    return out;
}

} // namespace

ObjectCardForm::ObjectCardForm(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ObjectCardFormClass"));
    resize(550, 309);
    setLayoutDirection(Qt::LeftToRight);
    setWindowTitle(tr("Object card"));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(9, 11, 11, 11);
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    gridLayout->addWidget(tableView, 0, 0, 1, 3);
    pushButton = new QPushButton(QCoreApplication::translate("ObjectCardFormClass", "OK"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setAutoDefault(false);
    gridLayout->addWidget(pushButton, 2, 0);
    pushButton_3 = new QPushButton(QCoreApplication::translate("ObjectCardFormClass", "Refresh"), this);
    pushButton_3->setObjectName(QStringLiteral("pushButton_3"));
    gridLayout->addWidget(pushButton_3, 2, 1);
    pushButton_2 = new QPushButton(QCoreApplication::translate("ObjectCardFormClass", "Save"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    gridLayout->addWidget(pushButton_2, 2, 2);

    model = new QStandardItemModel;
    tableView->setModel(model);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableView->horizontalHeader()->hide();
    tableView->verticalHeader()->hide();

    connect(tableView, &QTableView::doubleClicked, this, &ObjectCardForm::OnEditProperty);
    connect(pushButton_2, &QPushButton::clicked, this, &ObjectCardForm::ObjectCardSave_SLOT);
    connect(pushButton_3, &QPushButton::clicked, this, &ObjectCardForm::ObjectCardUpdate_SLOT);
    connect(pushButton, &QPushButton::clicked, this, &ObjectCardForm::on_pushButton_clicked);
    connect(model, &QStandardItemModel::itemChanged, this, &ObjectCardForm::onItemChanged);
}

ObjectCardForm::~ObjectCardForm()
{
    // The model was created without a parent, so no QObject deletes it; the view only refers to
    // it.
    delete model;
}

// These are the types SetField has a case for; a type added here needs one there, and one in
// ObjectCardSave_SLOT unless plain UTF-8 text suits it.
bool ObjectCardForm::shownType(int type)
{
    switch (type) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::Double:
    case QVariant::String:
    case QVariant::Date:
    case QVariant::DateTime:
    case QVariant::Color:
    case QVariant::Image: return true;
    default: return false;
    }
}

// Both row sets hold bare row numbers, which mean nothing once the rows go. With `sending`
// emptied, a late answer to the previous card's save cannot mark rows of the next one.
void ObjectCardForm::Clear()
{
    model->clear();
    card.clear();
    edited.clear();
    sending.clear();
    // Nothing is left to save: no question about it later.
    changed = false;
}

void ObjectCardForm::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

bool ObjectCardForm::SetField(const QString& name, QVariant::Type type, const QByteArray& value, short mark)
{
    changed = false;
    // Only the low byte of the mark counts: 0x0072 and 0x0172 both end in 0x72, which is 'r', and
    // open the cell for typing.
    const bool editable = char(mark & 0xff) == 'r';
    auto* cell = new QStandardItem;
    cell->setEditable(editable);
    // The kind of value put in the cell also picks the view's editor: a bool or a date gets its
    // own, while numbers are stored as strings and are typed as plain text. Numbers arrive as
    // text, not as stream data, so " 42 " shows as "42".
    switch (int(type)) {
    case QVariant::Bool: cell->setData(readValue<bool>(value), Qt::EditRole); break;
    case QVariant::Int: cell->setData(QString::number(value.trimmed().toInt()), Qt::EditRole); break;
    // Six significant digits are for display: 55.7558123 shows as 55.7558. An untouched row is not
    // encoded again, so the shortening does not reach its stored bytes.
    case QVariant::Double: cell->setData(QString::number(value.trimmed().toDouble(), 'g', 6), Qt::EditRole); break;
    case QVariant::String: cell->setData(QString::fromUtf8(value), Qt::EditRole); break;
    case QVariant::Date: cell->setData(readValue<QDate>(value), Qt::EditRole); break;
    case QVariant::DateTime: cell->setData(readValue<QDateTime>(value), Qt::EditRole); break;
    // Colours and pictures sit in the decoration role and are closed to typing; OnEditProperty
    // changes them through a dialog.
    case QVariant::Color:
        cell->setData(readValue<QColor>(value), Qt::DecorationRole);
        cell->setEditable(false);
        break;
    case QVariant::Image:
        cell->setData(readValue<QImage>(value), Qt::DecorationRole);
        cell->setEditable(false);
        break;
    // Nothing owns the cell until appendRow hands it to the model, so it is deleted here.
    default: delete cell; return false;
    }
    auto* title = new QStandardItem(name);
    title->setEditable(false);
    // While this is set, onItemChanged takes no signal for a user's edit, so filling the table
    // marks no row.
    filling = true;
    model->appendRow({title, cell});
    filling = false;
    return true;
}

void ObjectCardForm::onItemChanged(QStandardItem* item)
{
    if (!filling && item && item->column() == 1) {
        edited.insert(item->row());
        changed = true;
    }
}

void ObjectCardForm::OnEditProperty(const QModelIndex& index)
{
    if (index.column() != 1) {
        changed = true;
        return;
    }
    // value() gives a default property for a row the card lacks, where operator[] would insert one
    // and make the card larger.
    const CardsProperty p = card.value(index.row());
    if (char(p.Visible & 0xff) == 't')
        return;
    QStandardItem* cell = model->item(index.row(), 1);
    // Setting the cell's data raises itemChanged, and through it onItemChanged marks the row for
    // encoding. An invalid colour or an empty file name leaves the cell as it was.
    if (cell && p.Type == QVariant::Color) {
        const QVariant current = cell->data(Qt::DecorationRole);
        const QColor c = ClientPrompter::active()->getColor(current.canConvert<QColor>() ? current.value<QColor>() : QColor(),
                                                            nullptr, tr("Color selection"));
        if (c.isValid())
            cell->setData(c, Qt::DecorationRole);
    } else if (cell && p.Type == QVariant::Image) {
        const QString file = ClientPrompter::active()->getOpenFileName(nullptr, tr("Open icon"), QStringLiteral("./"),
                                                                       tr("All Files (*);;Icon Files (*.png)"));
        if (!file.isEmpty())
            cell->setData(QImage(file), Qt::DecorationRole);
    }
    changed = true;
}

void ObjectCardForm::ObjectCardSave_SLOT()
{
    // Runs over rows 0 to size - 1, so the keys of `card` must be the table's row numbers without
    // gaps: three properties need the keys 0, 1 and 2.
    for (int r = 0; r < card.size(); ++r) {
        QStandardItem* cell = model->item(r, 1);
        if (!cell || !edited.contains(r))
            continue;
        // A reference: the new bytes land in the form's own card, and that card is what gets
        // emitted.
        CardsProperty& p = card[r];
        const QVariant v = cell->data(Qt::EditRole);
        switch (p.Type) {
        case QVariant::String: p.Value = v.toString().toUtf8(); break;
        case QVariant::Color: p.Value = writeValue(cell->data(Qt::DecorationRole).value<QColor>()); break;
        case QVariant::Image: p.Value = writeValue(cell->data(Qt::DecorationRole).value<QImage>()); break;
        case QVariant::Date: p.Value = writeValue(v.toDate()); break;
        case QVariant::DateTime: p.Value = writeValue(v.toDateTime()); break;
        case QVariant::Bool: p.Value = writeValue(v.toBool()); break;
        // Numbers go back in full: a double keeps all its digits.
        case QVariant::Double: p.Value = QByteArray::number(v.toDouble(), 'g', 17); break;
        case QVariant::Int: p.Value = QByteArray::number(v.toString().trimmed().toInt()); break;
        default: p.Value = v.toString().toUtf8(); break;
        }
    }
    changed = false;
    // Added to the set, not assigned: a second save may go out before the first is answered, and a
    // refusal has to bring back the rows of both. This is done before the emit, so an answer given
    // from within the signal finds them.
    sending += edited;
    edited.clear();
    emit ObjectCardSave_SIGNAL(card);
}

void ObjectCardForm::saveAnswered(bool stored)
{
    // With no edited rows under way, an answer changes nothing, not even the changed flag.
    if (sending.isEmpty())
        return;
    if (!stored) {
        // Rows edited since the save stay marked; the refused ones join them and are encoded again
        // next time.
        edited += sending;
        changed = true;
    }
    sending.clear();
}

int ObjectCardForm::wasChange()
{
    // No also stands for "nothing to ask about"; callers stop only on Cancel.
    if (!changed)
        return QMessageBox::No;
    const int answer = ClientPrompter::active()->questionYesNoCancel(
        nullptr, QString(), tr("There are unstored changes. Do you want to save it?"));
    if (answer == QMessageBox::Yes) {
        ObjectCardSave_SLOT();
        return QMessageBox::Yes;
    }
    if (answer == QMessageBox::No) {
        // With the marks gone, a later save sends these rows with the bytes the card already
        // holds.
        changed = false;
        edited.clear();
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

void ObjectCardForm::on_pushButton_clicked()
{
    // close() leads to closeEvent, which calls wasChange again; Yes and No have both cleared the
    // flag by then, so the user is asked once.
    if (wasChange() != QMessageBox::Cancel)
        close();
}

void ObjectCardForm::ObjectCardUpdate_SLOT()
{
    // After a Yes the save signal has gone out before the refresh signal.
    if (wasChange() != QMessageBox::Cancel)
        emit ObjectCardUpdate_SIGNAL();
}

void ObjectCardForm::closeEvent(QCloseEvent* event)
{
    if (wasChange() == QMessageBox::Cancel)
        event->ignore();
    else
        event->accept();
}
