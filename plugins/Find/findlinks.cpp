#include "plugins/Find/findlinks.h"

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "common/servertexts.h"

#include <QTextCodec>

#include <memory>

namespace {

MTemplate* fileTemplate(int number)
{
    MSemBase* base = open_global_sem_base();
    return base && base->templates ? base->templates->FindTemplateByNum(number) : nullptr;
}

} // namespace

bool FindLinks::FieldName(const MSemObject* obj, QString* name)
{
    const MSem* s = obj ? obj->FindSemByNum(1) : nullptr;
    if (!s)
        return false;
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    *name = codec->toUnicode(s->data);
    return true;
}

QString FindLinks::CaptionName(const MSemObject* obj)
{
    QString name;
    return FieldName(obj, &name) ? name : QStringLiteral("no name");
}

MSemObject* FindLinks::Copy(MSemObject* obj)
{
    if (!obj)
        return nullptr;
    auto* c = new MSemObject;
    c->Copy(obj);
    return c;
}

bool FindLinks::Same(const MSemObject* a, const MSemObject* b)
{
    if (!a || !b)
        return a == b;
    return a->Sem_Id == b->Sem_Id;
}

QString FindLinks::TemplateName(int baseType, int number)
{
    if (baseType == 1)
        return ServerTexts::mapName(get_Template_name(quint16(number)));
    const MTemplate* t = fileTemplate(number);
    return t ? ServerTexts::mapName(t->name) : QString();
}

int FindLinks::FileFieldCount(int templateNo, int kind)
{
    const MTemplate* t = fileTemplate(templateNo);
    int n = 0;
    if (t && t->fields)
        for (const MTemplateField* f : *t->fields)
            n += f->kind == kind ? 1 : 0;
    return n;
}

MSemObjs* FindLinks::FileTemplateObjs(int templateNo)
{
    MSemBase* base = open_global_sem_base();
    if (!base)
        return nullptr;
    auto* request = new MSearchConditions;
    request->templateNo = templateNo;
    base->setSearch(request);
    MFind find;
    find.base = base;
    find.Find();
    MSemObjs* result = find.result;
    find.result = nullptr;
    find.base = nullptr;
    base->setSearch(nullptr);
    return result;
}

MSemObject* FindLinks::FirstFileLinkTarget(MSemObject* obj)
{
    if (!obj)
        return nullptr;
    const int links = FileFieldCount(obj->templateNo, 2);
    for (int n = 0; n < links; ++n) {
        MTemplateField field;
        std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, n, &field));
        if (r && r->list && !r->list->isEmpty())
            return Copy(r->list->first());
    }
    return nullptr;
}
