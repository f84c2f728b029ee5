// The information window of an object and the field table of the technical templates.
#include "plugins/Find/find.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTreeView>

#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "plugins/Find/findlinks.h"
#include "plugins/Find/findviews.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/infowidget.h"
#include "common/servertexts.h"

namespace {

// The row carries the object's address as a number under LinkRole, so a double click can find the
// object again. The item does not own it: the callers below pass objects already handed to
// FindViews::keep. A plain field row gets no LinkRole data at all.
QStandardItem* rowItem(const QString& text, MSemObject* object = nullptr)
{
    auto* item = new QStandardItem(text);
    if (object)
        item->setData(qint64(quintptr(object)), LinkRole);
    return item;
}

// The object's name is its value of field 1; an object without one yields an empty string.
QString nameOf(const MSemObject* o)
{
    const MSem* name = o->FindSemByNum(1);
    return name ? name->get_string(FindViews::codec()) : QString();
}

} // namespace

// Reads the object afresh with its values, from the database or from the file base. The caller
// owns the result; null means that nothing was found.
MSemObject* Find::ReadWholeObject(const MSemObject* so)
{
    if (baseType == 1)
        return find_whole_sem_obj(so->Sem_Id, so->templateNo);
    // The file back end answers from the file base: its objects are not in any database.
    MFind search;
    search.base = open_global_sem_base();
    if (!search.base || !search.Find(so->Sem_Id) || !search.result || !search.result->list
        || search.result->list->isEmpty())
        return nullptr;
    // Taking the object out of the result list, not just pointing at it, is what passes it to the
    // caller.
    return search.result->list->takeFirst();
}

void Find::OnShowInfo(MSemObject* so)
{
    if (!so)
        return;
    // Read before InfoWindow(true) runs: that call lets go of the objects the old rows stood for,
    // and so may be one of them. From here on only the fresh copy is used.
    std::unique_ptr<MSemObject> obj(ReadWholeObject(so));
    GraphLinksDialog* window = InfoWindow(true);
    FindViews::of(this)->closeDocumentWindows();
    // It points at the document window opened last, which the line above has just closed.
    fieldLinksDialog = nullptr;
    // When nothing was read, the information window stays emptied and is not shown from here.
    if (!obj)
        return;
    MTemplate* tmplt = nullptr;
    if (baseType == 0) {
        tmplt = GlobalSemBase && GlobalSemBase->templates ? GlobalSemBase->templates->FindTemplateByNum(obj->templateNo)
                                                          : nullptr;
        window->setWindowTitle(tr("Information on") + QLatin1Char(' ') + (tmplt ? ServerTexts::mapName(tmplt->name) : QString()));
    } else {
        window->setWindowTitle(ServerTexts::mapName(get_Template_name(obj->templateNo)));
    }
    int row = 0;
    if (obj->sems)
        for (MSem* v : *obj->sems) {
            // The two back ends differ in ownership. A field from the file templates belongs to
            // its template, so owned stays empty; one read from the database belongs to this loop
            // and is freed at the end of each pass.
            std::unique_ptr<MTemplateField> owned;
            MTemplateField* f = nullptr;
            if (baseType == 0)
                f = tmplt ? tmplt->FindTmpltFldByNum(v->field) : nullptr;
            else
                owned.reset(f = find_tmplt_fld_by_num(obj->templateNo, v->field));
            // Hidden fields and those of a kind other than 1 get no row. Link fields, kind 2, are
            // added by InfoLinkRows.
            if (!f || !f->visible || f->kind != 1)
                continue;
            const QString text = ServerTexts::mapName(f->name) + QStringLiteral(": ") + v->get_string(FindViews::codec());
            // A value of type 15 opens a window with its documents and still gets its ordinary
            // row.
            if (v->type == 15)
                OpenDocumentsWindow(v, text);
            // row advances only for rows really written, so skipped fields leave no gaps. With
            // three values and the second hidden, rows 0 and 1 are filled and the links start at
            // 2.
            window->rowModel->setItem(row++, 0, rowItem(text));
        }
    InfoLinkRows(obj.get(), row);
    window->show();
}

// Appends the linked objects from the given row on. It uses infoLinksDialog directly, so
// InfoWindow must have run before. The file back end gives one row per link field, the database
// one row per named object.
void Find::InfoLinkRows(MSemObject* obj, int row)
{
    GraphLinksDialog* window = infoLinksDialog;
    FindViews* views = FindViews::of(this);
    if (baseType == 0) {
        // Every link field of the template: an empty one does not hide those after it.
        const int links = FindLinks::FileFieldCount(obj->templateNo, 2);
        for (int n = 0; n < links; ++n) {
            MTemplateField field;
            std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, n, &field));
            if (!r || !r->list || r->list->isEmpty())
                continue;
            QStringList names;
            for (MSemObject* o : *r->list) {
                const bool named = o->FindSemByNum(1);
                names << (named ? nameOf(o) : names.isEmpty() ? tr("None") : QStringLiteral("None"));
            }
            // The names are joined before this line because takeFirst shortens the list. The row
            // leads to the first object only, which must outlive r; the others stay in the result.
            MSemObject* first = views->keep(r->list->takeFirst());
            window->rowModel->setItem(row++, 0, rowItem(ServerTexts::mapName(field.name) + QStringLiteral(": ") + names.join(QLatin1Char(',')), first));
        }
        return;
    }
    QList<long long> visited;
    std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, &visited));
    if (!r || !r->list)
        return;
    // There is no step in the loop head because takeAt moves the next object into position i. For
    // A, unnamed, B: A is taken at 0, the unnamed one slides to 0 and is passed over, then B is
    // taken at 1.
    for (int i = 0; i < r->list->size();) {
        MSemObject* o = r->list->at(i);
        if (!o->FindSemByNum(1)) {
            ++i;
            continue;
        }
        const QString text = ServerTexts::mapName(get_Template_name(o->templateNo)) + QStringLiteral(": ") + nameOf(o);
        window->rowModel->setItem(row++, 0, rowItem(text, views->keep(r->list->takeAt(i))));
    }
}

