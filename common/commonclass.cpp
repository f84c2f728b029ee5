#include "common/commonclass.h"

#include <QApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace {

QString iniPath(const QString& file)
{
    return QCoreApplication::applicationDirPath() + file;
}

QAbstractItemView* firstView(QTreeView* tree, QTableView* table, QListView* list)
{
    if (tree)
        return tree;
    if (table)
        return table;
    return list;
}

// A fresh, empty selection model in place of the view's one. The view owns it; the old one is
// left to its owner, since callers may still hold it.
void replaceSelection(QAbstractItemView* view)
{
    if (view && view->model())
        view->setSelectionModel(new QItemSelectionModel(view->model(), view));
}

} // namespace

Commonclass::Commonclass(QObject* parent)
    : QObject(parent),
      styleToolBar(QStringLiteral(
          " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
          "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "))
{
}

QByteArray Commonclass::iniValue(QString group, QString key, QString defaultValue, QString file)
{
    QSettings s(iniPath(file), QSettings::IniFormat);
    s.beginGroup(group);
    return s.value(key, defaultValue).toByteArray();
}

void Commonclass::iniSetValue(QString group, QString key, QString value, QString file)
{
    QSettings s(iniPath(file), QSettings::IniFormat);
    s.beginGroup(group);
    // Keys keep the stored form older files have: the UTF-8 bytes, one character each.
    s.setValue(QString::fromLatin1(key.toUtf8()), value);
}

void Commonclass::iniClear(QString group, QString file)
{
    Q_UNUSED(group);
    QSettings s(iniPath(file), QSettings::IniFormat);
    s.clear();
}

QStringList Commonclass::GetFilterRegionsIDList()
{
    const QString file = QStringLiteral("/Settings/Filter.ini");
    const QString group = QStringLiteral("Filter");
    const int n = QString::fromUtf8(iniValue(group, QStringLiteral("count"), QStringLiteral("0"), file)).toInt();
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString::fromUtf8(iniValue(group, QStringLiteral("Region/%1").arg(i), QString(), file));
    return out;
}

QString Commonclass::Get_DispFIO()
{
    return currentUser.names.value(1) + QLatin1Char(' ') + currentUser.names.value(2) + QLatin1Char(' ')
        + currentUser.names.value(3);
}

int Commonclass::Get_DispID()
{
    return currentUser.ids.value(1, 0);
}

bool Commonclass::QuestionMessage(QString text)
{
    return QMessageBox::question(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void Commonclass::Set_CursorIcon_Sandglass(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void Commonclass::Set_Propeties_for_TableView(QTableView* view, QList<int> stretchColumns)
{
    if (!view)
        return;
    view->resizeRowsToContents();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int c : qAsConst(stretchColumns))
        view->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    view->setWordWrap(true);
    view->setTextElideMode(Qt::ElideNone);
}

QString Commonclass::GetRedText(QString text, int pointSize)
{
    return QStringLiteral(" <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                          "\"http://www.w3.org/TR/REC-html40/strict.dtd\">"
                          "  <html><body style=\" font-family:'MS Shell Dlg 2';  font-size:8.25pt; font-weight:400; "
                          "font-style:normal;\">  <p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px;  "
                          "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\"  "
                          "font-family:'DejaVu Sans';  font-size:")
        + QString::number(pointSize) + QStringLiteral("pt; font-weight:600;  color:#aa0000;\"> ") + text
        + QStringLiteral(" </span></p></body></html> ");
}

QString Commonclass::GetRedText(QString text)
{
    return GetRedText(text, 11);
}

QByteArray Commonclass::Get_Color_to_DataStream(QColor color)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << color;
    return out;
}

QColor Commonclass::Get_Color_from_DataSteam(QByteArray bytes)
{
    if (bytes.isEmpty())
        return QColor(255, 255, 255, 255);
    QColor c;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> c;
    return c;
}

QAbstractItemModel* Commonclass::Get_Model_By_TypeView(QTreeView* tree, QTableView* table, QListView* list)
{
    QAbstractItemView* v = firstView(tree, table, list);
    return v ? v->model() : nullptr;
}

QItemSelectionModel* Commonclass::Get_ItemSelectionModel_By_TypeView(QTreeView* tree, QTableView* table,
                                                                     QListView* list)
{
    QAbstractItemView* v = firstView(tree, table, list);
    return v ? v->selectionModel() : nullptr;
}

QModelIndex Commonclass::Set_Selected_Row_Model(QTreeView* tree, QTableView* table, QListView* list, short& row)
{
    QAbstractItemView* v = firstView(tree, table, list);
    if (!v || !v->model())
        return QModelIndex();
    if (row < 0)
        row = 0;
    QAbstractItemModel* m = v->model();
    auto* sel = new QItemSelectionModel(m, v);
    for (int c = 0; c < m->columnCount(); ++c)
        sel->select(m->index(row, c), QItemSelectionModel::Select);
    v->setSelectionModel(sel);
    return m->index(row, 0);
}

QModelIndex Commonclass::Set_Selected_Row_Model(QTreeView* tree, short& row)
{
    return Set_Selected_Row_Model(tree, nullptr, nullptr, row);
}

QModelIndex Commonclass::Set_Selected_Row_Model(QTableView* table, short& row)
{
    return Set_Selected_Row_Model(nullptr, table, nullptr, row);
}

QModelIndex Commonclass::Set_Selected_Row_Model(QListView* list, short& row)
{
    return Set_Selected_Row_Model(nullptr, nullptr, list, row);
}

QModelIndex Commonclass::Get_IndexSelection_VatiableSelection(QTreeView* tree, QTableView* table, QListView* list,
                                                              bool selectFirst, bool& hadSelection)
{
    QAbstractItemView* v = firstView(tree, table, list);
    hadSelection = false;
    if (!v || !v->model() || !v->selectionModel())
        return QModelIndex();
    const QModelIndexList selected = v->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        hadSelection = true;
        return selected.first();
    }
    QAbstractItemModel* m = v->model();
    if (selectFirst) {
        for (int c = 0; c < m->columnCount(); ++c)
            v->selectionModel()->select(m->index(0, c), QItemSelectionModel::Select);
    }
    return m->index(0, 0);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QTreeView* tree)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(tree, nullptr, nullptr, true, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QTableView* table)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(nullptr, table, nullptr, true, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QListView* list)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(nullptr, nullptr, list, true, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QTreeView* tree, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(tree, nullptr, nullptr, true, hadSelection);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QTableView* table, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(nullptr, table, nullptr, true, hadSelection);
}

