#pragma once

// Map-store look-ups shared by the object lists and the tab pair: names of objects and templates
// on either back end, deep copies, the bounded walks over a file base template's link fields and
// the objects of one template in the file base.

#include <QString>

class MSemObject;
class MSemObjs;
class MTemplateField;

class FindLinks
{
public:
    // Field 1 decoded as Windows-1251; false (name untouched) when the object has no field 1.
    static bool FieldName(const MSemObject* obj, QString* name);
    // A caption's object name: field 1, "no name" when there is none (an empty name stays empty).
    static QString CaptionName(const MSemObject* obj);
    // A new deep copy, or null for null.
    static MSemObject* Copy(MSemObject* obj);
    // Two objects are the same when their Sem_Ids are equal; null is the same only as null.
    static bool Same(const MSemObject* a, const MSemObject* b);

    // The template's name: file base (baseType 0) or "Template" table (1). An unknown template
    // gives the empty text.
    static QString TemplateName(int baseType, int number);

    // Number of fields of `kind` (2 link, 3 incoming link) of a file base template; 0 when the
    // template is unknown. A walk over link numbers stops here rather than at the first empty
    // link, which would hide the later ones.
    static int FileFieldCount(int templateNo, int kind);
    // Every object of a template in the file base; null when none.
    static MSemObjs* FileTemplateObjs(int templateNo);
    // The first link of the object (counted below the template's number of link fields) that
    // names an object that exists: a copy of that object, null when none does.
    static MSemObject* FirstFileLinkTarget(MSemObject* obj);
};