// Each call makes a separate window, so an object with several document values shows several. They
// are collected in documentWindows, through which OnShowInfo closes them for the next object.
void Find::OpenDocumentsWindow(MSem* value, const QString& text)
{
    auto* docs = new GraphLinksDialog;
    docs->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    docs->move(1050, 600);
    docs->resize(300, 140);
    docs->setWindowTitle(text);
    docs->rowModel->setColumnCount(2);
    if (value->docs)
        for (const M_Doc* d : *value->docs) {
            auto* name = new QStandardItem(d->fileName);
            // Here LinkRole holds a document id, not an object's address, which is why these
            // windows are connected to DocLinkDoubleClicked and not to GraphLinksDoubleClicked.
            name->setData(d->id, LinkRole);
            docs->rowModel->appendRow({name, new QStandardItem(d->comment)});
        }
    auto* header = new QHeaderView(Qt::Horizontal, docs->rowView);
    docs->rowView->setHeader(header);
    header->show();
    docs->rowModel->setHorizontalHeaderLabels({tr("Document's name"), tr("Comment")});
    docs->rowView->setColumnWidth(0, 150);
    docs->rowView->setColumnWidth(1, 150);
    connect(docs, &GraphLinksDialog::OnDoubleClicked, this, &Find::DocLinkDoubleClicked);
    FindViews::of(this)->documentWindows << docs;
    fieldLinksDialog = docs;
    docs->show();
}

// The table is created on first use and then shared; connecting inside the branch keeps a double
// click from being delivered more than once.
Info_widget* Find::FieldTable()
{
    if (!infoWidget) {
        infoWidget = new Info_widget;
        connect(infoWidget, &Info_widget::OnDocumentDoubleClicked, this, &Find::CopyBottomDocumentClicked);
        FindViews::of(this)->own(infoWidget);
    }
    return infoWidget;
}

// Fills the table for five templates: 32003 shows check boxes, the four others document lists. For
// a different template the table is emptied and shown with its titles alone.
void Find::GetData(MSemObject* so, Info_widget* w)
{
    if (!so)
        return;
    if (!w)
        w = FieldTable();
    w->ClearModel();
    const int t = so->templateNo;
    const bool checks = t == 32003;
    const bool lists = t == 32002 || t == 32005 || t == 32006 || t == 32008;
    QSqlDatabase db = currentDatabase();
    QSqlQuery fields(db);
    fields.prepare(QStringLiteral("select \"Field_Id\", \"Field_Name\", \"Field_Role\" from \"Field\" "
                                  "where \"Template_Id\" = ? and \"Visible\" = true order by \"Field_Id\""));
    fields.addBindValue(t);
    // The query runs only for a template handled here, as the left side is tested first.
    if ((checks || lists) && fields.exec())
        while (fields.next()) {
            // Table and column names come from integers only; values are bound.
            const int id = fields.value(0).toInt();
            const QString name = fields.value(1).toString();
            const QString role = fields.value(2).toString();
            QSqlQuery value(db);
            // A placeholder can stand for a value but not for a table or column name. Field 5 of
            // template 32003 is read from "Field_5" in "Data_32003".
            value.prepare(QStringLiteral("select \"Field_%1\" from \"Data_%2\" where \"Sem_Id\" = ?").arg(id).arg(t));
            value.addBindValue(so->Sem_Id);
            if (!value.exec() || !value.next())
                continue;
            const QVariant v = value.value(0);
            if (checks && role.contains(QLatin1String("check"))) {
                auto* box = new QStandardItem;
                box->setCheckable(true);
                // A null value converts to 0 and so shows as unchecked. The box is disabled below
                // because it only displays the state.
                box->setCheckState(v.toInt() != 0 ? Qt::Checked : Qt::Unchecked);
                box->setEnabled(false);
                w->FillModel({new QStandardItem(name), box});
            } else if (lists && role.contains(QLatin1String("list"))) {
                FieldTableDocuments(w, name, v.toString());
            } else {
                w->FillModel({new QStandardItem(name), new QStandardItem(v.toString())});
            }
        }
    w->SetTitles({tr("Name param"), tr("Value")});
    // With false the rows already in the window stay; only the table is put in.
    InfoWindow(false)->SetInfoViewWidget(w);
}

// Turns a comma-separated list of ids into one row per document, each repeating the field's name.
// For "12, x, 15" the part x is skipped and 12 and 15 are looked up; an empty text gives no row.
void Find::FieldTableDocuments(Info_widget* w, const QString& name, const QString& ids)
{
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("select \"FName\" from \"LargeTables\".\"HugeData\" where \"Id\" = ?"));
    for (const QString& part : ids.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        // The statement is prepared once and only its id is bound anew for each part.
        q.bindValue(0, id);
        if (!q.exec() || !q.next())
            continue;
        auto* file = new QStandardItem(q.value(0).toString());
        file->setData(id, Qt::UserRole);
        w->FillModel({new QStandardItem(name), file});
    }
}