QModelIndex Commonclass::Get_IndexSelection_WithSelection(QListView* list, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(nullptr, nullptr, list, true, hadSelection);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QTreeView* tree)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(tree, nullptr, nullptr, false, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QTableView* table)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(nullptr, table, nullptr, false, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QListView* list)
{
    bool had;
    return Get_IndexSelection_VatiableSelection(nullptr, nullptr, list, false, had);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QTreeView* tree, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(tree, nullptr, nullptr, false, hadSelection);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QTableView* table, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(nullptr, table, nullptr, false, hadSelection);
}

QModelIndex Commonclass::Get_IndexSelection_WithoutSelection(QListView* list, bool& hadSelection)
{
    return Get_IndexSelection_VatiableSelection(nullptr, nullptr, list, false, hadSelection);
}

void Commonclass::Set_Desection_itemsModel(QTreeView* tree, QTableView* table, QListView* list,
                                           QList<QModelIndex> items)
{
    Q_UNUSED(items);
    replaceSelection(firstView(tree, table, list));
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexRowsList(QTreeView* tree, QTableView* table,
                                                                  QListView* list)
{
    QAbstractItemView* v = firstView(tree, table, list);
    if (!v || !v->selectionModel())
        return {};
    const QModelIndexList rows = v->selectionModel()->selectedRows(0);
    replaceSelection(v);
    return rows;
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexRowsList(QTreeView* tree)
{
    return Get_Model_Selection_IndexRowsList(tree, nullptr, nullptr);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexRowsList(QTableView* table)
{
    return Get_Model_Selection_IndexRowsList(nullptr, table, nullptr);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexRowsList(QListView* list)
{
    return Get_Model_Selection_IndexRowsList(nullptr, nullptr, list);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTreeView* tree, QTableView* table,
                                                                   QListView* list, bool deselect)
{
    QAbstractItemView* v = firstView(tree, table, list);
    if (!v || !v->selectionModel())
        return {};
    const QModelIndexList items = v->selectionModel()->selectedIndexes();
    if (deselect)
        replaceSelection(v);
    return items;
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTreeView* tree, QTableView* table,
                                                                   QListView* list)
{
    return Get_Model_Selection_IndexItemsList(tree, table, list, true);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTreeView* tree)
{
    return Get_Model_Selection_IndexItemsList(tree, nullptr, nullptr, true);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTableView* table)
{
    return Get_Model_Selection_IndexItemsList(nullptr, table, nullptr, true);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QListView* list)
{
    return Get_Model_Selection_IndexItemsList(nullptr, nullptr, list, true);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTreeView* tree, bool deselect)
{
    return Get_Model_Selection_IndexItemsList(tree, nullptr, nullptr, deselect);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QTableView* table, bool deselect)
{
    return Get_Model_Selection_IndexItemsList(nullptr, table, nullptr, deselect);
}

QList<QModelIndex> Commonclass::Get_Model_Selection_IndexItemsList(QListView* list, bool deselect)
{
    return Get_Model_Selection_IndexItemsList(nullptr, nullptr, list, deselect);
}

bool Commonclass::ModelDeleteRowByGUID(QStandardItemModel* model, qint64 guid, int column, int roleOffset)
{
    if (!model)
        return false;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem* item = model->item(row, column);
        if (!item)
            continue;
        const QVariant v = item->data(Qt::UserRole + roleOffset);
        if (v.isValid() && v.toLongLong() == guid) {
            model->removeRow(row);
            return true;
        }
    }
    return false;
}
