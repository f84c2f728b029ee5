#include "admin/Objectdesk/setupsensors.h"

#include "admin/Objectdesk/cardvalue.h"
#include "admin/Objectdesk/dialoggetsensors.h"
#include "admin/Objectdesk/rowactions.h"
#include "admin/framework/rate.h"
#include "common/clientprompter.h"

#include <QDataStream>
#include <QIcon>
#include <QStandardItemModel>
#include <QTreeView>

SetupSensors::SetupSensors(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate)
    : SetupObjects(plugin, kernel, parent, isTemplate), examplesPicker(new DialogGetSensors)
{
    buildRowEditor({QObject::tr("Add sensor..."), SLOT(OnAddSensor()), QObject::tr("Del sensor"),
                    QObject::tr("Duplication sensor to..."), QByteArrayLiteral("Get_sensors_v2"),
                    QByteArrayLiteral("Get_template_sensors_v2"), QByteArrayLiteral("Save_sensors_v2"),
                    QByteArrayLiteral("Save_template_sensors_v2"), QByteArrayLiteral("Fix_sensor_multi_objs_v2"),
                    QByteArrayLiteral("Get_example_sensors_v2")});
    connect(viewProperties, &QTreeView::doubleClicked, this, &SetupSensors::OnEditProperty);
    connect(modelProperties, &QStandardItemModel::itemChanged, this, &SetupSensors::onChangedPropItem);
    sendsVersion = true;
}

SetupSensors::~SetupSensors() = default;

void SetupSensors::makeTitle(QByteArray& server)
{
    setWindowTitle(QString::fromLatin1(server.constData()) + QObject::tr("  : Setup Sensors"));
}

void SetupSensors::setHeaderForProperties()
{
    modelProperties->setColumnCount(ColumnCount);
    const QStringList headers{QObject::tr("Name"),    QObject::tr("Measure"), QObject::tr("N sensor"),
                              QObject::tr("Calculate"), QObject::tr("Type"),  QObject::tr("Quality"),
                              QObject::tr("Enum"),    QObject::tr("Rate")};
    for (int c = 0; c < headers.size(); ++c)
        modelProperties->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
}

void SetupSensors::readPropertyModel(QDataStream& in)
{
    SetupObjects::clearPropertyModel();
    setHeaderForProperties();
    qint32 id = 0;
    qint32 n = 0;
    in >> id >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        SensorInfoX s;
        in >> s;
        if (in.status() != QDataStream::Ok)
            break;
        appendRow(s);
    }
}

void SetupSensors::appendRow(const SensorInfoX& s)
{
    const int level = fixable(s.Type);
    auto cell = [](const QVariant& value, bool editable) {
        auto* item = new QStandardItem;
        item->setData(value, Qt::EditRole);
        item->setEditable(editable);
        item->setDragEnabled(false);
        item->setDropEnabled(false);
        return item;
    };
    QStandardItem* number = cell(int(s.Type), level == 3);
    number->setData(int(s.Type), AcceptedRole);
    QStandardItem* rate = cell(QVariant(), false);
    rate->setData(s.Rate, Qt::UserRole);
    if (SensExample::calibratable(s.Type))
        rate->setData(QIcon(QStringLiteral(":/icons/fileopen.png")), Qt::DecorationRole);
    const bool editable = level >= 2;
    const QList<QStandardItem*> row{cell(s.Name, editable),
                                    cell(s.Measure, editable),
                                    number,
                                    cell(s.Calculate, editable),
                                    cell(CardValue::visibleText(s.Vid), false),
                                    cell(s.Quality, editable),
                                    cell(s.Enum.join(QLatin1Char(';')), editable),
                                    rate};
    modelProperties->appendRow(row);
}

SensorInfoX SetupSensors::rowSensor(int row) const
{
    SensorInfoX s;
    auto value = [this, row](int column) {
        const QStandardItem* item = modelProperties->item(row, column);
        return item ? item->data(Qt::EditRole) : QVariant();
    };
    s.Name = value(ColName).toString();
    s.Measure = value(ColMeasure).toString();
    s.Type = qint16(value(ColNumber).toInt());
    s.Calculate = value(ColCalculate).toString();
    s.Vid = CardValue::visibleCode(value(ColKind).toString());
    s.Quality = value(ColQuality).toInt();
    s.Enum = value(ColEnum).toString().split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (const QStandardItem* rate = modelProperties->item(row, ColRate))
        s.Rate = rate->data(Qt::UserRole).toByteArray();
    return s;
}

void SetupSensors::outputOneProp(QDataStream& out, int row)
{
    out << rowSensor(row);
}

bool SetupSensors::prefixBeforeDelProp(const QList<QStandardItem*>& rowItems)
{
    if (rowItems.size() <= ColNumber || !rowItems.at(ColNumber))
        return true;
    const int number = rowItems.at(ColNumber)->data(Qt::EditRole).toInt();
    if (fixable(number) >= 2)
        return true;
    return ClientPrompter::active()->question(
        nullptr, QString(), tr("This type (%1) sensor must be. Do you want delete it?").arg(number));
}

void SetupSensors::fillExample(QDataStream& in)
{
    exampleList = SensExample::readExamples(in);
    examplesPicker->prepare(exampleList);
}

void SetupSensors::OnAddSensor()
{
    if (currentObjectId < 1)
        return;
    const QList<int> rows = examplesPicker->open_sensors();
    bool added = false;
    for (int r : rows) {
        if (r < 0 || r >= exampleList.size())
            continue;
        appendRow(exampleList.at(r));
        added = true;
    }
    if (added)
        setProperiesChanged(true);
}

void SetupSensors::onChangedPropItem(QStandardItem* item)
{
    if (restoringNumber || !item || item->column() != ColNumber)
        return;
    bool ok = false;
    const int number = item->data(Qt::DisplayRole).toString().toInt(&ok, 10);
    if (fixable(ok ? number : 0) == 3) {
        item->setData(ok ? number : 0, AcceptedRole);
        return;
    }
    // A protected example's number is not taken over by renumbering.
    restoringNumber = true;
    item->setData(item->data(AcceptedRole), Qt::EditRole);
    restoringNumber = false;
}

void SetupSensors::OnEditProperty(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QStandardItem* numberCell = modelProperties->item(index.row(), ColNumber);
    if (!numberCell)
        return;
    const int number = numberCell->data(Qt::EditRole).toInt();
    if (fixable(number) < 2)
        return;
    if (index.column() != ColRate || !SensExample::calibratable(number)) {
        setProperiesChanged(true);
        return;
    }
    QStandardItem* rateCell = modelProperties->item(index.row(), ColRate);
    if (!rateCell)
        return;
    Rate dialog(nullptr);
    dialog.rate = rateCell->data(Qt::UserRole).toByteArray();
    dialog.refresh();
    if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
        return;
    rateCell->setData(dialog.rate, Qt::UserRole);
    rateCell->setFlags(rateCell->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    setProperiesChanged(true);
}

QList<FindField> SetupSensors::getFindFields()
{
    return {{QObject::tr("Sensor, name"), QStringLiteral("Name"), FindContains},
            {QObject::tr("Sensor, number"), QStringLiteral("Type"), FindEqualsNumber},
            {QObject::tr("Sensor, value text"), QStringLiteral("Enum"), FindContains}};
}

int SetupSensors::getFindQuery()
{
    return FindSensors;
}
